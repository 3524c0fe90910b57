#include "browser/NameCompletion.h"

#include "core/AsciiCase.h"
#include "store/AccessLike.h"
#include "store/Database.h"
#include "store/QueryPlan.h"
#include "store/SqlDialect.h"

#include <QChar>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace virel {

struct PrefixRange {
    QString low;
    QString high;
};

namespace {

// The names in one prefix range: the range lets the DomainName index find them, like()
// decides. The index orders by the column's NOCASE collation, which folds only A to Z;
// the names found are put in the order the user sees afterwards (inFoldedOrder).
std::string inRangeSql(const SqlDialect& dialect)
{
    const std::string name = dialect.nocase("DomainName");
    return "SELECT DomainName FROM IPandDomain WHERE " + name + " >= ?1 AND " + name + " < ?2 AND "
        + dialect.like("DomainName", false, "?3") + " ORDER BY " + name;
}

// For a beginning that leaves no range to search, such as one opening with "_".
std::string allSql(const SqlDialect& dialect)
{
    return "SELECT DomainName FROM IPandDomain WHERE " + dialect.like("DomainName", false, "?1")
        + " ORDER BY " + dialect.nocase("DomainName") + ", id";
}

// Whether any name lies in a range, to follow only the ways of writing a beginning that
// the table holds.
std::string anyInRangeSql(const SqlDialect& dialect)
{
    const std::string name = dialect.nocase("DomainName");
    return "SELECT 1 FROM IPandDomain WHERE " + name + " >= ?1 AND " + name + " < ?2 LIMIT 1";
}

// Names written in mixed case could make the ways of writing a beginning many: beyond
// this many ranges the rest of the beginning is left to like().
constexpr std::size_t kMaxRanges = 16;

// Simple case folding has no mappings beyond plane 1.
constexpr char32_t kLastFoldedCodePoint = 0x1FFFF;
constexpr char32_t kLastCodePoint = 0x10FFFF;

bool isSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Every code point that case folding changes, as (folded, original), sorted.
const std::vector<std::pair<char32_t, char32_t>>& foldedFrom()
{
    static const auto table = [] {
        std::vector<std::pair<char32_t, char32_t>> pairs;
        for (char32_t c = 0; c <= kLastFoldedCodePoint; ++c) {
            if (isSurrogate(c))
                continue;
            const char32_t folded = caseFoldedChar(c);
            if (folded != c)
                pairs.emplace_back(folded, c);
        }
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }();
    return table;
}

// The characters that like() takes as equal to `c`: all with the same case folding (so
// 'k' also stands for the Kelvin sign). The NOCASE collation already treats the two
// cases of an ASCII letter as one, so those appear once, in lower case.
std::vector<char32_t> variantsOf(char32_t c)
{
    const char32_t folded = caseFoldedChar(c);
    std::vector<char32_t> variants { asciiLower(folded) };
    const auto& table = foldedFrom();
    const auto first
        = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, char32_t> { folded, 0 });
    for (auto it = first; it != table.end() && it->first == folded; ++it) {
        const char32_t variant = asciiLower(it->second);
        if (std::find(variants.begin(), variants.end(), variant) == variants.end())
            variants.push_back(variant);
    }
    return variants;
}

// The character after `c` in the order of the NOCASE collation, which compares ASCII
// capitals as small letters; nothing after the last code point.
std::optional<char32_t> nextInIndexOrder(char32_t c)
{
    if (c == kLastCodePoint)
        return std::nullopt;
    char32_t next = c + 1;
    if (isSurrogate(next))
        next = 0xE000;
    if (next == 'A') // 'A' to 'Z' sort as 'a' to 'z'; the next one after '@' is '['
        next = '[';
    return next;
}

// The range of the index that holds the names beginning with `head`, whose last
// character has a successor.
PrefixRange rangeOf(const std::u32string& head)
{
    std::u32string after = head;
    after.back() = *nextInIndexOrder(head.back());
    return { QString::fromUcs4(head.data(), qsizetype(head.size())),
        QString::fromUcs4(after.data(), qsizetype(after.size())) };
}

// Disjoint ranges of the index, in ascending order, that together hold every name
// like() can match with the literal head of the typed text (up to its first pattern
// character): one per way of writing that head in other letter cases that some name
// begins with, so a Cyrillic beginning is searched as narrowly as a Latin one. Nothing
// when the text has no head to search by; no range at all when no name can match.
template <class HasRows>
std::optional<std::vector<PrefixRange>> prefixRanges(const QString& typed, HasRows hasRows)
{
    std::vector<std::u32string> heads { std::u32string() };
    for (const char32_t c : typed.toUcs4()) {
        if (c == '%' || c == '_' || c == '[')
            break;
        const std::vector<char32_t> variants = variantsOf(c);
        if (!std::all_of(variants.begin(), variants.end(),
                [](char32_t v) { return nextInIndexOrder(v).has_value(); }))
            break;
        std::vector<std::u32string> longer;
        for (const auto& head : heads)
            for (const char32_t v : variants)
                longer.push_back(head + v);
        // A single head needs no probe: the search in its range finds what there is.
        if (longer.size() > 1)
            std::erase_if(longer, [&](const auto& head) { return !hasRows(rangeOf(head)); });
        if (longer.empty())
            return std::vector<PrefixRange> {};
        if (longer.size() > kMaxRanges)
            break;
        heads = std::move(longer);
    }
    if (heads.front().empty())
        return std::nullopt;

    // Same length in characters, so no head is a prefix of another: sorted by their
    // UTF-8 bytes, as the collation compares them, the ranges follow one another.
    std::vector<std::pair<QByteArray, PrefixRange>> ranges;
    for (const auto& head : heads) {
        PrefixRange range = rangeOf(head);
        ranges.emplace_back(range.low.toUtf8(), std::move(range));
    }
    std::sort(ranges.begin(), ranges.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PrefixRange> result;
    for (auto& [key, range] : ranges)
        result.push_back(std::move(range));
    return result;
}

void readNames(Statement& statement, QStringList& names)
{
    while (statement.step())
        names << statement.textAt(0);
    statement.reset();
}

// In order of the names with letter case folded in every script, as the store's lower()
// folds it, so "Склад-2" comes between "склад-1" and "СКЛАД-3". Names that fold alike
// keep the order they were found in: the column's own, which the ranges follow.
QStringList inFoldedOrder(QStringList names)
{
    // The column's collation folds ASCII as lower() does: such names are in order already.
    const auto isAsciiName = [](const QString& name) {
        return std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
    };
    if (std::all_of(names.begin(), names.end(), isAsciiName))
        return names;

    std::vector<std::pair<std::string, qsizetype>> keyed;
    keyed.reserve(std::size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keyed.emplace_back(caseFolded(names[i]), i);
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const auto& [key, index] : keyed)
        sorted << names[index];
    return sorted;
}

} // namespace

std::optional<std::vector<PrefixRange>> NameCompletion::ranges(const QString& typed)
{
    Statement probe = m_database.prepare(anyInRangeSql(SqlDialect::of(m_database)));
    return prefixRanges(typed, [&probe](const PrefixRange& range) {
        probe.bind(1, range.low);
        probe.bind(2, range.high);
        const bool found = probe.step();
        probe.reset();
        return found;
    });
}

QStringList NameCompletion::namesBeginningWith(const QString& typed)
{
    const SqlDialect dialect = SqlDialect::of(m_database);
    const QString pattern = dialect.likeValue(typed + QLatin1Char('%'));
    QStringList names;
    const auto ranges = this->ranges(typed);
    if (!ranges) {
        Statement all = m_database.prepare(allSql(dialect));
        all.bind(1, pattern);
        readNames(all, names);
        return inFoldedOrder(std::move(names));
    }
    Statement inRange = m_database.prepare(inRangeSql(dialect));
    for (const PrefixRange& range : *ranges) {
        inRange.bind(1, range.low);
        inRange.bind(2, range.high);
        inRange.bind(3, pattern);
        readNames(inRange, names);
    }
    return inFoldedOrder(std::move(names));
}

QStringList NameCompletion::queryPlan(const QString& typed)
{
    const SqlDialect dialect = SqlDialect::of(m_database);
    const QString pattern = dialect.likeValue(typed + QLatin1Char('%'));
    const auto ranges = this->ranges(typed);
    if (!ranges)
        return virel::queryPlan(m_database, allSql(dialect), { pattern });
    // The range of the beginning as typed where the table holds none.
    const PrefixRange first = ranges->empty()
        ? PrefixRange { typed.toLower(), typed.toLower() + QChar(0xFFFF) }
        : ranges->front();
    return virel::queryPlan(m_database, inRangeSql(dialect), { first.low, first.high, pattern });
}

} // namespace virel
