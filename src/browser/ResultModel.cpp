/*
 * Serves grid cells by page: data() asks page(), which looks in the cache, then reads from the
 * source, or starts a background job when the source is not ready for those rows. When the job
 * succeeds, preparingEnded() emits dataChanged, the view asks again and page() can then read the
 * rows. While m_preparing is set, page() serves from the cache alone and leaves the source to the
 * job. setSource() swaps source, columns, row count and cache together inside one model reset.
 */
#include "browser/ResultModel.h"

#include "core/AppError.h"
#include "core/BackgroundJob.h"
#include "core/DayText.h"

#include <algorithm>
#include <utility>

namespace virel {
namespace {

} // namespace

ResultModel::ResultModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_cache(kCachedPages)
{
}

ResultModel::~ResultModel()
{
    // The stop is requested first, so that the wait need not last for the whole of a slow read.
    dropPreparing();
    waitForReads();
}

void ResultModel::setSource(std::unique_ptr<RowSource> source)
{
    beginResetModel();
    dropPreparing();
    m_source = std::move(source);
    // With another source the old job may run out on its own, holding the old source; with none,
    // the caller may count on no read being left.
    if (!m_source)
        waitForReads();
    m_columns = m_source ? m_source->columnNames() : QStringList();
    m_rows = m_source ? std::max(0, m_source->rowCount()) : 0;
    m_formats.clear();
    for (int column = 0; column < m_columns.size(); ++column)
        if (m_columns[column].compare(u"date", Qt::CaseInsensitive) == 0)
            m_formats.insert(column, ColumnFormat::Date);
    m_cache.reset();
    m_failing = false;
    endResetModel();
}

ResultModel::ColumnFormat ResultModel::columnFormat(int column) const
{
    return m_formats.value(column, ColumnFormat::Plain);
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

bool ResultModel::isPreparingRows() const
{
    return m_preparing != nullptr;
}

void ResultModel::waitForReads()
{
    // Jobs are children of the model until they are deleted, so this also finds those that
    // dropPreparing() has let go of.
    for (BackgroundJob* job : findChildren<BackgroundJob*>(Qt::FindDirectChildrenOnly))
        job->wait();
}

void ResultModel::startPreparing(int first, int count) const
{
    auto* job = new BackgroundJob(const_cast<ResultModel*>(this));
    connect(job, &BackgroundJob::finished, this,
        [model = const_cast<ResultModel*>(this), job] { model->preparingEnded(job); });
    m_preparing = job;
    // The job holds the source only while it works: the last holder closes its
    // connection, on whichever thread lets go of it last.
    job->start([source = m_source, first, count](JobControl& control) mutable {
        // Moved out of the capture, so the reference ends when this call returns and not when the
        // job object is deleted.
        const std::shared_ptr<RowSource> held = std::move(source);
        held->prepareRows(first, count, control);
    });
}

void ResultModel::preparingEnded(BackgroundJob* job)
{
    // Deferred, as this runs in answer to the job's own signal; jobs dropped earlier are deleted
    // here too.
    job->deleteLater();
    if (job != m_preparing)
        return; // for a result shown no longer
    m_preparing = nullptr;
    if (!job->succeeded()) {
        // A job with neither success nor a failure to show ends silently.
        if (job->failure())
            noteReadFailed(job->failureReason());
        return;
    }
    // With no cells the bottom-right index would be invalid. The whole grid is announced, since
    // any row in view may have been left empty while the job ran.
    if (m_rows > 0 && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
    Q_EMIT rowsPrepared();
}

void ResultModel::dropPreparing()
{
    if (!m_preparing)
        return;
    // Not waited for: its keys are of no use, and it stops at its next safe point.
    m_preparing->requestStop();
    // preparingEnded() compares against this, so the end of a dropped job is ignored apart from
    // its deletion.
    m_preparing = nullptr;
}

const PageCache::Rows* ResultModel::page(int page) const
{
    if (const PageCache::Rows* rows = m_cache.find(page))
        return rows;
    // Empty cells until the rows are prepared; they are asked for again then.
    if (m_preparing)
        return nullptr;
    const std::uint64_t generation = m_cache.generation();
    const int first = page * kPageRows;
    // The last page may be short: of 130 rows, page 2 starts at 128 and asks for 2.
    const int count = std::min(kPageRows, m_rows - first);
    if (!m_source->isReadyFor(first, count)) {
        startPreparing(first, count);
        return nullptr;
    }
    try {
        PageCache::Rows rows = m_source->readRows(first, count);
        m_failing = false;
        if (m_cache.insert(generation, page, std::move(rows)))
            return m_cache.find(page);
    } catch (const std::exception& error) {
        // A view asks for data while it paints: report the failure, never throw into it.
        noteReadFailed(reasonOf(error));
    }
    return nullptr;
}

void ResultModel::noteReadFailed(const QString& reason) const
{
    if (!std::exchange(m_failing, true))
        Q_EMIT readFailed(reason);
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole)
        return {};
    const PageCache::Rows* rows = page(index.row() / kPageRows);
    if (rows == nullptr)
        return {};
    const int inPage = index.row() % kPageRows;
    // Guards against a source that returns fewer rows or values than the model counted; such cells
    // stay empty.
    if (inPage >= rows->size() || index.column() >= (*rows)[inPage].size())
        return {};
    const QVariant& value = (*rows)[inPage][index.column()];
    const ColumnFormat format = columnFormat(index.column());
    if (role == Qt::TextAlignmentRole) {
        // Numbers line up on their last digit, as in a spreadsheet.
        const int type = value.typeId();
        const bool number
            = type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Double;
        return number ? QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter))
                      : QVariant();
    }
    // The edit role gets the stored value untouched, and a null is never passed to the date
    // formatter.
    if (role == Qt::EditRole || value.isNull())
        return value;
    switch (format) {
    case ColumnFormat::Date:
        return shownStoredDateTime(value.toString());
    case ColumnFormat::Plain:
        break;
    }
    return value;
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_columns.size())
        return m_columns[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

} // namespace virel
