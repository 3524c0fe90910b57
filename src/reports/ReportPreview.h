#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

class QLabel;
class QToolButton;

namespace virel {

// The page image PrintBox: shows the page at its full size and follows the pointer
// while the left button drags it.
class PageBox : public QWidget {
    Q_OBJECT
public:
    explicit PageBox(QWidget* parent = nullptr);

    void setImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage m_image;
    QPoint m_dragStart;
};

// The preview panel PrintWin over the whole report window: the page image, which the
// user drags about, and the print button Command3 above it. A click on the panel
// beside the image hides it.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(QWidget* parent = nullptr);

    PageBox* page() const { return m_page; }

Q_SIGNALS:
    void printRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    PageBox* m_page;
    QToolButton* m_print;
    QLabel* m_sheet;
};

} // namespace virel
