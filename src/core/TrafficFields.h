#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace virel {

// The twelve named columns of a traffic record in the order the application pairs
// names with values: the log parser fills values in this order and the import
// appends them under these names. `date` comes last here although it is the first
// named column of the Statistic table.
enum class Field : std::size_t {
    Conn = 0,
    ConnIpProto,
    ConnRecvIf,
    ConnSrcIp,
    ConnSrcPort,
    ConnDestIf,
    ConnDestIp,
    ConnDestPort,
    OrigSent,
    TermSent,
    Rule,
    Date,
};

inline constexpr std::size_t kFieldCount = 12;
// Fields 0 to 10 come from key=value pairs of a log line; field 11 from its head.
inline constexpr std::size_t kKeyFieldCount = 11;

inline constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "conn",
    "connipproto",
    "connrecvif",
    "connsrcip",
    "connsrcport",
    "conndestif",
    "conndestip",
    "conndestport",
    "origsent",
    "termsent",
    "rule",
    "date",
};

constexpr std::size_t index(Field f)
{
    return static_cast<std::size_t>(f);
}
constexpr std::string_view fieldName(Field f)
{
    return kFieldNames[index(f)];
}

// Whole-number columns; every other key column is text.
constexpr bool isNumberField(Field f)
{
    return f == Field::ConnSrcPort || f == Field::ConnDestPort || f == Field::OrigSent
        || f == Field::TermSent;
}

} // namespace virel
