#include "naming/PingMe.h"

#include "naming/ReverseResolver.h"

#ifdef _WIN32
#include <winsock2.h>
#endif

#include <array>

namespace virel::PingMe {
namespace {

constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;
// The name buffer of a host entry holds 255 characters and a terminating zero.
constexpr qsizetype kNameLimit = 255;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

} // namespace

void StartSockets()
{
#ifdef _WIN32
    // The start-up record is filled by the platform and never read.
    static WSADATA startUpRecord;
    WSAStartup(0x0101, &startUpRecord);
#endif
}

void StopSockets()
{
#ifdef _WIN32
    WSACleanup();
#endif
}

std::uint32_t parseDottedAddress(std::string_view text)
{
    std::array<std::uint32_t, 4> parts {};
    int count = 0;
    std::size_t at = 0;
    for (;;) {
        // One part: its base is told by its first characters.
        if (at >= text.size() || digitValue(text[at]) > 9)
            return kNoAddress;
        std::uint32_t base = 10;
        bool anyDigit = false;
        if (text[at] == '0') {
            ++at;
            if (at < text.size() && (text[at] == 'x' || text[at] == 'X')) {
                base = 16;
                ++at;
            } else {
                base = 8;
                anyDigit = true;
            }
        }
        std::uint64_t value = 0;
        while (at < text.size()) {
            const int digit = digitValue(text[at]);
            if (digit >= int(base)) {
                // An 8 or 9 in an octal part makes the whole text no address.
                if (base == 8 && digit <= 9)
                    return kNoAddress;
                break;
            }
            value = value * base + std::uint64_t(digit);
            if (value > 0xFFFFFFFFu)
                return kNoAddress;
            anyDigit = true;
            ++at;
        }
        if (!anyDigit)
            return kNoAddress;
        parts[std::size_t(count++)] = std::uint32_t(value);
        if (at < text.size() && text[at] == '.') {
            if (count == 4 || value > 0xFF)
                return kNoAddress;
            ++at;
            continue;
        }
        break;
    }
    if (at < text.size() && !isBlank(text[at]))
        return kNoAddress;

    // The last part fills the bytes the earlier ones leave.
    const std::uint32_t last = parts[std::size_t(count - 1)];
    static constexpr std::array<std::uint32_t, 4> lastLimit { 0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFu,
        0xFFu };
    if (last > lastLimit[std::size_t(count - 1)])
        return kNoAddress;
    std::uint32_t address = last;
    for (int i = 0; i < count - 1; ++i)
        address |= parts[std::size_t(i)] << (24 - 8 * i);
    return address;
}

QString dottedText(std::uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

QString AddrToName(const QString& address, ReverseResolver& resolver)
{
    const QByteArray text = address.toLocal8Bit();
    std::optional<QByteArray> name;
    try {
        name = resolver.officialName(parseDottedAddress({ text.constData(), size_t(text.size()) }));
    } catch (...) {
        // Nothing of a failed lookup reaches the caller but the marker.
    }
    if (!name)
        return noEntry();
    // The official name ends at its first zero byte, as the platform hands it over.
    qsizetype length = name->indexOf('\0');
    if (length < 0)
        length = name->size();
    return QString::fromLocal8Bit(name->constData(), qMin(length, kNameLimit));
}

} // namespace virel::PingMe
