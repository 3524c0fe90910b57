#include "store/SummaryBatch.h"

#include "store/Database.h"
#include "store/DaySummaries.h"

#include <algorithm>
#include <vector>

namespace virel {
namespace {

std::string upsertSql(const char* table)
{
    return std::string("INSERT INTO ") + table
        + " (day, address, records, origsent, termsent) VALUES (?1, ?2, ?3, ?4, ?5) "
          "ON CONFLICT (day, address) DO UPDATE SET records = records + excluded.records, "
          "origsent = origsent + excluded.origsent, termsent = termsent + excluded.termsent";
}

constexpr std::size_t kDayLength = 10;

} // namespace

SummaryBatch::SummaryBatch(Database& database)
    : m_sourceUpsert(database.prepare(upsertSql("SourceDay")))
    , m_destinationUpsert(database.prepare(upsertSql("DestinationDay")))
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
    addTo(m_source, day, source, origsent, termsent);
    addTo(m_destination, day, destination, origsent, termsent);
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
    sums.origsent += origsent;
    sums.termsent += termsent;
}

void SummaryBatch::write()
{
    writeRows(m_sourceUpsert, m_source);
    writeRows(m_destinationUpsert, m_destination);
}

void SummaryBatch::writeIfFull()
{
    if (m_source.size() + m_destination.size() > kMaxRowsHeld)
        write();
}

void SummaryBatch::writeRows(Statement& upsert, Rows& rows)
{
    // In the order of the table's key, day then address: each upsert then lands next to
    // the one before, in the table and in its address index alike, instead of anywhere.
    std::vector<const Rows::value_type*> ordered;
    ordered.reserve(rows.size());
    for (const auto& row : rows)
        ordered.push_back(&row);
    std::sort(ordered.begin(), ordered.end(),
        [](const Rows::value_type* a, const Rows::value_type* b) { return a->first < b->first; });
    for (const Rows::value_type* row : ordered) {
        const auto& [key, sums] = *row;
        const std::string_view text(key);
        upsert.bindTextView(1, text.substr(0, kDayLength));
        upsert.bindTextView(2, text.substr(kDayLength));
        upsert.bind(3, sums.records);
        upsert.bind(4, sums.origsent);
        upsert.bind(5, sums.termsent);
        upsert.run();
    }
    rows.clear();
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
