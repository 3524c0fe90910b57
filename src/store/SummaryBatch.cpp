/*
 * Keeps the sums per day and address in both summary tables in step with records that are stored
 * or renamed in bulk. Added records are summed in memory, once by source and once by destination,
 * and reach the tables as sorted upserts. The writer must call write() a last time before its
 * commit, because destroying a batch stores nothing. Replacing an address works inside the tables
 * instead, by a merge and a delete. No transaction is begun here: the caller's must cover the
 * records too.
 */
#include "store/SummaryBatch.h"

#include "store/ByteSum.h"
#include "store/Database.h"
#include "store/DaySummaries.h"

#include <algorithm>
#include <vector>

namespace virel {
namespace {

// `rows` rows of five values to a statement: many rows at once spare SQLite the set-up
// of a statement per row, which counts where a day's addresses are many.
std::string upsertSql(const char* table, int rows)
{
    std::string sql = std::string("INSERT INTO ") + table
        + " (day, address, records, origsent, termsent) VALUES ";
    for (int row = 0; row < rows; ++row)
        sql += row ? ", (?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?)";
    // In DO UPDATE a bare column is the row already stored and excluded is the new one, so sums
    // add up over several writes instead of replacing each other.
    return sql
        + " ON CONFLICT (day, address) DO UPDATE SET records = records + excluded.records, "
          "origsent = origsent + excluded.origsent, termsent = termsent + excluded.termsent";
}

// The day has a fixed width, so the key needs no separator: writeRows() cuts it at this length and
// the rest is the address.
constexpr std::size_t kDayLength = 10;

} // namespace

SummaryBatch::SummaryBatch(Database& database)
    : m_source { {}, database.prepare(upsertSql("SourceDay", kRowsPerUpsert)),
        database.prepare(upsertSql("SourceDay", 1)) }
    , m_destination { {}, database.prepare(upsertSql("DestinationDay", kRowsPerUpsert)),
        database.prepare(upsertSql("DestinationDay", 1)) }
{
}

void SummaryBatch::add(std::string_view date, std::string_view source, std::string_view destination,
    std::int64_t origsent, std::int64_t termsent)
{
    if (!isPlainDate(date)) {
        m_sawIrregular = true;
        return;
    }
    const std::string_view day = date.substr(0, kDayLength);
    addTo(m_source.rows, day, source, origsent, termsent);
    addTo(m_destination.rows, day, destination, origsent, termsent);
}

void SummaryBatch::addTo(Rows& rows, std::string_view day, std::string_view address,
    std::int64_t origsent, std::int64_t termsent)
{
    // The key is built in one buffer kept from record to record, and copied only for a
    // day and address not yet held.
    m_key.assign(day).append(address);
    auto found = rows.find(m_key);
    if (found == rows.end())
        found = rows.emplace(m_key, Sums {}).first;
    Sums& sums = found->second;
    ++sums.records;
    sums.origsent = addBytes(sums.origsent, origsent);
    sums.termsent = addBytes(sums.termsent, termsent);
}

void SummaryBatch::write()
{
    writeRows(m_source);
    writeRows(m_destination);
}

void SummaryBatch::writeIfFull()
{
    // The bound counts the rows of both maps together, and is looked at only here, so the maps may
    // grow past it within one batch.
    if (m_source.rows.size() + m_destination.rows.size() > kMaxRowsHeld)
        write();
}

void SummaryBatch::writeRows(Table& table)
{
    // In the order of the table's key, day then address: each upsert then lands next to
    // the one before, in the table and in its address index alike, instead of anywhere.
    std::vector<const Rows::value_type*> ordered;
    // The pointers lead into the map, which must not change until the runs below are done.
    ordered.reserve(table.rows.size());
    for (const auto& row : table.rows)
        ordered.push_back(&row);
    // As every key starts with a day of equal length, comparing whole keys orders them by day
    // first and by address within a day.
    std::sort(ordered.begin(), ordered.end(),
        [](const Rows::value_type* a, const Rows::value_type* b) { return a->first < b->first; });
    const auto bind = [](Statement& upsert, int first, const Rows::value_type& row) {
        const std::string_view text(row.first);
        upsert.bindTextView(first, text.substr(0, kDayLength));
        upsert.bindTextView(first + 1, text.substr(kDayLength));
        upsert.bind(first + 2, row.second.records);
        upsert.bind(first + 3, row.second.origsent);
        upsert.bind(first + 4, row.second.termsent);
    };
    std::size_t at = 0;
    // With 150 rows, two runs take 64 each and the loop below stores the remaining 22 singly.
    // Parameters count from 1, five to a row, so the third row of a statement starts at 11.
    for (; at + kRowsPerUpsert <= ordered.size(); at += kRowsPerUpsert) {
        for (int row = 0; row < kRowsPerUpsert; ++row)
            bind(table.many, row * 5 + 1, *ordered[at + std::size_t(row)]);
        table.many.run();
    }
    for (; at < ordered.size(); ++at) {
        bind(table.one, 1, *ordered[at]);
        table.one.run();
    }
    // Clearing keeps the next write from adding the same sums twice.
    table.rows.clear();
}

} // namespace virel

namespace virel {

SummaryAddressMove::SummaryAddressMove(Database& database)
    : m_source(prepare(database, "SourceDay"))
    , m_destination(prepare(database, "DestinationDay"))
{
}

SummaryAddressMove::Table SummaryAddressMove::prepare(Database& database, const char* table)
{
    const std::string name = table;
    return { database.prepare("INSERT INTO " + name
                 + " (day, address, records, origsent, termsent) SELECT day, ?1, records, "
                   "origsent, termsent FROM "
                 + name
                 + " WHERE address = ?2 ON CONFLICT (day, address) DO UPDATE SET records = "
                   "records + excluded.records, origsent = origsent + excluded.origsent, "
                   "termsent = termsent + excluded.termsent"),
        database.prepare("DELETE FROM " + name + " WHERE address = ?1") };
}

// The merge must run first, since it reads the rows that the delete then takes away. For an
// address without rows both do nothing.
void SummaryAddressMove::move(Table& table, const QString& address, const QString& name)
{
    table.merge.bind(1, name);
    table.merge.bind(2, address);
    table.merge.run();
    table.remove.bind(1, address);
    table.remove.run();
}

void SummaryAddressMove::moveSource(const QString& address, const QString& name)
{
    move(m_source, address, name);
}

void SummaryAddressMove::moveDestination(const QString& address, const QString& name)
{
    move(m_destination, address, name);
}

} // namespace virel
