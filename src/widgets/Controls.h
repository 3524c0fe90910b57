#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace virel {

// The windows are laid out in fixed pixels, as they were designed: every control gets
// its object name, the name the tests drive it by, and its place.
template <class Control> Control* placed(Control* control, const char* name, QRect place)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(place);
    return control;
}

// A caption of plain text with its top left corner at `place`, as wide as its text.
// `name` may be nullptr for a caption that nothing looks up.
QLabel* addLabel(QWidget* parent, const QString& text, QPoint place, const char* name = nullptr);

QPushButton* addButton(QWidget* parent, const char* name, const QString& caption, QRect place);

// A one-line box the user types into, such as a day box, holding `text`.
QLineEdit* addTextBox(QWidget* parent, const char* name, QRect place, const QString& text = {});

} // namespace virel
