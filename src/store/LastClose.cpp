#include "store/LastClose.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace virel {
namespace {

constexpr int kAttempts = 5;
constexpr int kLongestPauseMs = 25;

std::mutex& countMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, int>& openCounts()
{
    static QHash<QString, int> counts;
    return counts;
}

bool logIsLeft(const QString& file)
{
    return QFile::exists(file + QStringLiteral("-wal"))
        || QFile::exists(file + QStringLiteral("-shm"));
}

// One more connection that reads the file's schema, which makes it join the log, and
// closes: the close removes the log when it finds nobody else.
void openAndClose(const QString& file)
{
    sqlite3* db = nullptr;
    const QByteArray name = file.toUtf8();
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        == SQLITE_OK)
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

QString noteLoggedConnectionOpened(const QString& path)
{
    const QFileInfo info(path);
    QString key = info.canonicalFilePath();
    if (key.isEmpty())
        key = info.absoluteFilePath();
    const std::lock_guard lock(countMutex());
    ++openCounts()[key];
    return key;
}

void noteLoggedConnectionClosed(const QString& key)
{
    {
        const std::lock_guard lock(countMutex());
        auto count = openCounts().find(key);
        if (count == openCounts().end())
            return;
        if (--*count > 0)
            return;
        openCounts().erase(count);
    }
    for (int attempt = 0; attempt < kAttempts && logIsLeft(key); ++attempt) {
        const int pauseMs = int(QRandomGenerator::global()->bounded(1, kLongestPauseMs + 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        // Another connection of this process may have opened meanwhile: its close
        // takes over.
        {
            const std::lock_guard lock(countMutex());
            if (openCounts().contains(key))
                return;
        }
        openAndClose(key);
    }
}

} // namespace virel
