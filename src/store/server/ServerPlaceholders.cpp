#include "store/server/ServerPlaceholders.h"

#include <algorithm>

namespace virel {
namespace {

constexpr int kBeyondAnyParameter = 100000;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWordChar(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'
        || (static_cast<unsigned char>(c) >= 0x80);
}

// Where the quoted part that starts at `at` with `quote` ends (just past its closing
// quote); a doubled quote inside stands for the quote itself, and with `backslashes`
// (E'...') a backslash escapes the next character.
std::size_t quotedEnd(std::string_view sql, std::size_t at, char quote, bool backslashes)
{
    for (std::size_t i = at + 1; i < sql.size(); ++i) {
        if (backslashes && sql[i] == '\\') {
            ++i;
        } else if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote)
                ++i;
            else
                return i + 1;
        }
    }
    return sql.size();
}

// A block comment nests on the server: /* a /* b */ c */ is one comment.
std::size_t blockCommentEnd(std::string_view sql, std::size_t at)
{
    int depth = 0;
    for (std::size_t i = at; i + 1 < sql.size(); ++i) {
        if (sql[i] == '/' && sql[i + 1] == '*') {
            ++depth;
            ++i;
        } else if (sql[i] == '*' && sql[i + 1] == '/') {
            ++i;
            if (--depth == 0)
                return i + 1;
        }
    }
    return sql.size();
}

// A dollar quote's opening tag ($$ or $name$) at `at`, or an empty view.
std::string_view dollarTag(std::string_view sql, std::size_t at)
{
    std::size_t i = at + 1;
    while (i < sql.size() && isWordChar(sql[i]) && !(i == at + 1 && isDigit(sql[i])))
        ++i;
    if (i < sql.size() && sql[i] == '$')
        return sql.substr(at, i + 1 - at);
    return {};
}

} // namespace

ServerSqlText serverPlaceholders(std::string_view sql)
{
    ServerSqlText result;
    result.sql.reserve(sql.size() + 16);
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        std::size_t end = i + 1;
        if (c == '\'' || c == '"') {
            const bool escapes = c == '\'' && i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e')
                && (i < 2 || !isWordChar(sql[i - 2]));
            end = quotedEnd(sql, i, c, escapes);
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            end = std::min(sql.find('\n', i), sql.size());
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            end = blockCommentEnd(sql, i);
        } else if (c == '$' && (i == 0 || !isWordChar(sql[i - 1]))) {
            if (const std::string_view tag = dollarTag(sql, i); !tag.empty()) {
                const std::size_t close = sql.find(tag, i + tag.size());
                end = close == std::string_view::npos ? sql.size() : close + tag.size();
            }
        } else if (c == '?') {
            std::size_t digits = i + 1;
            while (digits < sql.size() && isDigit(sql[digits]))
                ++digits;
            int number = digits > i + 1 ? 0 : result.parameterCount + 1;
            // A number past any the server takes stays past it (and is refused there).
            for (std::size_t d = i + 1; d < digits; ++d)
                number = std::min(number * 10 + (sql[d] - '0'), kBeyondAnyParameter);
            result.parameterCount = std::max(result.parameterCount, number);
            result.sql += '$';
            result.sql += std::to_string(number);
            i = digits;
            continue;
        }
        result.sql.append(sql.substr(i, end - i));
        i = end;
    }
    return result;
}

} // namespace virel
