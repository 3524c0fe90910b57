#include "logimport/LogLineParser.h"

#include "core/AsciiCase.h"
#include "core/Calendar.h"

#include <bit>
#include <cstring>
#include <limits>

namespace virel {
namespace {

// The value of a key that the line does not carry. Static storage, so a view of it
// outlives any line.
constexpr std::string_view kMissingValue = "0";
constexpr std::string_view kConnectionMarker = "CONN:";
// The head of a line (sender, date, time, year, host...) ends at the first colon-blank.
constexpr std::string_view kHeadEnd = ": ";

// One bit per key field; bit i stands for field i.
using KeyMask = std::uint16_t;
static_assert(kKeyFieldCount <= 16, "KeyMask has too few bits for the key fields");
constexpr KeyMask kAllKeys = static_cast<KeyMask>((1u << kKeyFieldCount) - 1);

// At an '=' only the keys whose name ends in the character right before it can match.
constexpr std::array<KeyMask, 256> makeKeysByLastChar()
{
    std::array<KeyMask, 256> table {};
    for (std::size_t i = 0; i < kKeyFieldCount; ++i) {
        const auto last = static_cast<unsigned char>(kFieldNames[i].back());
        table[last] = static_cast<KeyMask>(table[last] | (1u << i));
    }
    return table;
}
constexpr std::array<KeyMask, 256> kKeysByLastChar = makeKeysByLastChar();

// A key as it stands right before its '=': right-aligned in 16 bytes, compared as two
// masked words. That is one branch per key instead of one per byte.
struct KeyPattern {
    std::uint64_t high = 0;
    std::uint64_t highMask = 0;
    std::uint64_t low = 0;
    std::uint64_t lowMask = 0;
};
constexpr std::size_t kPatternBytes = 16;

constexpr std::array<KeyPattern, kKeyFieldCount> makeKeyPatterns()
{
    // Building the words from byte arrays keeps them in memory order, so they compare
    // equal to words loaded from the line on a machine of either byte order.
    const auto word = [](const std::array<unsigned char, kPatternBytes>& bytes, std::size_t from) {
        std::array<unsigned char, 8> half {};
        for (std::size_t b = 0; b < half.size(); ++b)
            half[b] = bytes[from + b];
        return std::bit_cast<std::uint64_t>(half);
    };
    std::array<KeyPattern, kKeyFieldCount> patterns {};
    for (std::size_t i = 0; i < kKeyFieldCount; ++i) {
        const std::string_view name = kFieldNames[i];
        std::array<unsigned char, kPatternBytes> bytes {};
        std::array<unsigned char, kPatternBytes> mask {};
        for (std::size_t b = 0; b < name.size(); ++b) {
            bytes[kPatternBytes - name.size() + b] = static_cast<unsigned char>(name[b]);
            mask[kPatternBytes - name.size() + b] = 0xFF;
        }
        patterns[i] = { word(bytes, 0), word(mask, 0), word(bytes, 8), word(mask, 8) };
    }
    return patterns;
}
constexpr std::array<KeyPattern, kKeyFieldCount> kKeyPatterns = makeKeyPatterns();
static_assert(
    [] {
        for (const std::string_view name : kFieldNames)
            if (name.size() > kPatternBytes)
                return false;
        return true;
    }(),
    "a key name is longer than the word compare covers");

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// First `c` in [from, end), or nullptr.
const char* findByte(const char* from, const char* end, char c)
{
    if (from >= end)
        return nullptr;
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
}

// True when the bytes right before `end` (and not before `begin`) spell `name`.
bool endsWith(const char* begin, const char* end, std::string_view name)
{
    if (static_cast<std::size_t>(end - begin) < name.size())
        return false;
    return std::memcmp(end - name.size(), name.data(), name.size()) == 0;
}

// The value of a key starts right after its '=' and ends before the next blank. A value
// that would be empty because a blank follows at once runs to the end of the line instead,
// as does a value with no blank after it.
std::string_view valueFrom(const char* start, const char* end)
{
    const char* const blank = findByte(start, end, ' ');
    if (blank == nullptr || blank == start)
        return { start, static_cast<std::size_t>(end - start) };
    return { start, static_cast<std::size_t>(blank - start) };
}

// At most one key can end at any '=' because no key name ends with another one. So a
// key that matches at an '=' settles that '=', and no other key needs to be tried there.
static_assert(
    [] {
        for (const std::string_view a : kFieldNames)
            for (const std::string_view b : kFieldNames)
                if (a != b && a.size() <= b.size() && b.substr(b.size() - a.size()) == a)
                    return false;
        return true;
    }(),
    "a key name ends with another key name");

// Finds the first "name=" of every key in one pass over the '=' signs of the line.
void findKeys(std::string_view line, ParsedLine& out)
{
    out.values.fill(kMissingValue);
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    KeyMask remaining = kAllKeys;
    // The firewall writes the keys in field order, so the key after the last one found is
    // tried first: that compare nearly always succeeds, which keeps the branches predictable.
    std::size_t expected = 0;
    const char* from = begin;
    while (remaining != 0 && from < end) {
        const char* const equals = findByte(from, end, '=');
        if (equals == nullptr)
            break;
        from = equals + 1;
        if (equals == begin)
            continue;

        // Near the start of the line there are not 16 bytes to load; keys seldom stand there.
        const bool wide = static_cast<std::size_t>(equals - begin) >= kPatternBytes;
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        if (wide) {
            std::memcpy(&high, equals - kPatternBytes, sizeof high);
            std::memcpy(&low, equals - sizeof low, sizeof low);
        }
        const auto endsHere = [&](std::size_t key) {
            const KeyPattern& p = kKeyPatterns[key];
            return wide ? (((high ^ p.high) & p.highMask) | ((low ^ p.low) & p.lowMask)) == 0
                        : endsWith(begin, equals, kFieldNames[key]);
        };

        std::size_t found = kKeyFieldCount;
        if (expected < kKeyFieldCount && (remaining >> expected & 1u) != 0 && endsHere(expected)) {
            found = expected;
        } else {
            KeyMask candidates
                = kKeysByLastChar[static_cast<unsigned char>(equals[-1])] & remaining;
            while (candidates != 0) {
                const auto key = static_cast<std::size_t>(std::countr_zero(candidates));
                candidates = static_cast<KeyMask>(candidates & (candidates - 1));
                if (endsHere(key)) {
                    found = key;
                    break;
                }
            }
        }
        if (found != kKeyFieldCount) {
            out.values[found] = valueFrom(equals + 1, end);
            remaining = static_cast<KeyMask>(remaining & ~(1u << found));
            expected = found + 1;
        }
    }
}

// A decimal whole number: digits only, optionally after one '-', within int64.
bool parseWholeNumber(std::string_view text, std::int64_t& value)
{
    const bool negative = !text.empty() && text[0] == '-';
    std::size_t i = negative ? 1 : 0;
    if (i == text.size())
        return false;
    // Leading zeros do not count towards the size; 19 digits always fit in 64 unsigned bits,
    // so the limit is checked once at the end instead of once per digit.
    while (i + 1 < text.size() && text[i] == '0')
        ++i;
    if (text.size() - i > 19)
        return false;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return false;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude > (negative ? kMax + 1 : kMax))
        return false;
    // Two's complement conversion is well defined since C++20, which also covers INT64_MIN.
    value = negative ? static_cast<std::int64_t>(0 - magnitude)
                     : static_cast<std::int64_t>(magnitude);
    return true;
}

// A field of the date or time: between minDigits and maxDigits decimal digits, nothing else.
bool parseDigits(std::string_view text, std::size_t minDigits, std::size_t maxDigits, int& value)
{
    if (text.size() < minDigits || text.size() > maxDigits)
        return false;
    int result = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return false;
        result = result * 10 + (c - '0');
    }
    value = result;
    return true;
}

// Month number 1 to 12 of a three-letter abbreviation in any letter case, or 0.
int monthNumber(std::string_view token)
{
    static constexpr std::array<std::string_view, 12> kMonths = {
        "jan",
        "feb",
        "mar",
        "apr",
        "may",
        "jun",
        "jul",
        "aug",
        "sep",
        "oct",
        "nov",
        "dec",
    };
    if (token.size() != 3)
        return 0;
    const char lower[3] = { asciiLower(token[0]), asciiLower(token[1]), asciiLower(token[2]) };
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
        if (std::memcmp(lower, kMonths[m].data(), 3) == 0)
            return static_cast<int>(m) + 1;
    }
    return 0;
}

void writeTwoDigits(char* at, int value)
{
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
}

struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

// Hours:minutes:seconds, each of one or two digits, within a day.
bool parseTime(std::string_view time, DateTime& at)
{
    const std::size_t colon1 = time.find(':');
    if (colon1 == std::string_view::npos)
        return false;
    const std::size_t colon2 = time.find(':', colon1 + 1);
    if (colon2 == std::string_view::npos)
        return false;
    return parseDigits(time.substr(0, colon1), 1, 2, at.hours) && at.hours <= 23
        && parseDigits(time.substr(colon1 + 1, colon2 - colon1 - 1), 1, 2, at.minutes)
        && at.minutes <= 59 && parseDigits(time.substr(colon2 + 1), 1, 2, at.seconds)
        && at.seconds <= 59;
}

// A year of four digits the dates can be written with, and a day that its month has.
bool isValidDate(const DateTime& at)
{
    return at.year >= 1000 && at.year <= 9999 && at.month >= 1 && at.month <= 12 && at.day >= 1
        && at.day <= daysInMonth(at.month, at.year);
}

// "YYYY-MM-DD HH:MM:SS".
void writeDate(const DateTime& at, std::array<char, 19>& date)
{
    writeTwoDigits(&date[0], at.year / 100);
    writeTwoDigits(&date[2], at.year % 100);
    date[4] = '-';
    writeTwoDigits(&date[5], at.month);
    date[7] = '-';
    writeTwoDigits(&date[8], at.day);
    date[10] = ' ';
    writeTwoDigits(&date[11], at.hours);
    date[13] = ':';
    writeTwoDigits(&date[14], at.minutes);
    date[16] = ':';
    writeTwoDigits(&date[17], at.seconds);
}

// The head as Tftpd32 writes it: the sender, then month, day, time and year as tokens 1
// to 4. Tokens are cut at every single blank, so doubled blanks give empty tokens and
// shift the later ones.
bool parseTftpdHead(std::string_view head, DateTime& at)
{
    constexpr std::size_t kTokensUsed = 5;
    std::array<std::string_view, kTokensUsed> tokens;
    std::size_t start = 0;
    for (std::size_t t = 0; t < kTokensUsed; ++t) {
        const char* const blank = findByte(head.data() + start, head.data() + head.size(), ' ');
        if (blank == nullptr) {
            if (t + 1 < kTokensUsed)
                return false;
            tokens[t] = head.substr(start);
        } else {
            const auto offset = static_cast<std::size_t>(blank - head.data());
            tokens[t] = head.substr(start, offset - start);
            start = offset + 1;
        }
    }
    at.month = monthNumber(tokens[1]);
    return at.month != 0 && parseDigits(tokens[4], 4, 4, at.year)
        && parseDigits(tokens[2], 1, 2, at.day) && isValidDate(at) && parseTime(tokens[3], at);
}

// The traditional syslog head: "Mmm dd hh:mm:ss host tag", a day below 10 padded with
// a blank ("Dec  4") or not, and no year: that comes from when the log was written.
bool parseTraditionalHead(std::string_view head, LogFileMonth written, DateTime& at)
{
    at.month = monthNumber(head.substr(0, 3));
    if (at.month == 0 || head.size() < 5 || head[3] != ' ')
        return false;
    std::string_view rest = head.substr(4);
    // The padding blank: only a day of one digit may follow it.
    const bool padded = !rest.empty() && rest[0] == ' ';
    if (padded)
        rest.remove_prefix(1);
    const std::size_t dayEnd = rest.find(' ');
    if (dayEnd == std::string_view::npos
        || !parseDigits(rest.substr(0, dayEnd), 1, padded ? 1 : 2, at.day))
        return false;
    rest.remove_prefix(dayEnd + 1);
    if (!parseTime(rest.substr(0, rest.find(' ')), at))
        return false;
    at.year = at.month > written.month ? written.year - 1 : written.year;
    return isValidDate(at);
}

// "YYYY-MM-DDTHH:MM:SS", an optional fraction of a second, then "Z" or "+HH:MM" /
// "-HH:MM", as the first token of the head. The date and time are those written: the
// firewall's own clock, as Tftpd32 lines give it too.
bool parseRfc3339Head(std::string_view head, DateTime& at)
{
    const std::string_view stamp = head.substr(0, head.find(' '));
    constexpr std::size_t kDateTimeSize = 19; // "2026-12-24T02:17:07"
    if (stamp.size() < kDateTimeSize + 1 || stamp[4] != '-' || stamp[7] != '-'
        || (stamp[10] != 'T' && stamp[10] != 't') || stamp[13] != ':' || stamp[16] != ':')
        return false;
    if (!parseDigits(stamp.substr(0, 4), 4, 4, at.year)
        || !parseDigits(stamp.substr(5, 2), 2, 2, at.month)
        || !parseDigits(stamp.substr(8, 2), 2, 2, at.day)
        || !parseDigits(stamp.substr(11, 2), 2, 2, at.hours) || at.hours > 23
        || !parseDigits(stamp.substr(14, 2), 2, 2, at.minutes) || at.minutes > 59
        || !parseDigits(stamp.substr(17, 2), 2, 2, at.seconds) || at.seconds > 59
        || !isValidDate(at))
        return false;
    std::size_t offsetStart = kDateTimeSize;
    if (stamp[offsetStart] == '.') {
        const std::size_t digitsFrom = ++offsetStart;
        while (offsetStart < stamp.size() && isDigit(stamp[offsetStart]))
            ++offsetStart;
        if (offsetStart == digitsFrom)
            return false;
    }
    const std::string_view offset = stamp.substr(offsetStart);
    if (offset == "Z" || offset == "z")
        return true;
    int offsetHours = 0;
    int offsetMinutes = 0;
    return offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && offset[3] == ':'
        && parseDigits(offset.substr(1, 2), 2, 2, offsetHours) && offsetHours <= 23
        && parseDigits(offset.substr(4, 2), 2, 2, offsetMinutes) && offsetMinutes <= 59;
}

// Tftpd32's form first, by its own rules, so that every line it writes reads as it always
// has; a head it does not take may still be one of the two forms rsyslog writes.
bool parseHeadDate(std::string_view head, LogFileMonth written, std::array<char, 19>& date)
{
    // A form that reads the head fills every field of the date, so what a form that
    // failed before it left there does not matter.
    DateTime at;
    if (!parseTftpdHead(head, at) && !parseTraditionalHead(head, written, at)
        && !parseRfc3339Head(head, at))
        return false;
    writeDate(at, date);
    return true;
}

} // namespace

bool isConnectionLine(std::string_view line)
{
    return line.find(kConnectionMarker) != std::string_view::npos;
}

bool parseLogLine(std::string_view line, ParsedLine& out, LogFileMonth written)
{
    if (!isConnectionLine(line))
        return false;

    // The head is checked before the keys: it is cheaper and rejects the line on its own.
    const std::size_t headEnd = line.find(kHeadEnd);
    if (headEnd == std::string_view::npos)
        return false;
    if (!parseHeadDate(line.substr(0, headEnd), written, out.date))
        return false;

    findKeys(line, out);

    for (std::size_t i = 0; i < kKeyFieldCount; ++i) {
        const auto field = static_cast<Field>(i);
        out.numbers[i] = 0;
        if (isNumberField(field) && !parseWholeNumber(out.values[i], out.numbers[i]))
            return false;
        if ((field == Field::OrigSent || field == Field::TermSent)
            && (out.numbers[i] > kMaxByteCount || out.numbers[i] < -kMaxByteCount))
            return false;
    }
    return true;
}

} // namespace virel
