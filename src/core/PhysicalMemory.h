#pragma once

#include <cstdint>

namespace virel {

// The bytes of memory the computer has, whatever other programs use of it; 0 where
// the system does not say.
std::int64_t physicalMemoryBytes();

} // namespace virel
