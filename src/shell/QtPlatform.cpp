/*
 * Carries out the Platform calls with Qt's modal dialogs, clipboard and printing classes. Dialogs
 * are parented to whichever window is active at the time of the call. No state is kept between
 * calls; the default printer is looked up anew each time.
 */
#include "shell/QtPlatform.h"

#include "reports/ReportSheets.h"
#include "reports/ReportTexts.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace virel {
namespace {

// Qt takes the pattern from the parentheses: "Tables" with "*.csv" becomes "Tables (*.csv)".
QString qtFilter(const FileFilter& filter)
{
    return filter.description + QStringLiteral(" (") + filter.pattern + QStringLiteral(")");
}

} // namespace

void QtPlatform::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Virel"), text, QMessageBox::Ok,
        QApplication::activeWindow());
    // Messages quote file names and log values: never let them be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// A cancelled dialog gives a null string, and the same holds for saveFileName().
QString QtPlatform::openFileName(const QString& title, const FileFilter& filter)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(),
        qtFilter(filter), nullptr, QFileDialog::HideNameFilterDetails);
}

QString QtPlatform::saveFileName(const QString& title, const FileFilter& filter)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, QString(),
        qtFilter(filter), nullptr, QFileDialog::HideNameFilterDetails);
}

void QtPlatform::setClipboardText(const QString& text)
{
    QApplication::clipboard()->setText(text);
}

bool QtPlatform::hasPrinter()
{
    return !QPrinterInfo::defaultPrinter().isNull();
}

// Returns an empty string on success, otherwise the reason. The first failure ends the loop, and
// the sheets before it have already been sent as documents of their own.
QString QtPlatform::printSheets(const QList<QImage>& sheets)
{
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        // A printer of its own per sheet: each sheet is a print document of its own.
        QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
        printer.setDocName(reportSheetTitle(int(i + 1)));
        // Declared after the printer, so an early return destroys the painter first, while its
        // device still exists.
        QPainter painter;
        if (!painter.begin(&printer))
            return QStringLiteral("принтер %1 не принял лист %2 из %3")
                .arg(printer.printerName())
                .arg(i + 1)
                .arg(sheets.size());
        // Dots per inch divided by 2.54 gives dots per centimetre: 600 dpi is about 236.2.
        placeSheet(painter, sheets[i], printer.resolution() / 2.54);
        if (!painter.end())
            return QStringLiteral("лист %1 из %2 не напечатан").arg(i + 1).arg(sheets.size());
    }
    return {};
}

} // namespace virel
