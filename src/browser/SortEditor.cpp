/*
 * Moves field names between two lists by row index and turns down rows outside the list, -1
 * included, without changing anything. open() comes first, as it fills both lists.
 */
#include "browser/SortEditor.h"

#include "core/TrafficFields.h"
#include "core/TrafficFilter.h"

#include <array>
#include <optional>

namespace virel {

void SortEditor::open(const QStringList& sortList)
{
    m_current = sortList;
    m_available.clear();
    std::array<bool, kFieldCount> inSort {};
    // Entries that sortField() does not recognise stay in the current sort but take no field off
    // the offer.
    for (const QString& entry : sortList)
        if (const std::optional<Field> field = sortField(entry))
            inSort[index(*field)] = true;
    for (std::size_t i = 0; i < kFieldCount; ++i)
        if (!inSort[i])
            m_available << QString::fromLatin1(
                kFieldNames[i].data(), qsizetype(kFieldNames[i].size()));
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
    // The last row has no neighbour below: with 3 entries, row 2 comes back as 2, while row 1
    // becomes 2.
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
