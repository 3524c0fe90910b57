/*
 * Paints a globe with a name tag over its lower right onto a transparent image. Most measures are
 * shares of the requested size, while pen widths and a few small offsets are fixed pixels. The
 * order of drawing matters, as later shapes cover earlier ones.
 */
#include "naming/NamesPicture.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace virel {

QImage namesPicture(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage of a given size holds uninitialised pixels, so it is cleared before anything is
    // painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // The globe fills the left and upper part, its meridians and parallels in lighter blue.
    const qreal side = std::min(size.width(), size.height()) * 0.8;
    // The shorter edge sets the diameter, so the globe stays round in an oblong image; 100 by 100
    // gives a circle of 80 with its centre at (41, 41).
    const QRectF globe(1, 1, side, side);
    const QColor sea(0x30, 0x70, 0xC0);
    const QColor grid(0xB0, 0xD0, 0xF0);
    painter.setPen(QPen(sea.darker(140), 1.5));
    painter.setBrush(sea);
    painter.drawEllipse(globe);
    // Without this the wider meridian ellipse, drawn second, would be filled and cover the
    // narrower one.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(grid, 1));
    for (const qreal share : { 0.25, 0.6 })
        painter.drawEllipse(QRectF(globe.center().x() - globe.width() * share / 2, globe.top(),
            globe.width() * share, globe.height()));
    painter.drawLine(
        QPointF(globe.center().x(), globe.top()), QPointF(globe.center().x(), globe.bottom()));
    for (const qreal height : { 0.3, 0.5, 0.7 }) {
        const qreal y = globe.top() + globe.height() * height;
        // Half the chord of a circle at this height, from Pythagoras with radius 0.5: at 0.3 it is
        // sqrt(0.25 - 0.04), about 0.458, so 36.7 for a globe 80 wide. The parallels thus end on
        // the globe's edge.
        const qreal half = std::sqrt(0.25 - (height - 0.5) * (height - 0.5)) * globe.width();
        painter.drawLine(
            QPointF(globe.center().x() - half, y), QPointF(globe.center().x() + half, y));
    }

    // The tag at the lower right, tied to the globe by a string, with lines of writing.
    const QRectF tag(
        size.width() * 0.45, size.height() * 0.58, size.width() * 0.5, size.height() * 0.36);
    painter.setPen(QPen(QColor(0x70, 0x50, 0x20), 1.2));
    painter.drawLine(globe.center() + QPointF(side * 0.25, side * 0.25),
        QPointF(tag.left() + 6, tag.top() + tag.height() / 2));
    QPainterPath outline;
    // Starts at the tip halfway down the left side; the shoulders lie half the tag's height
    // further right, which makes the slanted edges run at 45 degrees.
    outline.moveTo(tag.left(), tag.top() + tag.height() / 2);
    outline.lineTo(tag.left() + tag.height() / 2, tag.top());
    outline.lineTo(tag.right(), tag.top());
    outline.lineTo(tag.right(), tag.bottom());
    outline.lineTo(tag.left() + tag.height() / 2, tag.bottom());
    outline.closeSubpath();
    painter.setBrush(QColor(0xFF, 0xE8, 0xA0));
    painter.drawPath(outline);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(tag.left() + 6, tag.top() + tag.height() / 2), 2, 2);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
    // The writing begins just right of the shoulders, where the tag has its full height.
    const qreal textLeft = tag.left() + tag.height() / 2 + 2;
    for (const qreal line : { 0.35, 0.65 }) {
        const qreal y = tag.top() + tag.height() * line;
        painter.drawLine(QPointF(textLeft, y), QPointF(tag.right() - 4, y));
    }
    // Ends painting while the image is still here, so no active painter is left on it when it is
    // returned.
    painter.end();
    return image;
}

} // namespace virel
