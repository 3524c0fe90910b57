#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace virel {

// One character of UTF-8 text: its code point and the number of bytes it takes.
struct Utf8Char {
    char32_t codePoint;
    std::size_t length;
};

// The character that starts at `pos` (< text.size()), or a length of 0 when the bytes
// there are no valid UTF-8: a stray continuation byte, a truncated sequence, an
// overlong form, a surrogate or a code point past U+10FFFF.
inline Utf8Char decodeUtf8At(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80)
        return { lead, 1 };
    constexpr Utf8Char invalid { 0, 0 };

    std::size_t length = 0;
    char32_t ch = 0;
    unsigned char low = 0x80; // allowed range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        ch = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        ch = lead & 0x0Fu;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        ch = lead & 0x07u;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return invalid;
    }
    if (text.size() - pos < length)
        return invalid;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if (b < low || b > high)
            return invalid;
        low = 0x80;
        high = 0xBF;
        ch = (ch << 6) | (b & 0x3Fu);
    }
    return { ch, length };
}

// Whether every byte of `bytes` belongs to a valid UTF-8 character.
inline bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t length = decodeUtf8At(bytes, pos).length;
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

// Appends the UTF-8 form of the code point `c` (at most U+10FFFF) to `out`.
inline void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace virel
