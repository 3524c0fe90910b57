#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace virel {

struct ReportPage;

// A printed sheet at 37.8 pixels per centimetre: 19 by 27 cm, 718 by 1021 pixels.
QSize sheetPixelSize();

// The bands of the page between its cuts, in page pixels, in the order the sheets come:
// each column band from the top to the bottom, then the next band to the right.
// A band may be larger than a sheet; what lies beyond the sheet's edge is cut off.
QList<QRect> sheetBands(const ReportPage& page);

// Cuts the page image along its breaks into sheets, in the order of sheetBands. Each
// sheet holds its band's pixels unchanged in its top left corner, the rest in
// `background`. This is the copy the printer gets.
QList<QImage> cutSheets(const ReportPage& page, const QColor& background);

// Places a sheet 1 cm from the left and the top of what `painter` paints on, one
// pixel of the sheet being 1/37.8 cm; `dotsPerCm` is the painter's device resolution.
void placeSheet(QPainter& painter, const QImage& sheet, double dotsPerCm);

// The page as a PDF document, one A4 page per sheet in the order of sheetBands: each
// sheet painted as text and lines, the band placed 1 cm from the left and the top at
// 1/37.8 cm per page pixel, so its text can be searched and copied. Throws AppError.
QByteArray reportPdf(const ReportPage& page);

// Writes the page's PDF document to `path`: a file is replaced atomically, a pipe or a
// device written directly (writeOutputFile). Throws AppError with the reason.
void writeReportPdf(const QString& path, const ReportPage& page);

} // namespace virel
