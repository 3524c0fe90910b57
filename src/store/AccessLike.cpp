#include "store/AccessLike.h"

#include "core/AsciiCase.h"
#include "core/LegacyText.h"
#include "core/Utf8.h"

#include <QChar>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace virel {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
// A byte that is not part of valid UTF-8 is one character of its own. It gets a value
// above the Unicode range, so it equals no real character, only the same byte.
constexpr char32_t kInvalidByteBase = 0x110000;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct Decoded {
    char32_t ch;
    std::size_t length;
};

// Decodes the character that starts at `pos` (< s.size()). A byte that does not begin
// a valid character is taken alone.
Decoded decodeUtf8(std::string_view s, std::size_t pos)
{
    const Utf8Char c = decodeUtf8At(s, pos);
    if (c.length == 0)
        return { kInvalidByteBase + static_cast<unsigned char>(s[pos]), 1 };
    return { c.codePoint, c.length };
}

// Text that is known to be ASCII: no decoding, and only A-Z have another case.
struct AsciiText {
    static Decoded at(std::string_view s, std::size_t pos)
    {
        return { static_cast<unsigned char>(s[pos]), 1 };
    }
    static char32_t fold(char32_t c) { return asciiLower(c); }
    static char32_t upper(char32_t c) { return asciiUpper(c); }
    static char32_t lower(char32_t c) { return fold(c); }
};

struct Utf8Text {
    static Decoded at(std::string_view s, std::size_t pos) { return decodeUtf8(s, pos); }
    static char32_t fold(char32_t c) { return caseFoldedChar(c); }
    static char32_t upper(char32_t c) { return c <= kMaxCodePoint ? QChar::toUpper(c) : c; }
    static char32_t lower(char32_t c) { return c <= kMaxCodePoint ? QChar::toLower(c) : c; }
};

enum class TokenKind : std::uint8_t { AnyRun, AnyOne, Literal, Class };

struct Token {
    TokenKind kind;
    bool negated = false;
    char32_t ch = 0; // Literal: the case-folded character
    std::uint32_t firstItem = 0; // Class: its items are items_[firstItem, endItem)
    std::uint32_t endItem = 0;
};

struct ClassItem {
    char32_t low; // a single character is stored case-folded, with low == high
    char32_t high;
    bool range;
};

// A pattern parsed once into tokens, each of which but AnyRun takes exactly one
// character of the text. Runs of '%' are one AnyRun.
class Pattern {
public:
    Pattern(std::string_view pattern, std::optional<char32_t> escape);

    bool matches(std::string_view text) const
    {
        return (ascii_ && isAscii(text)) ? run<AsciiText>(text) : run<Utf8Text>(text);
    }

    bool isFor(std::string_view pattern, std::optional<char32_t> escape) const
    {
        return escape == escape_ && pattern == source_;
    }

private:
    std::optional<std::size_t> parseClass(const std::vector<char32_t>& chars, std::size_t open);
    void addLiteral(char32_t c)
    {
        tokens_.push_back({ TokenKind::Literal, false, caseFoldedChar(c), 0, 0 });
    }
    bool isEscape(char32_t c) const { return escape_ && c == *escape_; }

    template <class Text> bool accepts(const Token& token, char32_t c) const;
    template <class Text> bool run(std::string_view text) const;

    std::string source_;
    std::optional<char32_t> escape_;
    std::vector<Token> tokens_;
    std::vector<ClassItem> items_;
    bool ascii_ = false;
};

Pattern::Pattern(std::string_view pattern, std::optional<char32_t> escape)
    : source_(pattern)
    , escape_(escape)
    , ascii_(isAscii(pattern))
{
    std::vector<char32_t> chars;
    chars.reserve(pattern.size());
    for (std::size_t pos = 0; pos < pattern.size();) {
        const Decoded d = decodeUtf8(pattern, pos);
        chars.push_back(d.ch);
        pos += d.length;
    }

    for (std::size_t i = 0; i < chars.size();) {
        const char32_t c = chars[i];
        if (isEscape(c)) {
            // A trailing escape character has nothing to quote and stands for itself.
            addLiteral(i + 1 < chars.size() ? chars[i + 1] : c);
            i += 2;
        } else if (c == U'%') {
            if (tokens_.empty() || tokens_.back().kind != TokenKind::AnyRun)
                tokens_.push_back({ TokenKind::AnyRun });
            ++i;
        } else if (c == U'_') {
            tokens_.push_back({ TokenKind::AnyOne });
            ++i;
        } else if (c == U'[') {
            if (const auto next = parseClass(chars, i)) {
                i = *next;
            } else {
                addLiteral(c);
                ++i;
            }
        } else {
            addLiteral(c);
            ++i;
        }
    }
}

// Parses the class whose '[' is at `open`; returns the index after its ']', or nothing
// when the pattern has no ']' for it (then the '[' is a plain character).
std::optional<std::size_t> Pattern::parseClass(const std::vector<char32_t>& chars, std::size_t open)
{
    std::size_t close = open + 1;
    while (close < chars.size() && chars[close] != U']') {
        const bool escaped = isEscape(chars[close]) && close + 1 < chars.size();
        close += escaped ? 2 : 1;
    }
    if (close >= chars.size())
        return std::nullopt;

    std::size_t i = open + 1;
    bool negated = false;
    if (i < close && chars[i] == U'!' && !isEscape(chars[i])) {
        negated = true;
        ++i;
    }
    // This walk steps as the search for the ']' did, so between open and close every
    // escape character has its quoted character after it.
    const auto take = [&] {
        if (isEscape(chars[i]))
            ++i;
        return chars[i++];
    };
    const auto firstItem = static_cast<std::uint32_t>(items_.size());
    while (i < close) {
        const char32_t low = take();
        // A '-' right before the ']' is a plain character, not the middle of a range.
        if (i + 1 < close && chars[i] == U'-' && !isEscape(chars[i])) {
            ++i;
            const char32_t high = take();
            items_.push_back({ low, high, true });
        } else {
            const char32_t folded = caseFoldedChar(low);
            items_.push_back({ folded, folded, false });
        }
    }
    const auto endItem = static_cast<std::uint32_t>(items_.size());
    // "[]" matches the empty string: it takes no character, so it adds no token.
    if (negated || endItem != firstItem)
        tokens_.push_back({ TokenKind::Class, negated, 0, firstItem, endItem });
    return close + 1;
}

template <class Text> bool Pattern::accepts(const Token& token, char32_t c) const
{
    switch (token.kind) {
    case TokenKind::AnyOne:
        return true;
    case TokenKind::Literal:
        return Text::fold(c) == token.ch;
    case TokenKind::Class:
        break;
    case TokenKind::AnyRun:
        return false;
    }
    const char32_t folded = Text::fold(c);
    bool inClass = false;
    for (std::uint32_t k = token.firstItem; k < token.endItem && !inClass; ++k) {
        const ClassItem& item = items_[k];
        if (!item.range) {
            inClass = folded == item.low;
        } else {
            // Case is ignored in ranges too: [a-z] takes 'Q', [А-Я] takes 'ж'.
            const auto within = [&](char32_t x) { return x >= item.low && x <= item.high; };
            inClass
                = within(c) || within(folded) || within(Text::upper(c)) || within(Text::lower(c));
        }
    }
    return inClass != token.negated;
}

// Greedy matching that, on a mismatch, goes back only to the latest '%' and lets it take
// one more character. Since every other token takes exactly one character, an earlier
// '%' never needs to be revisited, which bounds the work by text length times tokens.
template <class Text> bool Pattern::run(std::string_view text) const
{
    const std::size_t count = tokens_.size();
    std::size_t t = 0; // byte position in the text
    std::size_t p = 0; // token index
    std::size_t retryToken = kNone; // the token after the latest '%'
    std::size_t retryText = 0; // where the text after that '%' begins at present
    while (true) {
        if (p < count && tokens_[p].kind == TokenKind::AnyRun) {
            if (++p == count)
                return true; // a trailing '%' takes the rest of the text
            retryToken = p;
            retryText = t;
            continue;
        }
        if (t == text.size())
            return p == count;
        if (p < count) {
            const Decoded d = Text::at(text, t);
            if (accepts<Text>(tokens_[p], d.ch)) {
                t += d.length;
                ++p;
                continue;
            }
        }
        if (retryToken == kNone)
            return false;
        retryText += Text::at(text, retryText).length;
        t = retryText;
        p = retryToken;
    }
}

void deletePattern(void* pattern)
{
    delete static_cast<Pattern*>(pattern);
}

// SQLite calls like(pattern, text) for `text LIKE pattern` and
// like(pattern, text, escape) for `text LIKE pattern ESCAPE escape`.
void likeFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const auto viewOf = [](sqlite3_value* value) -> std::optional<std::string_view> {
        const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
        if (data == nullptr)
            return std::nullopt;
        return std::string_view(data, static_cast<std::size_t>(sqlite3_value_bytes(value)));
    };
    // A NULL argument gives NULL; a text that cannot be had although the value is not
    // NULL means SQLite ran out of memory converting it.
    const auto fetch = [&](int index) -> std::optional<std::string_view> {
        if (sqlite3_value_type(argv[index]) == SQLITE_NULL)
            return std::nullopt;
        auto view = viewOf(argv[index]);
        if (!view)
            sqlite3_result_error_nomem(context);
        return view;
    };

    const auto pattern = fetch(0);
    if (!pattern)
        return;
    const int maxPatternBytes
        = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    if (pattern->size() > static_cast<std::size_t>(maxPatternBytes)) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    const auto text = fetch(1);
    if (!text)
        return;
    std::optional<char32_t> escape;
    if (argc == 3) {
        const auto escapeText = fetch(2);
        if (!escapeText)
            return;
        if (escapeText->empty() || decodeUtf8(*escapeText, 0).length != escapeText->size()) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = decodeUtf8(*escapeText, 0).ch;
    }

    try {
        // SQLite keeps the parsed pattern for the next rows while the pattern argument
        // stays the same; it may also drop it at any time, hence the check.
        const auto* cached = static_cast<const Pattern*>(sqlite3_get_auxdata(context, 0));
        std::unique_ptr<Pattern> parsed;
        if (cached == nullptr || !cached->isFor(*pattern, escape)) {
            parsed = std::make_unique<Pattern>(*pattern, escape);
            cached = parsed.get();
        }
        sqlite3_result_int(context, cached->matches(*text) ? 1 : 0);
        // Last: SQLite may delete the pattern before this call returns.
        if (parsed)
            sqlite3_set_auxdata(context, 0, parsed.release(), deletePattern);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

void lowerFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (data == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    try {
        const std::string folded = caseFolded(
            std::string_view(data, static_cast<std::size_t>(sqlite3_value_bytes(argv[0]))));
        sqlite3_result_text64(context, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

} // namespace

char32_t caseFoldedChar(char32_t c)
{
    return c <= kMaxCodePoint ? QChar::toCaseFolded(c) : c;
}

std::string caseFolded(std::string_view text)
{
    std::string folded;
    folded.reserve(text.size());
    if (isAscii(text)) {
        for (const char c : text)
            folded += char(AsciiText::fold(static_cast<unsigned char>(c)));
        return folded;
    }
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decodeUtf8(text, pos);
        if (d.ch >= kInvalidByteBase)
            folded += text[pos];
        else
            appendUtf8(folded, caseFoldedChar(d.ch));
        pos += d.length;
    }
    return folded;
}

std::string caseFolded(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return caseFolded(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

bool accessLikeMatch(std::string_view text, std::string_view pattern, char32_t escape)
{
    const std::optional<char32_t> escapeChar = escape != 0 ? std::optional(escape) : std::nullopt;
    return Pattern(pattern, escapeChar).matches(text);
}

int registerAccessLike(sqlite3* db)
{
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (const int argumentCount : { 2, 3 }) {
        const int rc = sqlite3_create_function_v2(
            db, "like", argumentCount, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

int registerCaseFoldingLower(sqlite3* db)
{
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    return sqlite3_create_function_v2(
        db, "lower", 1, flags, nullptr, lowerFunction, nullptr, nullptr, nullptr);
}

} // namespace virel
