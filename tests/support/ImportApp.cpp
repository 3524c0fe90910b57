#include "ImportApp.h"

#include "CommandEnvironment.h"
#include "HarnessFailure.h"
#include "core/MainSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace virel::test {
namespace {

// Long enough for an import of a few hundred thousand lines on a slow, shared machine.
constexpr int kRunTimeoutMs = 300'000;

} // namespace

bool ImportExit::isKilled() const
{
#ifdef Q_OS_UNIX
    return status == QProcess::CrashExit && code == SIGKILL;
#else
    // The crash point ends the process with TerminateProcess and this code.
    return status == QProcess::CrashExit || code == 137;
#endif
}

QString ImportExit::describe() const
{
    return QStringLiteral("%1 %2, out \"%3\", err \"%4\"")
        .arg(status == QProcess::NormalExit ? QStringLiteral("exit code")
                                            : QStringLiteral("crashed with signal"))
        .arg(code)
        .arg(QString::fromUtf8(out).trimmed(), QString::fromUtf8(err).trimmed());
}

ImportApp::ImportApp(const QString& folder, const QString& executable)
    : m_folder(folder)
    , m_program(AppFolder(folder).path() + QStringLiteral("/virel-traffic"))
{
    QFile::remove(m_program);
    if (!QFile::copy(executable, m_program))
        harnessFailure(QStringLiteral("cannot copy %1 into %2").arg(executable, folder));
}

QString ImportApp::logPath() const
{
    return folder().path() + QStringLiteral("/fw.log");
}

void ImportApp::saveSettings(const QByteArray& resumeLine) const
{
    MainSettings settings;
    settings.resumeLine = resumeLine;
    settings.logPath = logPath();
    saveMainSettingsFile(folder().settingsFile(), settings);
}

QByteArray ImportApp::savedResumeLine() const
{
    return readMainSettingsFile(folder().settingsFile()).resumeLine;
}

std::unique_ptr<QProcess> ImportApp::start(const ImportLaunch& launch) const
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(commandEnvironment(launch.crashAt));
#ifdef Q_OS_UNIX
    if (launch.fileSizeLimit >= 0) {
        const auto limit = rlim_t(launch.fileSizeLimit);
        // Runs in the child between fork and exec. The signal a write past the limit
        // raises keeps the disposition a shell gives it, which ends the process: the
        // application itself must ignore it, so that the write fails with EFBIG as on
        // a full disk.
        process->setChildProcessModifier([limit] {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit lowered {};
            getrlimit(RLIMIT_FSIZE, &lowered);
            lowered.rlim_cur = limit;
            setrlimit(RLIMIT_FSIZE, &lowered);
        });
    }
#else
    if (launch.fileSizeLimit >= 0)
        harnessFailure(QStringLiteral("a file size limit needs a Unix system"));
#endif
    process->start(m_program, { QStringLiteral("--import") });
    if (!process->waitForStarted(kRunTimeoutMs))
        harnessFailure(
            QStringLiteral("cannot start %1: %2").arg(m_program, process->errorString()));
    return process;
}

QString ImportApp::lockHolder() const
{
    QFile lock(folder().lockFile());
    if (!lock.open(QIODevice::ReadOnly))
        return QStringLiteral("no lock file");
    // The lock file's first two lines: the holder's process id and application name.
    const QList<QByteArray> lines = lock.readAll().split('\n');
    const QByteArray pid = lines.value(0);
    QString holder = QStringLiteral("lock of pid %1 (%2)")
                         .arg(QString::fromLatin1(pid), QString::fromLatin1(lines.value(1)));
#ifdef Q_OS_LINUX
    const QString proc = QStringLiteral("/proc/") + QString::fromLatin1(pid);
    const QString exe = QFileInfo(proc + QStringLiteral("/exe")).symLinkTarget();
    QFile status(proc + QStringLiteral("/status"));
    QByteArray group;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Tgid:"))
                group = line.mid(5).trimmed();
    }
    if (exe.isEmpty() && group.isEmpty())
        holder += QStringLiteral(", no such process now");
    else
        holder += QStringLiteral(", now %1 of process %2 running %3")
                      .arg(group == pid ? QStringLiteral("process") : QStringLiteral("a thread"),
                          QString::fromLatin1(group), exe);
#endif
    return holder;
}

ImportExit ImportApp::run(const ImportLaunch& launch) const
{
    return finish(*start(launch));
}

ImportExit ImportApp::finish(QProcess& process)
{
    // waitForFinished() says false also for a process that has already ended.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(kRunTimeoutMs)) {
        process.kill();
        process.waitForFinished(kRunTimeoutMs);
        harnessFailure(
            QStringLiteral("the import did not end within %1 s").arg(kRunTimeoutMs / 1000));
    }
    ImportExit exit;
    exit.status = process.exitStatus();
    exit.code = process.exitCode();
    exit.out = process.readAllStandardOutput();
    exit.err = process.readAllStandardError();
    return exit;
}

} // namespace virel::test
