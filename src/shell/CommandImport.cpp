/*
 * Runs one log import without a window and turns its outcome into an exit code. The settings come
 * first, because they give the log path and the resume line the import starts from.
 */
#include "shell/CommandImport.h"

#include "core/AppFolder.h"
#include "core/MainSettings.h"
#include "core/StoreError.h"
#include "logimport/ImportRun.h"
#include "shell/AppLock.h"
#include "store/Schema.h"

namespace virel {

int runCommandImport(const AppFolder& folder, QTextStream& out, QTextStream& err)
{
    const QString name = QStringLiteral("virel-traffic: ");
    // Declared outside the try block, so its destructor runs after the database there is gone, on
    // every return.
    AppLock lock(folder.lockFile());
    if (!lock.tryLock()) {
        err << name
            << QStringLiteral("папка %1 занята: открыто окно программы или идет другой импорт; "
                              "импорт не выполнен")
                   .arg(folder.path())
            << Qt::endl;
        return ImportFolderBusy;
    }
    try {
        MainSettings settings = readMainSettingsFile(folder.settingsFile());
        // Returns before the database is opened.
        if (settings.logPath.isEmpty() || settings.logPath == MainSettings::firstRunMarker()) {
            err << name
                << QStringLiteral("Log-файл не выбран; запустите программу с окном и укажите его")
                << Qt::endl;
            return ImportNotConfigured;
        }
        Database database = openWorkingDatabase(folder.databaseFile(), folder.emptyDatabaseFile());
        // Changes the resume line in the settings read above and writes them all back, the other
        // values as they were read.
        const auto saveResumeLine = [&](const QByteArray& line) {
            settings.resumeLine = line;
            saveMainSettingsFile(folder.settingsFile(), settings);
        };
        const ImportResult result
            = importLog(database, settings.logPath, settings.resumeLine, saveResumeLine);
        // Only a notice: the run still ends with ImportDone.
        if (!result.resumeLineFound && result.linesCounted > 0) {
            err << name
                << QStringLiteral("строка, на которой остановилось прошлое чтение, в Log-файле "
                                  "не найдена; прочитаны все его строки")
                << Qt::endl;
        }
        out << QStringLiteral("Добавлено записей ") << result.linesCounted << Qt::endl;
    } catch (const std::exception& error) {
        // Line breaks in the reason become spaces, which keeps the failure on one line.
        err << name << QStringLiteral("импорт не выполнен, в базу ничего не добавлено: ")
            << QString(reasonOf(error)).replace(u'\n', u' ') << Qt::endl;
        return ImportFailed;
    }
    return ImportDone;
}

} // namespace virel
