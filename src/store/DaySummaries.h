#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace virel {

class Database;

// The day summaries: the record count and the sums of origsent and termsent of the
// traffic records of each day and source address (SourceDay) and of each day and
// destination address (DestinationDay). They are a cache of Statistic, never a source
// of truth: rebuildDaySummaries makes them again from the records at any time.
//
// Only a plain record is summarised: its date is a text "YYYY-MM-DD HH:MM:SS" whose
// time lies within the day, both addresses are texts and both byte counts whole
// numbers. For such records "the date lies between D1 00:00:00 and D2 23:59:59" and
// "the day lies between D1 and D2" select the same records, so a reader of whole days
// gets from the summaries what it gets from the records. Any other record (written by
// another program) stays out of them and is listed in IrregularRecord instead; a
// reader falls back to the records where one lies in its period (see
// hasIrregularRecords). Addresses are kept in every spelling, exactly as the records
// hold them; readers group them as the records' columns do.
//
// Triggers on Statistic keep the summaries exact under the inserts, updates and deletes
// of another program (the sqlite3 tool); only a row that INSERT OR REPLACE removes
// fires no trigger (SQLite fires none for it unless recursive triggers are on), which
// a check (StoreCheck.h) finds and repairs. Our own writers change many records at once and
// keep the summaries in their own code within their transaction, the triggers set
// aside meanwhile (see SummaryTriggersAside).

// The tables, the triggers and the list of irregular records, for a new database
// and for an upgrade (which then fills the tables with rebuildDaySummaries).
void createDaySummaries(Database& database);

// Takes the tables, the triggers and the list away, as far as they are there.
void dropDaySummaries(Database& database);

// Whether the tables, the triggers and the list of irregular records are all there as
// this build makes them (another program may have dropped or altered them).
bool hasDaySummaries(Database& database);

// Makes the summaries anew from the records where hasDaySummaries finds them not as
// this build makes them; for a writer of ours before it sets the triggers aside, in its
// transaction. True when it did.
bool ensureDaySummaries(Database& database);

// Called now and then while the summaries are built, with the day of the records
// being summarised.
using SummaryProgress = std::function<void(const QString& day)>;

// Empties both tables and the list of irregular records and fills them from the
// records in one pass, in the caller's transaction.
void rebuildDaySummaries(Database& database, const SummaryProgress& progress = {});

// Rebuilds one day's rows of both tables from its records.
void rebuildDay(Database& database, const QString& day);

// The days whose rows in either table differ from what their records give, in day
// order: reads every record once, along the date index, one day's sums at a time.
QStringList daysThatDisagree(Database& database);

// The records that are not summarised are listed apart, so that a reader finds at once
// whether any lies in its period. These make that list again from all records, add the
// records stored after the key `afterId` to it (for a writer of ours that stored
// records of its own, with the triggers set aside), and compare it with the records.
void rebuildIrregularRecords(Database& database);
void addIrregularRecords(Database& database, std::int64_t afterId);
bool irregularRecordsAgree(Database& database);

// Whether a record that is not summarised has a date between the two bounds
// (inclusive), as a records query over that period would select it.
bool hasIrregularRecords(Database& database, const QString& lowerBound, const QString& upperBound);

// Whether the summaries answer a records query over the period from `lowerBound` to
// `upperBound` (inclusive, as the date column holds dates): the period is whole days
// (see wholeDaysOf), the file has summaries (a reader may open a file that a build of
// this version has not upgraded yet) and no irregular record lies in it.
bool summariesAnswer(Database& database, const QString& lowerBound, const QString& upperBound);

// The day of a period given as "D1 00:00:00" and "D2 23:59:59": D1 and D2; nullopt
// for bounds of any other form, which the summaries cannot answer.
struct WholeDays {
    QString first;
    QString last;
};
std::optional<WholeDays> wholeDaysOf(const QString& lowerBound, const QString& upperBound);

// The condition a plain record meets, over the columns of Statistic, each name after
// `prefix` ("NEW." in a trigger, "" in a query).
std::string plainRecordSql(const std::string& prefix = {});

// Whether a date text is one a plain record may hold (see above).
bool isPlainDate(std::string_view date);

// Sets the summary triggers aside for as long as it lives: for a writer of ours that
// keeps the summaries in its own code, within its open transaction. The triggers are
// put back before the transaction commits (restore(), or the destructor); a rollback
// puts them back in any case.
class SummaryTriggersAside {
public:
    explicit SummaryTriggersAside(Database& database);
    SummaryTriggersAside(const SummaryTriggersAside&) = delete;
    SummaryTriggersAside& operator=(const SummaryTriggersAside&) = delete;
    ~SummaryTriggersAside();

    void restore();

private:
    Database& m_database;
    bool m_aside = true;
};

} // namespace virel
