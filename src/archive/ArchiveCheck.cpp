#include "archive/ArchiveCheck.h"

#include "archive/ArchiveQueries.h"
#include "store/Database.h"
#include "store/Statement.h"

#include <QStringList>

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>

namespace virel {
namespace {

constexpr int kGroupColumns = 4;
constexpr int kOrigColumn = 4;
constexpr int kTermColumn = 5;

// Which records form one group, as the grouped query decides it: the text columns
// compare without regard to ASCII letter case (COLLATE NOCASE) and every NULL is alike.
// Each field is kept as a length and its folded bytes, so no two groups share a key.
void makeGroupKey(const Statement& row, std::string& key)
{
    key.clear();
    for (int column = 0; column < kGroupColumns; ++column) {
        if (row.isNull(column)) {
            key.push_back('\xff');
            continue;
        }
        const std::string_view text = row.utf8At(column);
        const auto size = std::uint32_t(text.size());
        key.append(reinterpret_cast<const char*>(&size), sizeof size);
        for (const char c : text)
            key.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
}

// The group as the user reads it: "lan 10.0.0.5 → wan 64.233.161.99".
QString groupLabel(const QStringList& fields)
{
    return QStringLiteral("%1 %2 → %3 %4").arg(fields[0], fields[1], fields[2], fields[3]);
}

QString groupLabel(const Statement& row)
{
    QStringList fields;
    for (int column = 0; column < kGroupColumns; ++column)
        fields << (row.isNull(column) ? QStringLiteral("(пусто)") : row.textAt(column));
    return groupLabel(fields);
}

// The same from a key, for a group the new database lacks: its fields as they compare,
// in small letters.
QString groupLabel(std::string_view key)
{
    QStringList fields;
    while (fields.size() < kGroupColumns && !key.empty()) {
        if (key.front() == '\xff') {
            fields << QStringLiteral("(пусто)");
            key.remove_prefix(1);
            continue;
        }
        std::uint32_t size = 0;
        std::memcpy(&size, key.data(), sizeof size);
        key.remove_prefix(sizeof size);
        fields << QString::fromUtf8(key.data(), qsizetype(size));
        key.remove_prefix(size);
    }
    return groupLabel(fields);
}

// Sums wrap instead of overflowing; the grouped query fails on an overflow anyway.
struct GroupSums {
    std::uint64_t orig = 0;
    std::uint64_t term = 0;
    bool summarised = false;
};

QString bytes(std::uint64_t orig, std::uint64_t term)
{
    return QStringLiteral("origsent %1, termsent %2").arg(qint64(orig)).arg(qint64(term));
}

// A query's single row of whole numbers (count and sums).
std::array<std::int64_t, 3> totals(Database& database, const char* sql, const QVariantList& values)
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

QList<QByteArrayList> resumePoint(Database& database)
{
    QList<QByteArrayList> rows;
    Statement exists = database.prepare(archivesql::kHasResumePoint);
    const bool hasTable = exists.step() && exists.int64At(0) > 0;
    exists.reset();
    if (!hasTable)
        return rows;
    Statement select = database.prepare(archivesql::kResumePoint);
    while (select.step())
        rows.append({ select.bytesAt(0), select.bytesAt(1), select.bytesAt(2), select.bytesAt(3),
            select.bytesAt(4), select.bytesAt(5) });
    return rows;
}

} // namespace

ArchiveCheck::ArchiveCheck(Database& oldData, Database& newData, ArchivePeriod period)
    : m_old(oldData)
    , m_new(newData)
    , m_period(period)
{
}

std::optional<QString> ArchiveCheck::checkDay(int index)
{
    const QDate day = m_period.day(index);
    const QString dayText = archiveDayText(day);
    const std::string first = storedDateTime(day, "00:00:00");
    const std::string last = storedDateTime(day, "23:59:59");

    std::unordered_map<std::string, GroupSums> groups;
    std::string key;
    Statement records = m_old.prepare(archivesql::dayRecords());
    records.bindTextView(1, first);
    records.bindTextView(2, last);
    while (records.step()) {
        makeGroupKey(records, key);
        GroupSums& sums = groups[key];
        sums.orig += std::uint64_t(records.int64At(kOrigColumn));
        sums.term += std::uint64_t(records.int64At(kTermColumn));
        ++m_summarisedRecords;
    }
    records.reset();

    Statement summaries = m_new.prepare(archivesql::daySummaries());
    summaries.bindTextView(1, first);
    summaries.bindTextView(2, last);
    const QString mark = QStringLiteral("Arc");
    const QString summaryDate = QString::fromStdString(last);
    std::optional<QString> disagreement;
    while (!disagreement && summaries.step()) {
        makeGroupKey(summaries, key);
        const auto found = groups.find(key);
        const std::uint64_t orig = std::uint64_t(summaries.int64At(kOrigColumn));
        const std::uint64_t term = std::uint64_t(summaries.int64At(kTermColumn));
        if (found == groups.end()) {
            disagreement = QStringLiteral("за %1 в новой базе лишняя запись группы %2")
                               .arg(dayText, groupLabel(summaries));
        } else if (found->second.summarised) {
            disagreement = QStringLiteral("за %1 группа %2 записана дважды")
                               .arg(dayText, groupLabel(summaries));
        } else if (found->second.orig != orig || found->second.term != term) {
            disagreement
                = QStringLiteral("за %1 не сходятся суммы группы %2: в резервной базе "
                                 "%3, в новой %4")
                      .arg(dayText, groupLabel(summaries),
                          bytes(found->second.orig, found->second.term), bytes(orig, term));
        } else if (summaries.textAt(6) != mark || summaries.textAt(7) != mark
            || summaries.textAt(8) != mark || summaries.int64At(9) != 0
            || summaries.int64At(10) != 0 || summaries.textAt(11) != summaryDate) {
            disagreement = QStringLiteral("за %1 запись группы %2 не помечена как итог дня")
                               .arg(dayText, groupLabel(summaries));
        } else {
            found->second.summarised = true;
            ++m_summaries;
        }
    }
    summaries.reset();
    if (disagreement)
        return disagreement;
    for (const auto& [group, sums] : groups)
        if (!sums.summarised)
            return QStringLiteral("за %1 в новой базе нет итога группы %2")
                .arg(dayText, groupLabel(group));
    return std::nullopt;
}

std::optional<QString> ArchiveCheck::checkRest()
{
    const QString from = QString::fromStdString(storedDateTime(m_period.to, "00:00:00"));
    const auto oldAfter = totals(m_old, archivesql::kRecordsFrom, { from });
    const auto newAfter = totals(m_new, archivesql::kRecordsFrom, { from });
    if (oldAfter != newAfter)
        return QStringLiteral("записи с %1: в резервной базе %2 (%3), в новой %4 (%5)")
            .arg(archiveDayText(m_period.to))
            .arg(oldAfter[0])
            .arg(bytes(std::uint64_t(oldAfter[1]), std::uint64_t(oldAfter[2])))
            .arg(newAfter[0])
            .arg(bytes(std::uint64_t(newAfter[1]), std::uint64_t(newAfter[2])));
    m_recordsAfter = oldAfter[0];

    const std::int64_t newRecords = totals(m_new, archivesql::kRecordCount, {})[0];
    if (newRecords != m_summaries + m_recordsAfter)
        return QStringLiteral("в новой базе %1 записей, а итогов и перенесенных записей %2")
            .arg(newRecords)
            .arg(m_summaries + m_recordsAfter);

    const auto oldPairs = totals(m_old, archivesql::kPairSums, {});
    const auto newPairs = totals(m_new, archivesql::kPairSums, {});
    if (oldPairs != newPairs)
        return QStringLiteral("имена IP: в резервной базе %1 (%2 и %3 байт), в новой %4 (%5 и "
                              "%6 байт)")
            .arg(oldPairs[0])
            .arg(oldPairs[1])
            .arg(oldPairs[2])
            .arg(newPairs[0])
            .arg(newPairs[1])
            .arg(newPairs[2]);
    m_pairs = oldPairs[0];

    if (resumePoint(m_old) != resumePoint(m_new))
        return QStringLiteral("точка продолжения импорта не перенесена");
    return std::nullopt;
}

QString ArchiveCheck::figures() const
{
    return QStringLiteral("Проверка: за %1 дн. записей %2, итогов %3 - суммы совпадают; с %4 "
                          "записей %5, имен IP %6 - как в резервной базе")
        .arg(m_period.dayCount())
        .arg(m_summarisedRecords)
        .arg(m_summaries)
        .arg(archiveDayText(m_period.to))
        .arg(m_recordsAfter)
        .arg(m_pairs);
}

} // namespace virel
