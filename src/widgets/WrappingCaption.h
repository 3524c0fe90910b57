#pragma once

#include <QPushButton>
#include <QRadioButton>

namespace virel {

// A push button whose caption wraps onto several lines when the button is narrower
// than the text, as the taller command buttons of the main window need.
class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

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
