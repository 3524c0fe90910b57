/*
 * Makes a tool button whose printer icon is painted in code for each button added, later shapes
 * covering earlier ones from the sheet down to the light.
 */
#include "reports/PrintButton.h"

#include "widgets/Controls.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace virel {
namespace {

QIcon printerIcon()
{
    QImage image(16, 15, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QColor outline(0x20, 0x20, 0x20);
    // The sheet standing out of the top, with two lines of print.
    painter.setPen(outline);
    painter.setBrush(Qt::white);
    painter.drawRect(4, 0, 7, 6);
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.drawLine(6, 2, 9, 2);
    painter.drawLine(6, 4, 9, 4);
    // The body, its paper slot and the light.
    painter.setPen(outline);
    painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
    // An outlined rectangle reaches one pixel past its given width and height: this one fills
    // columns 0 to 15 and rows 6 to 12, over the sheet's bottom edge.
    painter.drawRect(0, 6, 15, 6);
    painter.setBrush(QColor(0x80, 0x80, 0x80));
    painter.drawRect(3, 10, 9, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x00, 0xC0, 0x00));
    painter.drawRect(12, 8, 2, 1);
    // Painting has to be over before the image is converted.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

QToolButton* addPrintButton(QWidget* parent, const char* name, QRect place)
{
    auto* button = placed(new QToolButton(parent), name, place);
    button->setIcon(printerIcon());
    button->setIconSize(QSize(16, 15));
    return button;
}

} // namespace virel
