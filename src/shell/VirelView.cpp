/*
 * Builds the main window's widgets and connects them to the session behind them. The constructor
 * creates the widgets and gives the session callbacks that read the filter, the column widths, the
 * current row's key and the state of the other windows. startUp then takes the saved settings,
 * opens the session and asks for the first refresh. After that, button clicks lead to session
 * calls or open another window, and the session's signals come back to change the title, the
 * totals, the grid and the enabled buttons. The names, archive and report windows are created when
 * first opened.
 */
#include "shell/VirelView.h"

#include "archive/CompressWin.h"
#include "browser/FilterPanel.h"
#include "browser/NameCompletion.h"
#include "browser/SortWin.h"
#include "core/AppError.h"
#include "core/Clock.h"
#include "core/MainSettings.h"
#include "core/Platform.h"
#include "core/RandomSource.h"
#include "naming/IPWin.h"
#include "naming/SystemResolver.h"
#include "reports/OtchetFrm.h"
#include "shell/FolderStore.h"
#include "shell/PanelMotion.h"
#include "shell/TipBox.h"
#include "shell/WindowLayout.h"
#include "widgets/Controls.h"
#include "widgets/DialogFont.h"
#include "widgets/OuterSize.h"
#include "widgets/Palette.h"
#include "widgets/ResultGrid.h"
#include "widgets/WrappingCaption.h"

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

// The parent owns the box, so callers may keep a plain pointer to it.
QFrame* addBox(QWidget* parent, const char* name, QRect place, QColor colour)
{
    auto* box = placed(new QFrame(parent), name, place);
    fillBackground(box, colour);
    return box;
}

} // namespace

// Members are initialised in the order the header declares them, so m_folder is ready when
// m_session is built from it. The parameter has been moved from by then; use m_folder from here
// on.
VirelView::VirelView(AppFolder folder, Platform& platform, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_folder(std::move(folder))
    , m_platform(platform)
    , m_clock(clock)
    , m_session(m_folder, platform, clock)
{
    setObjectName(QStringLiteral("VirelView"));
    setWindowTitle(QStringLiteral("Подсчет интернет трафика для FireWall Virel"));
    new OuterSize(this, { 814, 571 });
    setFont(dialogFont(font()));

    m_grid = placed(new ResultGrid(this), "DG", { 8, 10, 800, 553 });
    // Hidden rather than removed, because currentKey() still reads the row's key from column 0.
    m_grid->setKeyColumnHidden(true);
    m_grid->bind(&m_session.browser().model());
    connect(m_grid, &ResultGrid::columnResized, this, &VirelView::keepColumnWidth);

    m_filters = new FilterPanel(this);
    m_filters->move(8, 0);
    m_filters->setNameSource([this](const QString& typed) { return namesBeginningWith(typed); });
    new SortWin(m_filters, this);

    // The command buttons are children of this box. It must therefore exist before the first
    // addCommand call, their places are relative to it, and disabling it disables them all, which
    // openArchive uses during a run.
    m_buttons = addBox(this, "LeftTab", { 0, 168, 105, 217 }, kStripGrey);
    m_namesButton = addCommand("Command3", QStringLiteral("Имена IP"), { 16, 8, 73, 25 });
    auto* reportsButton = addCommand("Command8", QStringLiteral("Отчеты"), { 16, 40, 73, 25 });
    connect(m_namesButton, &QPushButton::clicked, this, &VirelView::openNames);
    connect(reportsButton, &QPushButton::clicked, this, &VirelView::openReports);
    m_readLogButton = addCommand("Command1", QStringLiteral("Read LOG"), { 16, 72, 73, 25 });
    m_archiveButton
        = addCommand("Command15", QStringLiteral("Архивация базы"), { 16, 104, 73, 41 });
    connect(m_archiveButton, &QPushButton::clicked, this, &VirelView::openArchive);
    m_archiveLogButton
        = addCommand("Command16", QStringLiteral("Архивация Log-файла"), { 16, 152, 73, 49 });
    connect(m_readLogButton, &QPushButton::clicked, this, [this] { readLog(); });
    connect(m_filters->applyButton(), &QPushButton::clicked, this, &VirelView::RefTab);
    connect(m_archiveLogButton, &QPushButton::clicked, this, &VirelView::archiveLog);

    m_status = addBox(this, "StatusBox", { 0, 536, 193, 33 }, kPanelGrey);
    const QLabel* inCaption = addLabel(m_status, QStringLiteral("Входящий трафик:"), { 3, 0 });
    const QLabel* outCaption = addLabel(m_status, QStringLiteral("Исходящий трафик:"), { 3, 16 });
    // Each total stands after the wider caption, wherever the font makes it end.
    const int totalsLeft
        = std::max({ 104, inCaption->geometry().right() + 4, outCaption->geometry().right() + 4 });
    // A caption 110 pixels wide at x 3 has its right() at 112, so the totals start at 116. While
    // neither right() exceeds 100, they start at 104.
    m_inTraffic = addLabel(m_status, QStringLiteral("0"), { totalsLeft, 0 }, "InTrafic");
    m_outTraffic = addLabel(m_status, QStringLiteral("0"), { totalsLeft, 16 }, "OutTrafic");
    for (QLabel* total : { m_inTraffic, m_outTraffic }) {
        QFont bold = total->font();
        bold.setBold(true);
        total->setFont(bold);
    }
    setColour(m_outTraffic, QPalette::WindowText, QColor(0x00, 0x80, 0x00));
    setColour(m_inTraffic, QPalette::WindowText, QColor(0x80, 0x00, 0x00));

    m_tips = new TipBox(this);
    // Takes the three panels as pointers, so it is created after them.
    m_motion = new PanelMotion(this, m_filters, m_buttons, m_status);
    connect(m_grid, &ResultGrid::mouseMoved, m_motion, &PanelMotion::armHiding);

    // "Применить" is the window's default button: Enter anywhere in the window presses it.
    for (const int key : { Qt::Key_Return, Qt::Key_Enter }) {
        // Qt has separate codes for the main Return key and the keypad's Enter, so each needs its
        // own shortcut. click() does nothing while the button is disabled.
        auto* enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, m_filters->applyButton(), &QPushButton::click);
    }

    // This callback and the next two read the window at the moment they run, so they give the
    // values of that moment and not those of construction.
    m_session.setShownValues([this](MainSettings& settings) {
        settings.filter = m_filters->filter();
        // The widths of the columns the grid shows now, after the hidden key column.
        settings.columnWidths = m_grid->columnWidthsToSave();
    });
    m_session.setCurrentKey([this] { return currentKey(); });
    m_session.setOtherWork([this] { return otherDatabaseWork(); });
    connect(&m_session, &MainSession::progressed, this, &QWidget::setWindowTitle);
    connect(&m_session, &MainSession::refreshed, this, &VirelView::showRefreshed);
    connect(&m_session, &MainSession::importRunningChanged, this,
        [this](bool running) { setWritingCommandsEnabled(!running); });
}

// Members are destroyed before the QWidget base deletes the child widgets, so the widgets that the
// session's callbacks read outlive m_session. m_reports only watches its window and does not
// delete it.
VirelView::~VirelView() = default;

QPushButton* VirelView::addCommand(const char* name, const QString& caption, QRect place)
{
    return placed(new WrappingButton(caption, m_buttons), name, place);
}

// The order matters: the settings are used after begin() has succeeded, and the filter and the
// column widths are in place before RefTab(), whose refresh depends on both. Quit from either
// session step ends the start at once.
VirelView::StartOutcome VirelView::startUp()
{
    if (m_session.begin() == MainSession::StartOutcome::Quit)
        return StartOutcome::Quit;
    m_tips->start(state().tips, RandomSource::system(), m_clock);
    const MainSettings& settings = m_session.settingsRead();
    m_filters->applyFilter(settings.filter);
    m_columnWidths = ColumnWidthList(settings.columnWidths, m_grid->smallestReadableWidth());
    if (m_session.open() == MainSession::StartOutcome::Quit)
        return StartOutcome::Quit;
    RefTab();
    return StartOutcome::Running;
}

bool VirelView::SaveConfig()
{
    return m_session.SaveConfig();
}

bool VirelView::readLog()
{
    return m_session.readLog();
}

void VirelView::archiveLog()
{
    m_session.archiveLog();
}

// Sets each button by itself, while an archive run disables the whole box. Qt keeps a button that
// was disabled by itself disabled when its box is enabled again, so the two locks do not undo each
// other. The reports button is left out and stays usable during an import.
void VirelView::setWritingCommandsEnabled(bool enabled)
{
    for (QPushButton* button :
        { m_readLogButton, m_archiveLogButton, m_archiveButton, m_namesButton })
        button->setEnabled(enabled);
}

// storeForMode is called only to see whether it throws; its result is dropped, and the exception's
// reason becomes the message.
bool VirelView::worksOnFolderStore(CommandMode mode)
{
    try {
        storeForMode(m_folder, mode);
    } catch (const std::exception& error) {
        m_platform.showMessage(reasonOf(error));
        return false;
    }
    return true;
}

// The store is checked at every opening, but the window is created and connected just once.
// Connecting outside that block would add another set of handlers each time.
void VirelView::openNames()
{
    if (!worksOnFolderStore(CommandMode::Names))
        return;
    if (!m_names) {
        m_names = new IPWin(state().mainConnection, m_platform, systemResolver(), this);
        // The filter panel rests while the pair list covers the window.
        connect(
            m_names, &IPWin::opened, m_filters, [this] { m_filters->setHeldBy(m_names, true); });
        connect(
            m_names, &IPWin::closed, m_filters, [this] { m_filters->setHeldBy(m_names, false); });
        connect(m_names, &IPWin::runsChanged, this,
            [this] { m_session.setReplacementRunning(m_names->replacement().isRunning()); });
    }
    m_names->openOver(this);
}

// One report window at a time, a window of its own: it stays open when this one closes.
void VirelView::openReports()
{
    // The pointer turns null when the report window is deleted, and the next call then creates a
    // new one. No parent is passed, so this window does not own it.
    if (!m_reports)
        m_reports = new OtchetFrm(m_folder, m_platform, m_clock);
    m_reports->showWindow();
}

void VirelView::openArchive()
{
    if (!worksOnFolderStore(CommandMode::Archive))
        return;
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
        // The panel is not handed the session but these callbacks, which come in pairs: release
        // and reopen the database, then hold and release the writer below. Keep both halves of a
        // pair in step.
        m_archive->setDatabaseHooks(
            [this] { m_session.releaseForArchive(); }, [this] { m_session.reopenAfterArchive(); });
        m_archive->setRefusal([this] { return m_session.archiveRefusal(); });
        m_archive->setWriterLock([this] { return m_session.holdWriterForArchive(); },
            [this] { m_session.releaseWriterAfterArchive(); });
    }
    m_archive->openOver(*this);
}

// Null before the first opening and again once the window has been deleted.
OtchetFrm* VirelView::reportWindow() const
{
    return m_reports.data();
}

void VirelView::RefTab()
{
    m_session.RefTab();
}

// The three flags differ in what they count: the report window by existing at all, even hidden,
// the names window by being visible, and a naming run even while its window is hidden.
OtherDatabaseWork VirelView::otherDatabaseWork() const
{
    OtherDatabaseWork other;
    other.reportWindowOpen = !m_reports.isNull();
    other.namesWindowShown = m_names && m_names->isVisible();
    other.namingRunGoingOn = m_names && m_names->runGoingOn();
    return other;
}

// Whichever cell is current, the key comes from column 0 of its row. No current cell, or a key
// that is not a number, gives no value, which keeps a real key of 0 distinct from none.
std::optional<std::int64_t> VirelView::currentKey() const
{
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    bool isNumber = false;
    const qint64 key = current.siblingAtColumn(0).data().toLongLong(&isNumber);
    return isNumber ? std::optional<std::int64_t>(key) : std::nullopt;
}

void VirelView::showRefreshed(int keptRow)
{
    const TrafficTotals& totals = m_session.browser().totals();
    m_inTraffic->setText(totals.incoming);
    // The label is in no layout, so it keeps its old size unless told; a total growing from "0" to
    // many digits would be cut off.
    m_inTraffic->adjustSize();
    m_outTraffic->setText(totals.outgoing);
    m_outTraffic->adjustSize();
    // Without widths of the user's own the columns fit what the first screen shows.
    if (m_columnWidths.knowsWidths())
        m_grid->applyColumnWidths(m_columnWidths);
    else
        m_grid->resizeColumnsToContents();
    // A negative row means there is none to return to. Column 1 is made current because column 0
    // is hidden.
    if (keptRow >= 0) {
        const QModelIndex kept = m_grid->model()->index(keptRow, 1);
        m_grid->setCurrentIndex(kept);
        // Called through the base class, where scrollTo is public; being virtual, it still runs
        // the grid's own version.
        static_cast<QAbstractItemView*>(m_grid)->scrollTo(kept);
    }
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
    // A closed connection gives no names and no message, unlike a failing query, which reports in
    // the title without interrupting the typing.
    if (!state().mainConnection.isOpen())
        return {};
    try {
        return NameCompletion(state().mainConnection).namesBeginningWith(typed);
    } catch (const std::exception& error) {
        setWindowTitle(QStringLiteral("Не удалось подобрать имя: %1").arg(reasonOf(error)));
        return {};
    }
}

// Qt sends a hidden widget its resize event only when it is shown, so the constructor has set the
// pointers by then. Just the coordinates the layout works out are applied: the filter panel keeps
// its y and the button panel and status box their x, so a resize does not undo a move along those
// axes.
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
    // Rounded up, so that a partly covered pixel row counts as covered.
    m_grid->setBottomCovered(int(std::ceil(gridBottomCovered(places))));
}

// Closing cannot be refused here: the event is accepted whatever shutdown() did.
void VirelView::closeEvent(QCloseEvent* event)
{
    m_session.shutdown();
    event->accept();
}

} // namespace virel
