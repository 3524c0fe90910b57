#pragma once

#include <string>
#include <string_view>

namespace virel {

// Letter case as SQLite's NOCASE collation and its own lower() and upper() see it: only
// A to Z and a to z have another case. Every other character stays as it is, and so does
// each byte of a multi-byte UTF-8 character, which lies above 0x7F. `Char` is any
// character type: a byte, a UTF-16 unit or a code point.
template <class Char> constexpr Char asciiLower(Char c)
{
    return (c >= Char('A') && c <= Char('Z')) ? Char(c + ('a' - 'A')) : c;
}

template <class Char> constexpr Char asciiUpper(Char c)
{
    return (c >= Char('a') && c <= Char('z')) ? Char(c - ('a' - 'A')) : c;
}

// Appends `text` as the NOCASE collation compares it, A to Z as a to z: two texts that
// NOCASE takes as equal append the same bytes, so the result can key a hash of groups.
inline void appendNocaseKey(std::string& key, std::string_view text)
{
    for (const char c : text)
        key.push_back(asciiLower(c));
}

} // namespace virel
