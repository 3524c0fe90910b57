#include "shell/MainSession.h"

#include "browser/FilterInputError.h"
#include "browser/FilterTexts.h"
#include "core/AppError.h"
#include "core/Clock.h"
#include "core/MessageQuote.h"
#include "core/Platform.h"
#include "logimport/ImportTexts.h"
#include "logimport/LogLineReader.h"
#include "shell/FolderStore.h"
#include "shell/ServerChangeWatch.h"
#include "shell/TipList.h"
#include "store/Schema.h"
#include "store/SqlDialect.h"
#include "store/StoreTexts.h"

#include <QFileInfo>

#include <algorithm>

namespace virel {
MainSession::MainSession(AppFolder folder, Platform& platform, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_platform(platform)
    , m_clock(clock)
    , m_windowLock(AppLock::windowLockFile(m_folder))
    , m_archiveWriterLock(AppLock::writerLockFile(m_folder))
    , m_replacementWriterLock(AppLock::writerLockFile(m_folder))
    , m_logCommands(platform, *this)
    , m_browser(platform)
{
    connect(&m_import, &BackgroundJob::progressed, this, &MainSession::progressed);
    connect(&m_import, &BackgroundJob::finished, this, &MainSession::importEnded);
    connect(&m_refresh, &BackgroundJob::finished, this, &MainSession::refreshEnded);
    m_changeCheck.setInterval(1000);
    connect(&m_changeCheck, &QTimer::timeout, this, &MainSession::checkForChanges);
    // A page of the grid that cannot be read stays empty, and the user hears why. Queued:
    // the grid reads while it paints, and a message must not open in the middle of that.
    connect(
        &m_browser.model(), &ResultModel::readFailed, this,
        [this](const QString& reason) {
            m_platform.showMessage(databaseNotReadText(m_state.connectionString, reason));
        },
        Qt::QueuedConnection);
}

MainSession::~MainSession()
{
    m_closing = true;
    stopJobs();
}

void MainSession::stopJobs()
{
    m_import.requestStop();
    m_refresh.requestStop();
    m_import.wait();
    m_refresh.wait();
}

void MainSession::setShownValues(std::function<void(MainSettings&)> shownValues)
{
    m_shownValues = std::move(shownValues);
}

void MainSession::setCurrentKey(std::function<std::optional<std::int64_t>()> currentKey)
{
    m_currentKey = std::move(currentKey);
}

void MainSession::setOtherWork(std::function<OtherDatabaseWork()> otherWork)
{
    m_otherWork = std::move(otherWork);
}

void MainSession::setChangeCheckInterval(std::chrono::milliseconds interval)
{
    m_changeCheck.setInterval(interval);
}

MainSession::StartOutcome MainSession::begin()
{
    switch (m_windowLock.tryLock()) {
    case AppLock::Outcome::Taken:
        break;
    case AppLock::Outcome::InUse:
        m_platform.showMessage(
            QStringLiteral("Программа уже работает с папкой %1: открыто другое окно или идет "
                           "архивация базы из командной строки. Дождитесь ее окончания или "
                           "перейдите в то окно.")
                .arg(quoteForMessage(m_folder.path())));
        return StartOutcome::Quit;
    case AppLock::Outcome::CannotCreate:
        m_platform.showMessage(
            QStringLiteral("В папке программы %1 нельзя создать файл %2: нет прав на запись "
                           "или диск заполнен. Программа не может работать с этой папкой.")
                .arg(quoteForMessage(m_folder.path()), quoteForMessage(m_folder.lockFile())));
        return StartOutcome::Quit;
    }
    m_state.tips = loadTips(m_folder.tipsFile());
    try {
        m_read = readMainSettingsFile(m_folder.settingsFile(), m_clock);
    } catch (const std::exception& error) {
        m_platform.showMessage(QStringLiteral("Не удалось прочитать файл настроек %1:\n%2")
                                   .arg(quoteForMessage(m_folder.settingsFile()), reasonOf(error)));
        return StartOutcome::Quit;
    }
    m_logCommands.setSource(m_read.logPath, m_read.resumeLine);
    return StartOutcome::Running;
}

MainSession::StartOutcome MainSession::open()
{
    if (m_read.logPath == MainSettings::firstRunMarker()) {
        runFirstRunSetup();
        return StartOutcome::Quit;
    }
    if (!openMainConnection())
        return StartOutcome::Quit;
    m_started = true;
    try {
        // An import stopped after its commit but before it rewrote vl.ini is put right now.
        m_logCommands.reconcile(m_state.mainConnection);
    } catch (const std::exception& error) {
        m_platform.showMessage(databaseNotReadText(m_state.connectionString, reasonOf(error)));
    }
    m_changeCheck.start();
    return StartOutcome::Running;
}

// Asks for the log file until a readable one is chosen; the settings then name it with
// an empty resume line, so the first import takes in the log from its first line, and
// the user is asked to start the application again. Closing the dialog without a choice
// ends the setup with nothing written: the next start asks again.
bool MainSession::runFirstRunSetup()
{
    for (;;) {
        m_platform.showMessage(QStringLiteral("Программа запущена впервые. Вам необходимо "
                                              "указать путь к SysLog файлу tftpd32 сервера"));
        const QString path = m_platform.openFileName(QStringLiteral("Выберите путь к Log файлу"),
            { QStringLiteral("Файлы журанлов"), QStringLiteral("*.log") });
        if (path.isEmpty())
            return false;
        try {
            // Only to learn now, not at the first import, that the file cannot be read.
            readFirstLine(path);
        } catch (const std::exception& error) {
            m_platform.showMessage(QStringLiteral("Не удалось прочитать файл %1:\n%2")
                                       .arg(quoteForMessage(path), reasonOf(error)));
            continue;
        }
        m_logCommands.setSource(path, QByteArray());
        break;
    }
    if (!SaveConfig())
        return false;
    m_platform.showMessage(
        QStringLiteral("Необходимо перезапустить программу, что бы изменения вступили в силу"));
    return true;
}

bool MainSession::openMainConnection()
{
    m_state.connectionString = m_folder.databaseFile();
    try {
        m_store = folderStore(m_folder);
        if (m_store.isServer()) {
            m_state.connectionString = m_store.shownName();
            m_serverChanges = std::make_unique<ServerChangeWatch>(m_store.serverAddress);
            m_state.mainConnection = openStore(m_store, m_folder.emptyDatabaseFile());
            return true;
        }
    } catch (const std::exception& error) {
        m_serverChanges.reset();
        m_platform.showMessage(databaseNotOpenedText(m_state.connectionString, reasonOf(error)));
        return false;
    }
    // A scheduled import making base.mdb from the template at the same moment would put
    // a file of its own in place of this one's: making it is a write like any other.
    AppLock writer(AppLock::writerLockFile(m_folder));
    if (!QFileInfo::exists(m_state.connectionString))
        writer.lock(m_writerWait);
    try {
        // A base of an older version gets its day summaries built first, which takes a
        // while on a large file: the title says so as it goes, as the imports' counts do.
        bool built = false;
        m_state.mainConnection = openWorkingDatabase(
            m_state.connectionString, m_folder.emptyDatabaseFile(), [&](const QString& day) {
                built = true;
                showProgress(QStringLiteral("Построение сводок по дням. Ждите... %1").arg(day));
            });
        if (built)
            showProgress(QStringLiteral("Сводки по дням построены"));
    } catch (const std::exception& error) {
        m_platform.showMessage(databaseNotOpenedText(m_state.connectionString, reasonOf(error)));
        return false;
    }
    return true;
}

MainSettings MainSession::shownSettings() const
{
    MainSettings settings = m_read;
    if (m_shownValues)
        m_shownValues(settings);
    settings.resumeLine = m_logCommands.resumeLine();
    settings.logPath = m_logCommands.logPath();
    return settings;
}

void MainSession::writeSettings()
{
    saveMainSettingsFile(m_folder.settingsFile(), shownSettings());
}

bool MainSession::SaveConfig()
{
    try {
        writeSettings();
    } catch (const std::exception& error) {
        m_platform.showMessage(settingsNotSavedText(reasonOf(error)));
        return false;
    }
    return true;
}

void MainSession::saveSettings(const QString&, const QByteArray&)
{
    // The commands' log path and resume line are read back from them.
    writeSettings();
}

void MainSession::showProgress(const QString& text)
{
    Q_EMIT progressed(text);
}

bool MainSession::readLog()
{
    return startImport(QString());
}

bool MainSession::archiveLog()
{
    if (m_import.isRunning())
        return false;
    const QString archivePath = m_logCommands.askArchivePath();
    if (archivePath.isEmpty())
        return false;
    return startImport(archivePath);
}

// The job opens its own connection and takes the writer lock itself, so a scheduled
// import that holds it makes the job wait, not the window.
bool MainSession::startImport(const QString& archivePath)
{
    if (!m_started || m_import.isRunning() || m_archiveWriterLock.isHeld())
        return false;
    m_logCommands.importStarting();
    m_importArchives = !archivePath.isEmpty();
    auto outcome = std::make_shared<ImportWorkOutcome>();
    m_importOutcome = outcome;
    const ImportWork work = m_logCommands.work(archivePath);
    const QString writerLockFile = AppLock::writerLockFile(m_folder);
    const AppFolder folder = m_folder;
    const std::chrono::milliseconds wait = m_writerWait;
    m_import.start([=](JobControl& control) {
        AppLock writer(writerLockFile);
        AppLock::Outcome locked = writer.tryLock();
        if (locked == AppLock::Outcome::InUse) {
            control.progress(otherWriterWaitText());
            locked = writer.lock(wait, [&control] { return !control.stopRequested(); });
        }
        if (control.stopRequested()) {
            outcome->stopped = true;
            return;
        }
        if (locked != AppLock::Outcome::Taken) {
            outcome->failure = std::make_exception_ptr(
                AppError(QStringLiteral("другая программа пишет в базу"), AppError::Cause::Busy));
            return;
        }
        try {
            // The folder's store as it is now: the server database.ini names, if it does.
            Database database
                = openStore(storeForMode(folder, CommandMode::Import), folder.emptyDatabaseFile());
            *outcome = LogCommands::runImport(database, work, control);
        } catch (...) {
            outcome->failure = std::current_exception();
        }
    });
    Q_EMIT importRunningChanged(true);
    return true;
}

void MainSession::importEnded()
{
    if (m_closing)
        return;
    const ImportWorkOutcome outcome = std::move(*m_importOutcome);
    m_importOutcome.reset();
    const bool refresh = m_importArchives ? m_logCommands.archiveEnded(outcome)
                                          : m_logCommands.importEnded(outcome).has_value();
    Q_EMIT importRunningChanged(false);
    if (refresh)
        RefTab();
}

void MainSession::RefTab()
{
    refresh(false);
}

void MainSession::refresh(bool automatic)
{
    if (!m_state.mainConnection.isOpen())
        return;
    if (m_refresh.isRunning()) {
        // The newest filter wins; it is automatic only if every refresh asked for was.
        m_automaticAgain = m_refreshAgain ? m_automaticAgain && automatic : automatic;
        m_refreshAgain = true;
        return;
    }
    TrafficQuery query;
    try {
        query = m_browser.prepare(
            shownSettings().filter, SqlDialect::of(m_state.mainConnection), !automatic);
    } catch (const FilterInputError& error) {
        m_platform.showMessage(filterRefusal(error.field(), error.text()));
        m_browser.clear();
        Q_EMIT refreshed(-1);
        return;
    }
    // Taken before the read, so a commit that comes during it is seen at the next check.
    m_seenVersion = dataVersion();
    std::optional<std::int64_t> keepKey;
    if (automatic && m_currentKey)
        keepKey = m_currentKey();
    auto snapshot = std::make_shared<TrafficSnapshot>();
    m_snapshot = snapshot;
    const StoreLocation store = m_store;
    m_refreshFile = m_fileGeneration;
    m_refresh.start([=, query = std::move(query)](JobControl& control) mutable {
        *snapshot = TrafficBrowser::read(store, std::move(query), keepKey, &control);
    });
}

void MainSession::refreshEnded()
{
    if (m_closing)
        return;
    const std::shared_ptr<TrafficSnapshot> snapshot = std::move(m_snapshot);
    int keptRow = -1;
    // A read of the file the archive run has replaced since is of no use.
    const bool current = m_refreshFile == m_fileGeneration && m_state.mainConnection.isOpen();
    if (m_refresh.succeeded() && current) {
        keptRow = snapshot->keptRow;
        m_browser.show(std::move(*snapshot));
    } else {
        m_browser.clear();
        if (m_refresh.failure())
            m_platform.showMessage(
                QStringLiteral("Не удалось показать записи:\n%1").arg(m_refresh.failureReason()));
    }
    Q_EMIT refreshed(keptRow);
    if (m_refreshAgain) {
        m_refreshAgain = false;
        refresh(m_automaticAgain);
    }
}

std::optional<std::int64_t> MainSession::dataVersion()
{
    if (!m_state.mainConnection.isOpen())
        return std::nullopt;
    if (m_serverChanges)
        return m_serverChanges->changes();
    try {
        Statement statement = m_state.mainConnection.prepare("PRAGMA data_version");
        if (statement.step())
            return statement.int64At(0);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Another process committed (a scheduled import, say): the grid shows it as after an
// import of its own, and the next save writes the database's resume line.
void MainSession::checkForChanges()
{
    if (!isIdle() || m_archiveWriterLock.isHeld())
        return;
    // A naming run of this window commits group after group: the grid catches up once,
    // when it has ended, not at every group.
    if (m_otherWork && m_otherWork().namingRunGoingOn)
        return;
    const std::optional<std::int64_t> version = dataVersion();
    if (!version || version == m_seenVersion)
        return;
    try {
        m_logCommands.followDatabase(m_state.mainConnection);
    } catch (const std::exception&) {
    }
    refresh(true);
}

QString MainSession::archiveRefusal()
{
    const OtherDatabaseWork other = m_otherWork ? m_otherWork() : OtherDatabaseWork {};
    // The report window reads base.mdb on a connection of its own, and the address-name
    // window on the main one, which a run on base.mdb closes; a server store's readers
    // keep theirs (they wait while the run moves the partitions).
    const bool readersHoldTheFile = !m_store.isServer();
    if (other.reportWindowOpen && readersHoldTheFile)
        return QStringLiteral("Закройте окно отчетов: пока оно открыто, базу нельзя архивировать.");
    if (other.namesWindowShown && readersHoldTheFile)
        return QStringLiteral(
            "Закройте окно «Имена IP»: пока оно открыто, базу нельзя архивировать.");
    if (other.namingRunGoingOn)
        return QStringLiteral("Дождитесь конца поиска имен или замены адресов: пока они "
                              "идут, базу нельзя архивировать.");
    if (m_import.isRunning())
        return QStringLiteral(
            "Дождитесь конца чтения Log-файла: пока оно идет, базу нельзя архивировать.");
    return QString();
}

QString MainSession::holdWriterForArchive()
{
    if (m_archiveWriterLock.tryLock() != AppLock::Outcome::Taken)
        return QStringLiteral("в базу сейчас пишет команда, запущенная по расписанию (импорт "
                              "или поиск имен); повторите архивацию, когда она закончится");
    return QString();
}

void MainSession::releaseWriterAfterArchive()
{
    m_archiveWriterLock.unlock();
}

void MainSession::setReplacementRunning(bool running)
{
    if (!running)
        m_replacementWriterLock.unlock();
    else if (!m_replacementWriterLock.isHeld())
        m_replacementWriterLock.tryLock();
}

void MainSession::releaseForArchive()
{
    m_changeCheck.stop();
    m_refreshAgain = false;
    // A refresh still reading holds base.mdb open on a connection of its own.
    m_refresh.wait();
    ++m_fileGeneration;
    m_browser.clear();
    m_state.mainConnection.close();
}

// After a run on a server store the main connection was never let go: the grid reads
// the archived records on it.
void MainSession::reopenAfterArchive()
{
    if (!m_state.mainConnection.isOpen() && !openMainConnection())
        return;
    m_changeCheck.start();
    RefTab();
}

void MainSession::shutdown()
{
    m_changeCheck.stop();
    m_closing = true;
    stopJobs();
    // A window that never finished starting has nothing of its own to save.
    if (!m_started)
        return;
    // Line 1 mirrors the database's resume point, wherever a scheduled import moved it.
    // Under the writer lock, where it comes soon, so that no import commits between the
    // reading of the point and the save and leaves its mirror under this one.
    AppLock writer(AppLock::writerLockFile(m_folder));
    if (!m_archiveWriterLock.isHeld() && !m_replacementWriterLock.isHeld())
        writer.lock(std::min(m_writerWait, std::chrono::milliseconds(2000)));
    try {
        m_logCommands.followDatabase(m_state.mainConnection);
    } catch (const std::exception&) {
    }
    SaveConfig();
}

} // namespace virel
