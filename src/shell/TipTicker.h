#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace virel {

class Clock;
class RandomSource;

// The tip scrolling along the bottom of the main window: one tip at a time enters the
// tip box from the right, 2 pixels every 25 ms, and the next, chosen at random, follows
// as soon as the last pixel of this one has left at the left edge. The window draws
// text() at left() inside the tip box after every call.
class TipTicker {
public:
    static constexpr int kStep = 2;
    static constexpr int kTickMs = 25;

    // `measure` gives the width of a text in pixels in the ticker's font.
    TipTicker(QStringList tips, int boxWidth, std::function<int(const QString&)> measure,
        RandomSource& random, const Clock& clock);

    // Chooses a tip at random and starts it just beyond the box's right edge.
    void newTip();
    void tick();

    const QString& text() const { return m_text; }
    int left() const { return m_left; }
    int width() const { return m_width; }

private:
    QStringList m_tips;
    int m_boxWidth;
    std::function<int(const QString&)> m_measure;
    RandomSource& m_random;
    const Clock& m_clock;
    QString m_text;
    int m_left = 0;
    int m_width = 0;
};

} // namespace virel
