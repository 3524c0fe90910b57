/*
 * Copies this process's environment, strips the variables that would select a display or a crash
 * point, and sets the crash point only when one is given.
 */
#include "CommandEnvironment.h"

namespace virel::test {

QProcessEnvironment commandEnvironment(const QByteArray& crashAt)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VIREL_CRASH_AT" })
        environment.remove(QString::fromLatin1(name));
    if (!crashAt.isEmpty())
        environment.insert(QStringLiteral("VIREL_CRASH_AT"), QString::fromLatin1(crashAt));
    return environment;
}

} // namespace virel::test
