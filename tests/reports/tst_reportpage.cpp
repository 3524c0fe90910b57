/*
 * Checks how a traffic report page is laid out, drawn, cut into printed sheets and written as a
 * PDF. Small worked examples fix the break positions first. Later tests then use the break
 * functions, `textWidth` and `sheetBands` to state what whole rendered pages, cut sheets and PDF
 * pages must hold. Breaks are kept in centimetres and images in pixels, so comparisons pass
 * through `pixels` or `kPixelsPerCm`. Page content comes either from `pageTexts`, which formats a
 * table, or from hand-made lists whose first row is the heading.
 */
#include "reports/ReportPage.h"
#include "reports/ReportSheets.h"
#include "reports/ReportTable.h"

#include "PdfText.h"
#include "WindowTest.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QtTest>

using namespace virel;

namespace {

// Breaks are stored in centimetres, so a cut such as 1005 comes back from the division and
// multiplication as a nearby fraction. Rounding restores the whole pixel, where truncating could
// yield 1004.
QList<int> pixels(const QList<double>& centimetres)
{
    QList<int> result;
    for (const double cm : centimetres)
        result << qRound(cm * kPixelsPerCm);
    return result;
}

// A page whose every pixel tells where it came from.
ReportPage patternPage(QSize size, const QList<int>& columnCuts, const QList<int>& rowCuts)
{
    ReportPage page;
    page.size = size;
    page.image = QImage(size, QImage::Format_RGB32);
    // Red and green hold the position modulo 256 and blue holds the two quotients, x's in steps of
    // 16. Pixel (700, 1005) becomes red 188, green 237, blue 2 * 16 + 3 = 35. Colours stay unique
    // while both sides are below 4096 pixels, so a sheet copied from the wrong offset can't match
    // by chance.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            page.image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
    // The cuts are given in pixels but stored in centimetres, the unit that `ReportPage` keeps its
    // breaks in.
    for (const int x : columnCuts)
        page.columnBreaks << x / kPixelsPerCm;
    for (const int y : rowCuts)
        page.rowBreaks << y / kPixelsPerCm;
    return page;
}

// Rendering and measuring both go through this font, since the expected widths hold only if the
// two use the same one.
QFont pageFont()
{
    return reportPageFont(QGuiApplication::font());
}

int textWidth(const QString& text)
{
    // Metrics depend on the resolution of the device they are taken for. Measuring against an
    // image, as the page is drawn on one, keeps the screen's resolution out of the expected
    // widths; one pixel is enough for that.
    QImage probe(1, 1, QImage::Format_RGB32);
    return QFontMetrics(pageFont(), &probe).horizontalAdvance(text);
}

// The cells of the page whose top left corner lies in `band`, row by row, as
// (column, row).
QList<QPoint> bandCells(const ReportPage& page, const QRect& band)
{
    // Only the corner is tested, so a cell that reaches past the band's edge still counts for the
    // band it starts in, and bands that don't overlap never share a cell.
    QList<QPoint> cells;
    for (int r = 0; r < page.texts.size(); ++r)
        for (int c = 0; c < page.columnLefts.size(); ++c)
            if (band.contains(page.columnLefts[c], page.rowHeight * r))
                cells << QPoint(c, r);
    return cells;
}

// A month of 150 users, some named in Cyrillic, with gaps, figures past a thousand
// kilobytes grouped as Russian settings group them: more than one sheet across and down.
QList<QStringList> monthOfUsers()
{
    QStringList days;
    for (int day = 1; day <= 31; ++day)
        days << QStringLiteral("2006-07-%1").arg(day, 2, 10, QLatin1Char('0'));
    QList<ReportTable::Row> rows;
    for (int u = 0; u < 150; ++u) {
        ReportTable::Row row;
        row.user = u % 3 ? QStringLiteral("pc-%1").arg(u) : QStringLiteral("бухгалтерия-%1").arg(u);
        for (int day = 0; day < days.size(); ++day) {
            std::optional<std::int64_t> bytes;
            // Gaps run diagonally, so they fall in different columns from user to user. The 410
            // extra bytes add 0.4 kb to every figure: user 0 on the 2nd has 1 * 2 * 37 = 74 kb and
            // 410 bytes.
            if ((u + day) % 5 != 0)
                bytes = std::int64_t(u + 1) * (day + 1) * 1024 * 37 + 410;
            // A gap is pushed as an empty value too, so that `dayBytes` keeps one entry per day
            // and later figures stay under their own date. In the total it counts as zero.
            row.dayBytes.push_back(bytes);
            row.totalBytes += bytes.value_or(0);
        }
        rows << row;
    }
    return pageTexts(ReportTable(days, rows), QLocale(QLocale::Russian, QLocale::Russia));
}

} // namespace

// Qt Test runs each private slot as a test, except that `sheets_data` only supplies the rows for
// `sheets`. The names in QFETCH must match the column names added there.
class TestReportPage : public test::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    // A text line of 13 pixels: the first sheet holds the heading and 66 rows, every
    // further one 68.
    void rowBreaksOfTheWorkedExample()
    {
        // With rows of 15 pixels the first cut comes after 67 rows, 67 * 15 = 1005, and later ones
        // every 68 rows, 1020 pixels. For 300 rows, 4500 pixels, that gives 1005, 2025, 3045 and
        // 4065.
        QList<int> expected;
        for (int y = 1005; y < 15 * 300; y += 1020)
            expected << y;
        QCOMPARE(pixels(rowBreaks(15, 300)), expected);
        // 67 rows end exactly at 1005, and a cut there would leave an empty sheet, so none is
        // made. One more row brings the cut.
        QCOMPARE(rowBreaks(15, 67), QList<double>());
        QCOMPARE(pixels(rowBreaks(15, 68)), QList<int>({ 1005 }));
    }

    void columnBreaksOfTheWorkedExample()
    {
        // Every column takes 3 pixels beyond its width. The first ten need 103 + 9 * 63 = 670
        // pixels, and an eleventh would reach 733, past the 718 of a sheet. The cut at 669 is the
        // last pixel of the tenth column; each later sheet takes 11 columns, 693 pixels.
        QList<int> widths { 100 };
        for (int c = 1; c < 40; ++c)
            widths << 60;
        QCOMPARE(pixels(columnBreaks(widths)), QList<int>({ 669, 1362, 2055 }));
        // Ten columns fill 670 pixels and nothing follows them, so no cut is due.
        QCOMPARE(columnBreaks(widths.mid(0, 10)), QList<double>());
    }

    // More than a hundred sheets down: the cuts keep coming.
    void breaksAreNotLimited() { QCOMPARE(rowBreaks(15, 68 * 150).size(), 150); }

    void textsOfThePage()
    {
        // 2048 * 1024 + 410 bytes are about 2048.4 kb, shown as whole kilobytes. The second day
        // has no value and must give an empty text, not "0kb".
        ReportTable::Row row { QStringLiteral("12345"), 2048 * 1024 + 410,
            { 2048 * 1024 + 410, {} } };
        const ReportTable table({ "2006-06-26", "2006-06-27" }, { row });
        const QList<QStringList> texts = pageTexts(table, QLocale::c());
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0], QStringList({ "Пользователь", "Итого", "26.06.2006", "27.06.2006" }));
        QCOMPARE(texts[1], QStringList({ "12345", "2,048kb", "2,048kb", "" }));
    }

    void pageSizeRulingAndText()
    {
        // The widest text stands in the last row, so the first column gets its width right only if
        // all rows are measured, not just the heading.
        const QString widest = QStringLiteral("the widest text of all, in the last row");
        const QList<QStringList> texts { { "Пользователь", "Итого" }, { "pc-1", "1kb" },
            { widest, "" } };
        const ReportPage page = renderReportPage(texts, pageFont());

        QCOMPARE(page.columnWidths[0], textWidth(widest));
        QCOMPARE(page.columnWidths[1], std::max(textWidth("Итого"), textWidth("1kb")));
        // The 3 extra pixels of a column end in its ruling: the line after the first column is at
        // its width + 2, and the second column's text area starts at + 3.
        QCOMPARE(page.image.width(), page.columnWidths[0] + 3 + page.columnWidths[1] + 3);
        QCOMPARE(page.image.height(), page.rowHeight * 3);
        QVERIFY(page.rowBreaks.isEmpty());
        QVERIFY(page.columnBreaks.isEmpty());

        const QRgb black = qRgb(0, 0, 0);
        const QRgb white = qRgb(255, 255, 255);
        // The rightmost pixel column is where a ruling after the last column would stand. Black
        // there at the row lines shows that they run the full width; white at the bottom shows
        // that the right edge has no line.
        const int last = page.image.width() - 1;
        // Ruled along the top and between rows and columns, not along the other edges.
        for (const int y : { 0, page.rowHeight, 2 * page.rowHeight })
            QCOMPARE(page.image.pixel(last, y), black);
        QCOMPARE(page.image.pixel(page.columnWidths[0] + 2, page.image.height() - 1), black);
        QCOMPARE(page.image.pixel(last, page.image.height() - 1), white);
        QCOMPARE(page.image.pixel(0, page.image.height() - 1), white);
        // The empty cell stays blank; the users' cells hold text.
        const QRect emptyCell(page.columnWidths[0] + 3, 2 * page.rowHeight + 1,
            page.columnWidths[1], page.rowHeight - 1);
        const QImage blank = page.image.copy(emptyCell);
        // QImage equality also compares size and format, so the blank image takes both from the
        // copied cell.
        QImage expected(blank.size(), blank.format());
        expected.fill(Qt::white);
        QCOMPARE(blank, expected);
        QVERIFY(page.image.copy(0, 2 * page.rowHeight + 1, page.columnWidths[0], page.rowHeight - 1)
            != page.image.copy(0, 0, 1, 1).scaled(page.columnWidths[0], page.rowHeight - 1));
    }

    // Rows and columns enough for cuts both ways: blue lines where the cuts are,
    // the same image every time.
    void cutsAreDrawnAndRenderingRepeats()
    {
        QList<QStringList> texts;
        QStringList heading { "Пользователь", "Итого" };
        for (int day = 1; day <= 40; ++day)
            heading << QStringLiteral("%1.07.2006").arg(day, 2, 10, QLatin1Char('0'));
        texts << heading;
        for (int r = 0; r < 200; ++r) {
            QStringList row { QStringLiteral("user-%1").arg(r) };
            for (int c = 1; c < heading.size(); ++c)
                row << QStringLiteral("%1kb").arg(r * c);
            texts << row;
        }
        const ReportPage page = renderReportPage(texts, pageFont());
        // The heading counts as a row, hence 201 for 200 users.
        QCOMPARE(page.rowBreaks, rowBreaks(page.rowHeight, 201));
        QCOMPARE(page.columnBreaks, columnBreaks(page.columnWidths));
        QVERIFY(!page.rowBreaks.isEmpty());
        QVERIFY(!page.columnBreaks.isEmpty());
        const QRgb blue = qRgb(0, 0, 255);
        // Sampling at the far end of each line shows that it crosses the whole page. A cut can
        // fall on a black ruling, as 1005 = 67 * 15 does with rows of 15 pixels, so the blue has
        // to be drawn over the black.
        for (const int y : pixels(page.rowBreaks))
            QCOMPARE(page.image.pixel(page.image.width() - 1, y), blue);
        for (const int x : pixels(page.columnBreaks))
            QCOMPARE(page.image.pixel(x, page.image.height() - 1), blue);

        const ReportPage again = renderReportPage(texts, pageFont());
        QCOMPARE(again.image, page.image);
        QCOMPARE(again.rowBreaks, page.rowBreaks);
        QCOMPARE(again.columnBreaks, page.columnBreaks);
    }

    // Taller than the 32767 pixels some painting paths stop at: ruled and written to the
    // bottom, and its last sheet holds the last rows.
    void pageOfThousandsOfRows()
    {
        QList<QStringList> texts { { "Пользователь", "Итого" } };
        for (int r = 0; r < 3000; ++r)
            texts << QStringList { QStringLiteral("user-%1").arg(r), "1kb" };
        const ReportPage page = renderReportPage(texts, pageFont());
        // Guards the premise of the test: with 3001 rows the limit is passed only if a row is at
        // least 11 pixels high, which depends on the font.
        QVERIFY(page.image.height() > 32767);
        // The heading is row 0, so the last of the 3000 users is row 3000 and its top ruling lies
        // at this height.
        const int lastRow = page.rowHeight * 3000;
        QCOMPARE(page.image.pixel(page.image.width() - 1, lastRow), qRgb(0, 0, 0));
        // Starts one pixel below the ruling, so that only written text can make the copy differ
        // from blank.
        const QImage lastText
            = page.image.copy(0, lastRow + 1, page.columnWidths[0], page.rowHeight - 1);
        QImage blank(lastText.size(), lastText.format());
        blank.fill(Qt::white);
        QVERIFY(lastText != blank);

        const QList<QImage> sheets = cutSheets(page, Qt::white);
        QCOMPARE(sheets.size(), page.rowBreaks.size() + 1);
        // The last sheet is filled only as far as the page goes, so just the part from the last
        // cut to the page's bottom is compared.
        const int lastCut = pixels(page.rowBreaks).last();
        const QRect lastBand(0, lastCut, page.image.width(), page.image.height() - lastCut);
        QCOMPARE(
            sheets.last().copy(QRect(QPoint(0, 0), lastBand.size())), page.image.copy(lastBand));
    }

    // The PDF holds each sheet as text: page by page, in the order the sheets are cut, the
    // reader finds the rows of the sheet's band, each with the cells of its columns.
    void pdfCarriesEverySheetAsText()
    {
        const ReportPage page = layOutReportPage(monthOfUsers(), pageFont());
        // Without cuts in both directions the order of the sheets would go untested.
        QVERIFY(!page.rowBreaks.isEmpty());
        QVERIFY(!page.columnBreaks.isEmpty());
        const test::PdfText pdf = test::readPdfText(reportPdf(page));
        QVERIFY2(pdf.failure.isEmpty(), qPrintable(pdf.failure));
        const QList<QRect> bands = sheetBands(page);
        QCOMPARE(bands.size(), (page.rowBreaks.size() + 1) * (page.columnBreaks.size() + 1));
        QCOMPARE(pdf.pages.size(), bands.size());
        for (qsizetype i = 0; i < bands.size(); ++i) {
            QStringList cells;
            for (const QPoint& cell : bandCells(page, bands[i]))
                cells << page.texts[cell.y()][cell.x()];
            QCOMPARE(test::wordsOf(pdf.pages[i]), test::wordsOf(cells));
        }
        // Every user, every figure and every heading, each once.
        QCOMPARE(test::sortedWords(pdf.pages), test::sortedWords(page.texts));
    }

    // Each cell stands where the sheet's image has it, the sheet 1 cm from the top left
    // corner of its PDF page and one page pixel 1/37.8 cm, its text as wide as measured.
    void pdfSheetsStandInPlace()
    {
        const ReportPage page = layOutReportPage(monthOfUsers(), pageFont());
        const test::PdfWords pdf = test::readPdfWords(reportPdf(page));
        QVERIFY2(pdf.failure.isEmpty(), qPrintable(pdf.failure));
        const QList<QRect> bands = sheetBands(page);
        QCOMPARE(pdf.pages.size(), bands.size());
        const double pixel = 1 / kPixelsPerCm;
        for (qsizetype i = 0; i < bands.size(); ++i) {
            const QList<test::PdfWord>& words = pdf.pages[i];
            for (const QPoint& cell : bandCells(page, bands[i])) {
                // `simplified()` turns every kind of white space, the no-break space included,
                // into a plain one, so the search for a plain space below also finds figures
                // grouped with other spaces.
                const QString& text = page.texts[cell.y()][cell.x()];
                // Figures grouped with a space are more than one word.
                if (text.isEmpty() || text.simplified().contains(u' '))
                    continue;
                // The cell's offset within its band is scaled to centimetres and moved by the 1 cm
                // margin. With rows of 15 pixels and a band from 1005, row 67 stands at 1 cm and
                // row 68 at 1 + 15 / 37.8, about 1.4 cm.
                const QPointF at = QPointF(1, 1)
                    + QPointF(page.columnLefts[cell.x()] - bands[i].left(),
                          page.rowHeight * cell.y() - bands[i].top())
                        * pixel;
                // Text alone doesn't identify a cell: pc-1 on the 3rd and pc-2 on the 2nd both
                // have 2 * 3 * 37 = 222 kb. The place must match as well, within one page pixel,
                // and the word must lie inside its row's height.
                const auto word = std::find_if(words.begin(), words.end(), [&](const auto& w) {
                    return w.text == text && qAbs(w.box.left() - at.x()) < pixel
                        && w.box.top() > at.y() - pixel
                        && w.box.bottom() < at.y() + (page.rowHeight + 1) * pixel;
                });
                QVERIFY2(word != words.end(),
                    qPrintable(QStringLiteral("%1 not in place on sheet %2").arg(text).arg(i + 1)));
                QVERIFY(qAbs(word->box.width() - textWidth(text) * pixel) < pixel);
            }
        }
    }

    void sheets_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<int>>("columnCuts");
        QTest::addColumn<QList<int>>("rowCuts");
        // Each sheet's band as left, top, right, bottom, in printing order.
        QTest::addColumn<QList<QRect>>("bands");

        QTest::newRow("no cuts: one sheet from the top left")
            << QSize(500, 400) << QList<int>() << QList<int>()
            << QList<QRect> { QRect(QPoint(0, 0), QPoint(499, 399)) };
        // A cut is the first pixel of the next band, so a cut at 300 ends the band before it at
        // 299. All sheets of one column band come before the next band starts.
        QTest::newRow("two column cuts and one row cut: six sheets, each band top down")
            << QSize(1000, 1500) << QList<int> { 300, 700 } << QList<int> { 1005 }
            << QList<QRect> { QRect(QPoint(0, 0), QPoint(299, 1004)),
                   QRect(QPoint(0, 1005), QPoint(299, 1499)),
                   QRect(QPoint(300, 0), QPoint(699, 1004)),
                   QRect(QPoint(300, 1005), QPoint(699, 1499)),
                   QRect(QPoint(700, 0), QPoint(999, 1004)),
                   QRect(QPoint(700, 1005), QPoint(999, 1499)) };
        QTest::newRow("second sheet holds the 1020 rows from 1005")
            << QSize(200, 3000) << QList<int>() << QList<int> { 1005, 2025 }
            << QList<QRect> { QRect(QPoint(0, 0), QPoint(199, 1004)),
                   QRect(QPoint(0, 1005), QPoint(199, 2024)),
                   QRect(QPoint(0, 2025), QPoint(199, 2999)) };
        // No cut is given, so the page stays one sheet and its pixels from 718 on are dropped
        // instead of moving to a second sheet.
        QTest::newRow("a band wider than the sheet is cut off at its edge")
            << QSize(900, 100) << QList<int>() << QList<int>()
            << QList<QRect> { QRect(QPoint(0, 0), QPoint(717, 99)) };
    }

    void sheets()
    {
        QFETCH(QSize, size);
        QFETCH(QList<int>, columnCuts);
        QFETCH(QList<int>, rowCuts);
        QFETCH(QList<QRect>, bands);

        const ReportPage page = patternPage(size, columnCuts, rowCuts);
        // A tint other than white, so that blank parts of a sheet filled with a fixed white would
        // fail the comparison.
        const QColor background(250, 250, 240);
        const QList<QImage> sheets = cutSheets(page, background);
        QCOMPARE(sheets.size(), bands.size());
        for (qsizetype i = 0; i < sheets.size(); ++i) {
            const QImage& sheet = sheets[i];
            QCOMPARE(sheet.size(), QSize(718, 1021));
            const QRect band = bands[i];
            QCOMPARE(sheet.copy(QRect(QPoint(0, 0), band.size())), page.image.copy(band));
            // Painting the band over with the background must leave a uniform sheet, which shows
            // that nothing was drawn outside the band. The copy detaches when painted on, so
            // `sheet` is unchanged, and the temporary painter has finished before the comparison.
            QImage rest = sheet;
            QPainter(&rest).fillRect(QRect(QPoint(0, 0), band.size()), background);
            QImage empty(sheet.size(), sheet.format());
            empty.fill(background);
            QCOMPARE(rest, empty);
        }
    }
};

// The generated code included below needs the full class definition, because the class with
// Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestReportPage)
#include "tst_reportpage.moc"
