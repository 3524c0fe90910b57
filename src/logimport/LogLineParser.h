#pragma once

#include "core/TrafficFields.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace virel {

// One connection line of the firewall log, split into the values of a traffic record.
struct ParsedLine {
    // Values of the eleven keys, in field order: views into the parsed line, or "0" for a missing
    // key.
    std::array<std::string_view, kKeyFieldCount> values;
    // For the four number fields (isNumberField), the value as a whole number; 0 elsewhere.
    std::array<std::int64_t, kKeyFieldCount> numbers;
    // The record's date and time as "YYYY-MM-DD HH:MM:SS" (sorts and compares as text).
    std::array<char, 19> date;
    std::string_view dateText() const { return { date.data(), date.size() }; }
};

// True when the line (without its line end) is a connection record; false for "no record".
// `out` is only meaningful on true. The views in `out` point into `line`, so they stay
// valid only as long as the line's text does.
bool parseLogLine(std::string_view line, ParsedLine& out);

} // namespace virel
