#pragma once

#include "LogAppFolder.h"
#include "ScriptedPlatform.h"
#include "shell/VirelView.h"

#include <QByteArrayList>
#include <QStringList>

#include <memory>

namespace virel::test {

// The main window started on an app folder whose vl.ini names fw.log beside it with the
// given lines, answering its dialogs from a script.
struct MainWindowFixture : LogAppFolder {
    ScriptedPlatform platform;
    std::unique_ptr<VirelView> view;
    // Every title the window has shown, in order.
    QStringList titles;

    MainWindowFixture(const QByteArrayList& logLines, const QByteArray& resumeLine);

    // Starts and shows the window; false when it did not start.
    bool start();
    // Clicks the named button of the window and waits until the jobs it started (an
    // import, a refresh) have ended; throws when there is no such button.
    void click(const char* button) const;
    // Waits until no job of the window runs; false when one is still going after 60 s.
    bool waitUntilIdle() const;

    template <typename T> T* child(const char* name) const
    {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
};

} // namespace virel::test
