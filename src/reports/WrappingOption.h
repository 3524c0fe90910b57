#pragma once

#include <QRadioButton>

namespace virel {

// An option button whose caption wraps onto a second line within its width, as the
// two report kinds "Для Wan интерфейса" need.
class WrappingOption : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace virel
