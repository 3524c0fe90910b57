/*
 * Sums the byte counts of each day's records by group in memory, so that summaries can later be
 * looked up against them. Records go into one shared hash table under a byte key; a change of day
 * or endDay() turns that table into a sorted list of groups whose fields are text numbers. Lookups
 * then search that list, and marks record which groups have been met. The key, the table and the
 * marks serve one day at a time, so days are taken, and later checked, one after another.
 */
#include "archive/ArchiveGroups.h"

#include "core/AsciiCase.h"

#include <algorithm>
#include <cstring>

namespace virel {

void ArchiveTally::add(std::int64_t origsent, std::int64_t termsent, std::int64_t count)
{
    // The casts make the sums wrap modulo 2^64, where signed overflow would be undefined. A count
    // of -1 adds 2^64 - 1, which takes one off.
    records += count;
    orig += std::uint64_t(origsent);
    term += std::uint64_t(termsent);
}

ArchiveTally& ArchiveTally::operator+=(const ArchiveTally& other)
{
    records += other.records;
    orig += other.orig;
    term += other.term;
    return *this;
}

ArchiveGroups::ArchiveGroups(int dayCount)
    : m_groups(std::size_t(dayCount))
    , m_selected(std::size_t(dayCount))
    , m_taken(std::size_t(dayCount))
{
}

namespace {

std::uint64_t hashOf(std::string_view key)
{
    // The length goes in because the last word is padded with zeros: without it, a key and the
    // same key with a zero byte added could hash alike.
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ key.size();
    while (key.size() >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, key.data(), 8);
        hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
        hash ^= hash >> 29;
        key.remove_prefix(8);
    }
    std::uint64_t word = 0;
    std::memcpy(&word, key.data(), key.size());
    hash = (hash ^ word) * 0xc4ceb9fe1a85ec53ULL;
    return hash ^ (hash >> 32);
}

} // namespace

ArchiveGroups::Sums& ArchiveGroups::KeySums::at(std::string_view key)
{
    // At least half the slots stay empty, so the probe below always ends. With 1024 slots 512
    // entries fit, and the next call doubles the table. The first call must grow too, before the
    // mask is taken from the size. The returned reference holds only until the next call, which
    // may move the entries.
    if (2 * (m_entries.size() + 1) > m_slots.size())
        grow();
    const std::uint64_t hash = hashOf(key);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = std::size_t(hash) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t index = m_slots[slot];
        if (index == 0) {
            m_slots[slot] = std::uint32_t(m_entries.size() + 1);
            m_entries.push_back(
                { hash, std::uint32_t(m_keys.size()), std::uint32_t(key.size()), {} });
            m_keys.append(key);
            return m_entries.back().sums;
        }
        Entry& entry = m_entries[index - 1];
        if (entry.hash == hash && entry.size == key.size()
            && std::string_view(m_keys).substr(entry.offset, entry.size) == key)
            return entry.sums;
    }
}

void ArchiveGroups::KeySums::grow()
{
    std::vector<std::uint32_t> slots(std::max<std::size_t>(1024, 2 * m_slots.size()));
    const std::size_t mask = slots.size() - 1;
    // The entries are known to differ, so their stored hashes place them again without comparing
    // keys.
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        std::size_t slot = std::size_t(m_entries[index].hash) & mask;
        while (slots[slot] != 0)
            slot = (slot + 1) & mask;
        slots[slot] = std::uint32_t(index + 1);
    }
    m_slots.swap(slots);
}

void ArchiveGroups::KeySums::clear()
{
    m_keys.clear();
    m_entries.clear();
    std::fill(m_slots.begin(), m_slots.end(), 0);
}

void ArchiveGroups::appendField(std::string_view text)
{
    // endDay() reads back this many bytes, so the folding must keep the text's length.
    const auto size = std::uint32_t(text.size());
    m_key.append(reinterpret_cast<const char*>(&size), sizeof size);
    appendNocaseKey(m_key, text);
}

std::uint32_t ArchiveGroups::numberOf(std::string_view text, bool add)
{
    m_folded.clear();
    appendNocaseKey(m_folded, text);
    const auto found = m_numbers.find(m_folded);
    if (found != m_numbers.end())
        return found->second;
    if (!add)
        return kNull;
    const auto number = std::uint32_t(m_texts.size());
    // A text remembered as unknown may be this one.
    for (std::string& last : m_lastText)
        last.clear();
    // The number is the text's index in m_texts, so both containers must grow together.
    m_numbers.emplace(m_folded, number);
    m_texts.push_back(m_folded);
    return number;
}

std::uint32_t ArchiveGroups::lookedUp(std::size_t column, std::string_view text)
{
    // An empty string means nothing is remembered, so an empty field is looked up afresh.
    if (!m_lastText[column].empty() && m_lastText[column] == text)
        return m_lastNumber[column];
    m_lastText[column].assign(text);
    m_lastNumber[column] = numberOf(text, false);
    return m_lastNumber[column];
}

void ArchiveGroups::add(int day, std::int64_t origsent, std::int64_t termsent, std::int64_t records)
{
    // Ending the old day resets m_day, so the new day is set afterwards. A day taken up again
    // later would get second groups with the same fields, of which find() returns one.
    if (day != m_day) {
        if (m_day >= 0)
            endDay(m_day);
        m_day = day;
    }
    Sums& sums = m_taking.at(m_key);
    sums.orig += std::uint64_t(origsent);
    sums.term += std::uint64_t(termsent);
    m_selected[std::size_t(day)].add(origsent, termsent, records);
}

// For a day not being taken, this only sorts and marks it taken, so a day without records counts
// too and a second call does no harm.
void ArchiveGroups::endDay(int day)
{
    std::vector<Group>& groups = m_groups[std::size_t(day)];
    if (day == m_day) {
        groups.reserve(groups.size() + m_taking.size());
        m_taking.forEach([&](std::string_view key, const Sums& sums) {
            Fields fields;
            std::string_view rest = key;
            for (std::uint32_t& field : fields) {
                if (rest.front() == '\xff') {
                    field = kNull;
                    rest.remove_prefix(1);
                    continue;
                }
                std::uint32_t size = 0;
                std::memcpy(&size, rest.data(), sizeof size);
                rest.remove_prefix(sizeof size);
                field = numberOf(rest.substr(0, size), true);
                rest.remove_prefix(size);
            }
            groups.push_back({ fields, sums.orig, sums.term });
        });
        m_taking.clear();
        m_day = -1;
    }
    // Numbers follow the order texts were first met, not the alphabet; the order serves only the
    // binary search in find().
    std::sort(groups.begin(), groups.end(),
        [](const Group& a, const Group& b) { return a.fields < b.fields; });
    m_taken[std::size_t(day)] = true;
}

ArchiveGroups::Group* ArchiveGroups::find(int day, const Fields& fields)
{
    std::vector<Group>& groups = m_groups[std::size_t(day)];
    const auto found = std::lower_bound(groups.begin(), groups.end(), fields,
        [](const Group& group, const Fields& wanted) { return group.fields < wanted; });
    return found != groups.end() && found->fields == fields ? &*found : nullptr;
}

bool ArchiveGroups::markSummarised(int day, const Group& group)
{
    const std::vector<Group>& groups = m_groups[std::size_t(day)];
    if (m_markedDay != day) {
        m_marks.assign(groups.size(), false);
        m_markedDay = day;
    }
    // The index comes from the address, so the group must be the element find() returned, not a
    // copy.
    const auto index = std::size_t(&group - groups.data());
    if (m_marks[index])
        return false;
    m_marks[index] = true;
    return true;
}

const ArchiveGroups::Group* ArchiveGroups::firstUnsummarised(int day)
{
    const std::vector<Group>& groups = m_groups[std::size_t(day)];
    for (std::size_t index = 0; index < groups.size(); ++index)
        if (m_markedDay != day || !m_marks[index])
            return &groups[index];
    return nullptr;
}

void ArchiveGroups::release(int day)
{
    // Swapping with an empty vector frees the memory, which clear() would keep. Pointers from
    // find() end here; the day's tally stays.
    std::vector<Group>().swap(m_groups[std::size_t(day)]);
}

const std::string* ArchiveGroups::text(std::uint32_t number) const
{
    return number == kNull ? nullptr : &m_texts[number];
}

} // namespace virel
