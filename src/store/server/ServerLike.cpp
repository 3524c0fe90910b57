#include "store/server/ServerLike.h"

#include <QString>

#include <optional>
#include <vector>

namespace virel {
namespace {

bool isWordCharacter(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')
        || c > 0x7F;
}

void appendCharacter(std::u32string& out, char32_t c)
{
    // Every ASCII character that is not a letter or digit is quoted: in these
    // expressions a backslash before a letter or digit would be an escape of its own.
    if (!isWordCharacter(c))
        out.push_back(U'\\');
    out.push_back(c);
}

// An expression that no text matches: a character before the text's start.
constexpr std::u32string_view kNothing = U"x^";

class Translation {
public:
    Translation(std::u32string chars, char32_t escape)
        : m_chars(std::move(chars))
        , m_escape(escape)
    {
    }

    std::u32string run()
    {
        std::u32string out = U"^";
        for (std::size_t i = 0; i < m_chars.size();) {
            const char32_t c = m_chars[i];
            if (isEscape(c)) {
                appendCharacter(out, i + 1 < m_chars.size() ? m_chars[i + 1] : c);
                i += 2;
            } else if (c == U'%') {
                if (!out.ends_with(U".*"))
                    out += U".*";
                ++i;
            } else if (c == U'_') {
                out += U'.';
                ++i;
            } else if (c == U'[') {
                if (const auto next = translateClass(i, out))
                    i = *next;
                else {
                    appendCharacter(out, c);
                    ++i;
                }
            } else {
                appendCharacter(out, c);
                ++i;
            }
        }
        return out + U'$';
    }

private:
    bool isEscape(char32_t c) const { return m_escape != 0 && c == m_escape; }

    // The class whose '[' is at `open`, appended to `out`; the index after its ']', or
    // nothing when no ']' closes it.
    std::optional<std::size_t> translateClass(std::size_t open, std::u32string& out) const
    {
        std::size_t close = open + 1;
        while (close < m_chars.size() && m_chars[close] != U']')
            close += (isEscape(m_chars[close]) && close + 1 < m_chars.size()) ? 2 : 1;
        if (close >= m_chars.size())
            return std::nullopt;

        std::size_t i = open + 1;
        bool negated = false;
        if (i < close && m_chars[i] == U'!' && !isEscape(m_chars[i])) {
            negated = true;
            ++i;
        }
        const auto take = [&] {
            if (isEscape(m_chars[i]))
                ++i;
            return m_chars[i++];
        };
        std::u32string items;
        bool anyItem = false;
        while (i < close) {
            anyItem = true;
            const char32_t low = take();
            if (i + 1 < close && m_chars[i] == U'-' && !isEscape(m_chars[i])) {
                ++i;
                const char32_t high = take();
                // A range whose ends are in the wrong order holds no character.
                if (low > high)
                    continue;
                appendClassCharacter(items, low);
                items += U'-';
                appendClassCharacter(items, high);
            } else {
                appendClassCharacter(items, low);
            }
        }
        if (!anyItem && !negated)
            return close + 1; // "[]" takes no character: it matches the empty text
        if (items.empty())
            out += negated ? std::u32string_view(U".") : kNothing;
        else
            out += (negated ? U"[^" : U"[") + items + U']';
        return close + 1;
    }

    static void appendClassCharacter(std::u32string& out, char32_t c)
    {
        if (c == U'\\' || c == U']' || c == U'[' || c == U'^' || c == U'-')
            out.push_back(U'\\');
        out.push_back(c);
    }

    std::u32string m_chars;
    char32_t m_escape;
};

} // namespace

std::string accessLikeExpression(std::string_view pattern, char32_t escape)
{
    const QString text = QString::fromUtf8(pattern.data(), qsizetype(pattern.size()));
    const std::u32string expression = Translation(text.toStdU32String(), escape).run();
    return QString::fromStdU32String(expression).toStdString();
}

} // namespace virel
