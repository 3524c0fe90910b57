/*
 * Paints a radio button in two steps: the style draws the button without text, then the caption is
 * drawn word-wrapped into the contents area.
 */
#include "reports/WrappingOption.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace virel {

void WrappingOption::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // Left in place, the caption would be drawn twice.
    option.text.clear();
    painter.drawControl(QStyle::CE_RadioButton, option);
    const QRect textArea = style()->subElementRect(QStyle::SE_RadioButtonContents, &option, this);
    painter.drawItemText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, palette(),
        isEnabled(), caption, QPalette::WindowText);
}

} // namespace virel
