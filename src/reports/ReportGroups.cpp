/*
 * Produces a report's groups in one of two ways, as a list ordered by value and then day. One
 * reads rows that the database has already grouped. The other adds up raw records in a hash table
 * and sorts the finished groups, or returns nothing once it meets a record it cannot sum exactly.
 */
#include "reports/ReportGroups.h"

#include "core/AsciiCase.h"
#include "store/ByteSum.h"
#include "store/Statement.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

namespace virel {
namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

struct Group {
    std::string spelling;
    std::int64_t bytes = 0;
    // Set by a whole-number byte count, so that a sum of 0 stays apart from no count at all.
    bool counted = false;
};

// A group's key: the day's length, the day, and the value folded as NOCASE folds it.
// No two groups share one.
using Groups = std::unordered_map<std::string, Group>;

// The first byte is the day's length and marks where the folded value starts, so day "1" with
// value "23" and day "12" with value "3" get different keys.
std::string_view dayOf(const std::string& key)
{
    return std::string_view(key).substr(1, std::size_t(key[0]));
}

std::string_view foldedValueOf(const std::string& key)
{
    return std::string_view(key).substr(1 + std::size_t(key[0]));
}

} // namespace

std::vector<ReportGroup> readGroups(Statement& grouped)
{
    std::vector<ReportGroup> groups;
    while (grouped.step()) {
        ReportGroup& group = groups.emplace_back();
        group.user = grouped.textAt(0);
        group.day = grouped.textAt(1);
        // A null sum leaves the bytes empty rather than 0.
        if (!grouped.isNull(2))
            group.bytes = byteSumAt(grouped, 2);
    }
    grouped.reset();
    return groups;
}

std::optional<std::vector<ReportGroup>> sumGroupsInCode(Statement& records)
{
    Groups groups;
    std::string key;
    bool exact = true;
    // The flag is tested before step(), so an overflow ends the loop without reading another
    // record.
    while (exact && records.step()) {
        // The types first: reading a value as text converts it.
        const Statement::ValueType valueType = records.typeAt(0);
        const Statement::ValueType bytesType = records.typeAt(2);
        const std::string_view value = records.utf8At(0);
        const std::string_view day = records.utf8At(1);
        // NOCASE stops comparing at a NUL byte; sum() adds reals and texts as reals.
        if (valueType != Statement::ValueType::Text || value.find('\0') != value.npos
            || (bytesType != Statement::ValueType::Integer
                && bytesType != Statement::ValueType::Null)) {
            exact = false;
            break;
        }
        key.assign(1, char(day.size())).append(day);
        appendNocaseKey(key, value);
        auto found = groups.find(key);
        if (found == groups.end())
            found = groups.emplace(key, Group { std::string(value) }).first;
        Group& group = found->second;
        // Compared byte by byte: of "Host" and "HOST" the group keeps "HOST", whichever record
        // comes first.
        if (value < group.spelling)
            group.spelling = value;
        if (bytesType == Statement::ValueType::Integer) {
            // A sum past 64 bits is left to SQLite's sum(), which fails on it.
            exact = !__builtin_add_overflow(group.bytes, records.int64At(2), &group.bytes);
            group.counted = true;
        }
    }
    records.reset();
    if (!exact)
        return std::nullopt;

    std::vector<const Groups::value_type*> ordered;
    ordered.reserve(groups.size());
    for (const auto& entry : groups)
        ordered.push_back(&entry);
    // The hash table has no order of its own. Two entries differ in value or day, so no ties
    // arise.
    std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
        const std::string_view valueA = foldedValueOf(a->first);
        const std::string_view valueB = foldedValueOf(b->first);
        return valueA != valueB ? valueA < valueB : dayOf(a->first) < dayOf(b->first);
    });
    std::vector<ReportGroup> result;
    result.reserve(ordered.size());
    for (const auto* entry : ordered) {
        const Group& group = entry->second;
        result.push_back({ fromUtf8(group.spelling), fromUtf8(dayOf(entry->first)),
            group.counted ? std::optional(group.bytes) : std::nullopt });
    }
    return result;
}

} // namespace virel
