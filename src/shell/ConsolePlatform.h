#pragma once

#include "core/Platform.h"

#include <QTextStream>

namespace virel {

class TerminalProgress;

// The platform of a run without a window: every message becomes one line on the error
// stream, and there is nobody to answer a file dialog.
class ConsolePlatform : public Platform {
public:
    // A progress line on the same terminal is taken away before each message.
    explicit ConsolePlatform(QTextStream& err, TerminalProgress* progress = nullptr)
        : m_err(err)
        , m_progress(progress)
    {
    }

    void showMessage(const QString& text) override;
    QString openFileName(const QString&, const FileFilter&) override { return {}; }
    QString saveFileName(const QString&, const FileFilter&) override { return {}; }
    void setClipboardText(const QString&) override { }
    // Reports from the command line go to a PDF file or standard output instead.
    bool hasPrinter() override { return false; }
    QString printSheets(const QList<QImage>&) override;

private:
    QTextStream& m_err;
    TerminalProgress* m_progress;
};

} // namespace virel
