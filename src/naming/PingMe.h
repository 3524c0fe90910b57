#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

namespace virel {

class ReverseResolver;

// The socket routines behind the naming commands.
namespace PingMe {

// The answer of AddrToName for every address it cannot name: "NDE!".
inline QString noEntry()
{
    return QStringLiteral("NDE!");
}

// Starts the platform's socket library (Windows Sockets 1.1); elsewhere nothing to do.
// Each call is matched by one StopSockets() when the run that made it ends.
void StartSockets();
void StopSockets();

// The classic dotted-address reading: one to four parts separated by dots, each
// decimal, octal (leading 0) or hexadecimal (leading 0x); with fewer than four parts
// the last one fills the remaining bytes (10 is 0.0.0.10, 10.1 is 10.0.0.1). The
// text may end at a blank, after which anything is ignored. Anything else is no
// address and reads as 255.255.255.255, as does that address itself.
std::uint32_t parseDottedAddress(std::string_view text);

// a.b.c.d of an address number.
QString dottedText(std::uint32_t address);

// The host name reverse DNS holds for the address text, exactly as the resolver gives
// it (at most 255 characters); "NDE!" when it holds none or cannot be asked; an empty
// name stays empty. A text that is no address is looked up as 255.255.255.255.
// Safe to call from several threads at once if the resolver is.
QString AddrToName(const QString& address, ReverseResolver& resolver);

} // namespace PingMe
} // namespace virel
