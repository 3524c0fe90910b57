#pragma once

#include "archive/ArchiveDay.h"
#include "archive/ArchiveGroups.h"
#include "archive/ArchiveQueries.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace virel {

class Database;
class SqlArguments;

// What the check found that the backup and the new database disagree on, as a value:
// ArchiveTexts words it.
struct ArchiveDisagreement {
    enum class Kind {
        // `day`: the records whose dates name the day (`backup`) are not those the
        // summaries were selected from (`created`).
        DaySelection,
        // `day`: the new database has a summary of `group` that no old record makes.
        ExtraGroup,
        // `day`: `group` has two summaries.
        GroupTwice,
        // `day`: the byte sums of `group` differ (`backup.orig/term`, `created.orig/term`).
        GroupSums,
        // `day`: the record of `group` is not marked as the day's summary.
        NotMarked,
        // `day`: the new database has no summary of `group`.
        MissingGroup,
        // The records from `day` (the period's end) on and those without a date.
        KeptRecords,
        // The new database has `created.records` records, the summaries and the kept
        // records are `backup.records`.
        RecordCount,
        // The address-name pairs: their number (`records`) and the two sums of their
        // lengths (`orig`, `term`).
        Pairs,
        // The import's resume point was not carried over.
        ResumePoint,
        // The old table's whole (`backup`) is not what was sorted by dates (`created`).
        SortedWhole,
        // The new database's day summaries disagree with its records, on `days` (as
        // stored, "2006-06-26") or on the list of records they leave out.
        Summaries,
    };

    Kind kind = Kind::ResumePoint;
    QDate day;
    // The group's four fields (source interface and address, destination interface
    // and address); an empty one is a NULL.
    QList<std::optional<QString>> group;
    ArchiveTally backup;
    ArchiveTally created;
    QStringList days;
};

// What a check that held found, for the Log list.
struct ArchiveCheckFigures {
    std::int64_t backupRecords = 0;
    // Records dated before `firstDay`, summarised over `dayCount` days into `summaries`,
    // and kept from `endDay` on or without a date.
    QDate firstDay;
    std::int64_t dropped = 0;
    int dayCount = 0;
    std::int64_t summarised = 0;
    std::int64_t summaries = 0;
    QDate endDay;
    std::int64_t kept = 0;
    std::int64_t pairs = 0;
};

// The proof an archived database gives before it may take the place of base.mdb: read
// back from the new database and compared with the old records, summed here by a method
// of their own (a hash table, not SQLite's grouping), so a fault in the grouped query or
// in the copying cannot prove itself right. A day's old records are summed as the
// grouped query that summarises them reads them (takeDayRecord), so they are read once;
// a day whose records were not taken so is read here on the check's own connection.
//
// Every old record is accounted for: the check sorts them all, by the day their dates
// name (storedDayOf, not SQL), into those dropped before the first day, those of each
// day of the period and those kept unchanged, and each class must agree with the new
// database in number and byte sums, and the three together are as many records as the
// old table counts.
class ArchiveCheck {
public:
    ArchiveCheck(Database& oldData, Database& newData, ArchivePeriod period);
    // The same of the tables or views each source names: on a server both sides are
    // read on the run's one connection, inside its transaction.
    ArchiveCheck(Database& oldData, archivesql::CheckSource oldSource, Database& newData,
        archivesql::CheckSource newSource, ArchivePeriod period);

    // One old record of day `index` as the day's grouped query reads it, in the same
    // pass (the group fields, then origsent and termsent): summed into its group. A
    // day's records come together, and endDay() follows them.
    void takeDayRecord(int index, const SqlArguments& record);
    void endDay(int index);

    // Sorts the next page of old records into their classes; false once all are sorted.
    // Comes before the other steps.
    bool sortNextRecords();

    // The keys of the records sorted since the last call whose date is there but names
    // no day (a text that is no day of the calendar, or not a text at all): kept, as
    // the records from the end day on and those without a date are. The copy takes
    // them from here instead of looking for them along the whole date index; the check
    // still counts what the new database keeps by its own SQL condition (checkRest).
    std::vector<std::int64_t> takeUndatedKeys();
    // On a server, where the records are sorted in one query: the first ten characters
    // of the dates that name no day, for the copy to keep the records so dated.
    const QStringList& namelessDates() const { return m_namelessDates; }

    // One day of the period: every group of the old records has one summary record with
    // the same byte sums, marked as a summary and dated at the day's last second, and
    // there is no other summary; the records summed are all those whose dates name the
    // day. Nothing when it holds, else what disagrees.
    std::optional<ArchiveDisagreement> checkDay(int index);

    // Everything else: the records kept unchanged and the address-name pairs in number
    // and byte sums, the import's resume point, no record in the new database that
    // neither a summary nor a copy explains, and the three classes of old records
    // together the old table's whole.
    std::optional<ArchiveDisagreement> checkRest();

    // Every step at once, for callers that need not stop part-way.
    std::optional<ArchiveDisagreement> checkAll();

    // What was checked, for the Log list.
    ArchiveCheckFigures figures() const;

    using Tally = ArchiveTally;

private:
    void readDayRecords(int index);
    bool sortAllRecords(const std::string& endDay, const std::string& firstDay,
        const std::vector<std::string>& dayTexts);

    Database& m_old;
    archivesql::CheckSource m_oldSource;
    Database& m_new;
    archivesql::CheckSource m_newSource;
    ArchivePeriod m_period;
    // The classes as the dates name them: before the first day, each day, kept.
    Tally m_dropped;
    std::vector<Tally> m_days;
    Tally m_kept;
    // The old records of each day by group.
    ArchiveGroups m_groups;
    std::int64_t m_lastKey = 0;
    std::vector<std::int64_t> m_undatedKeys;
    QStringList m_namelessDates;
    bool m_sortedAll = false;
    std::int64_t m_summaries = 0;
    std::int64_t m_pairs = 0;
};

} // namespace virel
