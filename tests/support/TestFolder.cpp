#include "TestFolder.h"

#include <QFile>

#include <stdexcept>

namespace virel::test {

// A fixture that cannot be set up is an error of the test machine: it throws, and the
// test function that needed it fails with the reason.
TestFolder::TestFolder()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder: " + m_dir.errorString().toStdString());
}

void TestFolder::write(const QString& name, const QByteArray& bytes) const
{
    QFile f(file(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error(file(name).toStdString() + ": " + f.errorString().toStdString());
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
