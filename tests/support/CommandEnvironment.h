#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

namespace virel::test {

// The environment a test starts the real executable in, as cron starts it: no display,
// so the program runs its command without a window, and no crash point (VIREL_CRASH_AT)
// but `crashAt` when one is given.
QProcessEnvironment commandEnvironment(const QByteArray& crashAt = {});

} // namespace virel::test
