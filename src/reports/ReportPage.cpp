#include "reports/ReportPage.h"

#include "reports/ReportKilobytes.h"
#include "reports/ReportTable.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <limits>

namespace virel {
namespace {

constexpr int kColumnGap = 3;
constexpr int kRowPadding = 2;

// Text is measured on an image like the page, so measured and drawn widths agree.
QImage pageImage(int width, int height)
{
    return QImage(width, height, QImage::Format_RGB32);
}

} // namespace

QList<QStringList> pageTexts(const ReportTable& table, const QLocale& locale)
{
    QList<QStringList> texts;
    texts.reserve(table.rowCount() + 1);
    texts << table.headings();
    for (qsizetype row = 0; row < table.rowCount(); ++row) {
        QStringList cells;
        cells.reserve(table.columnCount());
        for (int column = 0; column < table.columnCount(); ++column)
            cells << formatReportCell(table.value(row, column), locale);
        texts << std::move(cells);
    }
    return texts;
}

QList<double> rowBreaks(int rowHeight, int rowCount)
{
    QList<double> breaks;
    const double step = rowHeight / kPixelsPerCm;
    double run = 0;
    for (int r = 0; r < rowCount; ++r) {
        run += step;
        if (run > kSheetHeightCm - step) {
            breaks << double(rowHeight) * r / kPixelsPerCm;
            run = 0;
        }
    }
    return breaks;
}

QList<double> columnBreaks(const QList<int>& columnWidths)
{
    QList<double> breaks;
    double run = 0;
    int left = 0;
    for (qsizetype c = 0; c < columnWidths.size(); ++c) {
        run += columnWidths[c] / kPixelsPerCm;
        if (c >= 1 && run > kSheetWidthCm - columnWidths[c - 1] / kPixelsPerCm) {
            breaks << (left - 1) / kPixelsPerCm;
            run = 0;
        }
        left += columnWidths[c] + kColumnGap;
    }
    return breaks;
}

QFont reportPageFont(QFont base)
{
    base.setPointSize(8);
    return base;
}

ReportPage renderReportPage(
    const QList<QStringList>& texts, const QFont& font, const PageColours& colours)
{
    ReportPage page;
    const int rows = int(texts.size());
    const int columns = rows > 0 ? int(texts.first().size()) : 0;

    QImage probe = pageImage(1, 1);
    const QFontMetrics metrics(font, &probe);
    page.columnWidths.fill(0, columns);
    for (const QStringList& row : texts)
        for (int c = 0; c < columns; ++c)
            if (!row[c].isEmpty())
                page.columnWidths[c]
                    = std::max(page.columnWidths[c], metrics.horizontalAdvance(row[c]));
    QList<int> lefts;
    int width = 0;
    for (const int w : page.columnWidths) {
        lefts << width;
        width += w + kColumnGap;
    }
    page.rowHeight = metrics.height() + kRowPadding;
    const qint64 height = qint64(page.rowHeight) * rows;
    page.rowBreaks = rowBreaks(page.rowHeight, rows);
    page.columnBreaks = columnBreaks(page.columnWidths);
    if (width <= 0 || height <= 0 || height > std::numeric_limits<int>::max())
        return page;
    page.image = pageImage(width, int(height));
    if (page.image.isNull())
        return page;
    page.image.setDotsPerMeterX(probe.dotsPerMeterX());
    page.image.setDotsPerMeterY(probe.dotsPerMeterY());
    page.image.fill(colours.background);

    QPainter painter(&page.image);
    const auto isCut = [](const QList<double>& breaks, int pixel) {
        return std::any_of(breaks.begin(), breaks.end(),
            [pixel](double cm) { return qRound(cm * kPixelsPerCm) == pixel; });
    };
    for (int r = 0; r < rows; ++r) {
        const int y = page.rowHeight * r;
        painter.setPen(isCut(page.rowBreaks, y) ? colours.cut : colours.ink);
        painter.drawLine(0, y, width - 1, y);
    }
    for (int c = 1; c < columns; ++c) {
        const int x = lefts[c] - 1;
        painter.setPen(isCut(page.columnBreaks, x) ? colours.cut : colours.ink);
        painter.drawLine(x, 0, x, int(height) - 1);
    }
    painter.setFont(font);
    painter.setPen(colours.ink);
    const int ascent = metrics.ascent();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (!texts[r][c].isEmpty())
                painter.drawText(lefts[c], page.rowHeight * r + ascent, texts[r][c]);
    return page;
}

} // namespace virel
