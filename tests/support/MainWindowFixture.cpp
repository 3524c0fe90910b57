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
{
    folder.write(QStringLiteral("fw.log"), logText(logLines));
    MainSettings settings;
    settings.resumeLine = resumeLine;
    settings.logPath = folder.file(QStringLiteral("fw.log"));
    saveMainSettingsFile(folder.file(QStringLiteral("vl.ini")), settings);
}

bool MainWindowFixture::start()
{
    view = std::make_unique<VirelView>(folder.appFolder(), platform);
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
    if (!waitUntilIdle())
        throw std::runtime_error(std::string("the job of ") + button + " did not end");
}

qint64 MainWindowFixture::records() const
{
    Database db = Database::open(folder.file(QStringLiteral("base.mdb")));
    return storedRecordCount(db);
}

QByteArray MainWindowFixture::savedResumeLine() const
{
    const QByteArray settings = folder.read(QStringLiteral("vl.ini"));
    return settings.left(settings.indexOf("\r\n"));
}

} // namespace virel::test
