#include "shell/QtPlatform.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>

namespace virel {
namespace {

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

} // namespace virel
