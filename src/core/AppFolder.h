#pragma once

#include <QDir>
#include <QString>

namespace virel {

// The application's folder and the files it keeps there.
class AppFolder {
public:
    explicit AppFolder(const QString& path)
        : m_dir(path)
    {
    }

    QString path() const { return m_dir.absolutePath(); }
    QString settingsFile() const { return m_dir.filePath(QStringLiteral("vl.ini")); }
    QString reportSettingsFile() const { return m_dir.filePath(QStringLiteral("otchet.ini")); }
    QString tipsFile() const { return m_dir.filePath(QStringLiteral("tip.txt")); }
    QString databaseFile() const { return m_dir.filePath(QStringLiteral("base.mdb")); }
    QString emptyDatabaseFile() const { return m_dir.filePath(QStringLiteral("empty.mdb")); }
    // Names the PostgreSQL server that holds the traffic instead of base.mdb; absent by
    // default (see ServerAddress.h).
    QString serverAddressFile() const { return m_dir.filePath(QStringLiteral("database.ini")); }
    // Held by the main window for its whole life (see AppLock).
    QString lockFile() const { return m_dir.filePath(QStringLiteral("virel-traffic.lock")); }

private:
    QDir m_dir;
};

} // namespace virel
