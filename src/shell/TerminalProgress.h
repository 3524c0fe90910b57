#pragma once

#include <QString>
#include <QTextStream>

#include <functional>

namespace virel {

// One line of progress on a terminal for the long commands (--import, --names,
// --archive): what is done, of how many when that is known, and the rate, rewritten in
// place. Off when standard error is no terminal, so that a cron mail or a journal gets
// only the command's own lines.
class TerminalProgress {
public:
    using MillisecondClock = std::function<qint64()>;

    // `now` counts milliseconds from any start; the steady clock when not given.
    TerminalProgress(QTextStream& err, bool enabled, MillisecondClock now = {});
    // The line is taken away, so the shell's prompt does not land after it.
    ~TerminalProgress();

    // `done` of `total` (negative: not known) in `unit` ("строк", "пар", "дней"). A
    // count lower than the last one starts a new stage with a rate of its own. Drawn at
    // most ten times a second, except the first count of a stage.
    void show(qint64 done, qint64 total, const QString& unit);
    // The count of a job's progress text, as the windows' titles show it: "N из M", or
    // else the last number of the text (how many, not known); a text without one (a
    // stage's heading) changes nothing.
    void showCountIn(const QString& jobText, const QString& unit);
    // Takes the line away; the next show() draws it again. For output between counts.
    void clear();

    bool enabled() const { return m_enabled; }
    // Whether the process's standard error is a terminal.
    static bool standardErrorIsTerminal();

private:
    QTextStream& m_err;
    bool m_enabled;
    MillisecondClock m_now;
    qint64 m_stageStart = 0;
    qint64 m_lastDrawn = -1;
    qint64 m_lastDone = -1;
    bool m_lineShown = false;
};

} // namespace virel
