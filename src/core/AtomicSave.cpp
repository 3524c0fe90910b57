#include "core/AtomicSave.h"

#include "core/AppError.h"
#include "core/FileFailure.h"
#include "core/WriteFailure.h"

#include <QFile>
#include <QSaveFile>

namespace virel {
namespace {

constexpr qint64 kCopyBlock = 1 << 20;

// Unbuffered, so a write the disk cuts short shows in write()'s count: a buffered
// QSaveFile can lose the failure of its final flush and commit a truncated file.
constexpr QIODevice::OpenMode kWriteMode = QIODevice::WriteOnly | QIODevice::Unbuffered;

[[noreturn]] void failWriting(QSaveFile& file, const QString& path)
{
    const QString reason = writeFailureReason(path, file.errorString());
    file.cancelWriting();
    throw fileFailure(path, reason);
}

void commit(QSaveFile& file, const QString& path)
{
    if (!file.commit())
        throw fileFailure(path, file.errorString());
}

} // namespace

void saveFileAtomically(const QString& path, QByteArrayView bytes)
{
    QSaveFile file(path);
    if (!file.open(kWriteMode))
        throw fileFailure(path, file.errorString());
    if (file.write(bytes.data(), bytes.size()) != bytes.size())
        failWriting(file, path);
    commit(file, path);
}

void copyFileAtomically(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw fileFailure(source, in.errorString());
    QSaveFile out(target);
    if (!out.open(kWriteMode))
        throw fileFailure(target, out.errorString());
    QByteArray block;
    while (!in.atEnd()) {
        block = in.read(kCopyBlock);
        if (block.isEmpty() && in.error() != QFile::NoError) {
            out.cancelWriting();
            throw fileFailure(source, in.errorString());
        }
        if (out.write(block) != block.size())
            failWriting(out, target);
    }
    commit(out, target);
}

} // namespace virel
