/*
 * Checks what the user meets on the command line: how arguments become a mode and a folder,
 * whether the manual and the help text name the same options, what the progress line draws, and
 * whether Qt's own texts come out in Russian. The progress tests write to a string instead of a
 * terminal and supply the clock themselves, so the exact text and its timing can be compared
 * without waiting.
 */
#include "shell/CommandLine.h"
#include "shell/QtRussian.h"
#include "shell/TerminalProgress.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <utility>

using namespace virel;

namespace {

// Every long option a text names, as in "--folder" or the manual's "\fB\-\-folder\fR".
QSet<QString> optionsNamedIn(QString text)
{
    // The font marks have to go before the search: in "\fB--folder" the letter B would stand right
    // before the dashes, and the pattern below refuses dashes that follow a letter.
    text.replace(QRegularExpression(QStringLiteral("\\\\f[BIRP]")), QString());
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    QSet<QString> options;
    // Dashes inside a word or a longer row of dashes do not count. The hyphen in the last class
    // lets "--copy-to-server" match as a whole.
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
    for (const QRegularExpressionMatch& match : option.globalMatch(text))
        options.insert(match.captured());
    return options;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folderOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("folder");

        const int invalid = int(CommandMode::Invalid);
        QTest::newRow("window with a folder")
            << QStringList { "--folder", "/srv/v" } << int(CommandMode::Window) << "/srv/v";
        QTest::newRow("before the import") << QStringList { "--folder", "/srv/v", "--import" }
                                           << int(CommandMode::Import) << "/srv/v";
        QTest::newRow("after the import") << QStringList { "--import", "--folder", "/srv/v" }
                                          << int(CommandMode::Import) << "/srv/v";
        // Taking "--folder d" out of the middle must still leave the archive both of its days.
        QTest::newRow("between the archive's days")
            << QStringList { "--archive", "01.06.2006", "--folder", "d", "01.07.2006" }
            << int(CommandMode::Archive) << "d";
        // The word after --folder is its value whatever it looks like, so no import is asked for
        // here.
        QTest::newRow("a folder named like an option")
            << QStringList { "--folder", "--import" } << int(CommandMode::Window) << "--import";
        QTest::newRow("without its folder")
            << QStringList { "--import", "--folder" } << invalid << "";
        QTest::newRow("with an empty folder")
            << QStringList { "--folder", "", "--import" } << invalid << "";
        // A refused command line carries no folder, not even the first one given.
        QTest::newRow("twice") << QStringList { "--folder", "a", "--folder", "b" } << invalid << "";
        QTest::newRow("none given") << QStringList { "--names" } << int(CommandMode::Names) << "";
        QTest::newRow("version") << QStringList { "--version" } << int(CommandMode::Version) << "";
        QTest::newRow("version takes no value")
            << QStringList { "--version", "1" } << invalid << "";
        QTest::newRow("copy to a server")
            << QStringList { "--copy-to-server" } << int(CommandMode::CopyToServer) << "";
        QTest::newRow("copy to a server from a folder")
            << QStringList { "--copy-to-server", "--folder", "/srv/v" }
            << int(CommandMode::CopyToServer) << "/srv/v";
        // Two modes exclude each other in either order: here the copy comes second, in the next
        // row first.
        QTest::newRow("copy to a server beside an import")
            << QStringList { "--import", "--copy-to-server" } << invalid << "";
        QTest::newRow("copy to a server beside an archive")
            << QStringList { "--copy-to-server", "--archive", "01.06.2006", "01.07.2006" }
            << invalid << "";
    }

    void folderOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        QFETCH(QString, folder);
        const CommandLine command = parseCommandLine(arguments);
        QCOMPARE(int(command.mode), mode);
        QCOMPARE(command.folder, folder);
        // An error text is there exactly when the mode is Invalid.
        QCOMPARE(command.error.isEmpty(), mode != int(CommandMode::Invalid));
    }

    void versionNamesTheProgram()
    {
        const QString version = versionText();
        QVERIFY2(version.startsWith(QStringLiteral("virel-traffic ")), qPrintable(version));
        QVERIFY(version.endsWith(u'\n'));
        QCOMPARE(version.count(u'\n'), 1);
    }

    // The manual describes every option --help lists, and no other; its examples also
    // show other programs' options.
    void manualAndHelpNameTheSameOptions()
    {
        QFile manual(QStringLiteral(VIREL_MANUAL));
        QVERIFY(manual.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(manual.readAll());
        // Without that heading indexOf gives -1 and left(-1) returns the whole text, so the
        // examples' foreign options would be compared too.
        const QSet<QString> inManual
            = optionsNamedIn(text.left(text.indexOf(QStringLiteral(".SH EXAMPLES"))));
        // Two empty sets would pass both comparisons below, so each side must first be shown to
        // hold something.
        QVERIFY(!inManual.isEmpty());
        const QSet<QString> inHelp = optionsNamedIn(usageText());
        QVERIFY(inHelp.contains(QStringLiteral("--folder")));
        QVERIFY(inHelp.contains(QStringLiteral("--version")));
        QStringList missing(inHelp.begin(), inHelp.end());
        missing.removeIf([&](const QString& option) { return inManual.contains(option); });
        QStringList extra(inManual.begin(), inManual.end());
        extra.removeIf([&](const QString& option) { return inHelp.contains(option); });
        QVERIFY2(missing.isEmpty(),
            qPrintable(QStringLiteral("not in the manual: ") + missing.join(u' ')));
        QVERIFY2(extra.isEmpty(), qPrintable(QStringLiteral("not in --help: ") + extra.join(u' ')));
    }

    // Off the terminal the command's own lines are all there is.
    void progressOffTheTerminalWritesNothing()
    {
        QString written;
        {
            // The inner scope ends the progress before the comparison, so whatever its destructor
            // writes is counted as well.
            QTextStream err(&written);
            TerminalProgress progress(err, false, [] { return qint64(0); });
            progress.show(100, -1, QStringLiteral("строк"));
            progress.clear();
        }
        QCOMPARE(written, QString());
    }

    void progressOnTheTerminal()
    {
        QString written;
        qint64 now = 0;
        QTextStream err(&written);
        // Hands over what was written and empties the string, so each comparison sees only the
        // output since the one before.
        const auto taken = [&written] { return std::exchange(written, QString()); };
        {
            TerminalProgress progress(err, true, [&now] { return now; });
            progress.show(100, -1, QStringLiteral("строк"));
            // "\r" goes back to the start of the line and "\x1b[K" erases to its end, so a shorter
            // text leaves no tail of a longer one. No time has passed yet, so no rate is shown.
            QCOMPARE(taken(), QStringLiteral("\rстрок: 100\x1b[K"));
            now = 50; // within a tenth of a second of the last line: not drawn again
            progress.show(200, -1, QStringLiteral("строк"));
            QCOMPARE(taken(), QString());
            now = 2000;
            // The rate is the whole count over the time since the start: 30000 in 2 seconds is 15
            // 000. Counted from the 100 drawn first it would be 14 950.
            progress.show(30000, -1, QStringLiteral("строк"));
            QCOMPARE(taken(), QStringLiteral("\rстрок: 30 000, 15 000 в секунду\x1b[K"));
            // A new stage counts from 0 again, drawn at once, with a rate of its own.
            now = 2040;
            // Only 40 ms after the last drawing, yet the tenth-of-a-second limit does not hold it
            // back.
            progress.show(10, 1500, QStringLiteral("пар"));
            QCOMPARE(taken(), QStringLiteral("\rпар: 10 из 1 500\x1b[K"));
            now = 3040;
            // 1010 in the 1000 ms since the stage began at 2040; the import's 2 seconds do not
            // count.
            progress.show(1010, 1500, QStringLiteral("пар"));
            QCOMPARE(taken(), QStringLiteral("\rпар: 1 010 из 1 500, 1 010 в секунду\x1b[K"));
            progress.clear();
            QCOMPARE(taken(), QStringLiteral("\r\x1b[K"));
            // After a line of output the count is drawn again at once.
            now = 3050;
            // Only the start is compared: 1020 in 1010 ms is about 1009.9 a second, and its
            // rounding is left open.
            progress.show(1020, 1500, QStringLiteral("пар"));
            QVERIFY(taken().startsWith(QStringLiteral("\rпар: 1 020 из 1 500")));
        }
        // Leaving takes the line away, so the prompt starts on a clean line.
        QCOMPARE(taken(), QStringLiteral("\r\x1b[K"));
    }

    // Name discovery's and the replacement's titles carry their count.
    void progressReadsTheJobsCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The 12 in the host name must not be taken for the count.
        QTest::newRow("a name with digits before the count") << QStringLiteral(
            "pc-12.corp.example 3 из 1200") << QStringLiteral("\rпар: 3 из 1 200\x1b[K");
        QTest::newRow("the replacement's title")
            << QStringLiteral("Идет замена IP адресов на имена. Выполнено: 11 из 40")
            << QStringLiteral("\rпар: 11 из 40\x1b[K");
        QTest::newRow("the import's count, of a total not known")
            << QStringLiteral("Добавлено записей 3400") << QStringLiteral("\rпар: 3 400\x1b[K");
        // A text without a number draws nothing at all.
        QTest::newRow("a stage's heading")
            << QStringLiteral("Поиск имен доменов... Ждите") << QString();
    }

    void progressReadsTheJobsCount()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QString written;
        {
            QTextStream err(&written);
            // The clock stands still at 0, so none of the expected lines has a rate.
            TerminalProgress progress(err, true, [] { return qint64(0); });
            progress.showCountIn(text, QStringLiteral("пар"));
            err.flush();
            // Compared while the progress is still alive, because its destructor would add the
            // wiping of the line.
            QCOMPARE(written, shown);
            written.clear();
        }
    }

    // Qt's own dialogs then speak Russian: the buttons and the file dialog's labels.
    void qtDialogsSpeakRussian()
    {
        // Has to come first: without a translation translate() returns its English source text,
        // and the comparisons below would fail.
        QVERIFY2(installQtRussian(*QCoreApplication::instance()),
            "qtbase_ru.qm not found in Qt's translations folder (package qt6-translations-l10n)");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
        // Only the words are looked for, so a shortcut mark or colon around them does not matter.
        QVERIFY(QCoreApplication::translate("QFileDialog", "File &name:")
                    .contains(QStringLiteral("Имя файла")));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
