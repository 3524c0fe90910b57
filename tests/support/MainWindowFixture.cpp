/*
 * Drives a real main window over a prepared app folder. Starting creates the window, and clicks
 * and lookups use it, so start() must come first; both starting and clicking wait for the session
 * to fall idle before a test looks at results.
 */
#include "MainWindowFixture.h"

#include "LogLines.h"
#include "StoredRecords.h"
#include "core/MainSettings.h"
#include "store/Database.h"

#include <QPushButton>
#include <QtTest>

#include <stdexcept>

namespace virel::test {

MainWindowFixture::MainWindowFixture(const QByteArrayList& logLines, const QByteArray& resumeLine)
    : LogAppFolder(logLines, resumeLine)
{
}

bool MainWindowFixture::start()
{
    view = std::make_unique<VirelView>(folder.appFolder(), platform);
    // Connected before startUp(), so that titles set while starting are recorded too.
    QObject::connect(view.get(), &QWidget::windowTitleChanged,
        [this](const QString& title) { titles << title; });
    if (view->startUp() != VirelView::StartOutcome::Running)
        return false;
    view->show();
    return QTest::qWaitForWindowExposed(view.get()) && waitUntilIdle();
}

bool MainWindowFixture::waitUntilIdle() const
{
    return QTest::qWaitFor([this] { return view->session().isIdle(); }, 60000);
}

void MainWindowFixture::click(const char* button) const
{
    auto* pushButton = child<QPushButton>(button);
    if (!pushButton)
        throw std::runtime_error(std::string("no button ") + button);
    QTest::mouseClick(pushButton, Qt::LeftButton);
    // A click that starts no job finds the session idle and returns at once.
    if (!waitUntilIdle())
        throw std::runtime_error(std::string("the job of ") + button + " did not end");
}

} // namespace virel::test
