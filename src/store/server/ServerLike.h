#pragma once

#include <string>
#include <string_view>

namespace virel {

// The application's Access-style LIKE (see AccessLike.h) as a PostgreSQL regular
// expression, for `text ~* expression` with the expression bound as a value: % any run,
// _ one character, [a-z] and [!a-z] classes, [[] [%] [_] the characters themselves, a
// stray '[' a plain character, letter case ignored. The server folds letter case by its
// own rules, which agree with ours on Latin and Cyrillic; letters of other scripts
// with unusual case pairs (the Kelvin sign, the long s) may differ.
std::string accessLikeExpression(std::string_view pattern, char32_t escape = 0);

} // namespace virel
