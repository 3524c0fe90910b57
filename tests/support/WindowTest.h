#pragma once

#include <QObject>

namespace virel::test {

// The base of a test class whose functions open windows: after each function it fails
// that function if a top-level window is still shown, naming the windows, and hides
// them so the next function starts with none. A test class with a cleanup() of its own
// calls WindowTest::cleanup() from it.
class WindowTest : public QObject {
    Q_OBJECT
protected Q_SLOTS:
    void cleanup();
};

} // namespace virel::test
