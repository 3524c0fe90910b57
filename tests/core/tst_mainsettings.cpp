#include "core/AppError.h"
#include "core/MainSettings.h"

#include "FileSizeLimit.h"
#include "FixedClock.h"
#include "TestFolder.h"

#include <QtTest>

using namespace virel;

namespace {

// 24 December 2026, the day a file without a period shows.
test::FixedClock christmasEve()
{
    // The time of 15:30 must not show up in any result: the default period runs from 00:00:00 to
    // 23:59:59 of the day.
    return test::FixedClock(QDateTime(QDate(2026, 12, 24), QTime(15, 30)));
}

// Lets the rows below be written with plain line feeds. The text must not hold CR LF already, as
// that would become CR CR LF, and it ends at the first NUL.
QByteArray crlf(const char* text)
{
    QByteArray bytes(text);
    bytes.replace('\n', "\r\n");
    return bytes;
}

// The values differ from the initial ones wherever the tests below show those, so a section lost
// on the way makes the comparison fail. A new setting has to be given a value here too; otherwise
// the round trip compares one default with another and proves nothing.
MainSettings everySectionSet()
{
    MainSettings s;
    s.resumeLine = QByteArray("[not a section] Jun 26 12:34:56 2006 fw: CONN: conn=close");
    s.filter.fromDate = QStringLiteral("01.02.2006");
    s.filter.toDate = QStringLiteral("28.02.2006");
    s.filter.fromTime = QStringLiteral("08:00:00");
    s.filter.toTime = QStringLiteral("18:30:00");
    s.filter.rule = QStringLiteral("LAN_");
    s.filter.ipDes = QStringLiteral("mail.example.ru");
    s.filter.ipSrc = QStringLiteral("192.168.%");
    s.filter.portSrc = QStringLiteral("3345");
    s.filter.portDes = QStringLiteral("80");
    s.filter.interIn = QStringLiteral("lan");
    s.filter.interOut = QStringLiteral("Интернет");
    s.filter.portStatus = 1;
    s.filter.sortList = { QStringLiteral("date"), QStringLiteral("connsrcip") };
    s.logPath = QStringLiteral("/var/log/Файлы/fw.log");
    // A fraction and a zero are among the widths, as both must come back exactly and in their
    // places.
    s.columnWidths = { 120, 64.5, 0, 300 };
    return s;
}

} // namespace

class TestMainSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everySectionRoundTrips()
    {
        const MainSettings s = everySectionSet();
        QCOMPARE(parseMainSettings(formatMainSettings(s)), s);
    }

    void writesTheFileLayout()
    {
        MainSettings s;
        s.resumeLine = "last line";
        s.logPath = QStringLiteral("C:\\tftpd32\\fw.log");
        s.columnWidths = { 1234.5 };
        s.filter.sortList = { QStringLiteral("date") };
        // The dates, times and port texts that are not set above are the initial values of the
        // structure; writing does not put today in their place. An empty value still takes a line
        // of its own, and numbers are written with a blank on each side. The comparison is byte
        // for byte, so a change of section order or line ends fails it.
        QCOMPARE(formatMainSettings(s),
            crlf("last line\n[FromDate]\n26.06.2006\n[ToDate]\n27.06.2006\n[FromTime]\n"
                 "00:00:00\n[ToTime]\n23:59:59\n[Rule]\n\n[IPDes]\n\n[IPSrc]\n\n"
                 "[PortSrc]\n--Любой--\n[PortDes]\n--Любой--\n[InIn]\n--Любой--\n"
                 "[InOut]\n--Любой--\n[PortStatus]\n 2 \n[SortList]\ndate\n[Path to LOG]\n"
                 "C:\\tftpd32\\fw.log\n[Col widths]\n 1234.5 \n"));
    }

    void readerRules_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("logPath");
        QTest::addColumn<int>("portStatus");
        QTest::addColumn<QStringList>("sortList");
        QTest::addColumn<QList<double>>("widths");

        // "[LAN" is taken for the name of an unknown section, so the rule stays empty, and the
        // reader still finds the log path after it.
        QTest::newRow("value starting with a bracket is a section")
            << crlf("x\n[Rule]\n[LAN\n[Path to LOG]\nlog\n") << QString() << "log" << 2
            << QStringList() << QList<double>();
        QTest::newRow("resume line starting with a bracket")
            << crlf("[Rule]\n[Path to LOG]\nlog\n") << QString() << "log" << 2 << QStringList()
            << QList<double>();
        QTest::newRow("blank after the bracket is another section")
            << crlf("x\n[Rule] \nLAN\n") << QString() << QString() << 2 << QStringList()
            << QList<double>();
        // For a setting with one value the last one read stands; the lists further down are added
        // to instead.
        QTest::newRow("later value of a repeated section wins")
            << crlf("x\n[Rule]\nfirst\n[Rule]\nsecond\n") << "second" << QString() << 2
            << QStringList() << QList<double>();
        QTest::newRow("lines before the first section are ignored")
            << crlf("x\nstray\n[Path to LOG]\nlog\n") << QString() << "log" << 2 << QStringList()
            << QList<double>();
        QTest::newRow("empty value") << crlf("x\n[Rule]\n\n[Path to LOG]\n\n") << QString()
                                     << QString() << 2 << QStringList() << QList<double>();
        // The two sections alternate, and each list still goes on where it stopped: date then
        // rule, 10 then 20.
        QTest::newRow("repeated sort list and widths continue") << crlf(
            "x\n[SortList]\ndate\n[Col widths]\n 10 \n[SortList]\nrule\n[Col widths]\n 20 \n")
                                                                << QString() << QString() << 2
                                                                << QStringList { "date", "rule" }
                                                                << QList<double> { 10, 20 };
        QTest::newRow("port status chosen") << crlf("x\n[PortStatus]\n 0 \n") << QString()
                                            << QString() << 0 << QStringList() << QList<double>();
        // 7 is not one of the choices, so the initial value 2 stays and the rest of the file is
        // not rejected.
        QTest::newRow("port status out of range keeps both")
            << crlf("x\n[PortStatus]\n 7 \n") << QString() << QString() << 2 << QStringList()
            << QList<double>();
        // The unreadable width keeps its place as 0. Dropping it would move 30 from the second
        // column to the first.
        QTest::newRow("width that is no number reads as unknown")
            << crlf("x\n[Col widths]\n wide \n 30 \n") << QString() << QString() << 2
            << QStringList() << QList<double> { 0, 30 };
        // The file has fourteen widths; the first twelve are kept and the last two are passed
        // over.
        QTest::newRow("more than twelve widths")
            << crlf("x\n[Col widths]\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n") << QString()
            << QString() << 2 << QStringList()
            << QList<double> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
        QTest::newRow("section names count letter case")
            << crlf("x\n[path to log]\nlog\n") << QString() << QString() << 2 << QStringList()
            << QList<double>();
        // One file mixes the two line ends: a lone CR closes the section name, a lone LF the
        // value, and the last line has no end at all.
        QTest::newRow("lone LF and CR line ends")
            << QByteArray("x\n[Rule]\rLAN\n[Path to LOG]\nlog") << "LAN"
            << "log" << 2 << QStringList() << QList<double>();
        // These bytes do not form valid UTF-8, which is what lets the reader tell that the line is
        // Windows-1251.
        QTest::newRow("windows-1251 file")
            << QByteArray("x\r\n[Rule]\r\n\xcf\xee\xeb\xe8\xf2\xe8\xea\xe0\r\n") << "Политика"
            << QString() << 2 << QStringList() << QList<double>();
    }

    void readerRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, rule);
        QFETCH(QString, logPath);
        QFETCH(int, portStatus);
        QFETCH(QStringList, sortList);
        QFETCH(QList<double>, widths);
        // No clock is given because none of the compared fields depends on the day.
        const MainSettings s = parseMainSettings(file);
        QCOMPARE(s.filter.rule, rule);
        QCOMPARE(s.logPath, logPath);
        QCOMPARE(s.filter.portStatus, portStatus);
        QCOMPARE(s.filter.sortList, sortList);
        QCOMPARE(s.columnWidths, widths);
    }

    // An editor that saves the file as UTF-8 may put a byte-order mark first; line 1
    // must still match the log's line, and the sections still read.
    void byteOrderMarkIsNoPartOfTheResumeLine_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("resumeLine");
        QTest::newRow("before a log line")
            << QByteArray("\xEF\xBB\xBFJun 26 12:00:00 CONN: x\r\n[Rule]\r\nLAN\r\n")
            << QByteArray("Jun 26 12:00:00 CONN: x");
        QTest::newRow("before an empty line 1")
            << QByteArray("\xEF\xBB\xBF\r\n[Rule]\r\nLAN\r\n") << QByteArray();
    }

    void byteOrderMarkIsNoPartOfTheResumeLine()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, resumeLine);
        const MainSettings s = parseMainSettings(file);
        QCOMPARE(s.resumeLine, resumeLine);
        QCOMPARE(s.filter.rule, QStringLiteral("LAN"));
    }

    void widthsFollowTheLocale()
    {
        // Both the writing and the reading have to happen under this locale, as its decimal
        // separator is a comma: 64.5 is written as 64,5.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        MainSettings s;
        s.columnWidths = { 64.5, 1234 };
        const QByteArray file = formatMainSettings(s);
        const MainSettings back = parseMainSettings(file);
        // A file written with a decimal point must still be read under a locale that uses a comma.
        const MainSettings carriedOver = parseMainSettings("x\r\n[Col widths]\r\n 64.5 \r\n");
        // The locale is put back before the first check, because a failed check returns at once
        // and would leave the Russian locale to the tests that follow.
        QLocale::setDefault(QLocale::c());
        // 1234 is written without a group separator, unlike the numbers shown to the user.
        QVERIFY2(file.endsWith("[Col widths]\r\n 64,5 \r\n 1234 \r\n"), file.constData());
        QCOMPARE(back.columnWidths, s.columnWidths);
        QCOMPARE(carriedOver.columnWidths, QList<double> { 64.5 });
    }

    void absentSectionsKeepInitialValues()
    {
        // The only line is the resume line, so every other field shows what the reader falls back
        // on: the whole day of the clock, any port, an empty rule and no log path.
        const MainSettings s = parseMainSettings("only a resume line\r\n", christmasEve());
        QCOMPARE(s.resumeLine, QByteArray("only a resume line"));
        QCOMPARE(s.filter.fromDate, QStringLiteral("24.12.2026"));
        QCOMPARE(s.filter.toDate, QStringLiteral("24.12.2026"));
        QCOMPARE(s.filter.fromTime, QStringLiteral("00:00:00"));
        QCOMPARE(s.filter.toTime, QStringLiteral("23:59:59"));
        QCOMPARE(s.filter.portDes, QStringLiteral("--Любой--"));
        QCOMPARE(s.filter.ipSrc, QString());
        QCOMPARE(s.logPath, QString());
    }

    // Without a period of its own a file shows the whole of today; one that names its
    // period keeps it, whatever the day.
    void periodOfTheFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("fromDate");
        QTest::addColumn<QString>("toDate");
        QTest::newRow("none: today") << crlf("resume\n[Path to LOG]\nfw.log\n") << "24.12.2026"
                                     << "24.12.2026";
        QTest::newRow("both kept")
            << crlf("resume\n[FromDate]\n26.06.2006\n[ToDate]\n27.06.2006\n") << "26.06.2006"
            << "27.06.2006";
        // The two ends of the period fall back separately: the first day comes from the file and
        // the last from the clock.
        QTest::newRow("only the first day: to today")
            << crlf("resume\n[FromDate]\n01.12.2026\n") << "01.12.2026"
            << "24.12.2026";
        QTest::newRow("an empty file, as shipped") << QByteArray() << "24.12.2026"
                                                   << "24.12.2026";
    }
    void periodOfTheFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, fromDate);
        QFETCH(QString, toDate);
        test::TestFolder folder;
        folder.write(QStringLiteral("vl.ini"), file);
        // Goes through a real file, so the rule for the period is checked in the function that
        // opens the file and not only in the parser.
        const MainSettings s
            = readMainSettingsFile(folder.file(QStringLiteral("vl.ini")), christmasEve());
        QCOMPARE(s.filter.fromDate, fromDate);
        QCOMPARE(s.filter.toDate, toDate);
    }

    void resumeLineKeepsItsBytes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("invalid utf-8 and utf-8 rest")
            << QByteArray("Jun 26 \xff\xfe host: CONN: rule=\xe0");
        QTest::newRow("windows-1251") << QByteArray("\xcb\xfe\xe1\xee\xe9");
        // The length is given because the constructor would otherwise stop at the NUL and keep
        // only the first letter.
        QTest::newRow("nul byte") << QByteArray("a\0b", 3);
        QTest::newRow("empty") << QByteArray();
    }

    void resumeLineKeepsItsBytes()
    {
        QFETCH(QByteArray, line);
        // The other sections are filled with UTF-8 text, so a resume line in another encoding
        // shares the file with values that must be decoded correctly. That works only if the
        // encoding is not decided once for the whole file.
        MainSettings s = everySectionSet();
        s.resumeLine = line;
        const MainSettings back = parseMainSettings(formatMainSettings(s));
        QCOMPARE(back.resumeLine, line);
        // Other texts are not misread because of the resume line's bytes.
        QCOMPARE(back.filter.interOut, QStringLiteral("Интернет"));
    }

    void missingOrEmptyFileAsksForTheLog_data()
    {
        QTest::addColumn<bool>("create");
        QTest::newRow("missing") << false;
        QTest::newRow("empty") << true;
    }

    void missingOrEmptyFileAsksForTheLog()
    {
        QFETCH(bool, create);
        test::TestFolder folder;
        if (create)
            folder.write(QStringLiteral("vl.ini"), {});
        const MainSettings s = readMainSettingsFile(folder.file(QStringLiteral("vl.ini")));
        // The marker stands in the log path when there is no content at all. A file with just a
        // resume line parses to an empty path instead, as absentSectionsKeepInitialValues shows.
        QCOMPARE(s.logPath, MainSettings::firstRunMarker());
    }

    // A save either replaces the whole file or leaves the old one as it was; settings cut off
    // half-way would lose the user's filter and resume line.
    void failedSaveKeepsTheOldFile()
    {
#ifdef Q_OS_UNIX
        test::TestFolder folder;
        const QString path = folder.file(QStringLiteral("vl.ini"));
        // Saved before the limit is set, so that there is a complete older file to compare with.
        saveMainSettingsFile(path, everySectionSet());
        const QByteArray before = folder.read(QStringLiteral("vl.ini"));
        MainSettings bigger = everySectionSet();
        // 200 entries of nine letters with CR LF come to 2200 bytes, far more than the limit of
        // 256, so the write is sure to be cut short.
        bigger.filter.sortList = QStringList(200, QStringLiteral("connsrcip"));
        {
            // A file size limit makes the write fail part-way, as a full disk would.
            test::FileSizeLimit limit(256);
            const QString said = test::writeFailureOf([&] { saveMainSettingsFile(path, bigger); });
            QVERIFY2(said.contains(test::fileSizeLimitNamed()), qPrintable(said));
        }
        QCOMPARE(folder.read(QStringLiteral("vl.ini")), before);
        // A partly written temporary file left behind would appear here as a second name.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList { "vl.ini" });
#else
        QSKIP("needs a file size limit");
#endif
    }

    // A folder in the file's place cannot be replaced by a file. The save has to say so with an
    // AppError and leave the folder where it is.
    void saveOntoAFolderFailsCleanly()
    {
        test::TestFolder folder;
        QDir(folder.path()).mkdir(QStringLiteral("vl.ini"));
        QVERIFY_THROWS_EXCEPTION(AppError,
            saveMainSettingsFile(folder.file(QStringLiteral("vl.ini")), everySectionSet()));
        QVERIFY(QFileInfo(folder.file(QStringLiteral("vl.ini"))).isDir());
    }
};

QTEST_GUILESS_MAIN(TestMainSettings)
#include "tst_mainsettings.moc"
