#pragma once

#include "browser/RowSource.h"
#include "store/ResultSet.h"

namespace virel {

// A small result read at once (the address-name pairs) shown through the same grid model
// as the traffic records.
class ResultSetRowSource : public RowSource {
public:
    explicit ResultSetRowSource(ResultSet result)
        : m_result(std::move(result))
    {
    }

    QStringList columnNames() const override { return m_result.columnNames(); }
    int rowCount() const override { return int(m_result.rowCount()); }
    QList<QVariantList> readRows(int first, int count) override
    {
        return m_result.rows().mid(first, count);
    }

private:
    ResultSet m_result;
};

} // namespace virel
