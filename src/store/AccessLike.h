#pragma once

#include <QString>

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace virel {

// The LIKE dialect of the application's queries (that of the Access engine), on UTF-8
// text. A character is one Unicode code point; letter case is ignored in every script
// (simple case folding), so 'мИ%' matches "Мир".
//
//   %          any run of characters, also an empty one
//   _          exactly one character
//   [abc]      one character of the class; it may hold ranges such as [0-9] or [a-zA-Z]
//   [!abc]     one character that is not in the class
//   [[] [%] [_]  the bracket, percent sign or underscore itself
//
// Inside a class a '-' that comes first or last is a plain character, and the class
// ends at the first ']'; outside a class ']' is a plain character. "[]" matches the
// empty string and "[!]" any one character. A range whose ends are in the wrong order,
// such as [z-a], matches no character. A '[' without a ']' after it is a plain
// character: filters are typed by users, and a stray bracket should find the texts
// that contain it rather than make the pattern match nothing. Any other character,
// '*' and '?' included, stands for itself.
//
// With an escape character, the pattern character after it is taken literally, in a
// class as well (so "[\]]" with escape '\' is the class holding ']'). An escape
// character at the very end of the pattern stands for itself.
//
// A byte of the text or pattern that is not part of valid UTF-8 counts as one character
// of its own, equal only to the same byte.
//
// Matching takes at most time proportional to the text length times the pattern length.

// Matches UTF-8 `text` against an Access-style `pattern`; `escape` is 0 for none.
bool accessLikeMatch(std::string_view text, std::string_view pattern, char32_t escape = 0);

// Registers like(X,Y) and like(X,Y,Z) on the connection; returns the SQLite result code.
// They replace SQLite's own functions, which implement `Y LIKE X` and
// `Y LIKE X ESCAPE Z`: X is the pattern, Y the text. A NULL text, pattern or escape
// gives NULL; an escape that is not exactly one character is an error, as is a pattern
// longer than the connection's SQLITE_LIMIT_LIKE_PATTERN_LENGTH.
int registerAccessLike(sqlite3* db);

// UTF-8 `text` with every character case-folded as the LIKE above folds it, so two
// texts that LIKE takes as equal ignoring case fold to the same bytes ("Склад" and
// "СКЛАД" to "склад"). Bytes that are not valid UTF-8 stay as they are.
std::string caseFolded(std::string_view text);
// The same for a text held as a QString, folded from its UTF-8.
std::string caseFolded(const QString& text);

// One character case-folded as the LIKE above and caseFolded fold it (simple case
// folding); a value above the Unicode range stays as it is.
char32_t caseFoldedChar(char32_t c);

// Registers lower(X) on the connection in place of SQLite's own, which changes only
// A to Z: ours folds letter case in every script (caseFolded), so ordering or grouping
// by lower() of a text puts "Склад" and "склад" together, as Latin letters are. Query
// text that uses it stays valid SQL for other SQLite tools, whose lower() then folds
// only Latin letters. A NULL gives NULL; a number or blob is taken as its text.
// Returns the SQLite result code.
int registerCaseFoldingLower(sqlite3* db);

} // namespace virel
