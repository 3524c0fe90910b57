#pragma once

#include <QList>
#include <QString>

class QImage;

namespace virel {

// A file dialog's single filter: what the user reads and the pattern it matches.
struct FileFilter {
    QString description;
    QString pattern;
};

// The windows reach message boxes, file dialogs and the clipboard only through this,
// so that tests answer them without a blocking dialog. Texts are always shown as
// plain text.
class Platform {
public:
    virtual ~Platform() = default;

    // A message box with an OK button; returns when the user has closed it.
    virtual void showMessage(const QString& text) = 0;
    // The chosen path, or an empty text when the user closed the dialog without one.
    virtual QString openFileName(const QString& title, const FileFilter& filter) = 0;
    virtual QString saveFileName(const QString& title, const FileFilter& filter) = 0;
    virtual void setClipboardText(const QString& text) = 0;

    // Whether the system has a default printer for report sheets.
    virtual bool hasPrinter() = 0;
    // Sends each report sheet (37.8 pixels per centimetre) to the default printer as a
    // print document of its own, without a dialog, 1 cm from the left and top of the
    // printable area. Returns why a sheet was refused, or an empty text.
    virtual QString printSheets(const QList<QImage>& sheets) = 0;
};

} // namespace virel
