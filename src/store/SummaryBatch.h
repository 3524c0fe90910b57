#pragma once

#include "store/Statement.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace virel {

class Database;

// The day summaries' share of records a writer of ours stores many at a time: the
// records are added here as they are stored, and write() then makes one upsert per day
// and address of them, not one per record. A log's records of one day come from a few
// thousand addresses, so the sums are held over many batches of records, up to a
// bound on the addresses held. For a writer that has the summary
// triggers set aside (SummaryTriggersAside), in the same transaction.
class SummaryBatch {
public:
    explicit SummaryBatch(Database& database);

    // A record as stored; one that is not plain (see DaySummaries.h) is not summarised.
    void add(std::string_view date, std::string_view source, std::string_view destination,
        std::int64_t origsent, std::int64_t termsent);
    // Adds what was added since the last write to the summaries.
    void write();
    // Writes once the rows held pass the bound: between batches.
    void writeIfFull();
    // Whether a record added was not summarised: the writer then lists its records of
    // that kind apart (addIrregularRecords).
    bool sawIrregular() const { return m_sawIrregular; }

private:
    struct Sums {
        std::int64_t records = 0;
        std::int64_t origsent = 0;
        std::int64_t termsent = 0;
    };
    // By the day's ten characters followed by the address.
    using Rows = std::unordered_map<std::string, Sums>;
    static constexpr std::size_t kMaxRowsHeld = 65536;
    static constexpr int kRowsPerUpsert = 64;
    // The rows held for one table, and its upserts of many rows and of one.
    struct Table {
        Rows rows;
        Statement many;
        Statement one;
    };

    void addTo(Rows& rows, std::string_view day, std::string_view address, std::int64_t origsent,
        std::int64_t termsent);
    static void writeRows(Table& table);

    Table m_source;
    Table m_destination;
    bool m_sawIrregular = false;
    std::string m_key;
};

// The day summaries' side of replacing an address by a name in the records: the
// address's rows merge into the name's rows, day by day. For a writer that has the
// summary triggers set aside, in the transaction of its update of the records, which
// must take exactly the records holding the address (compared as binary text).
class SummaryAddressMove {
public:
    explicit SummaryAddressMove(Database& database);

    void moveSource(const QString& address, const QString& name);
    void moveDestination(const QString& address, const QString& name);

private:
    struct Table {
        Statement merge;
        Statement remove;
    };
    static Table prepare(Database& database, const char* table);
    static void move(Table& table, const QString& address, const QString& name);

    Table m_source;
    Table m_destination;
};

} // namespace virel
