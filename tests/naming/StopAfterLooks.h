#pragma once

#include "core/BackgroundJob.h"

namespace virel::test {

// Asks to stop from its `looks`-th look on, as the window's stop would in the middle
// of a run.
class StopAfterLooks : public JobControl {
public:
    explicit StopAfterLooks(int looks)
        : m_looksLeft(looks)
    {
    }
    void progress(const QString&) override { }
    bool stopRequested() const override { return m_looksLeft-- <= 0; }

private:
    mutable int m_looksLeft;
};

} // namespace virel::test
