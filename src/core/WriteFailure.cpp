#include "core/WriteFailure.h"

#include <QFileInfo>
#include <QStorageInfo>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace virel {
namespace {

// Less than this left for the user counts as a full disk: no write of ours is smaller
// than a database page, and the file systems keep a reserve of their own besides.
constexpr qint64 kFullDiskBytes = 1 << 20;

QString whatFilledUp(const QString& path)
{
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    if (storage.isValid() && storage.isReady() && storage.bytesAvailable() < kFullDiskBytes)
        return QStringLiteral("на диске нет места");
#ifdef Q_OS_UNIX
    rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return QStringLiteral("файл достиг предела размера файлов (ulimit -f: %1 байт)")
            .arg(qulonglong(limit.rlim_cur));
#endif
    return QStringLiteral("на диске нет места или файл достиг предела размера файлов");
}

} // namespace

QString writeFailureReason(const QString& path, const QString& systemReason)
{
    return QStringLiteral("%1 (запись не выполнена: %2)").arg(systemReason, whatFilledUp(path));
}

} // namespace virel
