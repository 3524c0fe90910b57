#include "shell/ConsolePlatform.h"

#include "shell/TerminalProgress.h"

namespace virel {

void ConsolePlatform::showMessage(const QString& text)
{
    if (m_progress)
        m_progress->clear();
    // One line per message, so a log of cron's output stays one line per event.
    m_err << QStringLiteral("virel-traffic: ") << QString(text).replace(u'\n', u' ') << Qt::endl;
}

QString ConsolePlatform::printSheets(const QList<QImage>&)
{
    return QStringLiteral("a run without a window does not print");
}

} // namespace virel
