/*
 * Creates child widgets that their Qt parent owns and deletes; buttons and text boxes take a fixed
 * rectangle through placed(), a label only a corner.
 */
#include "widgets/Controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace virel {

QLabel* addLabel(QWidget* parent, const QString& text, QPoint place, const char* name)
{
    auto* label = new QLabel(text, parent);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->move(place);
    // Measures the text once: a longer one set later needs another adjustSize.
    label->adjustSize();
    return label;
}

QPushButton* addButton(QWidget* parent, const char* name, const QString& caption, QRect place)
{
    return placed(new QPushButton(caption, parent), name, place);
}

QLineEdit* addTextBox(QWidget* parent, const char* name, QRect place, const QString& text)
{
    return placed(new QLineEdit(text, parent), name, place);
}

} // namespace virel
