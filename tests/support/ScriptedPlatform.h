#pragma once

#include "core/Platform.h"

#include <QImage>
#include <QQueue>
#include <QStringList>

namespace virel::test {

// Answers the windows' dialogs from a script and records what they showed, so GUI
// tests never block on a real dialog.
class ScriptedPlatform : public Platform {
public:
    struct FileDialog {
        QString title;
        FileFilter filter;
    };

    // Answers of the next file dialogs, open and save alike, in order; an empty text
    // is the user closing the dialog without a choice.
    QQueue<QString> fileAnswers;

    QStringList messages;
    QList<FileDialog> fileDialogs;
    QString clipboard;

    // Whether the machine has a printer; the sheets printed on it, in order.
    bool printerPresent = true;
    QList<QImage> printedSheets;
    // The printer's refusal to give for the next printing, if any.
    QString printFailure;

    void showMessage(const QString& text) override;
    QString openFileName(const QString& title, const FileFilter& filter) override;
    QString saveFileName(const QString& title, const FileFilter& filter) override;
    void setClipboardText(const QString& text) override { clipboard = text; }
    bool hasPrinter() override { return printerPresent; }
    QString printSheets(const QList<QImage>& sheets) override;

private:
    QString nextAnswer(const QString& title, const FileFilter& filter);

    // Dialogs this platform answered with nothing because its script had run out.
    int m_unscripted = 0;
};

} // namespace virel::test
