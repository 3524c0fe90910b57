#pragma once

#include <QStringList>

namespace virel::test {

// Every statement SQLite runs while this lives, on every connection opened meanwhile in
// any thread, with its values written in: what the code under test really asks of the
// database, whatever connection it opens. One at a time.
class StatementsRun {
public:
    StatementsRun();
    ~StatementsRun();
    StatementsRun(const StatementsRun&) = delete;
    StatementsRun& operator=(const StatementsRun&) = delete;

    // In the order they ran, each as often as it ran.
    QStringList texts() const;
};

} // namespace virel::test
