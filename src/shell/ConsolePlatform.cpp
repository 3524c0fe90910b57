#include "shell/ConsolePlatform.h"

namespace virel {

void ConsolePlatform::showMessage(const QString& text)
{
    // One line per message, so a log of cron's output stays one line per event.
    m_err << QStringLiteral("virel-traffic: ") << QString(text).replace(u'\n', u' ') << Qt::endl;
}

QString ConsolePlatform::printSheets(const QList<QImage>&)
{
    return QStringLiteral("a run without a window does not print");
}

} // namespace virel
