#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace virel::test {

// What a reader gets out of a PDF document with poppler's pdftotext in layout mode:
// per page, its lines of text in the order they stand, one line per table row.
struct PdfText {
    QList<QStringList> pages;
    // Why the document could not be read; empty when it was.
    QString failure;
};

PdfText readPdfText(const QByteArray& pdf);

// A word as pdftotext finds it on a page, with its box in centimetres from the page's
// top left corner.
struct PdfWord {
    QString text;
    QRectF box;
};

struct PdfWords {
    QList<QList<PdfWord>> pages;
    QString failure;
};

PdfWords readPdfWords(const QByteArray& pdf);

// The words of `lines`, in order: what a search or a copy of the text finds, whatever
// spaces a reader puts between table cells.
QStringList wordsOf(const QStringList& lines);
// Every word of all pages (or of all rows of a table), sorted: what a document holds,
// in whatever order its pages hold it.
QStringList sortedWords(const QList<QStringList>& pages);

} // namespace virel::test
