/*
 * Shows the tips as text sliding through a fixed frame. TipTicker decides the text, its left edge
 * and its width, while the box supplies a way to measure text, ticks it by timer and copies its
 * state to the widgets. start() has to come before any tick has an effect.
 */
#include "shell/TipBox.h"

#include "widgets/Palette.h"

#include <QLabel>

namespace virel {
namespace {

// Times New Roman where the system has it; Liberation Serif, which has its metrics, where
// it has not.
QFont tipFont()
{
    QFont font;
    font.setFamilies({ QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif") });
    font.setPointSizeF(20.25);
    font.setBold(true);
    return font;
}

} // namespace

TipBox::TipBox(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("TipBox"));
    setGeometry(296, 536, 393, 33);
    setFrameShape(QFrame::Box);
    fillBackground(this, QColor(0xFF, 0xFF, 0xC0));

    m_scroller = new QWidget(this);
    m_scroller->setObjectName(QStringLiteral("InTipBox"));
    // Starts at the right edge with no width, so nothing shows before the first tip.
    m_scroller->setGeometry(width(), 0, 0, 33);
    m_text = new QLabel(m_scroller);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(tipFont());
    m_text->move(0, 0);
    m_measure = new QLabel(m_scroller);
    m_measure->setObjectName(QStringLiteral("TipTX"));
    m_measure->setTextFormat(Qt::PlainText);
    // Must be the same font as the visible label's, or the measured widths would not fit the text
    // shown.
    m_measure->setFont(tipFont());
    m_measure->hide();

    m_timer.setInterval(TipTicker::kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &TipBox::tick);
}

TipBox::~TipBox() = default;

void TipBox::start(const QStringList& tips, RandomSource& random, const Clock& clock)
{
    const auto measure = [this](const QString& text) {
        m_measure->setText(text);
        m_measure->adjustSize();
        // An empty tip counts as 0 wide, whatever size the label takes.
        return text.isEmpty() ? 0 : m_measure->width();
    };
    m_ticker = std::make_unique<TipTicker>(tips, width(), measure, random, clock);
    m_ticker->newTip();
    showTip();
    m_timer.start();
}

void TipBox::tick()
{
    if (!m_ticker)
        return;
    m_ticker->tick();
    showTip();
}

void TipBox::showTip()
{
    // Most ticks only move the text, so the label is laid out again only when the tip changes.
    if (m_text->text() != m_ticker->text()) {
        m_text->setText(m_ticker->text());
        m_text->adjustSize();
    }
    m_scroller->setGeometry(m_ticker->left(), 0, m_ticker->width(), height());
}

} // namespace virel
