#pragma once

#include <QPushButton>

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

} // namespace virel
