#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QLocale>
#include <QRect>
#include <QSize>
#include <QStringList>

class QPainter;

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

// The report as one ruled table in page pixels, with the places where the sheets will
// be cut listed in centimetres on the page. The texts, font and colours are kept so
// that any part of the page can be painted again, onto the preview's image or onto a
// PDF sheet.
struct ReportPage {
    QList<QStringList> texts;
    QFont font;
    PageColours colours;
    QList<int> columnWidths;
    QList<int> columnLefts;
    int rowHeight = 0;
    // Above the top of a row, where its text's baseline lies.
    int ascent = 0;
    // Empty when the table has no cell or is too tall for page coordinates.
    QSize size;
    QList<double> rowBreaks;
    QList<double> columnBreaks;
    // The whole page drawn, for the preview and the printer; null where only laid out,
    // or when the page is too large for one image in memory.
    QImage image;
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

// Measures `texts` (all rows of the same length) in `font`: columns as wide as their
// widest text plus 3 pixels, rows a line of the font plus 2 pixels high, and the cuts.
// Draws nothing.
ReportPage layOutReportPage(
    QList<QStringList> texts, const QFont& font, const PageColours& colours = {});

// Paints the part `area` (page pixels) of the page onto `painter`, whose coordinates
// are page pixels: the background, the rulings along the top and between all rows and
// columns with the cut lines in place of the rulings they fall on, and the texts of
// the cells that reach into `area`. Text keeps the size it was measured at whatever
// the painter's resolution, so a printer or a PDF page shows the page's own layout.
void paintReportPage(QPainter& painter, const ReportPage& page, const QRect& area);

// Lays the page out and draws it whole on its image.
ReportPage renderReportPage(
    QList<QStringList> texts, const QFont& font, const PageColours& colours = {});

} // namespace virel
