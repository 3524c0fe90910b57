/*
 * Cuts a laid-out report page into sheets and puts them out in two ways: as images copied from the
 * page's drawn image, or as a PDF painted afresh from its texts. Both take their rectangles from
 * sheetBands, so they cut alike and in the same order, and both crop a band larger than the sheet.
 */
#include "reports/ReportSheets.h"

#include "core/AppError.h"
#include "core/OutputFile.h"
#include "reports/ReportPage.h"
#include "reports/ReportTexts.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace virel {
namespace {

// PDF pages are laid out at the resolution of a good printer.
constexpr int kPdfDotsPerInch = 600;

// The pixel edges of the bands between `breaks` (centimetres), from 0 to `end`.
QList<int> bandEdges(const QList<double>& breaks, int end)
{
    // Breaks at 10 and 18 cm with an end of 700 give 0, 378, 680 and 700: one band more than there
    // are breaks.
    QList<int> edges { 0 };
    for (const double cm : breaks)
        edges << qRound(cm * kPixelsPerCm);
    edges << end;
    return edges;
}

} // namespace

QSize sheetPixelSize()
{
    // 718.2 by 1020.6 pixels, rounded to 718 by 1021.
    return QSize(qRound(kSheetWidthCm * kPixelsPerCm), qRound(kSheetHeightCm * kPixelsPerCm));
}

QList<QRect> sheetBands(const ReportPage& page)
{
    QList<QRect> bands;
    if (page.size.isEmpty())
        return bands;
    const QList<int> columns = bandEdges(page.columnBreaks, page.size.width());
    const QList<int> rows = bandEdges(page.rowBreaks, page.size.height());
    // Sheets run down one column band before the next begins. A QRect made from two points
    // includes both, hence the pixel taken off: edges 0 and 378 cover pixels 0 to 377, and
    // neighbouring bands share none.
    for (qsizetype c = 0; c + 1 < columns.size(); ++c)
        for (qsizetype r = 0; r + 1 < rows.size(); ++r)
            bands << QRect(
                QPoint(columns[c], rows[r]), QPoint(columns[c + 1], rows[r + 1]) - QPoint(1, 1));
    return bands;
}

QList<QImage> cutSheets(const ReportPage& page, const QColor& background)
{
    QList<QImage> sheets;
    // A page that was only laid out gives no sheets here, while reportPdf can still paint it.
    if (page.image.isNull())
        return sheets;
    const QSize size = sheetPixelSize();
    for (const QRect& band : sheetBands(page)) {
        QImage sheet(size, page.image.format());
        sheet.setDotsPerMeterX(page.image.dotsPerMeterX());
        sheet.setDotsPerMeterY(page.image.dotsPerMeterY());
        sheet.fill(background);
        QPainter painter(&sheet);
        // Copied pixels replace the fill, alpha included, instead of blending with it.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(
            QPoint(0, 0), page.image, QRect(band.topLeft(), band.size().boundedTo(size)));
        painter.end();
        sheets << std::move(sheet);
    }
    return sheets;
}

void placeSheet(QPainter& painter, const QImage& sheet, double dotsPerCm)
{
    // A sheet pixel spans 1/37.8 cm at any device resolution, and the offset of dotsPerCm leaves 1
    // cm at the left and top.
    const double scale = dotsPerCm / kPixelsPerCm;
    const QRectF target(dotsPerCm, dotsPerCm, sheet.width() * scale, sheet.height() * scale);
    painter.drawImage(target, sheet);
}

QByteArray reportPdf(const ReportPage& page)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(kPdfDotsPerInch);
        writer.setTitle(reportTitle());
        QPainter painter;
        if (!painter.begin(&writer))
            throw AppError(QStringLiteral("cannot make a PDF document"));
        const double dotsPerCm = kPdfDotsPerInch / 2.54;
        const double scale = dotsPerCm / kPixelsPerCm;
        const QRect sheet(QPoint(0, 0), sheetPixelSize());
        const QList<QRect> bands = sheetBands(page);
        for (qsizetype i = 0; i < bands.size(); ++i) {
            if (i > 0)
                writer.newPage();
            // In sheet pixels from here: the sheet 1 cm from the left and the top, as
            // placeSheet puts a sheet's image.
            painter.resetTransform();
            painter.translate(dotsPerCm, dotsPerCm);
            painter.scale(scale, scale);
            // The clip of the sheet before outlives resetTransform and would cut this sheet's
            // background short.
            painter.setClipping(false);
            painter.fillRect(sheet, page.colours.background);
            // The band's part that fits on the sheet, moved to the sheet's top left.
            const QRect shown(bands[i].topLeft(), bands[i].size().boundedTo(sheet.size()));
            painter.setClipRect(QRect(QPoint(0, 0), shown.size()));
            // Done after the clip is set in sheet pixels; from here the painter takes page pixels,
            // as paintReportPage expects.
            painter.translate(-shown.left(), -shown.top());
            paintReportPage(painter, page, shown);
        }
        painter.end();
    }
    return bytes;
}

void writeReportPdf(const QString& path, const ReportPage& page)
{
    writeOutputFile(path, reportPdf(page));
}

} // namespace virel
