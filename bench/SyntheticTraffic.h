#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace virel {
class Database;
}

// Made-up traffic records written straight into Statistic, for the benchmarks that
// need a large database faster than an import of a log would make it.
namespace virel::bench {

// A small deterministic random source (xorshift64): the same seed gives the same
// records in every build.
class BenchRandom {
public:
    explicit BenchRandom(std::uint64_t seed = 0x9E3779B97F4A7C15ull)
        : m_state(seed ? seed : 1)
    {
    }
    std::uint64_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    // A number from 0 to bound - 1.
    std::uint32_t below(std::uint32_t bound) { return std::uint32_t(next() % bound); }

private:
    std::uint64_t m_state;
};

// One record as a benchmark makes it up; the fields not set keep an ordinary LAN to
// WAN connection's values.
struct SyntheticRecord {
    std::string date; // "YYYY-MM-DD HH:MM:SS"
    std::string_view conn = "open";
    std::string_view protocol = "TCP";
    std::string_view inInterface = "lan";
    std::string source;
    std::int64_t sourcePort = 3345;
    std::string_view outInterface = "wan";
    std::string destination;
    std::int64_t destinationPort = 80;
    std::int64_t sent = 0;
    std::int64_t received = 0;
    std::string_view rule = "LAN_to_WAN";
};

// Record of an office's traffic at `when` (seconds since 1970, UTC) in `record`: from
// one of `users` named hosts, or one time in five from a numeric LAN address (which the
// reports leave out), to a web server, with random ports and byte counts drawn from
// `random`.
void makeOfficeRecord(
    SyntheticRecord& record, BenchRandom& random, std::int64_t when, std::uint32_t users);

// Appends `count` records to Statistic through the store's RowAppender, many rows to a
// statement, inside the caller's transaction: `fill` makes up record `index` (0 to
// count - 1, in order) in the slot it is given, which still holds the values of an
// earlier record.
void appendTraffic(Database& database, std::int64_t count,
    const std::function<void(std::int64_t index, SyntheticRecord& record)>& fill);

} // namespace virel::bench
