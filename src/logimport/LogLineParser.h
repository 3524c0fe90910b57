#pragma once

#include "core/TrafficFields.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace virel {

// The largest byte count (origsent, termsent) a line may give, either way from 0: a
// petabyte for one connection is far above anything a firewall logs, and 9,000 records of
// it still sum within 64 bits, so the sums of a day or an archived period never wrap. A
// line that gives more is read as one whose number is unreadable.
constexpr std::int64_t kMaxByteCount = 1'000'000'000'000'000;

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

// The month in which the log file was last written, in local time. A line in the
// traditional syslog form ("Dec 24 02:17:07 fw1 Virel: ...") carries no year: it is
// this year, or the year before for a month after this one (December lines in a file
// written to in January).
struct LogFileMonth {
    int year = 0;
    int month = 0; // 1 to 12
};

// The line heads the parse reads, tried in this order:
//   Tftpd32:     "192.168.0.1 Jun 26 08:00:00 2006 FW-Virel kernel: CONN: ..."
//   traditional: "Dec 24 02:17:07 fw1 Virel: NOTICE CONN: ..." (day padded with a blank)
//   RFC 3339:    "2026-12-24T02:17:07.123456+03:00 fw1 Virel: NOTICE CONN: ..." (the time
//                of day as written, the offset not applied)
// The key=value text is the same in every form.
//
// True when the line (without its line end) is a connection record; false for "no record".
// `out` is only meaningful on true. The views in `out` point into `line`, so they stay
// valid only as long as the line's text does.
bool parseLogLine(std::string_view line, ParsedLine& out, LogFileMonth written);

// True when the line carries the connection marker: a line that has it but gives no
// record is a connection line that could not be read.
bool isConnectionLine(std::string_view line);

} // namespace virel
