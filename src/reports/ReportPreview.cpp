#include "reports/ReportPreview.h"

#include "reports/PrintButton.h"
#include "reports/ReportSheets.h"
#include "widgets/Controls.h"
#include "widgets/Palette.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace virel {

PageBox::PageBox(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PrintBox"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PageBox::setImage(const QImage& image)
{
    m_image = image;
    resize(image.size());
    update();
}

void PageBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    painter.drawImage(area.topLeft(), m_image, area);
}

void PageBox::mousePressEvent(QMouseEvent* event)
{
    // Pressed on the image itself: the panel below must not take it as a click beside.
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_dragStart = event->position().toPoint();
}

void PageBox::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The grabbed point stays under the pointer: moving by the pointer's offset from it.
    move(pos() + event->position().toPoint() - m_dragStart);
}

ReportPreview::ReportPreview(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PrintWin"));
    fillBackground(this, Qt::white);

    m_page = new PageBox(this);
    m_page->move(0, 0);

    // The place of a printed sheet, never shown: the sheets themselves are cut as images
    // (cutSheets) and handed to the platform.
    m_sheet = placed(new QLabel(this), "ReadyToPrint", QRect(QPoint(8, 72), sheetPixelSize()));
    m_sheet->hide();

    // Above the page, so that it stays within reach wherever the page is dragged.
    m_print = addPrintButton(this, "Command3", { 0, 0, 25, 25 });
    m_print->raise();
    connect(m_print, &QToolButton::clicked, this, &ReportPreview::printRequested);
    hide();
}

// Only a left click beside the page closes the preview; the other buttons do nothing
// here, as they do on the page.
void ReportPreview::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        hide();
}

} // namespace virel
