#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

class QPainter;

namespace virel {

struct ReportPage;

// A printed sheet at 37.8 pixels per centimetre: 19 by 27 cm, 718 by 1021 pixels.
QSize sheetPixelSize();

// Cuts the page image along its breaks into sheets, each column band from the top
// to the bottom, then the next band to the right. Each sheet holds its band's pixels
// unchanged in its top left corner, the rest in `background`; what of a band lies
// beyond the sheet's edge is cut off.
QList<QImage> cutSheets(const ReportPage& page, const QColor& background);

// Places a sheet 1 cm from the left and the top of what `painter` paints on, one
// pixel of the sheet being 1/37.8 cm; `dotsPerCm` is the painter's device resolution.
void placeSheet(QPainter& painter, const QImage& sheet, double dotsPerCm);

// The sheets as a PDF document, one A4 page per sheet. Throws StoreError.
QByteArray sheetsPdf(const QList<QImage>& sheets);

// Writes the sheets' PDF document to `path`: a file is replaced atomically, a pipe or a
// device written directly (writeOutputFile). Throws StoreError with the reason.
void writeSheetsPdf(const QString& path, const QList<QImage>& sheets);

} // namespace virel
