#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace virel {

// A calendar date and time of day to the second.
struct LogDateTime {
    int year = 2006;
    int month = 6;
    int day = 26;
    int hour = 8;
    int minute = 0;
    int second = 0;
};

// Reads "YYYY-MM-DD HH:MM:SS"; nothing for text of another shape or an impossible date.
std::optional<LogDateTime> parseLogDateTime(std::string_view text);

// Writes a firewall log as the syslog server stores it: connections that open and later
// close between LAN clients, DMZ servers and remote hosts, mixed with a few messages of
// other kinds that are not connection records. The same options always give the same
// lines, so tests and benchmarks can rely on them. Lines are made one at a time and
// nothing is kept per line, so any number of them can be streamed.
class LogGenerator {
public:
    struct Options {
        std::uint64_t seed = 1;
        LogDateTime start;
        // Mean time between two lines; each step is drawn from [stepMs/2, 3*stepMs/2].
        std::uint32_t stepMs = 1000;
    };

    // The line end a Windows syslog server writes.
    static constexpr std::string_view kLineEnd = "\r\n";

    LogGenerator();
    explicit LogGenerator(const Options& options);

    // Appends the next line, without its line end, to `out`.
    void appendLine(std::string& out);
    // The next line, without its line end.
    std::string nextLine();
    // Writes the next `count` lines, each followed by kLineEnd.
    void writeLines(std::ostream& out, std::size_t count);

    // The time stamp that the next line will carry.
    LogDateTime nextTime() const;

private:
    // An open connection: enough to write its close event with the same addresses later.
    struct Connection {
        std::uint16_t route = 0; // index into the route table
        std::uint16_t service = 0; // index into that route's services
        std::uint16_t source = 0; // index into the route's source pool
        std::uint16_t destination = 0; // index into the route's destination pool
        std::uint16_t sourcePort = 0;
    };

    std::uint64_t random();
    std::uint32_t below(std::uint32_t bound);
    bool percent(std::uint32_t chance);
    std::uint64_t byteCount(int minDigits, int maxDigits);
    std::uint16_t pickHost(std::size_t pool);

    Connection openConnection();
    void appendHead(std::string& out);
    void appendConnection(std::string& out, const Connection& connection, bool close);
    void appendOtherMessage(std::string& out);

    std::array<std::uint64_t, 4> m_state {};
    std::uint32_t m_stepMs = 0;
    std::int64_t m_timeMs = 0; // since 1970-01-01 00:00:00
    std::int64_t m_headDay = 0; // the day that m_headDate and m_headYear show
    std::string m_headDate; // "Jun 26"
    std::string m_headYear; // "2006"
    // Addresses of the LAN clients, DMZ servers, remote hosts and VPN peers.
    std::array<std::vector<std::string>, 4> m_pools;
    std::vector<Connection> m_open;
};

} // namespace virel
