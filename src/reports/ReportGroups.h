#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace virel {

class Statement;

// One group of a report's records: those of one row value, as the row column's
// collation groups values (letter case of A to Z ignored), on one day.
struct ReportGroup {
    // Of the spellings the group holds, the one first in byte order.
    QString user;
    QString day;
    // Empty where no record of the group has a byte count.
    std::optional<std::int64_t> bytes;
};

// The groups as the grouped query gives them: rows of (spelling, day, sum), already in
// order of value and day.
std::vector<ReportGroup> readGroups(Statement& grouped);

// The same groups summed here from the records themselves, rows of (row value, day,
// byte count), in a hash table: SQLite would sort every record of the period by value
// and day for its GROUP BY, which takes about twice as long. The groups come out in the
// order GROUP BY and ORDER BY of value and day give them. Nothing when a record holds
// what this does not sum exactly as SQLite's sum() and grouping would (a row value that
// is no text or holds a NUL byte, a byte count that is no whole number, a sum past
// 64 bits): the caller then lets SQLite group, which also fails alike on an overflow.
std::optional<std::vector<ReportGroup>> sumGroupsInCode(Statement& records);

} // namespace virel
