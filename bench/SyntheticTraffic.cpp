/*
 * Fills the Statistic table with made-up rows, many to a statement. appendTraffic has the caller's
 * fill write each record, binds it to its row and runs the statement once all its rows are bound;
 * makeOfficeRecord makes up a record that such a fill can use. Texts are bound as views, so a
 * record must stay unchanged from its binding until its statement has run.
 */
#include "SyntheticTraffic.h"

#include "core/TrafficFields.h"
#include "store/Database.h"
#include "store/RowAppender.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace virel::bench {
namespace {

constexpr int kRowsPerStatement = 64;

// Binds `record` as row `row` of the appender's statement, in the order of the
// field-name list; the texts stay where they are until the statement has run.
void bindRecord(RowAppender& appender, int row, const SyntheticRecord& record)
{
    Statement& insert = appender.statement();
    const auto at = [&](Field field) { return appender.parameter(row, int(index(field))); };
    insert.bindTextView(at(Field::Conn), record.conn);
    insert.bindTextView(at(Field::ConnIpProto), record.protocol);
    insert.bindTextView(at(Field::ConnRecvIf), record.inInterface);
    insert.bindTextView(at(Field::ConnSrcIp), record.source);
    insert.bind(at(Field::ConnSrcPort), record.sourcePort);
    insert.bindTextView(at(Field::ConnDestIf), record.outInterface);
    insert.bindTextView(at(Field::ConnDestIp), record.destination);
    insert.bind(at(Field::ConnDestPort), record.destinationPort);
    insert.bind(at(Field::OrigSent), record.sent);
    insert.bind(at(Field::TermSent), record.received);
    insert.bindTextView(at(Field::Rule), record.rule);
    insert.bindTextView(at(Field::Date), record.date);
}

} // namespace

void appendTraffic(Database& database, std::int64_t count,
    const std::function<void(std::int64_t, SyntheticRecord&)>& fill)
{
    RowAppender many(database, "Statistic", kFieldNames, kRowsPerStatement);
    RowAppender one(database, "Statistic", kFieldNames);
    // One slot for each row of a statement: with a single shared record, the next fill would
    // overwrite texts that earlier rows still point to.
    std::array<SyntheticRecord, kRowsPerStatement> records;
    std::int64_t done = 0;
    // 130 records make two full statements of 64, and the loop below adds the other 2.
    for (; done + kRowsPerStatement <= count; done += kRowsPerStatement) {
        for (int row = 0; row < kRowsPerStatement; ++row) {
            fill(done + row, records[std::size_t(row)]);
            bindRecord(many, row, records[std::size_t(row)]);
        }
        many.appendBound();
    }
    // The last records that do not fill a statement go one to a statement.
    for (; done < count; ++done) {
        // One slot is enough here, as each row is appended before the next fill.
        fill(done, records[0]);
        bindRecord(one, 0, records[0]);
        one.appendBound();
    }
}

void makeOfficeRecord(
    SyntheticRecord& record, BenchRandom& random, std::int64_t when, std::uint32_t users)
{
    const std::time_t t = std::time_t(when);
    std::tm tm {};
    gmtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    record.date = text;
    // The order and number of draws decide the data: one more or one fewer changes every later
    // record made from the same seed.
    if (random.below(5) == 0) {
        std::snprintf(text, sizeof text, "192.168.%u.%u", random.below(4), random.below(250));
    } else {
        // users must be above 0, since below() divides by it. Even numbers give names such as
        // pc-004, odd ones host007.office.example.ru.
        const std::uint32_t user = random.below(users);
        if (user % 2 == 0)
            std::snprintf(text, sizeof text, "pc-%03u", user);
        else
            std::snprintf(text, sizeof text, "host%03u.office.example.ru", user);
    }
    record.source = text;
    // Ports run from 1024 to 61023.
    record.sourcePort = 1024 + random.below(60000);
    std::snprintf(text, sizeof text, "64.233.%u.%u", random.below(8), random.below(250));
    record.destination = text;
    record.sent = random.below(20000);
    record.received = random.below(200000);
}

} // namespace virel::bench
