#include "browser/TrafficQuery.h"

#include "browser/FilterInputError.h"
#include "core/AsciiCase.h"
#include "core/DayText.h"
#include "core/TrafficFields.h"
#include "core/TrafficFilter.h"

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace virel {
namespace {

// "26.06.2006" as "2006-06-26", the form the records keep their dates in.
QString storedDay(FilterField field, const QString& text)
{
    const std::optional<QDate> date = readDayText(text);
    if (!date)
        throw FilterInputError(field, text);
    return writeStoredDay(*date);
}

// "7:05:00" as "07:05:00", and "12:00" as "12:00:00": stored times have two digits in
// every part, so the bound compares with them as text.
QString storedTime(FilterField field, const QString& text)
{
    const std::optional<QTime> time = readTimeText(text);
    if (!time)
        throw FilterInputError(field, text);
    return writeStoredTime(*time);
}

qint64 wholeNumber(FilterField field, const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw FilterInputError(field, text);
    return value;
}

bool isAny(const QString& text)
{
    return text == TrafficFilter::anyValue();
}

// A box that is empty or holds only '%' becomes a pattern of nothing but '%', which
// every value matches, and only NULL fails.
bool matchesEveryValue(const QString& typed)
{
    return std::all_of(typed.begin(), typed.end(), [](QChar c) { return c == u'%'; });
}

// The part of a typed prefix that an index on a NOCASE column can narrow to: up to the
// first pattern character, and only ASCII, the one range where NOCASE folds case as our
// pattern matching does. Lower case, since NOCASE compares folded to lower case.
QByteArray indexablePrefix(const QString& typed)
{
    QByteArray head;
    for (const QChar c : typed) {
        const char16_t u = c.unicode();
        if (u == u'%' || u == u'_' || u == u'[' || u >= 0x7F)
            break;
        head += char(asciiLower(u));
    }
    return head;
}

// What the grid sorts a field by. Text is sorted by lower(), which the store folds in
// every script, so "Склад" and "склад" sort together as Latin letters of either case do
// (the columns' own collation folds only A to Z). Numbers and dates sort as they are.
std::string orderKey(const SqlDialect& dialect, Field field)
{
    const std::string quoted = '"' + std::string(fieldName(field)) + '"';
    if (isNumberField(field) || field == Field::Date)
        return quoted;
    return dialect.foldedOrder(quoted);
}

// The literal SQLite reads back as the same value.
QString sqlLiteral(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return QString::number(value.toLongLong());
    QString text = value.toString();
    text.replace(u'\'', QStringLiteral("''"));
    return u'\'' + text + u'\'';
}

} // namespace

TrafficQuery TrafficQuery::fromFilter(const TrafficFilter& filter, const SqlDialect& dialect)
{
    TrafficQuery query(dialect);
    const QString from = storedDay(FilterField::FromDate, filter.fromDate) + u' '
        + storedTime(FilterField::FromTime, filter.fromTime);
    const QString to = storedDay(FilterField::ToDate, filter.toDate) + u' '
        + storedTime(FilterField::ToTime, filter.toTime);
    query.add(R"("date" >= ? AND "date" <= ?)", { from, to });

    if (!filter.rule.isEmpty())
        query.addPrefixMatch("rule", filter.rule);
    if (!isAny(filter.ipDes))
        query.addPrefixMatch("conndestip", filter.ipDes);
    if (!isAny(filter.ipSrc))
        query.addPrefixMatch("connsrcip", filter.ipSrc);
    if (!isAny(filter.portSrc))
        query.add("connsrcport = ?", { wholeNumber(FilterField::PortSrc, filter.portSrc) });
    if (!isAny(filter.portDes))
        query.add("conndestport = ?", { wholeNumber(FilterField::PortDes, filter.portDes) });
    if (!isAny(filter.interIn))
        query.addTextEquality("connrecvif", filter.interIn);
    if (!isAny(filter.interOut))
        query.addTextEquality("conndestif", filter.interOut);
    if (filter.portStatus == 0)
        query.add(dialect.nocase("conn") + " = ?", { QStringLiteral("open") });
    else if (filter.portStatus == 1)
        query.add(dialect.nocase("conn") + " = ?", { QStringLiteral("close") });

    for (const QString& entry : filter.sortList) {
        const std::optional<Field> field = sortField(entry);
        if (!field)
            continue;
        const std::string key = orderKey(dialect, *field);
        if (std::find(query.m_order.begin(), query.m_order.end(), key) == query.m_order.end())
            query.m_order.push_back(key);
    }
    // Records in the order they were logged when the list names no field: the period's
    // index gives that order without sorting.
    if (query.m_order.empty())
        query.m_order.push_back(R"("date")");
    return query;
}

void TrafficQuery::add(std::string sql, QVariantList values, bool heldByRegularRecords)
{
    m_values += values;
    m_conditions.push_back({ std::move(sql), std::move(values), heldByRegularRecords });
}

// The typed text is the beginning of the value: a pattern of the text and "%", in which
// a typed "%" keeps its meaning. Where the beginning is plain ASCII, a range on the
// column lets its index find the candidates; the pattern still decides.
// A pattern that every value matches costs a call of our LIKE per record; it only
// keeps out the records without the value, which IS NOT NULL does for nothing (and
// the sqlite3 tool reads it the same). Every record the day summaries count has both
// addresses, so where they answer this condition holds for all records.
void TrafficQuery::addPrefixMatch(const char* column, const QString& typed)
{
    const std::string name(column);
    if (matchesEveryValue(typed)) {
        add(name + " IS NOT NULL", {}, name == "connsrcip" || name == "conndestip");
        return;
    }
    const QByteArray head = indexablePrefix(typed);
    const QString pattern = m_dialect.likeValue(typed + u'%');
    if (head.isEmpty()) {
        add(m_dialect.like(name), { pattern });
        return;
    }
    QByteArray above = head;
    above.back() = char(above.back() + 1);
    const std::string caseless = m_dialect.nocase(name);
    add(caseless + " >= ? AND " + caseless + " < ? AND " + m_dialect.like(name),
        { QString::fromLatin1(head), QString::fromLatin1(above), pattern });
}

// Equality that ignores letter case in every script, as the pattern matching does: the
// text as a pattern with its pattern characters quoted.
void TrafficQuery::addTextEquality(const char* column, const QString& typed)
{
    QString pattern;
    pattern.reserve(typed.size());
    for (const QChar c : typed) {
        if (c == u'%' || c == u'_' || c == u'[' || c == u'\\')
            pattern += u'\\';
        pattern += c;
    }
    add(m_dialect.like(column, true), { m_dialect.likeValue(pattern, true) });
}

std::string TrafficQuery::whereSql() const
{
    std::string sql;
    for (const Condition& condition : m_conditions) {
        if (!sql.empty())
            sql += " AND ";
        sql += condition.sql;
    }
    return sql;
}

// The key ends every ordering, so rows that tie keep one order from page to page.
std::string TrafficQuery::orderSql(bool descending) const
{
    std::string sql;
    const char* direction = descending ? " DESC" : "";
    for (const std::string& column : m_order)
        sql += column + direction + ", ";
    return sql + "id" + direction;
}

std::string TrafficQuery::recordSql() const
{
    return "SELECT * FROM Statistic WHERE " + whereSql() + " ORDER BY " + orderSql(false);
}

std::string TrafficQuery::keysSql() const
{
    return "SELECT id FROM Statistic WHERE " + whereSql() + " ORDER BY " + orderSql(false);
}

std::string TrafficQuery::endKeysSql(bool fromEnd) const
{
    return "SELECT id FROM Statistic WHERE " + whereSql() + " ORDER BY " + orderSql(fromEnd)
        + " LIMIT ?";
}

std::string TrafficQuery::totalsSql() const
{
    return "SELECT count(*), sum(origsent), sum(termsent) FROM Statistic WHERE " + whereSql();
}

std::string TrafficQuery::dayTotalsSql()
{
    return "SELECT sum(records), sum(origsent), sum(termsent) FROM SourceDay "
           "WHERE day BETWEEN ? AND ?";
}

std::optional<std::pair<QString, QString>> TrafficQuery::periodOnly() const
{
    const bool onlyThePeriod = std::all_of(m_conditions.begin() + 1, m_conditions.end(),
        [](const Condition& condition) { return condition.heldByRegularRecords; });
    if (!onlyThePeriod)
        return std::nullopt;
    return std::pair { m_values[0].toString(), m_values[1].toString() };
}

QString TrafficQuery::recordText() const
{
    // Rebuilt from the conditions, so no value is ever searched for '?' marks.
    QString where;
    for (const Condition& condition : m_conditions) {
        if (!where.isEmpty())
            where += QStringLiteral(" AND ");
        qsizetype next = 0;
        for (const char c : condition.sql) {
            if (c == '?')
                where += sqlLiteral(condition.values[next++]);
            else
                where += QChar::fromLatin1(c);
        }
    }
    return QStringLiteral("SELECT * FROM Statistic WHERE ") + where + QStringLiteral(" ORDER BY ")
        + QString::fromLatin1(orderSql(false));
}

} // namespace virel
