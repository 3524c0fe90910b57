#include "core/AppError.h"
#include "logimport/ImportTexts.h"
#include "logimport/LogArchive.h"

#include "FileSizeLimit.h"
#include "LogLines.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace virel;

Q_DECLARE_METATYPE(virel::LogArchiveOutcome)

namespace {

const QString kLog = QStringLiteral("fw.log");
const QString kArchive = QStringLiteral("archive.log");

QByteArray sampleLog()
{
    return test::logText(
        { test::otherLine(1), test::connectionLine("10.0.0.1"), test::connectionLine("10.0.0.2") });
}
const QByteArray kResume = test::connectionLine("10.0.0.2");

qint64 sizeOf(const test::TestFolder& folder, const QString& name)
{
    return QFileInfo(folder.file(name)).size();
}

// The folder's files other than the log and the archive: temporary files left behind.
QStringList strayFiles(const test::TestFolder& folder)
{
    QStringList names = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(kLog);
    names.removeAll(kArchive);
    return names;
}

} // namespace

class TestLogArchive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void archivesAndLeavesTheResumeLine_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QByteArray>("resumeLine");
        QTest::addColumn<bool>("archiveExists");

        QTest::newRow("new archive") << sampleLog() << kResume << false;
        QTest::newRow("existing archive replaced") << sampleLog() << kResume << true;
        QTest::newRow("resume line in Windows-1251")
            << test::logText({ "\xcf\xf0\xe0\xe2\xe8\xeb\xee" })
            << QByteArray("\xcf\xf0\xe0\xe2\xe8\xeb\xee") << true;
        QTest::newRow("empty log") << QByteArray() << QByteArray() << true;
    }

    void archivesAndLeavesTheResumeLine()
    {
        QFETCH(QByteArray, log);
        QFETCH(QByteArray, resumeLine);
        QFETCH(bool, archiveExists);

        test::TestFolder folder;
        folder.write(kLog, log);
        // Longer than the log, so a copy that does not truncate shows.
        if (archiveExists)
            folder.write(kArchive, QByteArray(4 * 1024, 'o'));

        QCOMPARE(archiveLogFile(folder.file(kLog), folder.file(kArchive), resumeLine, log.size()),
            LogArchiveOutcome::Archived);
        QCOMPARE(folder.read(kArchive), log);
        QCOMPARE(folder.read(kLog), resumeLine + "\r\n");
        QCOMPARE(strayFiles(folder), QStringList());
    }

    // The syslog server wrote after the import read the log: those lines are in no
    // database yet, so the log stays whole and the earlier archive too.
    void logThatGrewIsNotEmptied_data()
    {
        QTest::addColumn<bool>("archiveExists");
        QTest::newRow("no archive yet") << false;
        QTest::newRow("earlier archive") << true;
    }

    void logThatGrewIsNotEmptied()
    {
        QFETCH(bool, archiveExists);
        test::TestFolder folder;
        const QByteArray imported = sampleLog();
        const QByteArray grown = imported + test::connectionLine("10.0.0.3") + "\r\n";
        folder.write(kLog, grown);
        if (archiveExists)
            folder.write(kArchive, "earlier archive\r\n");

        QCOMPARE(archiveLogFile(folder.file(kLog), folder.file(kArchive), kResume, imported.size()),
            LogArchiveOutcome::LogGrew);
        QCOMPARE(folder.read(kLog), grown);
        QCOMPARE(folder.exists(kArchive), archiveExists);
        if (archiveExists)
            QCOMPARE(folder.read(kArchive), QByteArray("earlier archive\r\n"));
    }

    void archivingTwiceInARow()
    {
        test::TestFolder folder;
        folder.write(kLog, sampleLog());
        const QString log = folder.file(kLog);
        const QString second = folder.file(QStringLiteral("second.log"));
        QCOMPARE(archiveLogFile(log, folder.file(kArchive), kResume, sizeOf(folder, kLog)),
            LogArchiveOutcome::Archived);
        // No new lines: the import in between reads just the resume line.
        QCOMPARE(archiveLogFile(log, second, kResume, sizeOf(folder, kLog)),
            LogArchiveOutcome::Archived);

        QCOMPARE(folder.read(kArchive), sampleLog());
        QCOMPARE(folder.read(QStringLiteral("second.log")), kResume + "\r\n");
        QCOMPARE(folder.read(kLog), kResume + "\r\n");
    }

    void logIsEmptiedInPlace()
    {
        // A syslog server that was not stopped keeps writing through its open handle;
        // its lines must land in the log, not in a file that was replaced.
        test::TestFolder folder;
        folder.write(kLog, sampleLog());
        QFile server(folder.file(kLog));
        QVERIFY(server.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        QCOMPARE(
            archiveLogFile(folder.file(kLog), folder.file(kArchive), kResume, sizeOf(folder, kLog)),
            LogArchiveOutcome::Archived);
        const QByteArray later = test::connectionLine("10.0.0.9") + "\r\n";
        QCOMPARE(server.write(later), later.size());
        QVERIFY(folder.read(kLog).endsWith(later));
        QCOMPARE(folder.read(kArchive), sampleLog());
    }

    void archiveThatIsTheLogIsRefused_data()
    {
        QTest::addColumn<QString>("archive"); // relative to the folder
        QTest::newRow("same path") << kLog;
        QTest::newRow("same file through another spelling") << QStringLiteral("sub/../fw.log");
        QTest::newRow("link to the log") << QStringLiteral("link.log");
    }

    void archiveThatIsTheLogIsRefused()
    {
        QFETCH(QString, archive);
        test::TestFolder folder;
        folder.write(kLog, sampleLog());
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(QFile::link(folder.file(kLog), folder.file(QStringLiteral("link.log"))));

        QCOMPARE(
            archiveLogFile(folder.file(kLog), folder.file(archive), kResume, sizeOf(folder, kLog)),
            LogArchiveOutcome::ArchiveIsLog);
        QCOMPARE(folder.read(kLog), sampleLog());
    }

    void archiveInAMissingFolderLeavesTheLogWhole()
    {
        test::TestFolder folder;
        folder.write(kLog, sampleLog());
        QVERIFY_THROWS_EXCEPTION(AppError,
            archiveLogFile(folder.file(kLog), folder.file(QStringLiteral("gone/a.log")), kResume,
                sizeOf(folder, kLog)));
        QCOMPARE(folder.read(kLog), sampleLog());
    }

    // A copy cut short (a full disk) keeps the earlier archive and the log, and
    // leaves no half-written file behind.
    void copyCutShortKeepsEarlierArchive()
    {
        test::TestFolder folder;
        QByteArray bigLog;
        for (int i = 0; bigLog.size() < 256 * 1024; ++i)
            bigLog += test::connectionLine("10.0.0.1", "10.0.0.2", i) + "\r\n";
        folder.write(kLog, bigLog);
        folder.write(kArchive, "earlier archive\r\n");
        {
            const test::FileSizeLimit limit(64 * 1024);
            const QString said = test::writeFailureOf([&] {
                archiveLogFile(folder.file(kLog), folder.file(kArchive), kResume, bigLog.size());
            });
            QVERIFY2(said.contains(test::fileSizeLimitNamed()), qPrintable(said));
        }
        QCOMPARE(folder.read(kArchive), QByteArray("earlier archive\r\n"));
        QVERIFY(folder.read(kLog) == bigLog);
        QCOMPARE(strayFiles(folder), QStringList());
    }

    // Each end of moving the log tells the user its own text: the wrong one would say
    // the log was emptied when it was not, or send the user to stop the server in vain.
    void eachOutcomeHasItsText_data()
    {
        QTest::addColumn<LogArchiveOutcome>("outcome");
        QTest::addColumn<QString>("text");
        QTest::newRow("archived") << LogArchiveOutcome::Archived << "Архивация выполнена";
        QTest::newRow("log grew")
            << LogArchiveOutcome::LogGrew
            << "Пока шло чтение, в Log-файл были записаны новые строки, поэтому он не очищен. "
               "Выключите Tftpd32 Server и повторите архивацию.";
        QTest::newRow("archive is the log")
            << LogArchiveOutcome::ArchiveIsLog
            << "Архив не может быть самим Log-файлом. Выберите для архива другой файл.";
    }

    void eachOutcomeHasItsText()
    {
        QFETCH(LogArchiveOutcome, outcome);
        QFETCH(QString, text);
        QCOMPARE(logArchiveOutcomeText(outcome), text);
    }
};

QTEST_GUILESS_MAIN(TestLogArchive)
#include "tst_logarchive.moc"
