#include "shell/VirelView.h"

#include "archive/CompressWin.h"
#include "browser/DialogFont.h"
#include "browser/FilterInputError.h"
#include "browser/FilterPanel.h"
#include "browser/NameCompletion.h"
#include "browser/OuterSize.h"
#include "browser/ResultGrid.h"
#include "browser/SortWin.h"
#include "browser/TrafficFilter.h"
#include "core/Clock.h"
#include "core/MainSettings.h"
#include "core/MessageQuote.h"
#include "core/Platform.h"
#include "core/RandomSource.h"
#include "core/StoreError.h"
#include "logimport/LogLineReader.h"
#include "naming/IPWin.h"
#include "naming/SystemResolver.h"
#include "reports/OtchetFrm.h"
#include "shell/PanelMotion.h"
#include "shell/TipBox.h"
#include "shell/TipList.h"
#include "shell/WindowLayout.h"
#include "shell/WrappingButton.h"
#include "store/Schema.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace virel {
namespace {

QFrame* addBox(QWidget* parent, const char* name, QRect place, QColor colour)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, colour);
    box->setPalette(palette);
    return box;
}

// What a box that was refused must hold instead.
QString expectedForm(const QString& box)
{
    if (box.endsWith(QLatin1String("Date")))
        return QStringLiteral("Введите дату в виде день.месяц.год, например 26.06.2006.");
    if (box.endsWith(QLatin1String("Time")))
        return QStringLiteral("Введите время в виде чч:мм:сс или чч:мм, например 23:59:59.");
    return QStringLiteral("Введите номер порта целым числом или оставьте поле пустым.");
}

QLabel* addLabel(QWidget* parent, const char* name, const QString& text, QPoint place)
{
    auto* label = new QLabel(text, parent);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->move(place);
    label->adjustSize();
    return label;
}

} // namespace

VirelView::VirelView(AppFolder folder, Platform& platform, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_folder(std::move(folder))
    , m_platform(platform)
    , m_clock(clock)
    , m_lock(m_folder.lockFile())
    , m_logCommands(platform, *this)
    , m_browser(platform)
{
    setObjectName(QStringLiteral("VirelView"));
    setWindowTitle(QStringLiteral("Подсчет интернет трафика для FireWall Virel"));
    new OuterSize(this, { 814, 571 });
    setFont(dialogFont(font()));

    m_grid = new ResultGrid(this);
    m_grid->setObjectName(QStringLiteral("DG"));
    m_grid->setGeometry(8, 10, 800, 553);
    m_grid->setKeyColumnHidden(true);
    m_grid->bind(&m_browser.model());
    connect(m_grid, &ResultGrid::columnResized, this, &VirelView::keepColumnWidth);

    m_filters = new FilterPanel(this);
    m_filters->move(8, 0);
    m_filters->setNameSource([this](const QString& typed) { return namesBeginningWith(typed); });
    new SortWin(m_filters, this);

    const QColor grey(0xC0, 0xC0, 0xC0);
    m_buttons = addBox(this, "LeftTab", { 0, 168, 105, 217 }, grey);
    auto* namesButton = addCommand("Command3", QStringLiteral("Имена IP"), { 16, 8, 73, 25 });
    auto* reportsButton = addCommand("Command8", QStringLiteral("Отчеты"), { 16, 40, 73, 25 });
    connect(namesButton, &QPushButton::clicked, this, &VirelView::openNames);
    connect(reportsButton, &QPushButton::clicked, this, &VirelView::openReports);
    auto* readLogButton = addCommand("Command1", QStringLiteral("Read LOG"), { 16, 72, 73, 25 });
    auto* archiveButton
        = addCommand("Command15", QStringLiteral("Архивация базы"), { 16, 104, 73, 41 });
    connect(archiveButton, &QPushButton::clicked, this, &VirelView::openArchive);
    auto* archiveLogButton
        = addCommand("Command16", QStringLiteral("Архивация Log-файла"), { 16, 152, 73, 49 });
    connect(readLogButton, &QPushButton::clicked, this, [this] { readLog(); });
    connect(m_filters->applyButton(), &QPushButton::clicked, this, &VirelView::RefTab);
    connect(archiveLogButton, &QPushButton::clicked, this, &VirelView::archiveLog);

    m_status = addBox(this, "StatusBox", { 0, 536, 193, 33 }, QColor(0xE0, 0xE0, 0xE0));
    const QLabel* inCaption
        = addLabel(m_status, nullptr, QStringLiteral("Входящий трафик:"), { 3, 0 });
    const QLabel* outCaption
        = addLabel(m_status, nullptr, QStringLiteral("Исходящий трафик:"), { 3, 16 });
    // Each total stands after the wider caption, wherever the font makes it end.
    const int totalsLeft
        = std::max({ 104, inCaption->geometry().right() + 4, outCaption->geometry().right() + 4 });
    m_inTraffic = addLabel(m_status, "InTrafic", QStringLiteral("0"), { totalsLeft, 0 });
    m_outTraffic = addLabel(m_status, "OutTrafic", QStringLiteral("0"), { totalsLeft, 16 });
    for (QLabel* total : { m_inTraffic, m_outTraffic }) {
        QFont bold = total->font();
        bold.setBold(true);
        total->setFont(bold);
    }
    QPalette green = m_outTraffic->palette();
    green.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x00));
    m_outTraffic->setPalette(green);
    QPalette darkRed = m_inTraffic->palette();
    darkRed.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    m_inTraffic->setPalette(darkRed);

    m_tips = new TipBox(this);
    m_motion = new PanelMotion(this, m_filters, m_buttons, m_status);
    connect(m_grid, &ResultGrid::mouseMoved, m_motion, &PanelMotion::armHiding);

    // "Применить" is the window's default button: Enter anywhere in the window presses it.
    for (const int key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, m_filters->applyButton(), &QPushButton::click);
    }
}

VirelView::~VirelView() = default;

QPushButton* VirelView::addCommand(const char* name, const QString& caption, QRect place)
{
    auto* button = new WrappingButton(caption, m_buttons);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    return button;
}

VirelView::StartOutcome VirelView::startUp()
{
    switch (m_lock.tryLock()) {
    case AppLock::Outcome::Taken:
        break;
    case AppLock::Outcome::InUse:
        m_platform.showMessage(QStringLiteral(
            "Программа уже работает с папкой %1: открыто другое окно или идет импорт "
            "из командной строки. Дождитесь его окончания и запустите программу снова.")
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
    m_tips->start(m_state.tips, RandomSource::system(), m_clock);

    MainSettings settings;
    try {
        settings = readMainSettingsFile(m_folder.settingsFile(), m_clock);
    } catch (const std::exception& error) {
        m_platform.showMessage(QStringLiteral("Не удалось прочитать файл настроек %1:\n%2")
                                   .arg(quoteForMessage(m_folder.settingsFile()), reasonOf(error)));
        return StartOutcome::Quit;
    }
    m_filters->applySettings(settings);
    m_logCommands.setSource(settings.logPath, settings.resumeLine);
    m_columnWidths = ColumnWidthList(settings.columnWidths, m_grid->smallestReadableWidth());

    if (settings.logPath == MainSettings::firstRunMarker()) {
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
        m_platform.showMessage(
            QStringLiteral("Не удалось прочитать базу данных %1:\n%2")
                .arg(quoteForMessage(m_state.connectionString), reasonOf(error)));
    }
    RefTab();
    return StartOutcome::Running;
}

// Asks for the log file until a readable one is chosen; the settings then name it with
// an empty resume line, so the first import takes in the log from its first line, and
// the user is asked to start the application again. Closing the dialog without a choice
// ends the setup with nothing written: the next start asks again.
bool VirelView::runFirstRunSetup()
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

bool VirelView::openMainConnection()
{
    m_state.connectionString = m_folder.databaseFile();
    try {
        // A base of an older version gets its day summaries built first, day by day.
        const QString caption = windowTitle();
        m_state.mainConnection = openWorkingDatabase(
            m_state.connectionString, m_folder.emptyDatabaseFile(), [this](const QString& day) {
                showProgress(QStringLiteral("Построение сводок по дням. Ждите... %1").arg(day));
            });
        setWindowTitle(caption);
    } catch (const std::exception& error) {
        m_platform.showMessage(
            QStringLiteral("Не удалось открыть базу данных %1:\n%2")
                .arg(quoteForMessage(m_state.connectionString), reasonOf(error)));
        return false;
    }
    return true;
}

void VirelView::writeSettings()
{
    MainSettings settings;
    m_filters->storeSettings(settings);
    settings.resumeLine = m_logCommands.resumeLine();
    settings.logPath = m_logCommands.logPath();
    // The widths of the columns the grid shows now, after the hidden key column.
    settings.columnWidths = m_grid->columnWidthsToSave();
    saveMainSettingsFile(m_folder.settingsFile(), settings);
}

bool VirelView::SaveConfig()
{
    try {
        writeSettings();
    } catch (const std::exception& error) {
        m_platform.showMessage(
            QStringLiteral("Не удалось сохранить настройки:\n%1").arg(reasonOf(error)));
        return false;
    }
    return true;
}

void VirelView::saveSettings(const QString&, const QByteArray&)
{
    // The commands' log path and resume line are read back from them.
    writeSettings();
}

void VirelView::showProgress(const QString& text)
{
    setWindowTitle(text);
}

bool VirelView::readLog()
{
    if (!m_logCommands.readLog(m_state.mainConnection))
        return false;
    RefTab();
    return true;
}

void VirelView::archiveLog()
{
    if (m_logCommands.archiveLog(m_state.mainConnection))
        RefTab();
}

void VirelView::openNames()
{
    if (!m_names) {
        m_names = new IPWin(m_state.mainConnection, m_platform, systemResolver(), this);
        // The filter panel rests while the pair list covers the window.
        connect(
            m_names, &IPWin::opened, m_filters, [this] { m_filters->setHeldBy(m_names, true); });
        connect(
            m_names, &IPWin::closed, m_filters, [this] { m_filters->setHeldBy(m_names, false); });
    }
    m_names->openOver(this);
}

// One report window at a time, a window of its own: it stays open when this one closes.
void VirelView::openReports()
{
    if (!m_reports)
        m_reports = new OtchetFrm(m_folder, m_platform, m_clock);
    m_reports->showWindow();
}

void VirelView::openArchive()
{
    if (!m_archive) {
        m_archive = new CompressWin(m_folder, m_platform, m_clock, this);
        connect(m_archive, &CompressWin::opened, m_filters,
            [this] { m_filters->setHeldBy(m_archive, true); });
        connect(m_archive, &CompressWin::closed, m_filters,
            [this] { m_filters->setHeldBy(m_archive, false); });
        // Nothing else may touch the database while it is being replaced.
        connect(
            m_archive, &CompressWin::runStarted, this, [this] { m_buttons->setEnabled(false); });
        connect(
            m_archive, &CompressWin::runFinished, this, [this] { m_buttons->setEnabled(true); });
        m_archive->setDatabaseHooks(
            [this] {
                m_browser.clear();
                m_state.mainConnection.close();
            },
            [this] {
                if (openMainConnection())
                    RefTab();
            });
        // The report window reads base.mdb on a connection of its own.
        m_archive->setRefusal([this] {
            if (m_reports)
                return QStringLiteral(
                    "Закройте окно отчетов: пока оно открыто, базу нельзя архивировать.");
            if (m_names && m_names->isVisible())
                return QStringLiteral(
                    "Закройте окно «Имена IP»: пока оно открыто, базу нельзя архивировать.");
            if (m_names && m_names->runGoingOn())
                return QStringLiteral("Дождитесь конца поиска имен или замены адресов: пока они "
                                      "идут, базу нельзя архивировать.");
            return QString();
        });
    }
    m_archive->openOver(*this);
}

OtchetFrm* VirelView::reportWindow() const
{
    return m_reports.data();
}

void VirelView::RefTab()
{
    MainSettings shown;
    m_filters->storeSettings(shown);
    try {
        m_browser.refresh(m_state.mainConnection, TrafficFilter::fromSettings(shown));
    } catch (const FilterInputError& error) {
        m_platform.showMessage(
            QStringLiteral("В поле «%1» стоит «%2»: такое значение нельзя применить. %3")
                .arg(m_filters->captionOf(error.box()), quoteForMessage(error.text()),
                    expectedForm(error.box())));
    } catch (const std::exception& error) {
        m_platform.showMessage(
            QStringLiteral("Не удалось показать записи:\n%1").arg(reasonOf(error)));
    }
    const TrafficTotals& totals = m_browser.totals();
    m_inTraffic->setText(totals.incoming);
    m_inTraffic->adjustSize();
    m_outTraffic->setText(totals.outgoing);
    m_outTraffic->adjustSize();
    // Without widths of the user's own the columns fit what the first screen shows.
    if (m_columnWidths.knowsWidths())
        m_grid->applyColumnWidths(m_columnWidths);
    else
        m_grid->resizeColumnsToContents();
}

// A list that knows no widths yet (slot 0 empty) would apply none at the next refresh,
// and the user's new width would be lost: it first takes the widths the grid shows.
void VirelView::keepColumnWidth(int column)
{
    if (!m_columnWidths.knowsWidths())
        m_columnWidths = ColumnWidthList(m_grid->columnWidthsToSave());
    m_columnWidths.record(column, m_grid->columnWidthF(column));
}

// The names the address boxes complete to. A database that fails here only costs the
// completion: the box keeps what was typed.
QStringList VirelView::namesBeginningWith(const QString& typed)
{
    if (!m_state.mainConnection.isOpen())
        return {};
    try {
        return NameCompletion(m_state.mainConnection).namesBeginningWith(typed);
    } catch (const std::exception& error) {
        setWindowTitle(QStringLiteral("Не удалось подобрать имя: %1").arg(reasonOf(error)));
        return {};
    }
}

void VirelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Laid out for the window's outer size, frame and title bar included.
    const MainWindowPlaces places = layOutMainWindow(frameGeometry().size(),
        { m_grid->geometry(), m_filters->geometry(), m_buttons->geometry(), m_status->geometry(),
            m_tips->geometry() });
    m_grid->setGeometry(places.grid.toRect());
    m_filters->move(int(places.filterPanel.left()), m_filters->y());
    m_buttons->move(m_buttons->x(), int(places.buttonPanel.top()));
    m_status->move(m_status->x(), int(places.statusBox.top()));
    m_tips->move(int(places.tipBox.left()), int(places.tipBox.top()));
    m_grid->setBottomCovered(int(std::ceil(gridBottomCovered(places))));
}

void VirelView::closeEvent(QCloseEvent* event)
{
    // A window that never finished starting has nothing of its own to save.
    if (m_started)
        SaveConfig();
    event->accept();
}

} // namespace virel
