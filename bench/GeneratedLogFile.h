#pragma once

#include <QString>

#include <cstddef>
#include <string>

namespace virel::bench {

// Writes a generated firewall log of `lines` lines to `path` (LogGenerator's default
// options), each ended as the syslog server ends it, and returns its first line: the
// resume line of an import that is to take in all the others.
std::string writeGeneratedLog(const QString& path, std::size_t lines);

} // namespace virel::bench
