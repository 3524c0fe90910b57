#include "reports/ReportSheets.h"

#include "core/OutputFile.h"
#include "core/StoreError.h"
#include "reports/ReportPage.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace virel {
namespace {

// PDF pages are drawn at the resolution of a good printer.
constexpr int kPdfDotsPerInch = 600;

// The pixel edges of the bands between `breaks` (centimetres), from 0 to `end`.
QList<int> bandEdges(const QList<double>& breaks, int end)
{
    QList<int> edges { 0 };
    for (const double cm : breaks)
        edges << qRound(cm * kPixelsPerCm);
    edges << end;
    return edges;
}

} // namespace

QSize sheetPixelSize()
{
    return QSize(qRound(kSheetWidthCm * kPixelsPerCm), qRound(kSheetHeightCm * kPixelsPerCm));
}

QList<QImage> cutSheets(const ReportPage& page, const QColor& background)
{
    QList<QImage> sheets;
    if (page.image.isNull())
        return sheets;
    const QList<int> columns = bandEdges(page.columnBreaks, page.image.width());
    const QList<int> rows = bandEdges(page.rowBreaks, page.image.height());
    const QSize size = sheetPixelSize();
    for (qsizetype c = 0; c + 1 < columns.size(); ++c) {
        for (qsizetype r = 0; r + 1 < rows.size(); ++r) {
            QImage sheet(size, page.image.format());
            sheet.setDotsPerMeterX(page.image.dotsPerMeterX());
            sheet.setDotsPerMeterY(page.image.dotsPerMeterY());
            sheet.fill(background);
            const QRect band(columns[c], rows[r],
                std::min(columns[c + 1] - columns[c], size.width()),
                std::min(rows[r + 1] - rows[r], size.height()));
            QPainter painter(&sheet);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(0, 0), page.image, band);
            painter.end();
            sheets << std::move(sheet);
        }
    }
    return sheets;
}

void placeSheet(QPainter& painter, const QImage& sheet, double dotsPerCm)
{
    const double scale = dotsPerCm / kPixelsPerCm;
    const QRectF target(dotsPerCm, dotsPerCm, sheet.width() * scale, sheet.height() * scale);
    painter.drawImage(target, sheet);
}

QByteArray sheetsPdf(const QList<QImage>& sheets)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(kPdfDotsPerInch);
        writer.setTitle(QStringLiteral("Отчет по интернет трафику"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw StoreError(QStringLiteral("cannot make a PDF document"));
        for (qsizetype i = 0; i < sheets.size(); ++i) {
            if (i > 0)
                writer.newPage();
            placeSheet(painter, sheets[i], kPdfDotsPerInch / 2.54);
        }
        painter.end();
    }
    return bytes;
}

void writeSheetsPdf(const QString& path, const QList<QImage>& sheets)
{
    writeOutputFile(path, sheetsPdf(sheets));
}

} // namespace virel
