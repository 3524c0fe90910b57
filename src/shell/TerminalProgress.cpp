/*
 * Keeps one terminal line up to date by returning to its start and writing over it. show() does
 * the drawing and showCountIn() feeds it from a job's text; both stay silent when progress is
 * disabled. clear() must come before other output to the same terminal, or that output lands on
 * the progress line.
 */
#include "shell/TerminalProgress.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define VIREL_ISATTY _isatty
#define VIREL_FILENO _fileno
#else
#include <unistd.h>
#define VIREL_ISATTY isatty
#define VIREL_FILENO fileno
#endif

namespace virel {
namespace {

constexpr qint64 kRedrawMs = 100;

// Inserts a space before every third digit from the right: 1234567 becomes "1 234 567". For a
// negative number the loop stops at index 1, so -123 does not become "- 123".
QString grouped(qint64 value)
{
    QString digits = QString::number(value);
    for (qsizetype at = digits.size() - 3; at > (value < 0 ? 1 : 0); at -= 3)
        digits.insert(at, u' ');
    return digits;
}

} // namespace

TerminalProgress::TerminalProgress(QTextStream& err, bool enabled, MillisecondClock now)
    : m_err(err)
    , m_enabled(enabled)
    , m_now(std::move(now))
{
    if (!m_now) {
        // Shared because std::function needs a callable that can be copied; the lambda keeps the
        // timer alive.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_now = [timer] { return timer->elapsed(); };
    }
    m_stageStart = m_now();
}

TerminalProgress::~TerminalProgress()
{
    clear();
}

bool TerminalProgress::standardErrorIsTerminal()
{
    return VIREL_ISATTY(VIREL_FILENO(stderr)) != 0;
}

void TerminalProgress::show(qint64 done, qint64 total, const QString& unit)
{
    if (!m_enabled)
        return;
    const qint64 now = m_now();
    const bool newStage = done < m_lastDone || m_lastDone < 0;
    // The first count does not reset the start: its rate is measured from construction.
    if (done < m_lastDone)
        m_stageStart = now;
    // Stored even when the drawing is skipped below, so a falling count is noticed against the
    // latest one.
    m_lastDone = done;
    if (!newStage && m_lastDrawn >= 0 && now - m_lastDrawn < kRedrawMs)
        return;
    m_lastDrawn = now;
    QString line = unit + QStringLiteral(": ") + grouped(done);
    if (total >= 0)
        line += QStringLiteral(" из ") + grouped(total);
    const qint64 elapsed = now - m_stageStart;
    // Avoids dividing by zero; 500 done in 2000 ms gives 250 a second.
    if (elapsed > 0)
        line += QStringLiteral(", %1 в секунду").arg(grouped(done * 1000 / elapsed));
    // Back to the line's start, the new text, and the rest of the old one wiped.
    m_err << u'\r' << line << QStringLiteral("\x1b[K");
    m_err.flush();
    m_lineShown = true;
}

void TerminalProgress::showCountIn(const QString& jobText, const QString& unit)
{
    static const QRegularExpression ofTotal(QStringLiteral("(\\d+) из (\\d+)"));
    static const QRegularExpression lastNumber(QStringLiteral("(\\d+)\\D*$"));
    // The pair is tried first: "30 из 90" gives 30 of 90, while the last number alone would give
    // 90 as the count.
    if (const QRegularExpressionMatch match = ofTotal.match(jobText); match.hasMatch())
        show(match.captured(1).toLongLong(), match.captured(2).toLongLong(), unit);
    else if (const QRegularExpressionMatch last = lastNumber.match(jobText); last.hasMatch())
        show(last.captured(1).toLongLong(), -1, unit);
}

void TerminalProgress::clear()
{
    if (!m_lineShown)
        return;
    m_err << QStringLiteral("\r\x1b[K");
    m_err.flush();
    m_lineShown = false;
    // Lets the next show() draw at once instead of waiting out the 100 ms.
    m_lastDrawn = -1;
}

} // namespace virel
