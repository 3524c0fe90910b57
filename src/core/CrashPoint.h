#pragma once

namespace virel {

// Marks a moment at which losing the process must lose nothing: the moments between
// the steps of an import that stores its records and then its resume point. When the
// environment variable VIREL_CRASH_AT names the point, the process ends there at once,
// as if killed, with no clean-up of any kind. The crash tests use it to stop a real
// import exactly at each of these moments; in every other run it does nothing.
void crashPoint(const char* name);

} // namespace virel
