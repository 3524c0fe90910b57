#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace virel {

class Database;

// The SQL that must differ between the two engines of a store, in one place: the
// browser's and the reports' query code write their texts through it and so never ask
// which engine they run on. Everything else they write once, for both.
//
// Letter case comes in two strengths, both kept alike on the two engines:
// - nocase(): the text columns' own collation in a database file (COLLATE NOCASE),
//   which folds only A to Z and orders the rest by their bytes; a server's text
//   columns compare as the server's locale has it, so there it is spelled out.
// - folded(): lower(), which folds every script (our own function in a file, the
//   server's in its locale), ordered by the folded text's code points.
class SqlDialect {
public:
    static SqlDialect of(const Database& database);
    static SqlDialect file() { return SqlDialect(false); }
    static SqlDialect server() { return SqlDialect(true); }

    bool isServer() const { return m_server; }

    // Whether a grouped sum of many records is faster summed in our code from the
    // records than grouped by the engine: in a file, where SQLite sorts every record for
    // its GROUP BY; not on a server, which groups them with its parallel workers.
    bool groupsFasterInCode() const { return !m_server; }

    // `column` (a text column of the traffic tables) matching one bound value, an
    // Access-style pattern (see AccessLike.h) given as likeValue() makes it; with
    // `escaped`, a '\' takes the next pattern character literally. `value` is the
    // value's placeholder.
    std::string like(
        const std::string& column, bool escaped = false, const std::string& value = "?") const;
    // The value to bind for like(): the pattern itself in a file, the pattern as the
    // server's case-blind regular expression on a server (see server/ServerLike.h).
    QString likeValue(const QString& pattern, bool escaped = false) const;
    // A match against a pattern the program itself holds (never a user's text), written
    // into the SQL, so the query keeps its numbered values as they are; `negated` for
    // NOT LIKE.
    std::string likeConstant(
        const std::string& expression, const char* pattern, bool negated = false) const;

    // A text column compared and ordered as a database file's NOCASE column is; on a
    // server the expression its address and name indexes hold (see ServerSchema.cpp).
    std::string nocase(const std::string& column) const;
    // min() of a text column in a group: the spelling first in the column's own order,
    // NOCASE in a file (of spellings equal there, the one met first), by the bytes on a
    // server.
    std::string leastSpelling(const std::string& column) const;
    // A text expression compared and ordered by its bytes (of its UTF-8 text).
    std::string binary(const std::string& expression) const;
    // `column` holding exactly the text of `value` (a placeholder), by its bytes, found
    // through the column's index: NOCASE in a file, nocase()'s lower() on a server.
    std::string exactly(const std::string& column, const std::string& value = "?") const;
    // lower() of a text column, for equality with another folded value.
    std::string folded(const std::string& column) const;
    // `column` equal, letter case ignored in every script as caseFolded() folds it, to
    // one of `texts`: in a file lower(column) against the texts folded; on a server,
    // whose lower() folds as its locale has it, a match against a regular expression of
    // their spellings (see server/ServerFold.h). `values` holds what binds from ?`first`
    // on; the values of this condition are appended to it.
    std::string foldedOneOf(const std::string& column, const QStringList& texts, qsizetype first,
        QStringList& values) const;
    // lower() of a text column as a sort key: folded in every script, then in code
    // point order whatever the server's locale.
    std::string foldedOrder(const std::string& column) const;

private:
    explicit SqlDialect(bool server)
        : m_server(server)
    {
    }

    bool m_server = false;
};

} // namespace virel
