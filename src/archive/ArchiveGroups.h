#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace virel {

// A number of records and their byte sums (which wrap rather than overflow).
struct ArchiveTally {
    std::int64_t records = 0;
    std::uint64_t orig = 0;
    std::uint64_t term = 0;

    // A record, or `count` records with these byte sums.
    void add(std::int64_t origsent, std::int64_t termsent, std::int64_t count = 1);
    ArchiveTally& operator+=(const ArchiveTally& other);
    bool operator==(const ArchiveTally&) const = default;
};

// The old records of each day of the period summed by group in our own code (a hash
// table, not SQLite's grouping), for the check to compare with the new database's
// summaries. Which records form one group is as the grouped query decides it: the text
// columns compare without regard to ASCII letter case (COLLATE NOCASE) and every NULL
// is alike.
//
// The records are taken as the grouped query itself reads them, so they are read once;
// a day's groups are then kept until the new database has been read back, each field
// as the number of its folded text, so a month of groups takes little memory.
class ArchiveGroups {
public:
    // The four group fields, each the number of its folded text or kNull.
    using Fields = std::array<std::uint32_t, 4>;
    static constexpr std::uint32_t kNull = 0xffffffff;

    struct Group {
        Fields fields {};
        std::uint64_t orig = 0;
        std::uint64_t term = 0;
    };

    explicit ArchiveGroups(int dayCount);

    // One record of day `day`: the four group fields, then origsent and termsent. A
    // day's records come together, and endDay() follows them.
    template <class Row> void take(int day, const Row& row)
    {
        setKey(row);
        add(day, row.int64At(4), row.int64At(5), 1);
    }
    // The same of several records spelt alike, summed where they are stored: the four
    // group fields, the two byte sums, then how many records they are.
    template <class Row> void takeSummed(int day, const Row& row)
    {
        setKey(row);
        add(day, row.int64At(4), row.int64At(5), row.int64At(6));
    }
    void endDay(int day);

    // Whether the day's records were taken, and what they came to.
    bool hasDay(int day) const { return m_taken[std::size_t(day)]; }
    const ArchiveTally& selected(int day) const { return m_selected[std::size_t(day)]; }

    // The day's group with the row's four fields (as take() reads them); none when no
    // record of the day has them.
    template <class Row> Group* find(int day, const Row& row)
    {
        Fields fields;
        for (int column = 0; column < 4; ++column) {
            if (row.isNull(column)) {
                fields[std::size_t(column)] = kNull;
                continue;
            }
            const std::uint32_t number = lookedUp(std::size_t(column), row.utf8At(column));
            if (number == kNull)
                return nullptr;
            fields[std::size_t(column)] = number;
        }
        return find(day, fields);
    }
    // While the day's summaries are read back: marks the group as summarised, false
    // when it was already; and the first group of the day left unmarked, none when
    // every one was marked.
    bool markSummarised(int day, const Group& group);
    const Group* firstUnsummarised(int day);
    // A day checked: its groups are no longer needed.
    void release(int day);

    // A field as it compares, in small letters; none for NULL.
    const std::string* text(std::uint32_t number) const;

private:
    template <class Row> void setKey(const Row& row)
    {
        // Summed by a key of the folded fields themselves, each as its length and its
        // bytes, so no two groups share a key; the fields get their numbers once the
        // day's groups are known.
        m_key.clear();
        for (int column = 0; column < 4; ++column) {
            if (row.isNull(column))
                m_key.push_back('\xff');
            else
                appendField(row.utf8At(column));
        }
    }
    struct Sums {
        std::uint64_t orig = 0;
        std::uint64_t term = 0;
    };
    // The sums of a day's groups by their keys: a flat table probed in place, since
    // each of the day's records looks its group up once.
    class KeySums {
    public:
        Sums& at(std::string_view key);
        template <class Visit> void forEach(Visit visit) const
        {
            for (const Entry& entry : m_entries)
                visit(std::string_view(m_keys).substr(entry.offset, entry.size), entry.sums);
        }
        std::size_t size() const { return m_entries.size(); }
        void clear();

    private:
        struct Entry {
            std::uint64_t hash;
            std::uint32_t offset;
            std::uint32_t size;
            Sums sums;
        };
        void grow();

        std::string m_keys;
        std::vector<Entry> m_entries;
        // Each an entry's index plus one, or 0 for none; a power of two in size.
        std::vector<std::uint32_t> m_slots;
    };

    // The number of a text folded as the grouped query compares it; with `add` false,
    // kNull for a text no record had.
    std::uint32_t numberOf(std::string_view text, bool add);
    // numberOf() without adding, remembering each column's last text: the interfaces
    // of one row are mostly those of the row before.
    std::uint32_t lookedUp(std::size_t column, std::string_view text);
    void appendField(std::string_view text);
    void add(int day, std::int64_t origsent, std::int64_t termsent, std::int64_t records);
    Group* find(int day, const Fields& fields);

    std::vector<std::vector<Group>> m_groups;
    std::vector<ArchiveTally> m_selected;
    std::vector<bool> m_taken;
    // The marks of one day's groups, kept apart so a group takes 32 bytes.
    int m_markedDay = -1;
    std::vector<bool> m_marks;
    std::unordered_map<std::string, std::uint32_t> m_numbers;
    std::vector<std::string> m_texts;
    // The day whose records are being taken, summed in a hash table until endDay().
    int m_day = -1;
    KeySums m_taking;
    std::string m_key;
    std::string m_folded;
    std::array<std::string, 4> m_lastText;
    std::array<std::uint32_t, 4> m_lastNumber {};
};

} // namespace virel
