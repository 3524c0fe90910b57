/*
 * Serves pages of the traffic grid by finding their keys first and then fetching the records of
 * those keys. keysFor picks the key list for a page (first rows, last rows or the whole result),
 * readKeys fills that list once, and readByKeys turns a stretch of it into rows. readRows reads a
 * missing list itself, so a caller that must not wait asks isReadyFor and runs prepareRows first.
 * Once the whole list is read, it replaces both end lists.
 */
#include "browser/TrafficRowSource.h"

#include "core/BackgroundJob.h"
#include "store/ReadTogether.h"

#include <algorithm>
#include <climits>

namespace virel {

// m_records is built on the member m_database, and m_columns on m_records, so their order of
// declaration in the class matters.
TrafficRowSource::TrafficRowSource(Database database, TrafficQuery query, int rowCount)
    : m_database(std::move(database))
    , m_query(std::move(query))
    , m_rowCount(std::max(0, rowCount))
    , m_records(m_database, "Statistic")
    , m_columns(m_records.columnNames())
{
}

QList<QVariantList> TrafficRowSource::readRows(int first, int count)
{
    count = std::clamp(count, 0, m_rowCount - first);
    if (count <= 0 || first < 0)
        return {};
    const Keys keys = keysFor(first, count);
    readKeys(keys, nullptr);
    const auto inVector = [](const std::vector<std::int64_t>& keys) {
        return [&keys](std::size_t i) { return keys[i]; };
    };
    switch (keys) {
    case Keys::Head:
        return readByKeys(inVector(m_head), m_head.size(), std::size_t(first), count);
    case Keys::Tail: {
        // The tail's first key belongs to row m_rowCount - m_tail.size().
        const auto shift = std::int64_t(m_rowCount) - std::int64_t(m_tail.size());
        // With 10000 rows and 2048 tail keys the shift is 7952, so row 8000 is m_tail[48]. The
        // difference falls below 0 only when fewer than kEndRows keys were found, and then the row
        // has no key here.
        if (first - shift < 0)
            return {};
        return readByKeys(inVector(m_tail), m_tail.size(), std::size_t(first - shift), count);
    }
    case Keys::All:
        break;
    }
    return readByKeys(
        [this](std::size_t i) { return keyAt(i); }, keyCount(), std::size_t(first), count);
}

// With 10000 rows, first 2000 and count 48 end at 2048 and use the head; count 49 needs all keys;
// from first 7952 on the tail serves. After the full read both ends are empty, so the answer must
// be All.
TrafficRowSource::Keys TrafficRowSource::keysFor(int first, int count) const
{
    if (!m_allRead && first + count <= kEndRows)
        return Keys::Head;
    if (!m_allRead && m_rowCount - first <= kEndRows)
        return Keys::Tail;
    return Keys::All;
}

bool TrafficRowSource::isReadyFor(int first, int count) const
{
    count = std::clamp(count, 0, m_rowCount - first);
    if (count <= 0 || first < 0)
        return true;
    switch (keysFor(first, count)) {
    case Keys::Head:
        return m_headRead;
    case Keys::Tail:
        return m_tailRead;
    case Keys::All:
        break;
    }
    return m_allRead;
}

void TrafficRowSource::prepareRows(int first, int count, const JobControl& control)
{
    count = std::clamp(count, 0, m_rowCount - first);
    if (count > 0 && first >= 0)
        readKeys(keysFor(first, count), &control);
}

void TrafficRowSource::readKeys(Keys keys, const JobControl* control)
{
    switch (keys) {
    case Keys::Head:
        if (!m_headRead) {
            m_head = readEndKeys(false);
            m_headRead = true;
        }
        return;
    case Keys::Tail:
        if (!m_tailRead) {
            m_tail = readEndKeys(true);
            // The query ran backwards: rows 7, 8, 9 arrive as 9, 8, 7 and are turned back into
            // grid order.
            std::reverse(m_tail.begin(), m_tail.end());
            m_tailRead = true;
        }
        return;
    case Keys::All:
        if (!m_allRead)
            readAllKeys(control);
        return;
    }
}

// The keys must be read before the read ends, or they could differ from the rows the totals
// counted.
void TrafficRowSource::readAllKeysAndEndRead(bool nested)
{
    readKeys(Keys::All, nullptr);
    ReadTogether::end(m_database, nested);
}

int TrafficRowSource::rowOfKey(std::int64_t key)
{
    if (m_rowCount == 0)
        return -1;
    if (!m_allRead) {
        readKeys(Keys::Head, nullptr);
        const auto found = std::find(m_head.begin(), m_head.end(), key);
        if (found != m_head.end())
            return int(found - m_head.begin());
        if (std::size_t(m_rowCount) <= m_head.size())
            return -1;
        readAllKeys(nullptr);
    }
    for (std::size_t i = 0; i < keyCount(); ++i) {
        if (keyAt(i) == key)
            return int(i);
    }
    return -1;
}

std::vector<std::int64_t> TrafficRowSource::readEndKeys(bool fromEnd)
{
    Statement statement = m_database.prepare(m_query.endKeysSql(fromEnd));
    const QVariantList& values = m_query.values();
    for (int i = 0; i < values.size(); ++i)
        statement.bind(i + 1, values[i]);
    statement.bind(int(values.size()) + 1, std::int64_t(kEndRows));
    std::vector<std::int64_t> keys;
    keys.reserve(std::size_t(std::min(kEndRows, m_rowCount)));
    while (statement.step())
        keys.push_back(statement.int64At(0));
    statement.reset();
    return keys;
}

void TrafficRowSource::readAllKeys(const JobControl* control)
{
    Statement statement = m_database.prepare(m_query.keysSql());
    statement.bindAll(m_query.values());
    // A read cut short by an exception leaves keys behind with m_allRead still false, so a new one
    // starts from nothing.
    m_keys.clear();
    m_wideKeys.clear();
    m_keys.reserve(std::size_t(m_rowCount));
    while (statement.step()) {
        // A refresh that comes meanwhile has no use for these keys.
        if (control && keyCount() % 65536 == 0)
            control->checkStop();
        const std::int64_t key = statement.int64At(0);
        if (m_wideKeys.empty() && key >= 0 && key <= std::int64_t(UINT32_MAX)) {
            m_keys.push_back(std::uint32_t(key));
            continue;
        }
        // The first key outside 0 to 4294967295 moves those gathered so far to the wide list, in
        // order. Later keys follow it there whatever their size, since keyAt reads one list only.
        if (m_wideKeys.empty()) {
            m_wideKeys.reserve(std::size_t(m_rowCount));
            m_wideKeys.assign(m_keys.begin(), m_keys.end());
            m_keys = {};
        }
        m_wideKeys.push_back(key);
    }
    statement.reset();
    m_allRead = true;
    // The ends are in the whole list now.
    m_head = {};
    m_tail = {};
}

std::int64_t TrafficRowSource::keyAt(std::size_t position) const
{
    return m_wideKeys.empty() ? std::int64_t(m_keys[position]) : m_wideKeys[position];
}

template <class KeyAt>
QList<QVariantList> TrafficRowSource::readByKeys(
    KeyAt keyAt, std::size_t keyCount, std::size_t from, int count)
{
    std::vector<std::int64_t> keys;
    const std::size_t end = std::min(keyCount, from + std::size_t(count));
    // With 100 keys and from 120, end is 100, and the unsigned difference would wrap without this
    // test.
    keys.reserve(end > from ? end - from : 0);
    for (std::size_t i = from; i < end; ++i)
        keys.push_back(keyAt(i));
    // A record that is gone since the refresh leaves its row empty.
    return m_records.read(keys);
}

} // namespace virel
