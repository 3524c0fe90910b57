#pragma once

#include "ScriptedPlatform.h"
#include "TestFolder.h"
#include "shell/VirelView.h"

#include <QByteArrayList>
#include <QStringList>

#include <memory>

namespace virel::test {

// An app folder whose vl.ini names fw.log beside it with the given lines, and the main
// window started on it, answering its dialogs from a script.
struct MainWindowFixture {
    TestFolder folder;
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
    qint64 records() const;
    // vl.ini's first line: the resume line as the next start reads it.
    QByteArray savedResumeLine() const;

    template <typename T> T* child(const char* name) const
    {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
};

} // namespace virel::test
