/*
 * Checks the parts that the settings files share, from raw bytes up to the periods a window starts
 * with. readSettingsSections splits bytes into named sections with decoded values,
 * SettingsFileWriter produces the same form, and what it writes must read back equal.
 * readSettingsFileIfAny only fetches the bytes and tells a missing file from an unreadable one, so
 * parsing never has to deal with the disk. The period functions take today as an argument, which
 * keeps their results fixed.
 */
#include "core/AppError.h"
#include "core/MessageQuote.h"
#include "core/SettingsFile.h"
#include "core/StartPeriods.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace virel;

using Sections = QList<SettingsSection>;

namespace {

// The name includes its brackets and is compared as bytes, while the values are compared as
// decoded text.
SettingsSection section(const char* name, QStringList values = {})
{
    return { QByteArray(name), std::move(values) };
}

} // namespace

// The reader and the writer of the form vl.ini and otchet.ini share. What the two files
// do around it (vl.ini's resume line on line 1 and the byte-order mark before it) is
// tested with each file.
class TestSettingsFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Sections>("sections");

        // Section [B] is followed at once by another name, so it has no values at all, which
        // differs from having one empty value.
        QTest::newRow("as written")
            << QByteArray("[A]\r\nx\r\n[B]\r\n[C]\r\ny\r\nz\r\n")
            << Sections { section("[A]", { "x" }), section("[B]"), section("[C]", { "y", "z" }) };
        QTest::newRow("empty text") << QByteArray() << Sections {};
        QTest::newRow("lone LF and CR of a hand edit") << QByteArray(
            "[A]\nx\r[B]\ry\n") << Sections { section("[A]", { "x" }), section("[B]", { "y" }) };
        // The first CR ends the name because no LF follows it. The CR LF after it counts as one
        // end and closes an empty line, so the values are an empty text and "x".
        QTest::newRow("CR before CR LF ends an empty value")
            << QByteArray("[A]\r\r\nx") << Sections { section("[A]", { "", "x" }) };
        QTest::newRow("last line without its end counts, nothing after the last end")
            << QByteArray("[A]\r\nx") << Sections { section("[A]", { "x" }) };
        // The first line end belongs to the name and the other two each close an empty value.
        // Nothing follows the last end, so there are two values and not three.
        QTest::newRow("empty lines are values")
            << QByteArray("[A]\r\n\r\n\r\n") << Sections { section("[A]", { "", "" }) };
        QTest::newRow("lines before the first section passed over")
            << QByteArray("x\r\n\r\n[A]\r\ny\r\n") << Sections { section("[A]", { "y" }) };
        // The reader does not merge sections. Whoever uses them decides, as the main settings do
        // when the last rule wins but the sort lists are joined.
        QTest::newRow("a name twice is two sections, in file order")
            << QByteArray("[A]\r\nx\r\n[B]\r\n[A]\r\ny\r\n")
            << Sections { section("[A]", { "x" }), section("[B]"), section("[A]", { "y" }) };
        // The opening bracket alone makes a section name; "[A" without a closing one counts too.
        QTest::newRow("names kept exactly: case and blanks") << QByteArray(
            "[a]\r\n[A] \r\n[A\r\n") << Sections { section("[a]"), section("[A] "), section("[A") };
        QTest::newRow("a value starting with a bracket is a section") << QByteArray(
            "[SortList]\r\n[date]\r\n") << Sections { section("[SortList]"), section("[date]") };
        // Values are not trimmed here. A caller for whom blanks mean nothing has to allow for
        // them, as readOptionIndex does with " 2 ".
        QTest::newRow("blanks of values kept")
            << QByteArray("[A]\r\n 2 \r\n\t\r\n") << Sections { section("[A]", { " 2 ", "\t" }) };
        QTest::newRow("UTF-8 text")
            << QByteArray("[A]\r\n\xd0\x94\xd0\xb0\r\n") << Sections { section("[A]", { "Да" }) };
        QTest::newRow("Windows-1251 text")
            << QByteArray("[A]\r\n\xc4\xe0\r\n") << Sections { section("[A]", { "Да" }) };
        // The same letter stands in the file once in each encoding. Deciding for the whole file
        // would spoil one of the two.
        QTest::newRow("encoding chosen line by line")
            << QByteArray("[A]\r\n\xd0\x94\r\n[B]\r\n\xc4\r\n")
            << Sections { section("[A]", { "Д" }), section("[B]", { "Д" }) };
        // The reader takes a byte-order mark as text: vl.ini drops it before line 1,
        // otchet.ini, written without one, has its first line read with it, as before.
        QTest::newRow("byte-order mark is text")
            << QByteArray("\xEF\xBB\xBF[A]\r\nx\r\n[B]\r\n") << Sections { section("[B]") };
    }

    void reading()
    {
        QFETCH(QByteArray, text);
        QFETCH(Sections, sections);
        QCOMPARE(readSettingsSections(text), sections);
    }

    void optionIndex_data()
    {
        QTest::addColumn<QString>("value");
        // An empty optional means that the text names no option; the function does not choose a
        // default for its caller.
        QTest::addColumn<std::optional<int>>("index");

        QTest::newRow("first") << "0" << std::optional<int>(0);
        QTest::newRow("blanks around, as written") << " 2 " << std::optional<int>(2);
        QTest::newRow("one past the last") << "3" << std::optional<int>();
        QTest::newRow("negative") << "-1" << std::optional<int>();
        QTest::newRow("words") << "два" << std::optional<int>();
        QTest::newRow("fraction") << "1.5" << std::optional<int>();
        QTest::newRow("empty") << "" << std::optional<int>();
    }

    void optionIndex()
    {
        QFETCH(QString, value);
        QFETCH(std::optional<int>, index);
        // With 3 as the number of options the valid indexes are 0 to 2, which is why the text "3"
        // is refused.
        QCOMPARE(readOptionIndex(value, 3), index);
    }

    void writerEndsEveryLineWithCrLf()
    {
        SettingsFileWriter out;
        // A raw line is written byte for byte, here bytes that are not UTF-8 and a CR of the
        // line's own. That CR stays, so the line ends in CR CR LF.
        out.rawLine(QByteArray("\xcb\xfe\r"));
        out.section("[A]");
        out.value(QStringLiteral("Интернет"));
        // An empty value must still write its line; otherwise the values after it in the section
        // would move up by one.
        out.value(QString());
        out.section("[B]");
        QCOMPARE(out.bytes(),
            QByteArray(
                "\xcb\xfe\r\r\n[A]\r\n" + QStringLiteral("Интернет").toUtf8() + "\r\n\r\n[B]\r\n"));
        // What was written reads back as written.
        SettingsFileWriter plain;
        // Letters outside ASCII and the blanks around the number both have to survive the way out
        // and back.
        plain.section("[A]");
        plain.value(QStringLiteral("Интернет"));
        plain.value(QStringLiteral(" 2 "));
        QCOMPARE(readSettingsSections(plain.bytes()),
            (Sections { section("[A]", { "Интернет", " 2 " }) }));
    }

    // A settings file that is not there is no failure: the program starts on its defaults.
    // One that is there and cannot be read is a failure naming the file, not a quiet
    // fall back to the defaults that the next save would write over the file.
    void readsAFileThatMayBeMissing()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString missing = folder.filePath(QStringLiteral("vl.ini"));
        // No value means that there is no file, which a caller can tell from a file that exists
        // but is empty.
        QCOMPARE(readSettingsFileIfAny(missing), std::nullopt);

        const QString present = folder.filePath(QStringLiteral("otchet.ini"));
        QFile file(present);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[FromDate]\r\n");
        file.close();
        QCOMPARE(readSettingsFileIfAny(present), std::optional(QByteArray("[FromDate]\r\n")));

        // A folder in the file's place opens as no file, even for root.
        const QString unreadable = folder.filePath(QStringLiteral("database.ini"));
        QVERIFY(QDir().mkdir(unreadable));
        try {
            readSettingsFileIfAny(unreadable);
            // Reached only if the call returned without throwing, so a quiet success fails the
            // test.
            QFAIL("a folder in the file's place was read as a file");
        } catch (const AppError& error) {
            // The expected path goes through quoteForMessage as well, because a long temporary
            // path would be shortened in the message.
            QVERIFY2(error.message().startsWith(quoteForMessage(unreadable) + QStringLiteral(": ")),
                qPrintable(error.message()));
        }
    }

    void startPeriods_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("monthSoFar");
        QTest::addColumn<QString>("lastMonthFrom");
        // The archive's period ends on the first day of the current month, not on the last day of
        // the month before.
        QTest::addColumn<QString>("lastMonthTo");

        QTest::newRow("mid-month") << QDate(2006, 7, 3) << "01.07.2006"
                                   << "01.06.2006"
                                   << "01.07.2006";
        // On the first of the month the report covers a single day, from 01.07.2006 to 01.07.2006,
        // while the archive's period is the same as later in that month.
        QTest::newRow("first of the month") << QDate(2006, 7, 1) << "01.07.2006"
                                            << "01.06.2006"
                                            << "01.07.2006";
        // Going one month back from January has to change the year too, and starting from the 31st
        // must not disturb the result.
        QTest::newRow("January: last month in the year before")
            << QDate(2027, 1, 31) << "01.01.2027"
            << "01.12.2026"
            << "01.01.2027";
    }

    void startPeriods()
    {
        QFETCH(QDate, today);
        QFETCH(QString, monthSoFar);
        QFETCH(QString, lastMonthFrom);
        QFETCH(QString, lastMonthTo);
        // The expected text is made by Qt and not by the program's own date writer, so a mistake
        // in that writer could not hide here.
        const QString day = today.toString(QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(trafficStartPeriod(today).fromDate, day);
        QCOMPARE(trafficStartPeriod(today).toDate, day);
        QCOMPARE(reportStartPeriod(today).fromDate, monthSoFar);
        QCOMPARE(reportStartPeriod(today).toDate, day);
        QCOMPARE(archiveStartPeriod(today).fromDate, lastMonthFrom);
        QCOMPARE(archiveStartPeriod(today).toDate, lastMonthTo);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
