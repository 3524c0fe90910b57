#include "CaptionFit.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

namespace virel::test {
namespace {

QString named(const QWidget& control, const QString& text)
{
    const QString name
        = control.objectName().isEmpty() ? control.metaObject()->className() : control.objectName();
    return name + QStringLiteral(": ") + text;
}

// The room a button's style leaves for its caption beside the indicator or the frame.
QRect captionArea(const QAbstractButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.rect = button.rect();
    QStyle::SubElement area = QStyle::SE_PushButtonContents;
    if (button.inherits("QRadioButton"))
        area = QStyle::SE_RadioButtonContents;
    else if (button.inherits("QCheckBox"))
        area = QStyle::SE_CheckBoxContents;
    QRect rect = button.style()->subElementRect(area, &option, &button);
    if (area == QStyle::SE_PushButtonContents) {
        const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
        rect.adjust(margin / 2, 0, -margin / 2, 0);
    }
    return rect;
}

bool buttonFits(const QAbstractButton& button)
{
    const QRect area = captionArea(button);
    const QFontMetrics metrics = button.fontMetrics();
    // Only a caption that its control draws wrapped may take more than one line.
    const bool wraps
        = button.inherits("virel::WrappingOption") || button.inherits("virel::WrappingButton");
    const QRect needed = wraps
        ? metrics.boundingRect(area, Qt::AlignLeft | Qt::TextWordWrap, button.text())
        : QRect(area.topLeft(), QSize(metrics.horizontalAdvance(button.text()), metrics.height()));
    return needed.width() <= area.width() && needed.height() <= area.height();
}

bool boxFits(const QLineEdit& box)
{
    QStyleOptionFrame option;
    option.initFrom(&box);
    option.rect = box.rect();
    option.lineWidth = box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box);
    // The line edit keeps two pixels free at either end of its contents.
    const QRect area = box.style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, &box)
                           .adjusted(2, 0, -2, 0);
    const QFontMetrics metrics = box.fontMetrics();
    return metrics.horizontalAdvance(box.text()) <= area.width()
        && metrics.height() <= area.height();
}

bool titleFits(const QGroupBox& frame)
{
    // The title stands indented by the frame's corner on its left and needs as much on
    // its right.
    return frame.fontMetrics().horizontalAdvance(frame.title()) + 16 <= frame.width();
}

// A label sizes itself to its text; what can go wrong is that it then reaches into a
// control placed beside it.
QStringList labelCollisions(const QLabel& label)
{
    QStringList found;
    if (label.text().isEmpty() || !label.parentWidget())
        return found;
    for (QObject* object : label.parentWidget()->children()) {
        auto* other = qobject_cast<QWidget*>(object);
        if (!other || other == &label || other->isWindow()
            || !other->isVisibleTo(label.parentWidget()))
            continue;
        if (label.geometry().intersects(other->geometry()))
            found << named(label, label.text()) + QStringLiteral(" runs into ")
                    + named(*other, QString());
    }
    if (label.width() < label.sizeHint().width() && !label.wordWrap())
        found << named(label, label.text());
    return found;
}

} // namespace

QStringList cutCaptions(const QWidget& window)
{
    QStringList cut;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&window))
            continue;
        if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            if (!button->text().isEmpty() && !buttonFits(*button))
                cut << named(*button, button->text());
        } else if (const auto* box = qobject_cast<const QLineEdit*>(control)) {
            // The editors inside combo boxes and spin boxes are the outer control's.
            if (!box->parentWidget()->inherits("QComboBox") && !boxFits(*box))
                cut << named(*box, box->text());
        } else if (const auto* frame = qobject_cast<const QGroupBox*>(control)) {
            if (!titleFits(*frame))
                cut << named(*frame, frame->title());
        } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
            cut << labelCollisions(*label);
        }
    }
    return cut;
}

} // namespace virel::test
