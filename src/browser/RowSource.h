#pragma once

#include <QList>
#include <QStringList>
#include <QVariantList>

namespace virel {
class JobControl;
}

namespace virel {

// A query result that a grid reads a few rows at a time. Each call reads what it
// needs and leaves no statement open, so the database is never held between reads.
class RowSource {
public:
    virtual ~RowSource() = default;

    virtual QStringList columnNames() const = 0;
    virtual int rowCount() const = 0;
    // Rows first to first + count - 1 (all within rowCount()), one value per column.
    // Throws AppError when the database fails.
    virtual QList<QVariantList> readRows(int first, int count) = 0;

    // False when readRows(first, count) would first have to read slowly (the keys of a
    // whole sorted result, say): the grid then calls prepareRows on a thread of its own,
    // and nothing else of the source meanwhile, and reads the rows once it has returned.
    virtual bool isReadyFor(int /*first*/, int /*count*/) const { return true; }
    // Does that slow part, stopping at control.checkStop(). Throws AppError.
    virtual void prepareRows(int /*first*/, int /*count*/, const JobControl& /*control*/) { }
};

} // namespace virel
