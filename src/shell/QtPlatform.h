#pragma once

#include "core/Platform.h"

namespace virel {

// The platform of the running application: Qt's message boxes, file dialogs and
// clipboard.
class QtPlatform : public Platform {
public:
    void showMessage(const QString& text) override;
    QString openFileName(const QString& title, const FileFilter& filter) override;
    QString saveFileName(const QString& title, const FileFilter& filter) override;
    void setClipboardText(const QString& text) override;
};

} // namespace virel
