#include "archive/CompressWin.h"

#include "archive/ArchiveDay.h"
#include "archive/ArchiveRun.h"
#include "archive/ArchiveTexts.h"
#include "core/Clock.h"
#include "core/DayText.h"
#include "core/MessageQuote.h"
#include "core/Platform.h"
#include "core/StartPeriods.h"
#include "widgets/Controls.h"
#include "widgets/DialogFont.h"
#include "widgets/Palette.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace virel {
namespace {

// The panel's size until it is centred, in pixels.
constexpr QRect kInitialPlace(56, 200, 337, 169);

// The date boxes' labels, which a message about a box's text names too.
QString fromLabel()
{
    return QStringLiteral("Сжать c:");
}

QString toLabel()
{
    return QStringLiteral("Сжать по:");
}

} // namespace

CompressWin::CompressWin(AppFolder folder, Platform& platform, const Clock& clock, QWidget* parent)
    : QFrame(parent)
    , m_folder(std::move(folder))
    , m_platform(platform)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("CompressWin"));
    // The main window's font, whatever the panel's parent.
    setFont(dialogFont(font()));
    setGeometry(kInitialPlace);
    fillBackground(this, kPanelGrey);

    const StartPeriod lastMonth = archiveStartPeriod(m_clock.now().date());
    addLabel(this, fromLabel(), { 8, 8 });
    m_from = addTextBox(this, "DateArcFrom", { 8, 24, 65, 19 }, lastMonth.fromDate);
    addLabel(this, toLabel(), { 8, 48 });
    m_to = addTextBox(this, "DateArcTo", { 8, 64, 65, 19 }, lastMonth.toDate);
    m_archive = addButton(this, "Command17", QStringLiteral("Архивация"), { 8, 88, 65, 33 });
    m_close = addButton(this, "Command18", QStringLiteral("Закрыть"), { 8, 128, 65, 33 });
    addLabel(this, QStringLiteral("Состояние:"), { 80, 8 });
    m_log = placed(new QListWidget(this), "Log", { 80, 24, 249, 134 });

    connect(m_archive, &QPushButton::clicked, this, &CompressWin::startArchiving);
    connect(m_close, &QPushButton::clicked, this, &CompressWin::closePanel);
    // Before the main window and what it holds go, while the writer lock is still held.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &CompressWin::stopRun);
    hide();
}

// A run still going when the window goes is stopped at a safe point. Its hooks are not
// called: what they would reach may be gone already.
CompressWin::~CompressWin()
{
    delete m_run;
}

void CompressWin::setDatabaseHooks(std::function<void()> release, std::function<void()> reopen)
{
    m_release = std::move(release);
    m_reopen = std::move(reopen);
}

void CompressWin::setRefusal(std::function<QString()> refusal)
{
    m_refusal = std::move(refusal);
}

void CompressWin::setWriterLock(std::function<QString()> hold, std::function<void()> release)
{
    m_holdWriting = std::move(hold);
    m_releaseWriting = std::move(release);
}

void CompressWin::stopRun()
{
    if (!m_run)
        return;
    m_run->stop();
    const bool releaseWriting = m_run->holdsWriting();
    delete m_run;
    m_run = nullptr;
    if (releaseWriting && m_releaseWriting)
        m_releaseWriting();
}

bool CompressWin::isRunning() const
{
    return m_run != nullptr;
}

void CompressWin::openOver(const QWidget& window)
{
    // Half the window's outer size less half the panel's, in the window's own pixels.
    const QRect outer = window.frameGeometry();
    QPoint place(outer.width() / 2 - width() / 2, outer.height() / 2 - height() / 2);
    if (parentWidget() && parentWidget() != &window)
        place = parentWidget()->mapFromGlobal(window.mapToGlobal(place));
    move(place);
    show();
    raise();
    Q_EMIT opened();
}

void CompressWin::closePanel()
{
    hide();
    Q_EMIT closed();
}

void CompressWin::addLogEntry(const QString& entry)
{
    m_log->addItem(entry);
    m_log->setCurrentRow(m_log->count() - 1);
    m_log->scrollToBottom();
}

void CompressWin::startArchiving()
{
    if (m_run)
        return;
    const std::optional<QDate> from = readDayOfDateTime(m_from->text());
    const std::optional<QDate> to = readDayOfDateTime(m_to->text());
    const auto notADay = [this](const QString& label, const QString& text) {
        m_platform.showMessage(
            QStringLiteral("В поле \"%1\" не дата: \"%2\". Введите дату в виде дд.мм.гггг, "
                           "например 26.06.2006.")
                .arg(label, quoteForMessage(text)));
    };
    if (!from) {
        notADay(fromLabel(), m_from->text());
        return;
    }
    if (!to) {
        notADay(toLabel(), m_to->text());
        return;
    }
    if (m_refusal) {
        const QString refusal = m_refusal();
        if (!refusal.isEmpty()) {
            m_platform.showMessage(refusal);
            return;
        }
    }

    ArchiveRun::Hooks hooks;
    hooks.log = [this](const ArchiveEntry& entry) { addLogEntry(archiveEntryText(entry)); };
    hooks.releaseDatabase = [this] {
        if (m_release)
            m_release();
    };
    hooks.holdWriting = [this] { return m_holdWriting ? m_holdWriting() : QString(); };
    hooks.releaseWriting = [this] {
        if (m_releaseWriting)
            m_releaseWriting();
    };
    m_run = new ArchiveRun(m_folder, m_clock, { *from, *to }, std::move(hooks), this);
    connect(m_run, &ArchiveRun::finished, this, &CompressWin::runEnded);
    m_archive->setEnabled(false);
    m_close->setEnabled(false);
    m_from->setEnabled(false);
    m_to->setEnabled(false);
    Q_EMIT runStarted();
    m_run->start();
}

void CompressWin::runEnded()
{
    const ArchiveOutcome outcome = m_run->outcome();
    m_run->deleteLater();
    m_run = nullptr;
    if (outcome.replaced)
        m_platform.showMessage(archiveDoneText());
    else
        m_platform.showMessage(archiveFailedMessage(outcome.failure.value_or(ArchiveFailure {})));
    // A run on a server store let nothing go, but the grid is to show the archived
    // records all the same.
    if ((outcome.released || outcome.replaced) && m_reopen)
        m_reopen();
    m_archive->setEnabled(true);
    m_close->setEnabled(true);
    m_from->setEnabled(true);
    m_to->setEnabled(true);
    Q_EMIT runFinished(outcome.replaced);
    if (outcome.replaced)
        closePanel();
}

} // namespace virel
