#include "PdfText.h"

#include <QProcess>
#include <QTemporaryFile>

namespace virel::test {

PdfText readPdfText(const QByteArray& pdf)
{
    PdfText text;
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()) {
        text.failure = QStringLiteral("cannot write the PDF to a temporary file");
        return text;
    }
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"),
        { QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
            file.fileName(), QStringLiteral("-") });
    if (!reader.waitForFinished(120000) || reader.exitStatus() != QProcess::NormalExit
        || reader.exitCode() != 0) {
        text.failure
            = QStringLiteral("pdftotext (package poppler-utils) failed: %1 %2")
                  .arg(reader.errorString(), QString::fromLocal8Bit(reader.readAllStandardError()));
        return text;
    }
    // Every page ends with a form feed.
    QStringList pages = QString::fromUtf8(reader.readAllStandardOutput()).split(u'\f');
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
    words.sort();
    return words;
}

} // namespace virel::test
