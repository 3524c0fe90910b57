/*
 * Turns an address number into a host name through getnameinfo, and gives nothing on any failure.
 */
#include "naming/SystemResolver.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

namespace virel {

std::optional<QByteArray> SystemResolver::officialName(std::uint32_t address)
{
    sockaddr_in socketAddress {};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr.s_addr = htonl(address);
    char host[NI_MAXHOST] = {};
    const int failed = getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress),
        sizeof socketAddress, host, sizeof host, nullptr, 0, NI_NAMEREQD);
    if (failed != 0)
        return std::nullopt;
    return QByteArray(host, qsizetype(strnlen(host, sizeof host)));
}

ReverseResolver& systemResolver()
{
    static SystemResolver resolver;
    return resolver;
}

} // namespace virel
