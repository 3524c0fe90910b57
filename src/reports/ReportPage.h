#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QLocale>
#include <QStringList>

namespace virel {

class ReportTable;

// Printed reports are laid out at this scale, on sheets of 19 by 27 cm.
inline constexpr double kPixelsPerCm = 37.8;
inline constexpr double kSheetWidthCm = 19.0;
inline constexpr double kSheetHeightCm = 27.0;

struct PageColours {
    QColor background = Qt::white;
    QColor ink = Qt::black;
    // Where the sheets will be cut.
    QColor cut = QColor(0, 0, 255);
};

// The report as one ruled table on one large image, with the places where the sheets
// will be cut drawn in blue and listed, in centimetres on the image.
struct ReportPage {
    QImage image;
    QList<int> columnWidths;
    int rowHeight = 0;
    QList<double> rowBreaks;
    QList<double> columnBreaks;
};

// The texts of the page: row 0 the column headings, then one row per report row, each
// cell as the grid shows it.
QList<QStringList> pageTexts(const ReportTable& table, const QLocale& locale = QLocale());

// Row cuts of a table of `rowCount` rows, each `rowHeight` pixels high, in centimetres.
// A sheet holds as many rows as fit in 27 cm less one row, counted from the last cut,
// so the first sheet holds one row fewer than the later ones.
QList<double> rowBreaks(int rowHeight, int rowCount);
// Column cuts before the columns where the width run since the last cut, counted from
// the column right of the cut, passes 19 cm less the width of the column left of it.
QList<double> columnBreaks(const QList<int>& columnWidths);

// The font of the page: the report window's own small font, at 8 points.
QFont reportPageFont(QFont base);

// Draws `texts` (all rows of the same length) in `font`: columns as wide as their
// widest text plus 3 pixels, rows a line of the font plus 2 pixels high, ruled along
// the top and between all rows and columns, cut lines in place of the rulings they
// fall on. The image is null when the table is too large for one image in memory.
ReportPage renderReportPage(
    const QList<QStringList>& texts, const QFont& font, const PageColours& colours = {});

} // namespace virel
