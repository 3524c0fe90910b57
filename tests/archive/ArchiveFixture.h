#pragma once

#include "archive/ArchiveRun.h"
#include "archive/ArchiveTexts.h"
#include "core/Clock.h"
#include "core/TrafficFields.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/RowAppender.h"
#include "store/Schema.h"
#include "store/Transaction.h"
#include "store/server/ServerSchema.h"

#include "FixedClock.h"
#include "LogAppFolder.h"
#include "ScratchServer.h"
#include "StoredRecords.h"
#include "TestFolder.h"

#include <QStringList>

#include <array>

namespace virel::test {

// Archiving tests run on 21 December 2006, so the first backup is 21.12.2006.mdb.
inline const QDateTime kArchiveMoment(QDate(2006, 12, 21), QTime(10, 30));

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

// `perDay` records on each of `days` days from `first`, spread over the day, made by
// SQLite itself so a fixture of a few hundred thousand records takes a moment: sources
// 10.0.a.b and destinations 64.0.0.c repeat, so each day has groups of many records.
inline void addGeneratedRecords(Database& database, QDate first, int days, int perDay)
{
    database.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 "
                     "< ?1) INSERT INTO Statistic (date, conn, connipproto, connrecvif, "
                     "connsrcip, connsrcport, conndestif, conndestip, conndestport, origsent, "
                     "termsent, rule) SELECT strftime('%Y-%m-%d %H:%M:%S', ?2, '+' || (i / ?3) || "
                     "' days', '+' || ((i % ?3) * 86399 / ?3) || ' seconds'), 'close', 'TCP', "
                     "'lan', '10.0.' || (i % 7) || '.' || (i % 200), 3345, 'wan', '64.0.0.' || (i "
                     "% 50), 80, i % 1000, i % 10000, 'LAN_to_WAN' FROM n",
        { qint64(days) * perDay, first.toString(Qt::ISODate) + QStringLiteral(" 00:00:00"),
            perDay });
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
        makeEmptyTemplate(folder);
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

    // After a run that ended part-way (stopped, or its owner gone): either base.mdb
    // byte for byte as it was with nothing beside it, or the archived database, whole,
    // with its backup. Empty when so, else what is wrong.
    QString unsoundAfterAnEndedRun(const QByteArray& before) const
    {
        const QStringList others = otherFiles();
        if (folder.read(QStringLiteral("base.mdb")) == before)
            return others.isEmpty() ? QString() : QStringLiteral("left: ") + others.join(u' ');
        if (integrityOf(databaseFile()) != QLatin1String("ok"))
            return QStringLiteral("base.mdb: ") + integrityOf(databaseFile());
        const QStringList records = storedRecords(databaseFile());
        if (records.isEmpty() || !records.first().contains(QStringLiteral("|Arc|")))
            return QStringLiteral("base.mdb changed but not archived");
        return others == QStringList { QStringLiteral("21.12.2006.mdb") }
            ? QString()
            : QStringLiteral("beside the archived base.mdb: ") + others.join(u' ');
    }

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

// The same records on a server store: a scratch schema on the test server, named in the
// folder's database.ini, with a partition for each month the records name, as the
// import makes them (records of other dates land in the default partition). isOpen()
// is false without a test server: the test then skips.
struct ServerArchiveFolder {
    ScratchServer scratch;
    TestFolder folder;

    explicit ServerArchiveFolder(const QStringList& records = {}, int pairs = 0)
    {
        if (!scratch.isOpen())
            return;
        folder.write(QStringLiteral("database.ini"), scratch.address().toUtf8());
        Database store = connect();
        Transaction transaction(store);
        for (const QString& text : records) {
            const QString month = text.left(7);
            if (isMonth(month))
                ensureMonthPartition(store.serverConnection(), month);
        }
        addRecords(store, records);
        addPairs(store, pairs);
        transaction.commit();
    }

    bool isOpen() const { return scratch.isOpen(); }
    AppFolder appFolder() const { return folder.appFolder(); }
    Database connect() const { return openStore(StoreLocation::server(scratch.address()), {}); }

    // Every record of `table` (the live Statistic unless told) as record strings, sorted:
    // the order a server keeps them in is its own.
    QStringList sortedRecords(const std::string& table = "Statistic") const
    {
        Database store = connect();
        return sortedRecordsOf(store, table);
    }
    static QStringList sortedRecordsOf(Database& store, const std::string& table)
    {
        const ResultSet rows = ResultSet::query(store,
            "SELECT date, conn, connipproto, connrecvif, connsrcip, connsrcport, conndestif, "
            "conndestip, conndestport, origsent, termsent, rule FROM "
                + table);
        QStringList records;
        for (const QVariantList& row : rows.rows()) {
            QStringList fields;
            for (const QVariant& field : row)
                fields << field.toString();
            records << fields.join(u'|');
        }
        records.sort();
        return records;
    }

    // The schemas on the server whose names begin as the backups of this store's do.
    QStringList backupSchemas() const
    {
        Database store = connect();
        const ResultSet rows = ResultSet::query(store,
            "SELECT nspname FROM pg_catalog.pg_namespace WHERE nspname LIKE current_schema() "
            "|| '\\_%' ORDER BY nspname");
        QStringList names;
        for (const QVariantList& row : rows.rows())
            names << row[0].toString();
        return names;
    }

    // The live store's whole state as a test compares it: its partitions, and each
    // record, pair and the resume point.
    QStringList liveState() const
    {
        Database store = connect();
        QStringList state = partitionMonths(store.serverConnection());
        state << sortedRecordsOf(store, "Statistic") << sortedRecordsOf(store, "Statistic_other");
        const ResultSet pairs
            = ResultSet::query(store, "SELECT id, RealIP, DomainName FROM IPandDomain ORDER BY id");
        for (const QVariantList& row : pairs.rows())
            state << row[0].toString() + u'=' + row[1].toString() + u'=' + row[2].toString();
        const ResultSet point = ResultSet::query(store, "SELECT * FROM ResumePoint");
        for (const QVariantList& row : point.rows())
            for (const QVariant& field : row)
                state << field.toString();
        return state;
    }
};

// The entries every run that gets as far as the check makes, around those of its days.
inline QStringList logOfRun(
    const QString& backup, const QStringList& dayEntries, const QStringList& pairEntries = {})
{
    return QStringList { QStringLiteral("Отключение зависимостей"),
        QStringLiteral("Резервное копирование базы в ") + backup, QStringLiteral("Ждите..."),
        QStringLiteral("Открытие резервной базы"), QStringLiteral("Открытие пустой базы"),
        QStringLiteral("Открытие рекордсета новой базы"), QStringLiteral("Перенос данных") }
    + dayEntries
        + QStringList { QStringLiteral("Перенос данных после периода архивации"),
              QStringLiteral("Перенос имен IP адресов") }
    + pairEntries;
}

// The log without its last entry, which must be the check's.
inline QStringList withoutCheck(QStringList log)
{
    if (log.isEmpty() || !log.last().startsWith(QStringLiteral("Проверка: ")))
        return log << QStringLiteral("(no check entry)");
    log.removeLast();
    return log;
}

// One run to its end, its Log entries kept.
struct ArchiveResult {
    ArchiveOutcome outcome;
    QStringList log;
    int releases = 0;
};

template <class Folder> ArchiveResult archive(const Folder& app, QDate from, QDate to)
{
    static const FixedClock clock(kArchiveMoment);
    ArchiveResult result;
    ArchiveRun::Hooks hooks;
    hooks.log = [&result](const ArchiveEntry& entry) { result.log << archiveEntryText(entry); };
    hooks.releaseDatabase = [&result] { ++result.releases; };
    result.outcome = runArchive(app.appFolder(), clock, { from, to }, std::move(hooks));
    return result;
}

} // namespace virel::test
