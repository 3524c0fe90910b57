#pragma once

#include "core/AppFolder.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace virel::test {

// A fresh application folder for one test, removed with it.
class TestFolder {
public:
    TestFolder();

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    AppFolder appFolder() const { return AppFolder(m_dir.path()); }

    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    bool exists(const QString& name) const;

private:
    QTemporaryDir m_dir;
};

} // namespace virel::test
