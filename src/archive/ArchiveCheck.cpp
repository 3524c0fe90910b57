#include "archive/ArchiveCheck.h"

#include "archive/ArchiveDay.h"
#include "archive/ArchiveQueries.h"
#include "core/DayText.h"
#include "store/Database.h"
#include "store/RowWatch.h"
#include "store/Statement.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace virel {
namespace {

constexpr int kGroupColumns = 4;
// Old records sorted by their dates per step, between which a run may stop.
constexpr int kSortPage = 20000;
constexpr int kOrigColumn = 4;
constexpr int kTermColumn = 5;

using GroupFields = QList<std::optional<QString>>;

// The group's fields as a row of the new database holds them.
GroupFields groupFields(const Statement& row)
{
    GroupFields fields;
    for (int column = 0; column < kGroupColumns; ++column)
        fields << (row.isNull(column) ? std::nullopt : std::optional(row.textAt(column)));
    return fields;
}

// The same for a group the new database lacks: its fields as they compare, in small
// letters.
GroupFields groupFields(const ArchiveGroups& groups, const ArchiveGroups::Group& group)
{
    GroupFields fields;
    for (const std::uint32_t number : group.fields) {
        const std::string* text = groups.text(number);
        fields << (text ? std::optional(QString::fromStdString(*text)) : std::nullopt);
    }
    return fields;
}

// A finding about one group of a day.
ArchiveDisagreement groupFinding(ArchiveDisagreement::Kind kind, QDate day, GroupFields group)
{
    ArchiveDisagreement found;
    found.kind = kind;
    found.day = day;
    found.group = std::move(group);
    return found;
}

// A finding that compares what the backup holds with what the new database holds.
ArchiveDisagreement tallyFinding(ArchiveDisagreement::Kind kind, const ArchiveTally& backup,
    const ArchiveTally& created, QDate day = {})
{
    ArchiveDisagreement found;
    found.kind = kind;
    found.day = day;
    found.backup = backup;
    found.created = created;
    return found;
}

// A query's single row of whole numbers (count and sums).
std::array<std::int64_t, 3> totals(
    Database& database, std::string_view sql, const QVariantList& values)
{
    Statement statement = database.prepare(sql);
    statement.bindAll(values);
    std::array<std::int64_t, 3> row {};
    if (statement.step())
        for (int column = 0; column < statement.columnCount() && column < 3; ++column)
            row[std::size_t(column)] = statement.int64At(column);
    statement.reset();
    return row;
}

ArchiveCheck::Tally tallyOf(const std::array<std::int64_t, 3>& row)
{
    return { row[0], std::uint64_t(row[1]), std::uint64_t(row[2]) };
}

QList<QByteArrayList> resumePoint(Database& database, const archivesql::CheckSource& source)
{
    QList<QByteArrayList> rows;
    Statement exists = database.prepare(source.hasResumePoint());
    const bool hasTable = exists.step() && exists.int64At(0) > 0;
    exists.reset();
    if (!hasTable)
        return rows;
    Statement select = database.prepare(source.resumePoint());
    while (select.step())
        rows.append({ select.bytesAt(0), select.bytesAt(1), select.bytesAt(2), select.bytesAt(3),
            select.bytesAt(4), select.bytesAt(5) });
    return rows;
}

} // namespace

ArchiveCheck::ArchiveCheck(Database& oldData, Database& newData, ArchivePeriod period)
    : ArchiveCheck(
        oldData, archivesql::CheckSource::file(), newData, archivesql::CheckSource::file(), period)
{
}

ArchiveCheck::ArchiveCheck(Database& oldData, archivesql::CheckSource oldSource, Database& newData,
    archivesql::CheckSource newSource, ArchivePeriod period)
    : m_old(oldData)
    , m_oldSource(std::move(oldSource))
    , m_new(newData)
    , m_newSource(std::move(newSource))
    , m_period(period)
    , m_days(std::size_t(period.dayCount()))
    , m_groups(period.dayCount())
{
}

void ArchiveCheck::takeDayRecord(int index, const SqlArguments& record)
{
    m_groups.take(index, record);
}

void ArchiveCheck::endDay(int index)
{
    m_groups.endDay(index);
}

// A day whose records no grouped query handed over: read here, on the check's own
// connection, with the same bounds.
void ArchiveCheck::readDayRecords(int index)
{
    const QDate day = m_period.day(index);
    const std::string first = storedDay(day);
    const std::string past = pastStoredDay(day);
    Statement records = m_old.prepare(m_oldSource.dayRecords());
    records.bindTextView(1, first);
    records.bindTextView(2, past);
    while (records.step()) {
        if (m_oldSource.sortsInOneQuery())
            m_groups.takeSummed(index, records);
        else
            m_groups.take(index, records);
    }
    records.reset();
    m_groups.endDay(index);
}

// Each record goes to exactly one class, by the day its date names as storedDayOf
// reads it: before the first day (or before the end day, when no day is summarised)
// it is dropped, from the first day to the day before the end it belongs to its day,
// and from the end day on, or naming no day, it is kept.
bool ArchiveCheck::sortNextRecords()
{
    const std::string endDay = storedDay(m_period.to);
    const std::string firstDay = m_days.empty() ? endDay : storedDay(m_period.from);
    std::vector<std::string> dayTexts;
    for (int index = 0; index < m_period.dayCount(); ++index)
        dayTexts.push_back(storedDay(m_period.day(index)));

    if (m_oldSource.sortsInOneQuery())
        return sortAllRecords(endDay, firstDay, dayTexts);
    Statement page = m_old.prepare(m_oldSource.recordPage());
    page.bind(1, m_lastKey);
    page.bind(2, std::int64_t(kSortPage));
    bool sorted = false;
    while (page.step()) {
        sorted = true;
        m_lastKey = page.int64At(0);
        const auto day = page.int64At(2) != 0 ? storedDayOf(page.utf8At(1)) : std::nullopt;
        if (!day && !page.isNull(1))
            m_undatedKeys.push_back(m_lastKey);
        Tally* tally = &m_kept;
        if (day && *day < endDay) {
            // The period's days are every day of the calendar from the first on, so the
            // day is found among them.
            tally = *day < firstDay
                ? &m_dropped
                : &m_days[std::size_t(
                    std::lower_bound(dayTexts.begin(), dayTexts.end(), *day) - dayTexts.begin())];
        }
        tally->add(page.int64At(3), page.int64At(4));
    }
    page.reset();
    // The pages the sort read are of no more use: their memory goes back before the
    // new base's indexes and day summaries are made.
    if (!sorted && !m_oldSource.releaseCache().empty())
        m_old.runScript(m_oldSource.releaseCache());
    return sorted;
}

// The same in one query, which sorts the records by the first ten characters of their
// dates: those give the day as storedDayOf() reads it.
bool ArchiveCheck::sortAllRecords(const std::string& endDay, const std::string& firstDay,
    const std::vector<std::string>& dayTexts)
{
    if (m_sortedAll)
        return false;
    m_sortedAll = true;
    Statement days = m_old.prepare(m_oldSource.recordDays());
    days.expectFewRows();
    while (days.step()) {
        const std::string day = days.isNull(0) ? std::string() : std::string(days.utf8At(0));
        const bool namesADay = !days.isNull(0) && days.int64At(1) != 0;
        if (!namesADay && !days.isNull(0))
            m_namelessDates << QString::fromStdString(day);
        Tally* tally = &m_kept;
        if (namesADay && day < endDay) {
            tally = day < firstDay
                ? &m_dropped
                : &m_days[std::size_t(
                    std::lower_bound(dayTexts.begin(), dayTexts.end(), day) - dayTexts.begin())];
        }
        tally->add(days.int64At(3), days.int64At(4), days.int64At(2));
    }
    days.reset();
    return true;
}

std::vector<std::int64_t> ArchiveCheck::takeUndatedKeys()
{
    return std::exchange(m_undatedKeys, {});
}

std::optional<ArchiveDisagreement> ArchiveCheck::checkAll()
{
    while (sortNextRecords()) { }
    for (int index = 0; index < m_period.dayCount(); ++index)
        if (auto disagreement = checkDay(index))
            return disagreement;
    return checkRest();
}

std::optional<ArchiveDisagreement> ArchiveCheck::checkDay(int index)
{
    using Kind = ArchiveDisagreement::Kind;
    const QDate day = m_period.day(index);
    const std::string first = storedDay(day);
    const std::string past = pastStoredDay(day);

    if (!m_groups.hasDay(index))
        readDayRecords(index);
    const Tally& selected = m_groups.selected(index);
    const Tally& dated = m_days[std::size_t(index)];
    if (selected != dated)
        return tallyFinding(Kind::DaySelection, dated, selected, day);

    Statement summaries = m_new.prepare(m_newSource.daySummaries());
    summaries.bindTextView(1, first);
    summaries.bindTextView(2, past);
    const QString mark = summaryMark();
    const QString summarised = QString::fromStdString(summaryDate(day));
    std::optional<ArchiveDisagreement> disagreement;
    while (!disagreement && summaries.step()) {
        ArchiveGroups::Group* const found = m_groups.find(index, summaries);
        const std::uint64_t orig = std::uint64_t(summaries.int64At(kOrigColumn));
        const std::uint64_t term = std::uint64_t(summaries.int64At(kTermColumn));
        if (!found) {
            disagreement = groupFinding(Kind::ExtraGroup, day, groupFields(summaries));
        } else if (!m_groups.markSummarised(index, *found)) {
            disagreement = groupFinding(Kind::GroupTwice, day, groupFields(summaries));
        } else if (found->orig != orig || found->term != term) {
            disagreement = groupFinding(Kind::GroupSums, day, groupFields(summaries));
            disagreement->backup = { 0, found->orig, found->term };
            disagreement->created = { 0, orig, term };
        } else if (summaries.textAt(6) != mark || summaries.textAt(7) != mark
            || summaries.textAt(8) != mark || summaries.int64At(9) != 0
            || summaries.int64At(10) != 0 || summaries.textAt(11) != summarised) {
            disagreement = groupFinding(Kind::NotMarked, day, groupFields(summaries));
        } else {
            ++m_summaries;
        }
    }
    summaries.reset();
    if (disagreement)
        return disagreement;
    if (const ArchiveGroups::Group* missing = m_groups.firstUnsummarised(index))
        return groupFinding(Kind::MissingGroup, day, groupFields(m_groups, *missing));
    m_groups.release(index);
    return std::nullopt;
}

std::optional<ArchiveDisagreement> ArchiveCheck::checkRest()
{
    using Kind = ArchiveDisagreement::Kind;
    const QString endDay = QString::fromStdString(storedDay(m_period.to));
    const Tally newKept = tallyOf(totals(m_new, m_newSource.keptTotals(), { endDay }));
    if (newKept != m_kept)
        return tallyFinding(Kind::KeptRecords, m_kept, newKept, m_period.to);

    const std::int64_t newRecords = totals(m_new, m_newSource.recordCount(), {})[0];
    if (newRecords != m_summaries + m_kept.records)
        return tallyFinding(
            Kind::RecordCount, { m_summaries + m_kept.records, 0, 0 }, { newRecords, 0, 0 });

    const auto oldPairs = totals(m_old, m_oldSource.pairSums(), {});
    const auto newPairs = totals(m_new, m_newSource.pairSums(), {});
    if (oldPairs != newPairs)
        return tallyFinding(Kind::Pairs, tallyOf(oldPairs), tallyOf(newPairs));
    m_pairs = oldPairs[0];

    if (resumePoint(m_old, m_oldSource) != resumePoint(m_new, m_newSource))
        return tallyFinding(Kind::ResumePoint, {}, {});

    // The classes were sorted page by page: together they must be the whole table. Each
    // page starts past the last key of the one before, so no record was sorted twice,
    // and as many as the table holds are then every one of them, byte sums and all;
    // the sums are read only to say how the two differ.
    Tally sorted = m_dropped;
    for (const Tally& day : m_days)
        sorted += day;
    sorted += m_kept;
    if (sorted.records != totals(m_old, m_oldSource.recordCount(), {})[0])
        return tallyFinding(
            Kind::SortedWhole, tallyOf(totals(m_old, m_oldSource.recordTotals(), {})), sorted);
    return std::nullopt;
}

ArchiveCheckFigures ArchiveCheck::figures() const
{
    ArchiveCheckFigures figures;
    for (const Tally& day : m_days)
        figures.summarised += day.records;
    figures.backupRecords = m_dropped.records + figures.summarised + m_kept.records;
    figures.firstDay = m_days.empty() ? m_period.to : m_period.from;
    figures.dropped = m_dropped.records;
    figures.dayCount = m_period.dayCount();
    figures.summaries = m_summaries;
    figures.endDay = m_period.to;
    figures.kept = m_kept.records;
    figures.pairs = m_pairs;
    return figures;
}

} // namespace virel
