// libFuzzer target for the log line parser. Besides the sanitizers' checks it verifies
// what the import relies on: every value is a view into the line or the missing-key "0",
// the date text is well formed, and the number fields agree with their text.
#include "logimport/LogLineParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool liesWithin(std::string_view part, std::string_view whole)
{
    // std::less gives a total order on pointers, also for unrelated ones.
    const std::less<const char*> before;
    return !before(part.data(), whole.data())
        && !before(whole.data() + whole.size(), part.data() + part.size());
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Parses one line and checks the result.
void checkLine(const std::vector<char>& buffer)
{
    // The buffer holds exactly the line, so AddressSanitizer catches any read past its end.
    const std::string_view line(buffer.data(), buffer.size());

    // January, so that December lines of the traditional form fall in the year before.
    constexpr virel::LogFileMonth kWritten { 2027, 1 };
    virel::ParsedLine parsed;
    if (!virel::parseLogLine(line, parsed, kWritten))
        return;

    check(virel::isConnectionLine(line));
    check(line.find("CONN:") != std::string_view::npos);
    check(line.find(": ") != std::string_view::npos);

    for (std::size_t i = 0; i < virel::kKeyFieldCount; ++i) {
        const std::string_view value = parsed.values[i];
        // The plain search that the one-pass key scan must agree with.
        const std::string key = std::string(virel::kFieldNames[i]) + "=";
        const std::size_t firstKey = line.find(key);
        if (!liesWithin(value, line)) {
            check(value == "0");
            check(firstKey == std::string_view::npos);
            check(parsed.numbers[i] == 0);
            continue;
        }
        const auto start = static_cast<std::size_t>(value.data() - line.data());
        check(firstKey != std::string_view::npos && start == firstKey + key.size());
        // A value stops before a blank, or runs to the end of the line.
        const std::size_t end = start + value.size();
        check(end == line.size() || (line[end] == ' ' && !value.empty()));
        if (end != line.size())
            check(value.find(' ') == std::string_view::npos);

        if (virel::isNumberField(static_cast<virel::Field>(i))) {
            const std::size_t digitsFrom = value.substr(0, 1) == "-" ? 1 : 0;
            check(value.size() > digitsFrom);
            for (std::size_t d = digitsFrom; d < value.size(); ++d)
                check(isDigit(value[d]));
            check(std::strtoll(std::string(value).c_str(), nullptr, 10) == parsed.numbers[i]);
        } else {
            check(parsed.numbers[i] == 0);
        }
    }

    // "YYYY-MM-DD HH:MM:SS" with fields in range.
    const std::string_view date = parsed.dateText();
    static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
    for (std::size_t i = 0; i < date.size(); ++i)
        check(kShape[i] == 'd' ? isDigit(date[i]) : date[i] == kShape[i]);
    const auto number = [&](std::size_t at, std::size_t digits) {
        return std::atoi(std::string(date.substr(at, digits)).c_str());
    };
    check(number(0, 4) >= 1000);
    check(number(5, 2) >= 1 && number(5, 2) <= 12);
    check(number(8, 2) >= 1 && number(8, 2) <= 31);
    check(number(11, 2) <= 23 && number(14, 2) <= 59 && number(17, 2) <= 59);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkLine(std::vector<char>(data, data + size));

    // Random bytes seldom form a valid head, so the input also goes behind one of each
    // form the syslog servers write, where it exercises the key scan and the number
    // fields...
    static constexpr std::string_view kHeads[] = {
        "192.168.0.1 Jun 26 12:34:56 2006 FW-Virel kernel: CONN: ",
        "Dec  4 02:17:07 fw1 Virel: NOTICE CONN: ",
        "2026-12-24T02:17:07.123456+03:00 fw1 Virel: NOTICE CONN: ",
    };
    for (const std::string_view head : kHeads) {
        std::vector<char> withHead(head.begin(), head.end());
        withHead.insert(withHead.end(), data, data + size);
        checkLine(withHead);
    }

    // ...and in front of the rest of one, as the unused first token: keys and '=' signs at
    // the very start of a line take a path of their own. In front of a host, the input
    // stands where the date of the two syslog forms is read.
    static constexpr std::string_view kRests[] = {
        " Jun 26 12:34:56 2006 FW-Virel kernel: CONN: conn=open",
        " fw1 Virel: NOTICE CONN: conn=open",
    };
    for (const std::string_view rest : kRests) {
        std::vector<char> asFirstToken(data, data + size);
        asFirstToken.insert(asFirstToken.end(), rest.begin(), rest.end());
        checkLine(asFirstToken);
    }
    return 0;
}
