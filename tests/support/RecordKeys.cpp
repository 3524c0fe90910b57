#include "RecordKeys.h"
#include "StoredRecords.h"

#include "logimport/LogLineParser.h"
#include "store/Database.h"
#include "store/Statement.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace virel::test {
namespace {

constexpr char kSeparator = '|';

} // namespace

std::string recordKey(const ParsedLine& line)
{
    std::string key(line.dateText());
    const auto add = [&](Field field) {
        key += kSeparator;
        if (isNumberField(field))
            key += std::to_string(line.numbers[index(field)]);
        else
            key += line.values[index(field)];
    };
    for (Field field : { Field::ConnSrcIp, Field::ConnSrcPort, Field::ConnDestIp,
             Field::ConnDestPort, Field::OrigSent, Field::TermSent, Field::Rule })
        add(field);
    return key;
}

std::vector<std::string> storedRecordKeys(const QString& databasePath)
{
    Database database = Database::open(databasePath);
    return storedRecordKeys(database);
}

std::vector<std::string> storedRecordKeys(Database& database)
{
    // The same text as recordKey() makes, built by the store: numbers print in decimal.
    Statement rows = database.prepare(
        "SELECT date || '|' || connsrcip || '|' || connsrcport || '|' || conndestip || '|' || "
        "conndestport || '|' || origsent || '|' || termsent || '|' || rule FROM Statistic");
    std::vector<std::string> keys;
    while (rows.step())
        keys.push_back(rows.textAt(0).toStdString());
    return keys;
}

QString KeyTally::describe() const
{
    return QStringLiteral("%1 lines lost, %2 stored twice or more, %3 records of no line")
        .arg(lost)
        .arg(doubled)
        .arg(strange);
}

KeyTally tallyKeys(std::span<const std::string> expected, std::vector<std::string> stored)
{
    std::vector<std::string_view> wanted(expected.begin(), expected.end());
    std::sort(wanted.begin(), wanted.end());
    std::sort(stored.begin(), stored.end());
    KeyTally tally;
    auto w = wanted.begin();
    auto s = stored.begin();
    while (w != wanted.end() || s != stored.end()) {
        // The next key in order, and how often each side holds it.
        const std::string_view key
            = s == stored.end() || (w != wanted.end() && *w < *s) ? *w : std::string_view(*s);
        qint64 inLog = 0;
        qint64 inStore = 0;
        for (; w != wanted.end() && *w == key; ++w)
            ++inLog;
        for (; s != stored.end() && *s == key; ++s)
            ++inStore;
        if (inStore < inLog)
            tally.lost += inLog - inStore;
        else if (inLog == 0)
            tally.strange += inStore;
        else
            tally.doubled += inStore - inLog;
    }
    return tally;
}

bool hasHotJournal(const QString& databasePath)
{
    // SQLite plays a journal back when it is there, not empty and its header not
    // zeroed: its first byte tells (a journal that was finished with is deleted,
    // truncated or has its header zeroed).
    QFile journal(databasePath + QStringLiteral("-journal"));
    if (!journal.open(QIODevice::ReadOnly))
        return false;
    const QByteArray first = journal.read(1);
    if (!first.isEmpty() && first[0] != '\0')
        return true;
    return QFile(databasePath + QStringLiteral("-wal")).size() > 0;
}

namespace {

// The database as the next process to open it finds it, its journal played back or
// its log taken in, in a copy, so that the files themselves stay as they are.
template <class Read> auto readCopy(const QString& databasePath, Read read)
{
    QTemporaryDir folder;
    const QString copy = QDir(folder.path()).filePath(QStringLiteral("copy.mdb"));
    QFile::copy(databasePath, copy);
    for (const char* journal : { "-journal", "-wal" })
        QFile::copy(databasePath + QLatin1String(journal), copy + QLatin1String(journal));
    Database database = Database::open(copy);
    return read(database);
}

} // namespace

qint64 recordCountOfCopy(const QString& databasePath)
{
    return readCopy(databasePath, [](Database& database) {
        Statement count = database.prepare("SELECT count(*) FROM Statistic");
        return count.step() ? count.int64At(0) : 0;
    });
}

QString summaryVerdictOfCopy(const QString& databasePath)
{
    return readCopy(databasePath, [](Database& database) { return summaryVerdict(database); });
}

} // namespace virel::test
