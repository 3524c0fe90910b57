#include "browser/SortEditor.h"

#include "core/TrafficFields.h"

namespace virel {

void SortEditor::open(const QStringList& sortList)
{
    m_current = sortList;
    m_available.clear();
    QStringList inSort;
    for (const QString& entry : sortList)
        inSort << entry.toUpper();
    for (const std::string_view name : kFieldNames) {
        const QString field = QString::fromLatin1(name.data(), qsizetype(name.size()));
        if (!inSort.contains(field.toUpper()))
            m_available << field;
    }
}

bool SortEditor::moveIn(int row)
{
    if (row < 0 || row >= m_available.size())
        return false;
    m_current << m_available.takeAt(row);
    return true;
}

bool SortEditor::moveOut(int row)
{
    if (row < 0 || row >= m_current.size() || m_current.size() == 1)
        return false;
    m_available << m_current.takeAt(row);
    return true;
}

int SortEditor::moveDown(int row)
{
    if (row < 0 || row + 1 >= m_current.size())
        return row;
    m_current.swapItemsAt(row, row + 1);
    return row + 1;
}

int SortEditor::moveUp(int row)
{
    if (row <= 0 || row >= m_current.size())
        return row;
    m_current.swapItemsAt(row, row - 1);
    return row - 1;
}

} // namespace virel
