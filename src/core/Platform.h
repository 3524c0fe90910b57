#pragma once

#include <QString>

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
};

} // namespace virel
