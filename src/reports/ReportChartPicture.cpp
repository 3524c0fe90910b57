#include "reports/ReportChartPicture.h"

#include "core/AppError.h"
#include "core/KilobyteFormat.h"
#include "reports/ReportChart.h"
#include "reports/ReportTable.h"
#include "reports/ReportTexts.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace virel {
namespace {

constexpr int kMargin = 24;
// Names longer than this are shortened in the middle, where host names differ least.
constexpr double kLegendTextWidth = 240;
constexpr double kSwatch = 12;

QFont chartFont(int pixelSize, bool bold)
{
    // The font the build installs, named so that an SVG viewer elsewhere finds it or a
    // sans-serif one like it.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QColor textColour()
{
    return QColor(0x33, 0x33, 0x33);
}

QColor quietColour()
{
    return QColor(0x66, 0x66, 0x66);
}

// A horizontal or vertical line of one pixel lies on a pixel's middle, so the PNG
// shows it sharp rather than as two grey rows.
double onPixel(double position)
{
    return std::floor(position) + 0.5;
}

// Every day label is at least this many days after the one before: every day, every
// second day, or whole weeks, so that the labels never run into each other.
qint64 labelEvery(double dayWidth, double labelWidth)
{
    const auto needed = qint64(std::ceil((labelWidth + 10) / std::max(dayWidth, 1e-9)));
    if (needed <= 2)
        return std::max<qint64>(needed, 1);
    return (needed + 6) / 7 * 7;
}

// A user's name as the legend shows it: a control character, which another program
// may have written into the records and which no SVG document may hold, shows as the
// replacement character, a line break included, so the name stays on its line.
QString legendName(QString name)
{
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    return name;
}

struct ChartFrame {
    QRectF plot;
    double legendLeft = 0;
    double legendTextWidth = 0;
};

ChartFrame frameOf(const ReportChart& chart, const QSize& size, const QFontMetricsF& text,
    const QFontMetricsF& title, const QStringList& tickLabels)
{
    double tickWidth = 0;
    for (const QString& label : tickLabels)
        tickWidth = std::max(tickWidth, text.horizontalAdvance(label));
    double nameWidth = 0;
    for (const QString& band : chart.bands)
        nameWidth = std::max(nameWidth, text.horizontalAdvance(legendName(band)));

    ChartFrame frame;
    frame.legendTextWidth = std::min(nameWidth, kLegendTextWidth);
    const double legendWidth = chart.bands.isEmpty() ? 0 : kSwatch + 8 + frame.legendTextWidth + 32;
    const double left = kMargin + tickWidth + 10;
    const double right = size.width() - kMargin - legendWidth;
    const double top = kMargin + title.height() + 24;
    const double bottom = size.height() - kMargin - text.height() - 10;
    frame.plot = QRectF(QPointF(left, top), QPointF(std::max(left + 1, right), bottom));
    frame.legendLeft = frame.plot.right() + 32;
    return frame;
}

void drawAxis(QPainter& painter, const QRectF& plot, const QList<double>& ticks,
    const QStringList& labels, const QFontMetricsF& text)
{
    const double top = ticks.last();
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        const double y = onPixel(plot.bottom() - ticks[i] / top * plot.height());
        if (i > 0) {
            painter.setPen(QPen(QColor(0xe4, 0xe4, 0xe4), 1));
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        painter.setPen(quietColour());
        painter.drawText(QRectF(0, y - text.height(), plot.left() - 10, 2 * text.height()),
            Qt::AlignRight | Qt::AlignVCenter, labels[i]);
    }
}

void drawBars(QPainter& painter, const ReportChart& chart, const QRectF& plot, double topTick)
{
    const double dayWidth = plot.width() / double(chart.dayCount());
    // Narrow days leave no gap between their bars; wide ones a gap and whole pixels.
    const bool roomy = dayWidth >= 4;
    const double barWidth = roomy ? std::round(std::min(dayWidth * 0.7, 64.0)) : dayWidth;
    const double scale = plot.height() / topTick;
    for (const ReportChart::Day& day : chart.days) {
        double x = plot.left() + double(day.index) * dayWidth + (dayWidth - barWidth) / 2;
        if (roomy)
            x = std::round(x);
        std::int64_t below = 0;
        for (size_t band = 0; band < day.bandBytes.size(); ++band) {
            if (day.bandBytes[band] == 0)
                continue;
            // Whole-pixel edges, shared by the bands that meet, so no seam shows.
            const double bottom = std::round(plot.bottom() - kilobytes(below) * scale);
            below += day.bandBytes[band];
            const double top = std::round(plot.bottom() - kilobytes(below) * scale);
            const bool isOthers = chart.hasOthers && band + 1 == day.bandBytes.size();
            painter.fillRect(QRectF(x, top, barWidth, std::max(bottom - top, 0.0)),
                chartBandColour(int(band), isOthers));
        }
    }
}

void drawDayLabels(
    QPainter& painter, const ReportChart& chart, const QRectF& plot, const QFontMetricsF& text)
{
    const QString form = QStringLiteral("dd.MM");
    const double dayWidth = plot.width() / double(chart.dayCount());
    const qint64 every = labelEvery(dayWidth, text.horizontalAdvance(QStringLiteral("00.00")));
    painter.setPen(QPen(QColor(0x44, 0x44, 0x44), 1));
    const double baseline = onPixel(plot.bottom());
    painter.drawLine(QPointF(plot.left(), baseline), QPointF(plot.right(), baseline));
    for (qint64 index = 0; index < chart.dayCount(); index += every) {
        const double centre = plot.left() + (double(index) + 0.5) * dayWidth;
        painter.setPen(QPen(QColor(0x44, 0x44, 0x44), 1));
        painter.drawLine(
            QPointF(onPixel(centre), baseline), QPointF(onPixel(centre), baseline + 4));
        painter.setPen(textColour());
        painter.drawText(QRectF(centre - 50, plot.bottom() + 6, 100, text.height()),
            Qt::AlignHCenter | Qt::AlignTop, chart.period.first.addDays(index).toString(form));
    }
}

void drawLegend(
    QPainter& painter, const ReportChart& chart, const ChartFrame& frame, const QFontMetricsF& text)
{
    const double rowHeight = text.height() + 8;
    for (qsizetype band = 0; band < chart.bands.size(); ++band) {
        const double y = frame.plot.top() + double(band) * rowHeight;
        const bool isOthers = chart.hasOthers && band + 1 == chart.bands.size();
        painter.fillRect(QRectF(frame.legendLeft, y + (rowHeight - kSwatch) / 2, kSwatch, kSwatch),
            chartBandColour(int(band), isOthers));
        painter.setPen(textColour());
        const QString name = text.elidedText(
            legendName(chart.bands[band]), Qt::ElideMiddle, frame.legendTextWidth);
        painter.drawText(
            QRectF(frame.legendLeft + kSwatch + 8, y, frame.legendTextWidth + 8, rowHeight),
            Qt::AlignLeft | Qt::AlignVCenter, name);
    }
}

} // namespace

std::optional<ChartFormat> chartFormatOf(const QString& path)
{
    if (path == QLatin1String("-"))
        return ChartFormat::Svg;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("svg"))
        return ChartFormat::Svg;
    if (suffix == QLatin1String("png"))
        return ChartFormat::Png;
    return std::nullopt;
}

QSize reportChartSize()
{
    return { 1200, 600 };
}

QColor chartBandColour(int band, bool isOthers)
{
    if (isOthers)
        return QColor(0xba, 0xb0, 0xac);
    // Eight hues that stay apart from each other, also beside each other in a bar.
    static constexpr QRgb hues[ReportChart::kLargestUsers] = {
        0x4e79a7,
        0xf28e2b,
        0xe15759,
        0x76b7b2,
        0x59a14f,
        0xedc948,
        0xb07aa1,
        0xff9da7,
    };
    return QColor(hues[std::clamp(band, 0, ReportChart::kLargestUsers - 1)]);
}

namespace {

// Draws the chart onto `painter` over the area (0, 0) to `size`: the title with the
// period, the kilobyte axis with its round steps, one slot per day with its stacked
// bar, the day labels (as many as fit) and the legend of the bands.
void drawReportChart(QPainter& painter, const ReportChart& chart, const QSize& size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);

    const QFont textFont = chartFont(13, false);
    const QFont titleFont = chartFont(18, true);
    const QFontMetricsF text(textFont, painter.device());
    const QFontMetricsF title(titleFont, painter.device());
    const QList<double> ticks = kilobyteTicks(kilobytes(chart.largestDayBytes()));
    QStringList tickLabels;
    for (double tick : ticks)
        tickLabels << formatKilobytes(tick);
    const ChartFrame frame = frameOf(chart, size, text, title, tickLabels);

    painter.setFont(titleFont);
    painter.setPen(textColour());
    painter.drawText(QRectF(frame.plot.left(), kMargin, size.width() - frame.plot.left() - kMargin,
                         title.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        title.elidedText(chart.title, Qt::ElideRight, size.width() - frame.plot.left() - kMargin));

    painter.setFont(textFont);
    drawAxis(painter, frame.plot, ticks, tickLabels, text);
    drawBars(painter, chart, frame.plot, ticks.last());
    drawDayLabels(painter, chart, frame.plot, text);
    drawLegend(painter, chart, frame, text);
    if (chart.days.isEmpty()) {
        painter.setPen(quietColour());
        painter.drawText(frame.plot, Qt::AlignCenter, noTrafficText());
    }
    painter.restore();
}

} // namespace

QByteArray reportChartPicture(const ReportChart& chart, ChartFormat format)
{
    const QSize size = reportChartSize();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == ChartFormat::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        // A pixel of the picture is a CSS pixel, as browsers and editors take it.
        svg.setResolution(96);
        svg.setTitle(chart.title);
        svg.setDescription(reportTitle());
        QPainter painter;
        if (!painter.begin(&svg))
            throw AppError(QStringLiteral("cannot make an SVG picture"));
        drawReportChart(painter, chart, size);
        painter.end();
        return bytes;
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        drawReportChart(painter, chart, size);
    }
    if (!image.save(&buffer, "PNG"))
        throw AppError(QStringLiteral("cannot make a PNG picture"));
    return bytes;
}

} // namespace virel
