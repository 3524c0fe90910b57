/*
 * Lays a report's texts out as one large page in pixels and paints it. The layout measures the
 * texts, then derives column positions, row height and sheet cuts. Painting works from that
 * finished layout, so it can draw just a part of the page. Cuts are kept in centimetres and turned
 * back into pixels to pick the rulings in the cut colour.
 */
#include "reports/ReportPage.h"

#include "reports/ReportCell.h"
#include "reports/ReportTable.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QSet>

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

// The pixel rows or columns of the cuts.
QSet<int> cutPixels(const QList<double>& breaks)
{
    QSet<int> pixels;
    // Rounding undoes the earlier division by kPixelsPerCm, so the result equals the ruling's
    // pixel despite floating-point error.
    for (const double cm : breaks)
        pixels.insert(qRound(cm * kPixelsPerCm));
    return pixels;
}

// A font given in points is as many pixels high as the device's resolution makes it;
// on a device of another resolution than the image the page was measured on (a PDF
// page, a printer), painting in page pixels, the points are scaled so that the text
// has the page's own size in page pixels.
QFont fontAtPageSize(QFont font, const QPaintDevice& device)
{
    const int measuredDpi = pageImage(1, 1).logicalDpiY();
    // Measured at 96 dpi, 8 points become 8 * 96 / 1200 = 0.64 on a 1200 dpi device. A font sized
    // in pixels has no positive point size and stays unchanged.
    if (font.pointSizeF() > 0 && device.logicalDpiY() != measuredDpi)
        font.setPointSizeF(font.pointSizeF() * measuredDpi / device.logicalDpiY());
    return font;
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

// Cuts lie on row tops. Were rows 1 cm and the sheet 10 cm, the run would first exceed 9 at r = 9:
// the cut goes above that row, the run restarts at 0 without counting it, and the next cut is
// above row 19.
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
        // The width held back is that of the column before. With 4 cm columns on a 10 cm sheet,
        // the run at c = 1 is 8, more than 6, so the cut falls before column 1.
        if (c >= 1 && run > kSheetWidthCm - columnWidths[c - 1] / kPixelsPerCm) {
            // One pixel left of the column, where its ruling is painted.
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

ReportPage layOutReportPage(QList<QStringList> texts, const QFont& font, const PageColours& colours)
{
    ReportPage page;
    page.texts = std::move(texts);
    page.font = font;
    page.colours = colours;
    const int rows = int(page.texts.size());
    // The first row sets the column count, so every later row needs at least as many cells.
    const int columns = rows > 0 ? int(page.texts.first().size()) : 0;

    const QImage probe = pageImage(1, 1);
    const QFontMetrics metrics(font, &probe);
    page.columnWidths.fill(0, columns);
    for (const QStringList& row : std::as_const(page.texts))
        for (int c = 0; c < columns; ++c)
            if (!row[c].isEmpty())
                page.columnWidths[c]
                    = std::max(page.columnWidths[c], metrics.horizontalAdvance(row[c]));
    int width = 0;
    for (const int w : std::as_const(page.columnWidths)) {
        // Widths 10 and 20 give lefts 0 and 13 and a total of 36, with a gap after the last column
        // too.
        page.columnLefts << width;
        width += w + kColumnGap;
    }
    page.rowHeight = metrics.height() + kRowPadding;
    page.ascent = metrics.ascent();
    page.rowBreaks = rowBreaks(page.rowHeight, rows);
    page.columnBreaks = columnBreaks(page.columnWidths);
    // Computed in 64 bits, so a page too high for int leaves the size unset instead of
    // overflowing.
    const qint64 height = qint64(page.rowHeight) * rows;
    if (width > 0 && height > 0 && height <= std::numeric_limits<int>::max())
        page.size = QSize(width, int(height));
    return page;
}

void paintReportPage(QPainter& painter, const ReportPage& page, const QRect& area)
{
    // A page of empty size ends here, before its row height is used as a divisor.
    const QRect visible = area & QRect(QPoint(0, 0), page.size);
    if (visible.isEmpty())
        return;
    painter.save();
    painter.fillRect(visible, page.colours.background);

    // Rulings as one-pixel bars: on an image they cover the same pixels a line would,
    // and on a PDF sheet they keep their width of one page pixel.
    const QSet<int> rowCuts = cutPixels(page.rowBreaks);
    const QSet<int> columnCuts = cutPixels(page.columnBreaks);
    const int rows = int(page.texts.size());
    // With 15-pixel rows, an area from pixel 40 to 74 touches rows 2 to 4; row 2's ruling at 30
    // lies above it and is skipped.
    const int firstRow = visible.top() / page.rowHeight;
    const int lastRow = std::min(rows - 1, visible.bottom() / page.rowHeight);
    for (int r = firstRow; r <= lastRow; ++r) {
        const int y = page.rowHeight * r;
        if (y >= visible.top())
            painter.fillRect(QRect(visible.left(), y, visible.width(), 1),
                rowCuts.contains(y) ? page.colours.cut : page.colours.ink);
    }
    const int columns = int(page.columnLefts.size());
    for (int c = 1; c < columns; ++c) {
        const int x = page.columnLefts[c] - 1;
        if (x >= visible.left() && x <= visible.right())
            painter.fillRect(QRect(x, visible.top(), 1, visible.height()),
                columnCuts.contains(x) ? page.colours.cut : page.colours.ink);
    }

    painter.setFont(fontAtPageSize(page.font, *painter.device()));
    painter.setPen(page.colours.ink);
    for (int r = firstRow; r <= lastRow; ++r) {
        const QStringList& row = page.texts[r];
        const int top = page.rowHeight * r;
        for (int c = 0; c < columns; ++c) {
            const QRect cell(page.columnLefts[c], top, page.columnWidths[c], page.rowHeight);
            // A cell partly inside the area has its text drawn whole, with the baseline one ascent
            // below the row's top.
            if (!row[c].isEmpty() && cell.intersects(visible))
                painter.drawText(cell.left(), top + page.ascent, row[c]);
        }
    }
    painter.restore();
}

ReportPage renderReportPage(QList<QStringList> texts, const QFont& font, const PageColours& colours)
{
    ReportPage page = layOutReportPage(std::move(texts), font, colours);
    if (page.size.isEmpty())
        return page;
    page.image = pageImage(page.size.width(), page.size.height());
    // Without an image the caller still gets the layout.
    if (page.image.isNull())
        return page;
    QPainter painter(&page.image);
    paintReportPage(painter, page, QRect(QPoint(0, 0), page.size));
    return page;
}

} // namespace virel
