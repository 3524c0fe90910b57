#include "store/ByteSum.h"

#include "core/AppError.h"
#include "store/Statement.h"
#include "store/StoreTexts.h"

#include <QVariant>

namespace virel {

bool fitsInInt64(double value)
{
    // 2^63: the first value past the largest 64-bit integer, exact as a double.
    constexpr double kLimit = 9223372036854775808.0;
    return value >= -kLimit && value < kLimit;
}

std::int64_t addBytes(std::int64_t sum, std::int64_t bytes)
{
    std::int64_t result = 0;
    if (__builtin_add_overflow(sum, bytes, &result))
        throw AppError(byteSumTooLargeText());
    return result;
}

std::int64_t byteSumAt(const Statement& statement, int column)
{
    if (statement.typeAt(column) == Statement::ValueType::Real
        && !fitsInInt64(statement.valueAt(column).toDouble()))
        throw AppError(byteSumTooLargeText());
    try {
        return statement.int64At(column);
    } catch (const AppError&) {
        // A server's sum is an exact numeric: reading it fails only past 64 bits.
        throw AppError(byteSumTooLargeText());
    }
}

} // namespace virel
