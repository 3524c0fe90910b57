#pragma once

#include "browser/PageCache.h"
#include "browser/RowSource.h"

#include <QAbstractTableModel>
#include <QHash>

#include <memory>

namespace virel {

class BackgroundJob;

// A read-only grid model over a query result that is read lazily, a page of rows at a
// time as rows come into view, so a result of millions of rows opens at once, jumps
// to any row without reading the rows before it and holds only a few pages in
// memory. Where a page needs a slow read first (the keys of a sorted result, for a jump
// into its middle), that read runs on a thread of its own: the rows in view stay empty
// meanwhile and show once it has landed (dataChanged), so the window never waits for
// it. A new result drops what a read for the old one brings. Columns are captioned with the
// result's column names; a column named `date` shows its stored 'YYYY-MM-DD HH:MM:SS' texts as
// dd.MM.yyyy hh:mm:ss.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageRows = 64;
    static constexpr int kCachedPages = 32;

    explicit ResultModel(QObject* parent = nullptr);
    ~ResultModel() override;

    // Shows another result (none with nullptr).
    void setSource(std::unique_ptr<RowSource> source);
    void clear() { setSource(nullptr); }
    RowSource* source() const { return m_source.get(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const PageCache& cache() const { return m_cache; }
    // Whether a slow read for the rows in view is under way.
    bool isPreparingRows() const;

    // Blocks until every slow read under way, for this result or an earlier one, has
    // returned: so nothing reads the database any longer once the model shows none.
    void waitForReads();

Q_SIGNALS:
    // A page could not be read; its cells stay empty until the next try. Said once for
    // a run of failures: a view tries again at every repaint, so it is said again only
    // after a page was read or another result is shown.
    void readFailed(const QString& reason) const;
    // A slow read has landed and the rows it was for show now (after their dataChanged).
    void rowsPrepared();

private:
    enum class ColumnFormat { Plain, Date };
    ColumnFormat columnFormat(int column) const;
    const PageCache::Rows* page(int page) const;
    void noteReadFailed(const QString& reason) const;
    void startPreparing(int first, int count) const;
    void preparingEnded(BackgroundJob* job);
    void dropPreparing();

    // Shared with the job that prepares its rows, so that a result replaced meanwhile
    // lives (with its connection) until that job has returned.
    std::shared_ptr<RowSource> m_source;
    QStringList m_columns;
    int m_rows = 0;
    QHash<int, ColumnFormat> m_formats;
    mutable PageCache m_cache;
    // Set from a failed read until a page is read again.
    mutable bool m_failing = false;
    // The job preparing rows of this result, if any; while it runs the window's thread
    // leaves the source alone (its connection serves one thread at a time).
    mutable BackgroundJob* m_preparing = nullptr;
};

} // namespace virel
