#pragma once

#include "core/Platform.h"

namespace virel {

// The platform of the running application: Qt's message boxes, file dialogs,
// clipboard and default printer.
class QtPlatform : public Platform {
public:
    void showMessage(const QString& text) override;
    QString openFileName(const QString& title, const FileFilter& filter) override;
    QString saveFileName(const QString& title, const FileFilter& filter) override;
    void setClipboardText(const QString& text) override;
    bool hasPrinter() override;
    QString printSheets(const QList<QImage>& sheets) override;
};

} // namespace virel
