#pragma once

#include "shell/TipTicker.h"

#include <QFrame>
#include <QTimer>

#include <memory>

class QLabel;

namespace virel {

// The pale yellow box at the bottom of the main window in which the usage tips scroll
// by: `InTipBox` carries the text across it, `TipTX` measures it.
class TipBox : public QFrame {
    Q_OBJECT
public:
    explicit TipBox(QWidget* parent);
    ~TipBox() override;

    // Starts the ticker on these tips; it runs for the window's whole life.
    void start(const QStringList& tips, RandomSource& random, const Clock& clock);

    const TipTicker* ticker() const { return m_ticker.get(); }
    // One tick of the ticker's timer, for tests.
    void tick();

private:
    void showTip();

    QWidget* m_scroller;
    QLabel* m_text;
    QLabel* m_measure;
    QTimer m_timer;
    std::unique_ptr<TipTicker> m_ticker;
};

} // namespace virel
