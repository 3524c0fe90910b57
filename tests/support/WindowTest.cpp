/*
 * Looks through the application's top-level windows after a test function and fails it when one is
 * still visible.
 */
#include "WindowTest.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace virel::test {

void WindowTest::cleanup()
{
    QStringList shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        shown << QStringLiteral("%1 \"%2\" (%3)")
                     .arg(QString::fromLatin1(window->metaObject()->className()),
                         window->windowTitle(), window->objectName());
        // Hidden before the check below, because a failing QVERIFY2 returns from the function at
        // once.
        window->hide();
    }
    QVERIFY2(shown.isEmpty(),
        qPrintable(QStringLiteral("windows left open: ") + shown.join(QStringLiteral(", "))));
}

} // namespace virel::test
