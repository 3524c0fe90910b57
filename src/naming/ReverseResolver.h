#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace virel {

// Asks reverse DNS for the official name of one IPv4 address. The address is the
// 32-bit number a.b.c.d = a << 24 | b << 16 | c << 8 | d. Returns the name's 8-bit
// bytes, or nothing when the resolver holds no name for it or cannot be asked.
// Called from several threads at once: implementations must be thread-safe.
class ReverseResolver {
public:
    virtual ~ReverseResolver() = default;
    virtual std::optional<QByteArray> officialName(std::uint32_t address) = 0;
};

} // namespace virel
