/*
 * Turns PDF bytes into text that tests can compare, by running pdftotext on a temporary copy. One
 * path keeps the layout and yields lines per page; the other asks for word boxes and picks them
 * out of the markup. Both pass on the runner's failure text and then return no pages. The word
 * helpers flatten lines so that spacing, and if wanted order, no longer matters.
 */
#include "PdfText.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace virel::test {
namespace {

// What pdftotext writes for `pdf` with the option `mode`; empty, with `failure` said,
// when the document cannot be read.
QString runPdfToText(const QByteArray& pdf, const QString& mode, QString& failure)
{
    QTemporaryFile file;
    // Another process reads the file by name, so the bytes must be flushed out first. The file is
    // removed when this function returns.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()) {
        failure = QStringLiteral("cannot write the PDF to a temporary file");
        return {};
    }
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"),
        { mode, QStringLiteral("-enc"), QStringLiteral("UTF-8"), file.fileName(),
            QStringLiteral("-") });
    // Also false when the program could not be started or is still running after 120 s.
    if (!reader.waitForFinished(120000) || reader.exitStatus() != QProcess::NormalExit
        || reader.exitCode() != 0) {
        failure
            = QStringLiteral("pdftotext (package poppler-utils) failed: %1 %2")
                  .arg(reader.errorString(), QString::fromLocal8Bit(reader.readAllStandardError()));
        return {};
    }
    return QString::fromUtf8(reader.readAllStandardOutput());
}

QString unescapeHtml(QString text)
{
    // The ampersand goes last: "&amp;lt;" must become "&lt;", and replacing it first would turn
    // that into "<".
    return text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

} // namespace

PdfText readPdfText(const QByteArray& pdf)
{
    PdfText text;
    const QString output = runPdfToText(pdf, QStringLiteral("-layout"), text.failure);
    if (!text.failure.isEmpty())
        return text;
    // Every page ends with a form feed.
    QStringList pages = output.split(u'\f');
    // Drops the piece after the final form feed: "a\fb\f" splits into "a", "b" and "", which are
    // two pages. Empty output gives one empty piece, hence no pages.
    pages.removeLast();
    for (const QString& page : std::as_const(pages)) {
        QStringList lines;
        for (const QString& line : page.split(u'\n'))
            if (!line.trimmed().isEmpty())
                lines << line;
        text.pages << lines;
    }
    return text;
}

PdfWords readPdfWords(const QByteArray& pdf)
{
    PdfWords words;
    const QString output = runPdfToText(pdf, QStringLiteral("-bbox"), words.failure);
    if (!words.failure.isEmpty())
        return words;
    // Matches come in document order, so each word belongs to the page tag last seen.
    static const QRegularExpression item(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    // A point is 1/72 inch, so 36 points become 1.27 cm.
    const double cmPerPoint = 2.54 / 72;
    for (const QRegularExpressionMatch& match : item.globalMatch(output)) {
        if (match.captured(0) == QLatin1String("<page ")) {
            words.pages.append(QList<PdfWord>());
            continue;
        }
        // last() needs a page to exist.
        if (words.pages.isEmpty())
            break;
        const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
        const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
        words.pages.last() << PdfWord { unescapeHtml(match.captured(5)),
            QRectF(topLeft * cmPerPoint, bottomRight * cmPerPoint) };
    }
    return words;
}

QStringList wordsOf(const QStringList& lines)
{
    QStringList words;
    // simplified() takes no-break spaces, which group a figure's thousands, for spaces.
    for (const QString& line : lines)
        words << line.simplified().split(u' ', Qt::SkipEmptyParts);
    return words;
}

QStringList sortedWords(const QList<QStringList>& pages)
{
    QStringList words;
    for (const QStringList& lines : pages)
        words << wordsOf(lines);
    // Repeated words stay in, so a lost or doubled one shows in a comparison.
    words.sort();
    return words;
}

} // namespace virel::test
