/*
 * Builds the panel from fixed pixel rectangles and ties three background runs to its buttons. Each
 * run follows one path: the shown list is released, the run is started and, if it did start, its
 * button is disabled until the run's end signal arrives and enables it again. Progress goes to the
 * window title, and failures are shown through the platform. The grid gets its rows through one
 * model, filled either when the panel is opened or by a mask search.
 */
#include "naming/IPWin.h"

#include "browser/ResultSetRowSource.h"
#include "core/AppError.h"
#include "core/Platform.h"
#include "naming/NamesPicture.h"
#include "naming/NamingTexts.h"
#include "naming/PairQueries.h"
#include "widgets/Controls.h"
#include "widgets/DialogFont.h"
#include "widgets/Palette.h"
#include "widgets/ResultGrid.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace virel {
namespace {

QPushButton* addColouredButton(
    QWidget* parent, const char* name, const QString& caption, QRect place, QColor colour)
{
    QPushButton* button = addButton(parent, name, caption, place);
    setColour(button, QPalette::Button, colour);
    return button;
}

} // namespace

// Laid out in pixels at 15 twips each, as the main window is.
IPWin::IPWin(Database& database, Platform& platform, ReverseResolver& resolver, QWidget* parent)
    : QFrame(parent)
    , m_database(database)
    , m_platform(platform)
    , m_discovery(database.location(), resolver)
    , m_replacement(database.location())
    , m_repeatSearch(database.location(), resolver)
{
    setObjectName(QStringLiteral("IPWin"));
    // The main window's font, whatever the panel's parent.
    setFont(dialogFont(font()));
    setGeometry(24, 104, 497, 305);
    setFrameShape(QFrame::Panel);
    fillBackground(this, kPanelGrey);

    m_grid = placed(new ResultGrid(this), "DG2", { 8, 8, 361, 289 });
    m_grid->setKeyColumnHidden(true);

    m_discover = addColouredButton(this, "Command4", QStringLiteral("Поиск имен для IP"),
        { 376, 8, 113, 33 }, QColor(0xFF, 0xC0, 0xC0));
    m_replace = addColouredButton(this, "Command6", QStringLiteral("Заменить IP в базе"),
        { 376, 48, 113, 33 }, QColor(0xC0, 0xFF, 0xC0));

    m_searchFrame = placed(
        new QGroupBox(QStringLiteral("Повторный поиск"), this), "Frame2", { 376, 88, 113, 89 });
    addLabel(m_searchFrame, QStringLiteral("Маска поиска:"), { 8, 16 });
    m_mask = addTextBox(m_searchFrame, "MaskTX", { 8, 32, 97, 19 }, QStringLiteral("192.168.1.%"));
    m_mask->setAlignment(Qt::AlignCenter);
    m_search = addButton(m_searchFrame, "Command14", QStringLiteral("Поиск"), { 24, 56, 65, 25 });

    auto* decoration = placed(new QLabel(this), "Image1", { 392, 184, 80, 75 });
    decoration->setPixmap(QPixmap::fromImage(namesPicture(decoration->size())));

    m_close = addButton(this, "Command5", QStringLiteral("Закрыть"), { 376, 264, 113, 33 });

    connect(m_discover, &QPushButton::clicked, this, &IPWin::startDiscovery);
    connect(m_replace, &QPushButton::clicked, this, &IPWin::startReplacement);
    connect(m_search, &QPushButton::clicked, this, &IPWin::searchByMask);
    connect(m_close, &QPushButton::clicked, this, &IPWin::closeWindow);

    connect(&m_discovery, &NameDiscovery::progress, this, &IPWin::showTitle);
    connect(&m_replacement, &AddressReplacement::progress, this, &IPWin::showTitle);
    connect(&m_repeatSearch, &RepeatSearch::progress, this, &IPWin::showTitle);
    // Discovery has a single end signal and carries a failure inside its result, whereas the other
    // two runs report success and failure by separate signals. In each case the button is freed
    // before the message is shown, so it does not wait for showMessage() to return.
    connect(&m_discovery, &NameDiscovery::finished, this, [this](const DiscoveryResult& result) {
        runEnded(m_discover);
        if (result.failure)
            m_platform.showMessage(discoveryFailedMessage(*result.failure));
    });
    connect(&m_replacement, &AddressReplacement::finished, this, [this] { runEnded(m_replace); });
    connect(
        &m_replacement, &AddressReplacement::failed, this, [this](const NamingFailure& failure) {
            runEnded(m_replace);
            m_platform.showMessage(replacementFailedMessage(failure));
        });
    connect(&m_repeatSearch, &RepeatSearch::finished, this, [this] { runEnded(m_search); });
    connect(&m_repeatSearch, &RepeatSearch::failed, this, [this](const NamingFailure& failure) {
        runEnded(m_search);
        m_platform.showMessage(repeatSearchFailedMessage(failure));
    });

    // Without an explicit hide, a child widget made before its parent is shown would appear
    // together with the parent.
    hide();
}

// Members are destroyed before the child widgets, so the buttons still exist while the runs are
// being stopped.
IPWin::~IPWin() = default;

void IPWin::openOver(QWidget* mainWindow)
{
    // Changing the parent hides a widget and resets its position, so the move and show() have to
    // come after it.
    if (parentWidget() != mainWindow)
        setParent(mainWindow);
    // Integer halves: over a main window of 1000 by 600, the 497 by 305 panel goes to x = 500 -
    // 248 = 252 and y = 300 - 152 = 148.
    const QSize outer = mainWindow->frameGeometry().size();
    move(outer.width() / 2 - width() / 2, outer.height() / 2 - height() / 2);
    show();
    raise();
    // Released before the read, so a failed read leaves an empty grid instead of the earlier list.
    // opened() is still emitted then, because the panel is on screen and closeWindow() will emit
    // the matching closed().
    releasePairs();
    try {
        showPairs(pairList(m_database));
    } catch (const std::exception& error) {
        m_platform.showMessage(
            QStringLiteral("Не удалось прочитать адреса и имена:\n%1").arg(reasonOf(error)));
    }
    Q_EMIT opened();
}

void IPWin::closeWindow()
{
    releasePairs();
    hide();
    Q_EMIT closed();
}

// Taken by value: openOver() hands over a temporary, while searchByMask() passes a copy because it
// still needs its rows afterwards.
void IPWin::showPairs(ResultSet pairs)
{
    m_pairs.setSource(std::make_unique<ResultSetRowSource>(std::move(pairs)));
    m_grid->bind(&m_pairs);
}

void IPWin::releasePairs()
{
    // The grid lets go of the model first, so it is not bound to it while the rows are cleared.
    m_grid->bind(nullptr);
    m_pairs.clear();
}

// While the panel is a child, window() is the top-level window around it, so titles keep changing
// even when the panel is hidden. Runs going on together overwrite each other's text.
void IPWin::showTitle(const QString& text)
{
    window()->setWindowTitle(text);
}

bool IPWin::runGoingOn() const
{
    return m_discovery.isRunning() || m_replacement.isRunning() || m_repeatSearch.isRunning();
}

void IPWin::runEnded(QPushButton* button)
{
    button->setEnabled(true);
    Q_EMIT runsChanged();
}

// The list is released whether or not the run starts, and the run's end does not read it back: the
// grid stays empty until the panel is opened again or a mask search fills it.
void IPWin::startDiscovery()
{
    releasePairs();
    if (m_discovery.start()) {
        m_discover->setEnabled(false);
        Q_EMIT runsChanged();
    }
}

void IPWin::startReplacement()
{
    releasePairs();
    // Only this run's own button is disabled; the other two stay as they are.
    if (m_replacement.start()) {
        m_replace->setEnabled(false);
        Q_EMIT runsChanged();
    }
}

void IPWin::searchByMask()
{
    // Checked before anything is released, so the rows of the search under way stay in the grid.
    if (m_repeatSearch.isRunning())
        return;
    releasePairs();
    ResultSet found;
    try {
        // If the query fails, the grid stays empty and no run starts.
        found = unnamedPairs(m_database, m_mask->text());
    } catch (const std::exception& error) {
        m_platform.showMessage(
            QStringLiteral("Не удалось найти адреса по маске:\n%1").arg(reasonOf(error)));
        return;
    }
    showPairs(found);
    m_platform.showMessage(QStringLiteral("Найдено %1 не проименованных записей. Сейчас будет "
                                          "произведен поиск имен для найденных IP адресов")
                               .arg(found.rowCount()));
    // The run gets the same rows the grid shows, not a second query's. No rows found is no special
    // case: the message says 0 and start() is still called.
    if (m_repeatSearch.start(found)) {
        m_search->setEnabled(false);
        Q_EMIT runsChanged();
    }
}

} // namespace virel
