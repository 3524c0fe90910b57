#pragma once

#include "archive/ArchiveRun.h"
#include "core/Clock.h"
#include "core/TrafficFields.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/RowAppender.h"
#include "store/Schema.h"
#include "store/Transaction.h"

#include "TestFolder.h"

#include <QStringList>

#include <array>

namespace virel::test {

// Archiving tests run on 21 December 2006, so the first backup is 21.12.2006.mdb.
class FixedClock : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2006, 12, 21), QTime(10, 30)); }
};

// A traffic record in table order, its fields joined by '|':
// date|conn|connipproto|connrecvif|connsrcip|connsrcport|conndestif|conndestip|
// conndestport|origsent|termsent|rule
// An empty date stands for a record without one (NULL).
inline QString record(const QString& date, const QString& source, const QString& destination,
    qint64 orig, qint64 term, const QString& receiving = QStringLiteral("lan"),
    const QString& sending = QStringLiteral("wan"))
{
    return QStringList { date, QStringLiteral("open"), QStringLiteral("TCP"), receiving, source,
        QStringLiteral("3345"), sending, destination, QStringLiteral("80"), QString::number(orig),
        QString::number(term), QStringLiteral("LAN_to_WAN") }
        .join(u'|');
}

// A day summary record as archiving writes it, for the day given as yyyy-mm-dd: the
// record's marks in place of the connection's own fields.
inline QString summary(const QString& day, const QString& source, const QString& destination,
    qint64 orig, qint64 term, const QString& receiving = QStringLiteral("lan"),
    const QString& sending = QStringLiteral("wan"))
{
    QStringList fields = record(
        day + QStringLiteral(" 23:59:59"), source, destination, orig, term, receiving, sending)
                             .split(u'|');
    for (const int mark : { 1, 2, 11 })
        fields[mark] = QStringLiteral("Arc");
    for (const int port : { 5, 8 })
        fields[port] = QStringLiteral("0");
    return fields.join(u'|');
}

// The columns of a record string in table order, after the key column.
inline constexpr std::array<const char*, 12> kTableColumns
    = { "date", "conn", "connipproto", "connrecvif", "connsrcip", "connsrcport", "conndestif",
          "conndestip", "conndestport", "origsent", "termsent", "rule" };

inline void addRecords(Database& database, const QStringList& records)
{
    std::array<std::string_view, 12> columns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i] = kTableColumns[i];
    RowAppender append(database, "Statistic", columns);
    for (const QString& record : records) {
        QVariantList values;
        const QStringList fields = record.split(u'|');
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const bool number = i == 5 || i == 8 || i == 9 || i == 10;
            if (i == 0 && fields[i].isEmpty())
                values << QVariant();
            else
                values << (number ? QVariant(fields[i].toLongLong()) : QVariant(fields[i]));
        }
        append.append(values);
    }
}

inline void addPairs(Database& database, int count)
{
    for (int i = 0; i < count; ++i)
        database.execute("INSERT INTO IPandDomain (RealIP, DomainName) VALUES (?, ?)",
            { QStringLiteral("10.1.0.%1").arg(i), QStringLiteral("host%1.example.ru").arg(i) });
}

// Every record of a database file as record strings, in key order.
inline QStringList storedRecords(const QString& path)
{
    Database database = Database::open(path);
    const ResultSet rows = ResultSet::query(database, "SELECT * FROM Statistic ORDER BY id");
    QStringList records;
    for (const QVariantList& row : rows.rows()) {
        QStringList fields;
        for (qsizetype i = 1; i < row.size(); ++i)
            fields << row[i].toString();
        records << fields.join(u'|');
    }
    return records;
}

inline QStringList storedPairs(const QString& path)
{
    Database database = Database::open(path);
    const ResultSet rows
        = ResultSet::query(database, "SELECT RealIP, DomainName FROM IPandDomain ORDER BY id");
    QStringList pairs;
    for (const QVariantList& row : rows.rows())
        pairs << row[0].toString() + u'=' + row[1].toString();
    return pairs;
}

// An app folder with the empty template and a working database holding `records`.
struct ArchiveFolder {
    TestFolder folder;

    explicit ArchiveFolder(const QStringList& records = {}, int pairs = 0)
    {
        {
            Database empty = Database::open(templateFile(), Database::OpenMode::CreateIfMissing);
            createSchema(empty);
        }
        Database base = openWorkingDatabase(databaseFile(), templateFile());
        Transaction transaction(base);
        addRecords(base, records);
        addPairs(base, pairs);
        transaction.commit();
    }

    QString databaseFile() const { return folder.file(QStringLiteral("base.mdb")); }
    QString templateFile() const { return folder.file(QStringLiteral("empty.mdb")); }
    AppFolder appFolder() const { return folder.appFolder(); }

    // A change to the template, so a fault shows in the database a run builds from it.
    void changeTemplate(const char* sql) const { Database::open(templateFile()).runScript(sql); }

    // Files in the folder other than the template and base.mdb.
    QStringList otherFiles() const
    {
        QStringList names
            = QDir(folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("base.mdb"));
        names.removeAll(QStringLiteral("empty.mdb"));
        return names;
    }
};

// One run to its end, its Log entries kept.
struct ArchiveResult {
    ArchiveOutcome outcome;
    QStringList log;
    int releases = 0;
};

inline ArchiveResult archive(const ArchiveFolder& app, QDate from, QDate to)
{
    static const FixedClock clock;
    ArchiveResult result;
    ArchiveRun::Hooks hooks;
    hooks.log = [&result](const QString& entry) { result.log << entry; };
    hooks.releaseDatabase = [&result] { ++result.releases; };
    result.outcome = runArchive(app.appFolder(), clock, { from, to }, std::move(hooks));
    return result;
}

} // namespace virel::test
