#pragma once

#include "logimport/LogLineParser.h"
#include "store/RowAppender.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace virel {

class Database;
class NameSubstitution;

// Appends parsed log lines to Statistic with known names in place of addresses. Rows
// are gathered and stored many to a statement; flush() stores what is left and must
// run before the transaction commits.
class RecordWriter {
public:
    RecordWriter(const Database& database, const NameSubstitution& names);

    void write(const ParsedLine& parsed);
    void flush();

private:
    struct Span {
        std::size_t offset;
        std::size_t size;
    };
    static constexpr int kRowsPerBatch = 64;

    void bindRow(RowAppender& appender, int row, int gathered);

    const NameSubstitution& m_names;
    RowAppender m_batch;
    RowAppender m_single;
    // The gathered rows' texts live in one buffer, bound only once it stops growing.
    std::string m_texts;
    std::vector<Span> m_textSpans;
    std::vector<std::int64_t> m_numbers;
    int m_gathered = 0;
    std::string m_scratch;
};

} // namespace virel
