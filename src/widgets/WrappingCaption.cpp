#include "widgets/WrappingCaption.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace virel {
namespace {

// How a button of one kind is drawn: its body, the part of it that holds the caption,
// where the caption stands in that part, and the colour it is written in.
struct ButtonShape {
    QStyle::ControlElement body;
    QStyle::SubElement captionArea;
    Qt::Alignment alignment;
    QPalette::ColorRole ink;
};

// The style draws a caption on one line, cut where the button ends: so the body is drawn
// without it and the caption is written over it, wrapped at word ends within its area.
void paintWrapped(QWidget* button, QStyleOptionButton option, const ButtonShape& shape)
{
    QStylePainter painter(button);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(shape.body, option);
    const QRect area = button->style()->subElementRect(shape.captionArea, &option, button);
    painter.setPen(button->palette().color(
        button->isEnabled() ? QPalette::Active : QPalette::Disabled, shape.ink));
    painter.drawText(area, shape.alignment | Qt::TextWordWrap, caption);
}

} // namespace

void WrappingButton::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    paintWrapped(this, option,
        { QStyle::CE_PushButton, QStyle::SE_PushButtonContents, Qt::AlignCenter,
            QPalette::ButtonText });
}

void WrappingOption::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    paintWrapped(this, option,
        { QStyle::CE_RadioButton, QStyle::SE_RadioButtonContents, Qt::AlignLeft | Qt::AlignVCenter,
            QPalette::WindowText });
}

} // namespace virel
