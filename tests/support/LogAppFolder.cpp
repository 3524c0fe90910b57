/*
 * Sets up an app folder on disk with a log and a settings file, then reads back what a run left
 * there. The settings member is only the copy to be written; the saved values and the record count
 * are read afresh from the folder on each call.
 */
#include "LogAppFolder.h"

#include "LogLines.h"
#include "StoredRecords.h"
#include "store/Database.h"
#include "store/Schema.h"

namespace virel::test {

LogAppFolder::LogAppFolder(
    const QByteArrayList& logLines, const QByteArray& resumeLine, const QString& logPath)
{
    folder.write(QStringLiteral("fw.log"), logText(logLines));
    settings.resumeLine = resumeLine;
    settings.logPath = logPath.isEmpty() ? folder.file(QStringLiteral("fw.log")) : logPath;
    saveSettings();
}

void LogAppFolder::saveSettings() const
{
    saveMainSettingsFile(folder.appFolder().settingsFile(), settings);
}

MainSettings LogAppFolder::savedSettings() const
{
    return readMainSettingsFile(folder.appFolder().settingsFile());
}

QByteArray LogAppFolder::savedResumeLine() const
{
    // Takes the raw bytes before the first CRLF, independently of the settings reader.
    const QByteArray saved = folder.read(QStringLiteral("vl.ini"));
    return saved.left(saved.indexOf("\r\n"));
}

qint64 LogAppFolder::records() const
{
    Database database = Database::open(folder.appFolder().databaseFile());
    return storedRecordCount(database);
}

void makeEmptyTemplate(const TestFolder& folder)
{
    Database empty = Database::open(
        folder.appFolder().emptyDatabaseFile(), Database::OpenMode::CreateIfMissing);
    createSchema(empty);
}

} // namespace virel::test
