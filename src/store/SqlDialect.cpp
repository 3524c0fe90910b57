#include "store/SqlDialect.h"

#include "store/AccessLike.h"
#include "store/Database.h"
#include "store/server/ServerFold.h"
#include "store/server/ServerLike.h"

namespace virel {
namespace {

// A text of the program's own as an SQL string literal.
std::string literal(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += '\'';
        quoted += c;
    }
    return quoted + '\'';
}

} // namespace

SqlDialect SqlDialect::of(const Database& database)
{
    return SqlDialect(database.isServer());
}

std::string SqlDialect::like(
    const std::string& column, bool escaped, const std::string& value) const
{
    if (m_server)
        return column + " ~* " + value;
    return column + " LIKE " + value + (escaped ? R"( ESCAPE '\')" : "");
}

QString SqlDialect::likeValue(const QString& pattern, bool escaped) const
{
    if (!m_server)
        return pattern;
    const QByteArray utf8 = pattern.toUtf8();
    return QString::fromStdString(accessLikeExpression(
        std::string_view(utf8.constData(), std::size_t(utf8.size())), escaped ? U'\\' : 0));
}

std::string SqlDialect::likeConstant(
    const std::string& expression, const char* pattern, bool negated) const
{
    if (m_server)
        return expression + (negated ? " !~* " : " ~* ") + literal(accessLikeExpression(pattern));
    return expression + (negated ? " NOT LIKE " : " LIKE ") + literal(pattern);
}

// On a server lower() of the text as the "C" collation has it folds A to Z only, and
// its result compares by bytes: NOCASE exactly.
std::string SqlDialect::nocase(const std::string& column) const
{
    if (m_server)
        return "lower(" + column + R"( COLLATE "C"))";
    return column;
}

std::string SqlDialect::leastSpelling(const std::string& column) const
{
    return "min(" + (m_server ? binary(column) : column) + ')';
}

std::string SqlDialect::binary(const std::string& expression) const
{
    return expression + (m_server ? R"( COLLATE "C")" : " COLLATE BINARY");
}

std::string SqlDialect::exactly(const std::string& column, const std::string& value) const
{
    // The first comparison is the one the index answers; the second keeps exactly the
    // value and not a spelling of it in another letter case.
    const std::string indexed
        = m_server ? nocase(column) + " = " + nocase(value) : column + " = " + value;
    return indexed + " AND " + binary(column) + " = " + value;
}

std::string SqlDialect::folded(const std::string& column) const
{
    return "lower(" + column + ')';
}

std::string SqlDialect::foldedOneOf(
    const std::string& column, const QStringList& texts, qsizetype first, QStringList& values) const
{
    const auto next = [&] { return '?' + std::to_string(first + values.size()); };
    if (m_server) {
        const std::string placeholder = next();
        values << QString::fromStdString(foldedEqualityExpression(texts));
        return binary(column) + " ~ " + placeholder;
    }
    std::string list;
    for (const QString& text : texts) {
        list += (list.empty() ? "" : ", ") + next();
        values << QString::fromStdString(caseFolded(text));
    }
    return folded(column) + " IN (" + list + ')';
}

std::string SqlDialect::foldedOrder(const std::string& column) const
{
    return folded(column) + (m_server ? R"( COLLATE "C")" : "");
}

} // namespace virel
