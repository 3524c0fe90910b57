/*
 * Builds the sort editor's lists and buttons and passes the clicks to a SortEditor, which holds
 * the working order; the list widgets only mirror it. openOver() loads it from the panel's sort
 * list, moves refill both widgets from it, and accept() writes the result back. The panel is held
 * from opening until accepting.
 */
#include "browser/SortWin.h"

#include "browser/FilterPanel.h"
#include "widgets/Controls.h"
#include "widgets/Palette.h"

#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace virel {
namespace {

QToolButton* addArrowButton(QWidget* parent, const char* name, Qt::ArrowType arrow, QRect place)
{
    auto* button = placed(new QToolButton(parent), name, place);
    button->setArrowType(arrow);
    return button;
}

QListWidget* addList(QWidget* parent, const char* name, const QString& label, QRect place)
{
    addLabel(parent, label, { place.left(), 8 });
    auto* list = placed(new QListWidget(parent), name, place);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

} // namespace

SortWin::SortWin(FilterPanel* panel, QWidget* window)
    : QFrame(window)
    , m_panel(panel)
{
    setObjectName(QStringLiteral("SortWin"));
    fillBackground(this, kPanelGrey);
    resize(353, 201);

    m_all = addList(this, "AllSort", QStringLiteral("Поля для сортировки:"), { 8, 24, 153, 145 });
    m_current
        = addList(this, "CurSort", QStringLiteral("Текущая сортировка:"), { 192, 24, 153, 145 });
    auto* in = addButton(this, "Command10", QStringLiteral(">"), { 164, 72, 25, 25 });
    auto* out = addButton(this, "Command11", QStringLiteral("<"), { 164, 104, 25, 25 });
    auto* down = addArrowButton(this, "Command12", Qt::DownArrow, { 192, 169, 17, 16 });
    auto* up = addArrowButton(this, "Command13", Qt::UpArrow, { 208, 169, 17, 16 });
    auto* accept = addButton(this, "Command9", QStringLiteral("Принять"), { 288, 176, 57, 17 });

    connect(in, &QPushButton::clicked, this, &SortWin::moveIn);
    // The double-clicked item is not passed on: moveIn goes by the selection, as it does for the
    // button.
    connect(m_all, &QListWidget::itemDoubleClicked, this, &SortWin::moveIn);
    connect(out, &QPushButton::clicked, this, &SortWin::moveOut);
    connect(m_current, &QListWidget::itemDoubleClicked, this, &SortWin::moveOut);
    connect(down, &QToolButton::clicked, this, &SortWin::moveDown);
    connect(up, &QToolButton::clicked, this, &SortWin::moveUp);
    connect(accept, &QPushButton::clicked, this, &SortWin::accept);
    connect(panel->sortEditorButton(), &QPushButton::clicked, this,
        [this] { openOver(parentWidget()); });
    hide();
}

void SortWin::openOver(QWidget* window)
{
    m_editor.open(m_panel->sortList());
    showLists();
    const QSize outer = window->frameGeometry().size();
    // The position is relative to the parent, while the size used includes the window's frame: for
    // a frame of 1000 by 700 the editor lands at 324, 250.
    move(outer.width() / 2 - width() / 2, outer.height() / 2 - height() / 2);
    raise();
    show();
    m_panel->setHeldBy(this, true);
}

void SortWin::showLists(int currentRow)
{
    // Refilling drops the selection, so after a move in or out the move buttons have no effect
    // until a row is selected again.
    m_all->clear();
    m_all->addItems(m_editor.available());
    m_current->clear();
    m_current->addItems(m_editor.current());
    // Selects the moved entry again, so repeated clicks on an arrow carry the same entry further.
    if (currentRow >= 0)
        m_current->setCurrentRow(currentRow);
}

int SortWin::selectedRow(const QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    // -1 stands for no selection; SortEditor turns it down as out of range.
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

void SortWin::moveIn()
{
    if (m_editor.moveIn(selectedRow(m_all)))
        showLists();
}

void SortWin::moveOut()
{
    if (m_editor.moveOut(selectedRow(m_current)))
        showLists();
}

void SortWin::moveDown()
{
    const int row = selectedRow(m_current);
    // With nothing selected here, a refill would only clear the selection in the other list.
    if (row >= 0)
        showLists(m_editor.moveDown(row));
}

void SortWin::moveUp()
{
    const int row = selectedRow(m_current);
    if (row >= 0)
        showLists(m_editor.moveUp(row));
}

void SortWin::accept()
{
    // The working order is handed over before the panel is released, so the panel comes back with
    // the new sort already in place.
    m_panel->setSortList(m_editor.current());
    hide();
    m_panel->setHeldBy(this, false);
}

} // namespace virel
