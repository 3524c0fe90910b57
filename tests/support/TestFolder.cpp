#include "TestFolder.h"

#include <QFile>
#include <QtTest>

namespace virel::test {

TestFolder::TestFolder()
{
    QVERIFY2(m_dir.isValid(), "no temporary folder");
}

void TestFolder::write(const QString& name, const QByteArray& bytes) const
{
    QFile f(file(name));
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(f.errorString()));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray TestFolder::read(const QString& name) const
{
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool TestFolder::exists(const QString& name) const
{
    return QFile::exists(file(name));
}

} // namespace virel::test
