#pragma once

#include "core/TrafficFields.h"
#include "logimport/LogLineParser.h"

#include <QtGlobal>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace virel {

class NameSubstitution;

// Parsed records on their way into Statistic: the texts of every record in one buffer,
// with known names already in place of addresses, ready to be bound as they stand.
class RecordBatch {
public:
    static constexpr int kMaxRows = 1024;
    // A batch is also handed on after this many lines, so that progress keeps moving
    // through stretches of the log that hold no connection lines.
    static constexpr qint64 kMaxLines = 4096;

    void add(const ParsedLine& parsed, const NameSubstitution& names);
    void clear();

    int rows() const { return m_rows; }
    // Text values in the order of the field-name list, the number fields skipped.
    std::string_view text(int row, int i) const
    {
        const Span& span = m_spans[std::size_t(row * kTextsPerRow + i)];
        return std::string_view(m_texts).substr(span.offset, span.size);
    }
    std::int64_t number(int row, int i) const
    {
        return m_numbers[std::size_t(row * kNumbersPerRow + i)];
    }

    // The run's line count when the batch was handed on.
    qint64 linesCounted = 0;
    qint64 linesInBatch = 0;

    static constexpr int kTextsPerRow = 8;
    static constexpr int kNumbersPerRow = 4;

    // Where a field's value sits among a row's texts (text()) or among its numbers
    // (number()): each keeps the order of the field-name list.
    static constexpr int positionOf(Field field)
    {
        int position = 0;
        for (std::size_t i = 0; i < index(field); ++i)
            position += isNumberField(Field(i)) == isNumberField(field) ? 1 : 0;
        return position;
    }

private:
    struct Span {
        std::size_t offset;
        std::size_t size;
    };

    std::string m_texts;
    std::vector<Span> m_spans;
    std::vector<std::int64_t> m_numbers;
    int m_rows = 0;
    std::string m_scratch;
};

} // namespace virel
