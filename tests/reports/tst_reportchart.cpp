#include "WindowTest.h"
#include "core/KilobyteFormat.h"
#include "reports/ReportChart.h"
#include "reports/ReportChartPicture.h"
#include "reports/ReportTable.h"

#include <QImage>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <map>

using namespace virel;

namespace {

constexpr std::int64_t kKb = 1024;

// What a drawn SVG holds: its filled rectangles with their colours and its texts.
struct SvgContent {
    struct Rect {
        QRectF place;
        QColor fill;
    };
    QList<Rect> rects;
    QStringList texts;
    QString error;
};

SvgContent readSvg(const QByteArray& svg)
{
    SvgContent content;
    QXmlStreamReader xml(svg);
    // The fill of every open element, since the generator sets it on the enclosing group.
    QList<QString> fills;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const QString fill = attributes.hasAttribute(QLatin1String("fill"))
                ? attributes.value(QLatin1String("fill")).toString()
                : (fills.isEmpty() ? QString() : fills.last());
            fills << fill;
            if (xml.name() == QLatin1String("rect")) {
                content.rects << SvgContent::Rect {
                    QRectF(attributes.value(QLatin1String("x")).toDouble(),
                        attributes.value(QLatin1String("y")).toDouble(),
                        attributes.value(QLatin1String("width")).toDouble(),
                        attributes.value(QLatin1String("height")).toDouble()),
                    QColor(fill)
                };
            } else if (xml.name() == QLatin1String("text")) {
                fills.removeLast();
                content.texts << xml.readElementText();
            }
        } else if (xml.isEndElement()) {
            fills.removeLast();
        }
    }
    if (xml.hasError())
        content.error = xml.errorString();
    return content;
}

// The day labels ("dd.MM") among the texts.
QStringList dayLabels(const SvgContent& svg)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{2}\\.[0-9]{2}$"));
    return svg.texts.filter(form);
}

// The largest step of the kilobyte axis, read back from its labels.
double topTick(const SvgContent& svg)
{
    double top = -1;
    for (QString text : svg.texts) {
        if (!text.endsWith(QLatin1String("kb")))
            continue;
        text.chop(2);
        text.remove(QRegularExpression(QStringLiteral("[^0-9]")));
        top = std::max(top, text.toDouble());
    }
    return top;
}

// The x of every bar part of band `band`; the legend's swatch, rightmost, left out.
QList<double> barPositions(const SvgContent& svg, const QColor& colour)
{
    QList<double> xs;
    for (const SvgContent::Rect& rect : svg.rects)
        if (rect.fill == colour)
            xs << rect.place.x();
    std::sort(xs.begin(), xs.end());
    if (!xs.isEmpty())
        xs.removeLast();
    return xs;
}

ReportTable::Row row(const QString& user, std::vector<std::optional<std::int64_t>> dayBytes)
{
    std::int64_t total = 0;
    for (const auto& bytes : dayBytes)
        total += bytes.value_or(0);
    return { user, total, std::move(dayBytes) };
}

// Ten users over 1 to 5 July 2006 without traffic on the 3rd: user-0 the largest,
// user-9 the smallest, each with its traffic on the 1st, 2nd, 4th and 5th.
ReportTable tenUsers()
{
    QList<ReportTable::Row> rows;
    for (int i = 0; i < 10; ++i) {
        const std::int64_t bytes = (10 - i) * 100 * kKb;
        rows << row(QStringLiteral("user-%1").arg(i), { bytes, bytes, bytes, 2 * bytes });
    }
    return { { "2006-07-01", "2006-07-02", "2006-07-04", "2006-07-05" }, rows };
}

const ReportPeriod kFirstWeek { QDate(2006, 7, 1), QDate(2006, 7, 5) };

} // namespace

class TestReportChart : public test::WindowTest {
    Q_OBJECT

private Q_SLOTS:
    void kilobyteTicks_data()
    {
        QTest::addColumn<double>("largest");
        QTest::addColumn<QList<double>>("ticks");

        QTest::newRow("no traffic") << 0.0 << QList<double> { 0, 1 };
        QTest::newRow("under a kilobyte") << 0.4 << QList<double> { 0, 1 };
        QTest::newRow("a few kilobytes, whole steps")
            << 6.5 << QList<double> { 0, 1, 2, 3, 4, 5, 6, 7 };
        QTest::newRow("exactly on a step")
            << 1000.0 << QList<double> { 0, 200, 400, 600, 800, 1000 };
        QTest::newRow("just over a step")
            << 1000.5 << QList<double> { 0, 200, 400, 600, 800, 1000, 1200 };
        QTest::newRow("the sample's day")
            << 137000.0 << QList<double> { 0, 20000, 40000, 60000, 80000, 100000, 120000, 140000 };
    }

    void kilobyteTicks()
    {
        QFETCH(double, largest);
        QFETCH(QList<double>, ticks);
        QCOMPARE(virel::kilobyteTicks(largest), ticks);
    }

    // Whatever the largest day: from 0 in equal round steps of whole kilobytes to the
    // first step that reaches it, one to eight steps.
    void kilobyteTicksAreRound()
    {
        for (double largest = 0.3; largest < 1e13; largest *= 1.37) {
            const QList<double> ticks = virel::kilobyteTicks(largest);
            const QString where = QStringLiteral("largest %1").arg(largest, 0, 'f', 1);
            QVERIFY2(ticks.size() >= 2 && ticks.size() <= 9, qPrintable(where));
            const double step = ticks[1];
            const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
            const double leading = step / magnitude;
            QVERIFY2(
                step >= 1 && (leading == 1 || leading == 2 || leading == 5), qPrintable(where));
            for (qsizetype i = 0; i < ticks.size(); ++i)
                QCOMPARE(ticks[i], double(i) * step);
            QVERIFY2(ticks.last() >= largest && ticks.last() - step < largest, qPrintable(where));
        }
    }

    void bands_data()
    {
        QTest::addColumn<ReportTable>("table");
        QTest::addColumn<QStringList>("bands");
        QTest::addColumn<bool>("hasOthers");

        QTest::newRow("ten users: the eight largest and the rest")
            << tenUsers()
            << QStringList { "user-0", "user-1", "user-2", "user-3", "user-4", "user-5", "user-6",
                   "user-7", "Остальные" }
            << true;
        QList<ReportTable::Row> eight = tenUsers().rows().mid(0, 8);
        QTest::newRow("eight users have no rest")
            << ReportTable(tenUsers().days(), eight)
            << QStringList { "user-0", "user-1", "user-2", "user-3", "user-4", "user-5", "user-6",
                   "user-7" }
            << false;
        QTest::newRow("equal totals by name, no traffic no band")
            << ReportTable({ "2006-07-02" },
                   { row("a", { 5 }), row("b", { 9 }), row("c", { 0 }), row("d", { 5 }) })
            << QStringList { "b", "a", "d" } << false;
        QTest::newRow("nobody had traffic") << ReportTable() << QStringList() << false;
    }

    void bands()
    {
        QFETCH(ReportTable, table);
        QFETCH(QStringList, bands);
        QFETCH(bool, hasOthers);

        const ReportChart chart = reportChart(table, kFirstWeek, 0);
        QCOMPARE(chart.bands, bands);
        QCOMPARE(chart.hasOthers, hasOthers);
    }

    // Each day's bar sums the same bytes as the report's column, the smallest users
    // together in the last band; a day of the table outside the period, or not a day,
    // has no place, and a day without traffic no bar.
    void daysOfThePeriod()
    {
        QList<ReportTable::Row> rows = tenUsers().rows();
        for (ReportTable::Row& r : rows)
            r.dayBytes.insert(r.dayBytes.begin(), std::int64_t(7));
        rows.last().dayBytes.push_back(std::int64_t(3));
        const ReportTable table(
            { "2006-06-30", "2006-07-01", "2006-07-02", "2006-07-04", "2006-07-05", "junk" }, rows);
        const ReportChart chart = reportChart(table, kFirstWeek, 1);

        QCOMPARE(chart.title, QStringLiteral("Исходящий трафик с 01.07.2006 по 05.07.2006"));
        QCOMPARE(chart.dayCount(), 5);
        QCOMPARE(chart.days.size(), 4);
        const QList<qint64> indexes { 0, 1, 3, 4 };
        for (qsizetype d = 0; d < chart.days.size(); ++d) {
            const ReportChart::Day& day = chart.days[d];
            QCOMPARE(day.index, indexes[d]);
            for (int band = 0; band < 8; ++band)
                QCOMPARE(day.bandBytes[size_t(band)], *rows[band].dayBytes[size_t(d + 1)]);
            QCOMPARE(day.bandBytes[8],
                *rows[8].dayBytes[size_t(d + 1)] + *rows[9].dayBytes[size_t(d + 1)]);
        }
        QCOMPARE(chart.largestDayBytes(), chart.days.last().totalBytes());
        QCOMPARE(reportChart(table, { QDate(2006, 7, 2), QDate(2006, 7, 2) }, 2).title,
            QStringLiteral("Трафик, который поступил на Ваш IP за 02.07.2006"));
    }

    // The picture of a week whose 3rd day had no traffic: a labelled slot for every day,
    // the 3rd one left empty in its place, the bars' parts stacked in the bands' colours.
    void svgOfAWeek()
    {
        QList<ReportTable::Row> rows = tenUsers().rows();
        // A name is text, never markup, and a control character in it (put there by
        // another program) must not break the document.
        rows[0].user = QStringLiteral("<b>pc & \"1\"</b>");
        rows[1].user = QStringLiteral("pc\x01-2\nsecond line");
        const ReportChart chart = reportChart(ReportTable(tenUsers().days(), rows), kFirstWeek, 0);
        const QByteArray bytes = reportChartPicture(chart, ChartFormat::Svg);
        QVERIFY(QSvgRenderer(bytes).isValid());
        const SvgContent svg = readSvg(bytes);
        QCOMPARE(svg.error, QString());

        QCOMPARE(dayLabels(svg), QStringList({ "01.07", "02.07", "03.07", "04.07", "05.07" }));
        QVERIFY(svg.texts.contains(chart.title));
        for (const QString& band : chart.bands.mid(2))
            QVERIFY2(svg.texts.contains(band), qPrintable(band));
        QVERIFY(svg.texts.contains(rows[0].user));
        QVERIFY(svg.texts.contains(QStringLiteral("pc\uFFFD-2\uFFFDsecond line")));
        QVERIFY(svg.texts.contains(QStringLiteral("Остальные")));

        // Every band has a part in each of the four bars, at the same x for one day.
        const QList<double> xs = barPositions(svg, chartBandColour(0, false));
        QCOMPARE(xs.size(), 4);
        for (int band = 1; band < chart.bands.size(); ++band)
            QCOMPARE(barPositions(svg, chartBandColour(band, band == 8)), xs);
        // The 4th bar stands two days' width after the 2nd, as the 2nd one after the 1st.
        const double day = xs[1] - xs[0];
        QVERIFY(day > 20);
        QVERIFY2(std::abs((xs[2] - xs[1]) - 2 * day) <= 1.5, qPrintable(QString::number(xs[2])));
        QVERIFY(std::abs((xs[3] - xs[2]) - day) <= 1.5);

        const double largest = kilobytes(chart.largestDayBytes());
        QVERIFY2(topTick(svg) >= largest, qPrintable(QString::number(topTick(svg))));
        QVERIFY(svg.texts.contains(formatKilobytes(0)));
    }

    void svgWithoutTraffic()
    {
        const ReportChart chart = reportChart(ReportTable(), kFirstWeek, 0);
        const SvgContent svg = readSvg(reportChartPicture(chart, ChartFormat::Svg));
        QCOMPARE(svg.error, QString());
        QCOMPARE(dayLabels(svg).size(), 5);
        QVERIFY(svg.texts.contains(QStringLiteral("Нет трафика за период")));
        QCOMPARE(topTick(svg), 1.0);
        for (int band = 0; band <= 8; ++band)
            QVERIFY(barPositions(svg, chartBandColour(band, band == 8)).isEmpty());
    }

    // Ten years with two days of traffic: two bars and as many day labels as fit, not
    // one per day.
    void longPeriod()
    {
        const ReportPeriod years { QDate(2000, 1, 1), QDate(2009, 12, 31) };
        const ReportTable table({ "2003-05-01", "2008-02-29" },
            { row("pc-1", { 4 * kKb, std::nullopt }), row("pc-2", { kKb, kKb }) });
        const SvgContent svg
            = readSvg(reportChartPicture(reportChart(table, years, 0), ChartFormat::Svg));
        QCOMPARE(svg.error, QString());
        QCOMPARE(barPositions(svg, chartBandColour(0, false)).size(), 1);
        QCOMPARE(barPositions(svg, chartBandColour(1, false)).size(), 2);
        const qsizetype labels = dayLabels(svg).size();
        QVERIFY2(labels >= 5 && labels <= 30, qPrintable(QString::number(labels)));
    }

    // A PNG of the size the chart states, with the bands' colours in it.
    void png()
    {
        const ReportChart chart = reportChart(tenUsers(), kFirstWeek, 0);
        const QByteArray bytes = reportChartPicture(chart, ChartFormat::Png);
        QVERIFY(bytes.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage image = QImage::fromData(bytes, "PNG");
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), reportChartSize());
        QCOMPARE(image.size(), QSize(1200, 600));
        std::map<QRgb, int> pixels;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ++pixels[image.pixel(x, y) & RGB_MASK];
        for (int band = 0; band <= 8; ++band)
            QVERIFY2(pixels[chartBandColour(band, band == 8).rgb() & RGB_MASK] > 100,
                qPrintable(QString::number(band)));
    }

    void formatOfTheFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("format");
        QTest::newRow("svg") << "july.svg" << int(ChartFormat::Svg);
        QTest::newRow("png in capitals") << "/tmp/July.PNG" << int(ChartFormat::Png);
        QTest::newRow("standard output") << "-" << int(ChartFormat::Svg);
        QTest::newRow("jpeg") << "july.jpg" << -1;
        QTest::newRow("no extension") << "july" << -1;
        QTest::newRow("svg only in a folder's name") << "charts.svg/july" << -1;
    }

    void formatOfTheFileName()
    {
        QFETCH(QString, path);
        QFETCH(int, format);
        const std::optional<ChartFormat> found = chartFormatOf(path);
        QCOMPARE(found ? int(*found) : -1, format);
    }
};

QTEST_MAIN(TestReportChart)
#include "tst_reportchart.moc"
