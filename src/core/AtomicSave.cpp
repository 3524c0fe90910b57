#include "core/AtomicSave.h"

#include "core/AppError.h"
#include "core/DiskSync.h"
#include "core/FileFailure.h"
#include "core/WriteFailure.h"

#include <QFile>
#include <QFileInfo>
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

// The rest of `in` written to `out`, the copy that is to become `target`. On a failure
// `abandon` takes the unfinished copy away before the failure is thrown.
template <class Abandon>
void copyBlocks(QFile& in, QFileDevice& out, const QString& target, Abandon abandon)
{
    QByteArray block;
    while (!in.atEnd()) {
        block = in.read(kCopyBlock);
        if (block.isEmpty() && in.error() != QFile::NoError) {
            abandon();
            throw fileFailure(in.fileName(), in.errorString());
        }
        if (out.write(block) != block.size()) {
            const QString reason = writeFailureReason(target, out.errorString());
            abandon();
            throw fileFailure(target, reason);
        }
    }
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
    copyBlocks(in, out, target, [&out] { out.cancelWriting(); });
    commit(out, target);
}

void renameAsNew(const QString& partial, const QString& target)
{
    QFile file(partial);
    if (!file.open(QIODevice::ReadWrite) || !syncToDisk(file)) {
        QFile::remove(partial);
        throw fileFailure(
            target, writeFailureReason(target, QStringLiteral("the copy did not reach the disk")));
    }
    file.close();
    // QFile::rename never replaces an existing file.
    if (!file.rename(target)) {
        const QString reason = file.errorString();
        QFile::remove(partial);
        throw fileFailure(target, reason);
    }
    syncFolder(QFileInfo(target).absolutePath());
}

void copyFileAsNew(const QString& source, const QString& partial, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw fileFailure(source, in.errorString());
    QFile out(partial);
    if (!out.open(kWriteMode | QIODevice::Truncate))
        throw fileFailure(target, out.errorString());
    copyBlocks(in, out, target, [&out] {
        out.close();
        out.remove();
    });
    out.close();
    renameAsNew(partial, target);
}

} // namespace virel
