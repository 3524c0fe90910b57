#pragma once

#include <QStringList>

#include <string>

namespace virel {

// Letter case as the program folds it (simple case folding, see store/AccessLike.h) is
// not the server's lower(), which folds as the database's locale has it: no letter
// beyond A to Z in a database of locale C, and even in a UTF-8 locale not the letters
// with more than two spellings (the Greek capital, small and final sigma; mu and the
// micro sign; s and the long s; the old variants of some Cyrillic letters), those that
// fold to a capital (Cherokee) or the dotted capital I, which lower() makes an i.

// A case-sensitive regular expression for `text ~ expression` that matches exactly
// the texts the program takes as equal ignoring case to one of `texts`, whatever the
// server's locale: each letter as the class of all its spellings.
std::string foldedEqualityExpression(const QStringList& texts);

} // namespace virel
