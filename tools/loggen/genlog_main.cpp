// virel-genlog: writes a made-up firewall log file for trying out and measuring the import.
#include "loggen/LogGenerator.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string_view>

namespace {

// The defaults named here are set elsewhere, in main and in LogGenerator::Options, and have to be
// changed together with them.
constexpr std::string_view kUsage
    = "usage: virel-genlog [--lines N] [--seed S] [--start \"YYYY-MM-DD HH:MM:SS\"] [--days-back "
      "D] "
      "[--step-ms M] OUTPUT.log\n"
      "  --lines N     number of lines to write (default 1000)\n"
      "  --seed S      the same seed always gives the same file (default 1)\n"
      "  --start T     time stamp of the first line (default 2006-06-26 08:00:00)\n"
      "  --days-back D the first line at 08:00:00, D days before today on this computer\n"
      "  --step-ms M   mean time between two lines in milliseconds (default 1000)\n";

// Returning 2 lets main end with it directly; a failed write gives 1 instead.
int usageError(std::string_view message)
{
    std::cerr << "virel-genlog: " << message << "\n" << kUsage;
    return 2;
}

// Eight in the morning, `days` days before today by the computer's local clock.
virel::LogDateTime morningDaysBack(int days)
{
    const std::time_t now = std::time(nullptr);
    std::tm day {};
#ifdef _WIN32
    localtime_s(&day, &now);
#else
    localtime_r(&now, &day);
#endif
    // May fall to zero or below, which mktime puts right: 3 March less 5 days is day -2 of March,
    // and becomes 26 February in a year without a leap day.
    day.tm_mday -= days;
    day.tm_hour = 12; // noon: no change of daylight saving time moves it to another day
    // Makes mktime work out daylight saving for the target day instead of keeping today's setting.
    day.tm_isdst = -1;
    std::mktime(&day); // brings the day back into its month
    return { day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, 8, 0, 0 };
}

// The whole text has to be a number that fits the type: empty text, "12x", an overflow, or a minus
// sign for an unsigned type all fail. With "12x" the value has already been changed, so callers
// must not use it after a failure.
template <typename Number> bool parseNumber(std::string_view text, Number& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

} // namespace

int main(int argc, char** argv)
{
    virel::LogGenerator::Options options;
    std::size_t lines = 1000;
    std::string_view output;

    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // Each of these options takes the next argument as its value, whatever that looks like,
        // and ++i moves past it.
        if (argument.starts_with("--")) {
            if (i + 1 >= argc)
                return usageError("missing value after " + std::string(argument));
            const std::string_view value = argv[++i];
            bool valid = false;
            if (argument == "--lines")
                valid = parseNumber(value, lines);
            else if (argument == "--seed")
                valid = parseNumber(value, options.seed);
            else if (argument == "--days-back") {
                int days = 0;
                valid = parseNumber(value, days) && days >= 0 && days <= 36500;
                if (valid)
                    options.start = morningDaysBack(days);
            } else if (argument == "--step-ms")
                valid = parseNumber(value, options.stepMs);
            else if (argument == "--start") {
                // Sets the same field as --days-back, so the later of the two options counts.
                const auto start = virel::parseLogDateTime(value);
                valid = start.has_value();
                if (valid)
                    options.start = *start;
            } else
                return usageError("unknown option " + std::string(argument));
            if (!valid)
                return usageError(
                    "invalid value for " + std::string(argument) + ": " + std::string(value));
        } else if (output.empty()) {
            output = argument;
        } else {
            return usageError("more than one output file given");
        }
    }
    // The file is opened, and emptied, only after all arguments have passed, so a bad command line
    // leaves an existing log as it was.
    if (output.empty())
        return usageError("no output file given");

    // Binary mode: the file gets CR LF line ends on every platform, never translated.
    std::ofstream file { std::string(output), std::ios::binary | std::ios::trunc };
    if (!file)
        return usageError("cannot open " + std::string(output) + " for writing");
    virel::LogGenerator generator(options);
    generator.writeLines(file, lines);
    // Closing flushes what the stream still buffers, so the test has to come after it to catch a
    // late write failure such as a full disk.
    file.close();
    if (!file) {
        std::cerr << "virel-genlog: writing " << output << " failed\n";
        return 1;
    }
    return 0;
}
