#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <string>

namespace virel::bench {

// Writes a generated firewall log of `lines` lines to `path` (LogGenerator's default
// options), each ended as the syslog server ends it, and returns its first line: the
// resume line of an import that is to take in all the others. `adjust`, when given,
// changes each line before it is written (another spread of addresses, say).
std::string writeGeneratedLog(const QString& path, std::size_t lines,
    const std::function<void(std::string& line)>& adjust = {});

} // namespace virel::bench
