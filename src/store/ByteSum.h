#pragma once

#include <cstdint>

namespace virel {

class Statement;

// Sums of byte counts. A 64-bit integer holds any sum of the counts the import stores;
// records another program wrote may hold counts whose sum it cannot hold. Such a sum
// fails with byteSumTooLargeText() instead of showing a figure that wrapped round.

// Whether a whole number held as a double is within 64 bits (NaN is not).
bool fitsInInt64(double value);

// `sum` plus `bytes`.
std::int64_t addBytes(std::int64_t sum, std::int64_t bytes);

// A query's sum of byte counts in `column`; a server's sum past 64 bits fails with the
// same text. SQLite gives a sum that overflowed in a
// trigger's or an upsert's arithmetic as a real past 64 bits, which reading it as an
// integer would clamp; a real within 64 bits (a count another program stored as a
// real) is cut to its whole part, as before.
std::int64_t byteSumAt(const Statement& statement, int column);

} // namespace virel
