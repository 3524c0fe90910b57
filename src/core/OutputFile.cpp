#include "core/OutputFile.h"

#include "core/AppError.h"
#include "core/AtomicSave.h"
#include "core/FileFailure.h"

#include <QFile>
#include <QFileInfo>

namespace virel {
namespace {

[[noreturn]] void fail(const QString& name, const QString& reason)
{
    throw fileFailure(name, reason);
}

} // namespace

void writeWhole(QIODevice& device, QByteArrayView bytes, const QString& name)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 step = device.write(bytes.data() + written, bytes.size() - written);
        if (step <= 0)
            fail(name, device.errorString());
        written += step;
    }
    // A file device opened on a stream such as stdout holds the bytes in its buffer.
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (file && !file->flush())
        fail(name, file->errorString());
}

void writeOutputFile(const QString& path, QByteArrayView bytes)
{
    const QFileInfo target(path);
    if (!target.exists() || target.isFile()) {
        saveFileAtomically(path, bytes);
        return;
    }
    QFile node(path);
    // Unbuffered, so that a short write shows here and not in a flush nobody checks.
    if (!node.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(path, node.errorString());
    writeWhole(node, bytes, path);
    node.close();
    if (node.error() != QFileDevice::NoError)
        fail(path, node.errorString());
}

} // namespace virel
