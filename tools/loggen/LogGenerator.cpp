/*
 * Makes up firewall syslog lines from a seeded random generator. The constructor spreads the seed,
 * sets the simulated clock and fills the host pools; appendLine then writes a head from that
 * clock, picks a body (a connection opening, one closing, or another message) and moves the clock
 * on. Opened connections wait in m_open as small index records until a later line closes them with
 * the same addresses. Every random choice draws from the one state in m_state, so adding, removing
 * or reordering a draw changes what follows for a given seed.
 */
#include "loggen/LogGenerator.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <limits>
#include <ostream>

namespace virel {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Host pools, indexes into m_pools.
constexpr std::size_t kClients = 0;
constexpr std::size_t kDmz = 1;
constexpr std::size_t kRemotes = 2;
constexpr std::size_t kVpn = 3;

// What the head of every line names: the firewall as the syslog sender, and its host tag.
constexpr std::string_view kSender = "192.168.0.1";
constexpr std::string_view kHostTag = " FW-Virel kernel: ";
// The firewall's own address on the internet side, the target of most dropped packets.
constexpr std::string_view kWanAddress = "81.19.70.2";

// At this many open connections appendLine has to close one, so m_open never outgrows the room the
// constructor reserves.
constexpr std::size_t kMaxOpenConnections = 48;
// About one line in twenty is a message other than a connection record.
constexpr std::uint32_t kOtherMessagePercent = 5;

// The digit limits go to byteCount, which needs min <= max and at most 9 digits. With 3 and 4, as
// for the originator of kHttp, the count lies between 100 and 9999.
struct Service {
    std::string_view protocol;
    std::uint16_t port; // 0 for ICMP, whose records carry no ports
    // Byte counts of a closed connection: decimal digits of what each side sent.
    int originatorMinDigits;
    int originatorMaxDigits;
    int terminatorMinDigits;
    int terminatorMaxDigits;
};

constexpr Service kHttp { "TCP", 80, 3, 4, 3, 6 };
constexpr Service kHttps { "TCP", 443, 3, 5, 3, 6 };
constexpr Service kHttpProxy { "TCP", 8080, 3, 4, 3, 6 };
constexpr Service kDns { "UDP", 53, 2, 2, 2, 3 };
constexpr Service kNtp { "UDP", 123, 2, 2, 2, 2 };
constexpr Service kSmtp { "TCP", 25, 3, 6, 3, 3 };
constexpr Service kPop3 { "TCP", 110, 2, 3, 3, 7 };
constexpr Service kImap { "TCP", 143, 3, 4, 3, 6 };
constexpr Service kFtp { "TCP", 21, 2, 3, 3, 4 };
constexpr Service kSsh { "TCP", 22, 3, 5, 3, 6 };
constexpr Service kIcq { "TCP", 5190, 2, 4, 2, 4 };
constexpr Service kMsn { "TCP", 1863, 2, 4, 2, 4 };
constexpr Service kRdp { "TCP", 3389, 4, 6, 5, 7 };
constexpr Service kSmb { "TCP", 445, 3, 6, 3, 7 };
constexpr Service kPing { "ICMP", 0, 2, 3, 2, 3 };

// The weight counts only against the other services of the same route, so the sums need not be
// 100: the lan to wan services add up to 95.
struct RouteService {
    const Service* service;
    std::uint32_t weight;
    std::string_view rule;
};

// A path through the firewall: which interfaces, which host pools, which services and
// the rule that lets each service pass.
struct Route {
    std::string_view receiveInterface;
    std::string_view destinationInterface;
    std::size_t sourcePool;
    std::size_t destinationPool;
    std::uint32_t weight;
    std::vector<RouteService> services;
};

// Built on the first call and constant from then on. Connections hold indexes into this table and
// the weighted picks walk it in order, so moving an entry changes the output for a given seed.
const std::vector<Route>& routes()
{
    static const std::vector<Route> table = {
        { "lan", "wan", kClients, kRemotes, 80,
            { { &kHttp, 40, "LAN_to_WAN" }, { &kHttps, 14, "LAN_to_WAN" },
                { &kHttpProxy, 2, "LAN_to_WAN" }, { &kDns, 16, "LAN_to_WAN_DNS" },
                { &kNtp, 2, "LAN_to_WAN" }, { &kSmtp, 3, "LAN_to_WAN_Mail" },
                { &kPop3, 4, "LAN_to_WAN_Mail" }, { &kImap, 1, "LAN_to_WAN_Mail" },
                { &kFtp, 1, "LAN_to_WAN" }, { &kSsh, 1, "LAN_to_WAN" },
                { &kIcq, 4, "LAN_to_WAN_IM" }, { &kMsn, 3, "LAN_to_WAN_IM" },
                { &kPing, 4, "LAN_to_WAN_ICMP" } } },
        { "wan", "dmz", kRemotes, kDmz, 10,
            { { &kHttp, 7, "WAN_to_DMZ_Web" }, { &kHttps, 2, "WAN_to_DMZ_Web" },
                { &kSmtp, 3, "WAN_to_DMZ_Mail" } } },
        { "lan", "dmz", kClients, kDmz, 5,
            { { &kHttp, 3, "LAN_to_DMZ" }, { &kSmtp, 1, "LAN_to_DMZ" }, { &kPop3, 2, "LAN_to_DMZ" },
                { &kPing, 1, "LAN_to_DMZ" } } },
        { "dmz", "wan", kDmz, kRemotes, 3,
            { { &kDns, 3, "DMZ_to_WAN" }, { &kSmtp, 2, "DMZ_to_WAN" },
                { &kNtp, 1, "DMZ_to_WAN" } } },
        { "vpn", "lan", kVpn, kClients, 2,
            { { &kRdp, 2, "VPN_to_LAN" }, { &kSmb, 2, "VPN_to_LAN" },
                { &kPing, 1, "VPN_to_LAN" } } },
    };
    return table;
}

constexpr std::array<std::string_view, 12> kMonthNames = {
    "Jan",
    "Feb",
    "Mar",
    "Apr",
    "May",
    "Jun",
    "Jul",
    "Aug",
    "Sep",
    "Oct",
    "Nov",
    "Dec",
};

// Days since 1970-01-01, negative before it: 2006-06-26 gives 13325.
std::int64_t dayNumber(const LogDateTime& t)
{
    using namespace std::chrono;
    const sys_days days { year { t.year } / month { static_cast<unsigned>(t.month) }
        / day { static_cast<unsigned>(t.day) } };
    return days.time_since_epoch().count();
}

// Division in C++ rounds toward zero, which would put times before 1970 on the wrong day. Here -1
// ms over a day gives -1, not 0, so the rest within the day is never negative. The divisor must be
// positive.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

template <typename Number> void appendNumber(std::string& out, Number value)
{
    // A 64-bit integer takes at most 20 characters with its sign, so to_chars has room and its
    // error code needs no check.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void appendTwoDigits(std::string& out, std::int64_t value)
{
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

// The blank comes first, so pairs can follow a tag such as "CONN:" or each other without separator
// logic. Values are not quoted and so must hold no blank.
void appendKey(std::string& out, std::string_view key, std::string_view value)
{
    out.push_back(' ');
    out.append(key);
    out.push_back('=');
    out.append(value);
}

template <typename Number>
void appendNumberKey(std::string& out, std::string_view key, Number value)
{
    out.push_back(' ');
    out.append(key);
    out.push_back('=');
    appendNumber(out, value);
}

std::string dottedAddress(unsigned a, unsigned b, unsigned c, unsigned d)
{
    std::string text;
    for (const unsigned part : { a, b, c, d }) {
        if (!text.empty())
            text.push_back('.');
        appendNumber(text, part);
    }
    return text;
}

} // namespace

// Checks the shape first, then the numbers, and gives nothing rather than a corrected date:
// 2006-02-29 is refused, and so is a second of 60.
std::optional<LogDateTime> parseLogDateTime(std::string_view text)
{
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kShape.size())
        return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool isDigit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !isDigit : text[i] != kShape[i])
            return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const LogDateTime t { number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2),
        number(17, 2) };
    using namespace std::chrono;
    const year_month_day date { year { t.year }, month { static_cast<unsigned>(t.month) },
        day { static_cast<unsigned>(t.day) } };
    // Four digits can still spell a year such as 0999, which the lower limit keeps out. The shape
    // admits no sign, so nothing here is negative.
    if (!date.ok() || t.year < 1000 || t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

LogGenerator::LogGenerator()
    : LogGenerator(Options {})
{
}

// The seeding has to come before the pools, because their addresses are drawn with below(). Each
// client gets its own slot of three last octets (.10 to .12 for the first, .115 to .117 for the
// last), so no two can clash.
LogGenerator::LogGenerator(const Options& options)
    : m_stepMs(options.stepMs)
    , m_headDay(std::numeric_limits<std::int64_t>::min()) // no head date made yet
{
    // splitmix64 spreads the seed over the whole state, as xoshiro256** wants.
    std::uint64_t seed = options.seed;
    for (auto& word : m_state) {
        // The step comes before the mixing, so even seed 0 works. The four mixed values differ and
        // the mixing is one-to-one, so at most one word can be zero; an all-zero state would make
        // xoshiro256** return zeros for ever.
        seed += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        word = z ^ (z >> 31);
    }

    const LogDateTime& s = options.start;
    m_timeMs = dayNumber(s) * kMsPerDay
        + ((s.hour * 60 + s.minute) * 60 + s.second) * std::int64_t { 1000 };

    // A small office: a few dozen clients, two DMZ servers (web, then mail), a handful of
    // VPN peers, and a few hundred remote hosts of which pickHost favours the first ones.
    for (unsigned i = 0; i < 36; ++i)
        m_pools[kClients].push_back(dottedAddress(192, 168, 0, 10 + i * 3 + below(3)));
    // openConnection picks these two by index: 0 is the web server, 1 the mail server.
    m_pools[kDmz] = { "192.168.1.10", "192.168.1.11" };
    for (unsigned i = 0; i < 6; ++i)
        m_pools[kVpn].push_back(dottedAddress(10, 8, 0, 2 + i));
    static constexpr std::array<unsigned, 20> kPublicFirstOctets = {
        24,
        62,
        64,
        66,
        69,
        72,
        77,
        80,
        81,
        82,
        83,
        85,
        87,
        89,
        193,
        194,
        195,
        207,
        209,
        216,
    };
    auto& remotes = m_pools[kRemotes];
    // A repeated address is drawn again, so the pool ends with 300 different ones; the DROP
    // message in appendOtherMessage counts on that size.
    while (remotes.size() < 300) {
        std::string address = dottedAddress(kPublicFirstOctets[below(kPublicFirstOctets.size())],
            below(256), below(256), 1 + below(254));
        if (std::find(remotes.begin(), remotes.end(), address) == remotes.end())
            remotes.push_back(std::move(address));
    }
    m_open.reserve(kMaxOpenConnections);
}

std::uint64_t LogGenerator::random()
{
    // xoshiro256**: fast, and the same sequence on every platform (unlike std:: distributions).
    const std::uint64_t result = std::rotl(m_state[1] * 5, 7) * 9;
    // Taken, like the result, from m_state[1] before the updates below change it.
    const std::uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = std::rotl(m_state[3], 45);
    return result;
}

// Takes the top 32 bits as a fraction of 2^32: with bound 100, 0x80000000 is one half and gives
// 50. A bound of 1 gives 0 but still uses up one draw.
std::uint32_t LogGenerator::below(std::uint32_t bound)
{
    // Multiply-shift maps 32 random bits onto [0, bound) with no division.
    return static_cast<std::uint32_t>(((random() >> 32) * bound) >> 32);
}

bool LogGenerator::percent(std::uint32_t chance)
{
    return below(100) < chance;
}

// With limits 3 and 6 each length has one chance in four; length 3 then gives low = 100 and a
// result of 100 to 999. Up to 9 digits, low * 9 fits the 32-bit bound of below().
std::uint64_t LogGenerator::byteCount(int minDigits, int maxDigits)
{
    // Uniform over the number of digits, so small and large transfers both occur.
    const int digits = minDigits
        + static_cast<int>(below(static_cast<std::uint32_t>(maxDigits - minDigits + 1)));
    std::uint64_t low = 1;
    for (int i = 1; i < digits; ++i)
        low *= 10;
    return low + below(static_cast<std::uint32_t>(low * 9));
}

// For remote hosts the inner draw sets a limit and the outer one picks up to it. Index 0 is within
// reach of all 300 limits, index 299 of just one, so the front of the pool wins.
std::uint16_t LogGenerator::pickHost(std::size_t pool)
{
    const auto size = static_cast<std::uint32_t>(m_pools[pool].size());
    // Remote hosts: a few popular sites take most of the traffic.
    if (pool == kRemotes)
        return static_cast<std::uint16_t>(below(below(size) + 1));
    return static_cast<std::uint16_t>(below(size));
}

// Only draws the record; appendLine stores it and writes its line. The source port is 1024 to
// 65535 for a remote source and 1025 to 5000 for others; pings get one too, though it is not
// written.
LogGenerator::Connection LogGenerator::openConnection()
{
    Connection connection;
    const auto& table = routes();
    std::uint32_t routeWeights = 0;
    for (const Route& route : table)
        routeWeights += route.weight;
    std::uint32_t pick = below(routeWeights);
    // Takes weights off until the pick falls inside an entry. The route weights add up to 100: a
    // pick of 85 loses 80, and the 5 left is below 10, so the route is wan to dmz. The pick is
    // less than the sum, so the walk stops before the table ends.
    while (pick >= table[connection.route].weight)
        pick -= table[connection.route++].weight;
    const Route& route = table[connection.route];

    std::uint32_t serviceWeights = 0;
    for (const RouteService& service : route.services)
        serviceWeights += service.weight;
    pick = below(serviceWeights);
    while (pick >= route.services[connection.service].weight)
        pick -= route.services[connection.service++].weight;
    const Service& service = *route.services[connection.service].service;

    connection.source = pickHost(route.sourcePool);
    connection.destination = pickHost(route.destinationPool);
    // The host drawn above gives way to a fixed one. Only ports 25 and 110 count as mail, as no
    // route to the DMZ carries kImap.
    if (route.destinationPool == kDmz) // mail to the mail server, the rest to the web server
        connection.destination = (service.port == 25 || service.port == 110) ? 1 : 0;
    // Clients of the time used the short ephemeral range; remote hosts use any port.
    connection.sourcePort = static_cast<std::uint16_t>(
        route.sourcePool == kRemotes ? 1024 + below(64512) : 1025 + below(3976));
    return connection;
}

void LogGenerator::appendHead(std::string& out)
{
    // "192.168.0.1 Jun 26 12:34:56 2006 FW-Virel kernel: "; the day is not padded, so the
    // head never holds two blanks in a row.
    const std::int64_t day = floorDiv(m_timeMs, kMsPerDay);
    // The date text is kept and rebuilt only when the clock enters another day, which the starting
    // value of m_headDay forces on the first call.
    if (day != m_headDay) {
        using namespace std::chrono;
        const year_month_day date { sys_days { days { day } } };
        m_headDay = day;
        m_headDate.assign(kMonthNames[static_cast<unsigned>(date.month()) - 1]);
        m_headDate.push_back(' ');
        appendNumber(m_headDate, static_cast<unsigned>(date.day()));
        m_headYear.clear();
        appendNumber(m_headYear, static_cast<int>(date.year()));
    }
    const std::int64_t secondOfDay = (m_timeMs - day * kMsPerDay) / 1000;
    out.append(kSender);
    out.push_back(' ');
    out.append(m_headDate);
    out.push_back(' ');
    appendTwoDigits(out, secondOfDay / 3600);
    out.push_back(':');
    appendTwoDigits(out, secondOfDay / 60 % 60);
    out.push_back(':');
    appendTwoDigits(out, secondOfDay % 60);
    out.push_back(' ');
    out.append(m_headYear);
    out.append(kHostTag);
}

// Looks everything up from the stored indexes, so the close line repeats the addresses, ports and
// rule of its open line. Only a close line draws random numbers, for its two byte counts.
void LogGenerator::appendConnection(std::string& out, const Connection& connection, bool close)
{
    const Route& route = routes()[connection.route];
    const RouteService& routeService = route.services[connection.service];
    const Service& service = *routeService.service;

    out.append("CONN:");
    appendKey(out, "conn", close ? "close" : "open");
    appendKey(out, "connipproto", service.protocol);
    appendKey(out, "connrecvif", route.receiveInterface);
    appendKey(out, "connsrcip", m_pools[route.sourcePool][connection.source]);
    if (service.port != 0)
        appendNumberKey(out, "connsrcport", connection.sourcePort);
    appendKey(out, "conndestif", route.destinationInterface);
    appendKey(out, "conndestip", m_pools[route.destinationPool][connection.destination]);
    if (service.port != 0) {
        appendNumberKey(out, "conndestport", service.port);
    } else {
        appendKey(out, "icmptype", "ECHO_REQUEST");
        appendNumberKey(out, "icmpcode", 0);
    }
    // Only a close event knows how much each side sent.
    appendNumberKey(out, "origsent",
        close ? byteCount(service.originatorMinDigits, service.originatorMaxDigits) : 0);
    appendNumberKey(out, "termsent",
        close ? byteCount(service.terminatorMinDigits, service.terminatorMaxDigits) : 0);
    appendKey(out, "rule", routeService.rule);
}

void LogGenerator::appendOtherMessage(std::string& out)
{
    // Of 100 values, 0 to 59 give a DROP, 60 to 84 a USAGE and 85 to 99 a SYSTEM message. None of
    // them changes m_open.
    const std::uint32_t kind = below(100);
    if (kind < 60) {
        // Worm and scan traffic at the internet side, dropped by the default rule.
        static constexpr std::array<std::uint16_t, 5> kScannedPorts = { 445, 135, 139, 3127, 4899 };
        const bool udp = below(4) == 0;
        out.append("DROP:");
        appendNumberKey(out, "prio", 1);
        appendKey(out, "rule", "Default_Drop");
        appendKey(out, "recvif", "wan");
        appendKey(out, "srcip", m_pools[kRemotes][below(300)]);
        appendKey(out, "destip", kWanAddress);
        appendKey(out, "ipproto", udp ? "UDP" : "TCP");
        appendNumberKey(out, "srcport", 1024 + below(64512));
        appendNumberKey(out, "destport", udp ? 1434 : kScannedPorts[below(kScannedPorts.size())]);
        appendNumberKey(out, "ipdatalen", 20 + below(400));
    } else if (kind < 85) {
        out.append("USAGE:");
        appendNumberKey(out, "conns", m_open.size());
        appendNumberKey(out, "bps", byteCount(3, 6));
        appendNumberKey(out, "pps", byteCount(1, 3));
    } else {
        static constexpr std::array<std::string_view, 4> kEvents = {
            "event=admin_login user=admin srcip=192.168.0.12",
            "event=dhcp_lease_renewed iface=wan ip=81.19.70.2",
            "event=config_saved user=admin",
            "event=time_sync server=pool.ntp.org",
        };
        out.append("SYSTEM: prio=2 ");
        out.append(kEvents[below(kEvents.size())]);
    }
}

// The clock moves only after the line is written, so nextTime() can tell the stamp of the next
// one. With a step of 0 it stands still and the lines all carry the same time.
void LogGenerator::appendLine(std::string& out)
{
    appendHead(out);
    // Apart from the other messages, an empty m_open forces an opening and a full one a closing;
    // in between the odds are even.
    if (percent(kOtherMessagePercent)) {
        appendOtherMessage(out);
    } else if (!m_open.empty() && (m_open.size() >= kMaxOpenConnections || below(2) == 0)) {
        const std::size_t which = below(static_cast<std::uint32_t>(m_open.size()));
        appendConnection(out, m_open[which], true);
        // The last entry fills the gap, so nothing has to be shifted. The close line is written
        // first, because this overwrites the entry it reads.
        m_open[which] = m_open.back();
        m_open.pop_back();
    } else {
        m_open.push_back(openConnection());
        appendConnection(out, m_open.back(), false);
    }
    // Steps of stepMs/2 .. 3*stepMs/2: irregular, averaging stepMs, and never backwards.
    m_timeMs += m_stepMs / 2 + below(m_stepMs + 1);
}

std::string LogGenerator::nextLine()
{
    std::string line;
    appendLine(line);
    return line;
}

// Carries on from where earlier calls stopped. Connections still open after the last line get no
// close line. Stream errors are left for the caller to check.
void LogGenerator::writeLines(std::ostream& out, std::size_t count)
{
    // Lines are gathered into blocks so that the stream sees few large writes.
    constexpr std::size_t kBlockSize = 1 << 16;
    std::string block;
    block.reserve(kBlockSize + 1024);
    for (std::size_t i = 0; i < count; ++i) {
        appendLine(block);
        block.append(kLineEnd);
        if (block.size() >= kBlockSize) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// Splits the clock as appendHead does, but draws nothing and changes nothing, so calling it does
// not affect later lines.
LogDateTime LogGenerator::nextTime() const
{
    using namespace std::chrono;
    const std::int64_t day = floorDiv(m_timeMs, kMsPerDay);
    const year_month_day date { sys_days { days { day } } };
    const std::int64_t secondOfDay = (m_timeMs - day * kMsPerDay) / 1000;
    return { static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
        static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(secondOfDay / 3600),
        static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60) };
}

} // namespace virel
