#include "logimport/RecordWriter.h"

#include "logimport/NameSubstitution.h"
#include "store/LegacyText.h"

namespace virel {
namespace {

// Per row: the seven text fields and the date as texts, the four number fields.
constexpr int kTextsPerRow = 8;
constexpr int kNumbersPerRow = 4;

} // namespace

RecordWriter::RecordWriter(const Database& database, const NameSubstitution& names)
    : m_names(names), m_batch(database, "Statistic", kFieldNames, kRowsPerBatch),
      m_single(database, "Statistic", kFieldNames)
{
    m_textSpans.reserve(kRowsPerBatch * kTextsPerRow);
    m_numbers.reserve(kRowsPerBatch * kNumbersPerRow);
}

void RecordWriter::write(const ParsedLine& parsed)
{
    const auto keep = [this](std::string_view text) {
        m_textSpans.push_back({m_texts.size(), text.size()});
        m_texts.append(text);
    };
    for (std::size_t i = 0; i < kKeyFieldCount; ++i) {
        const auto field = Field(i);
        if (isNumberField(field)) {
            m_numbers.push_back(parsed.numbers[i]);
            continue;
        }
        std::string_view text = asUtf8(parsed.values[i], m_scratch);
        if (field == Field::ConnSrcIp || field == Field::ConnDestIp) {
            if (const std::string* name = m_names.nameFor(text))
                text = *name;
        }
        keep(text);
    }
    keep(parsed.dateText());
    if (++m_gathered == kRowsPerBatch) {
        for (int row = 0; row < kRowsPerBatch; ++row)
            bindRow(m_batch, row, row);
        m_batch.appendBound();
        m_texts.clear();
        m_textSpans.clear();
        m_numbers.clear();
        m_gathered = 0;
    }
}

void RecordWriter::flush()
{
    for (int row = 0; row < m_gathered; ++row) {
        bindRow(m_single, 0, row);
        m_single.appendBound();
    }
    m_texts.clear();
    m_textSpans.clear();
    m_numbers.clear();
    m_gathered = 0;
}

// Binds gathered row `gathered` as row `row` of the appender's statement, in the
// order of the field-name list.
void RecordWriter::bindRow(RowAppender& appender, int row, int gathered)
{
    Statement& insert = appender.statement();
    const Span* text = m_textSpans.data() + gathered * kTextsPerRow;
    const std::int64_t* number = m_numbers.data() + gathered * kNumbersPerRow;
    for (std::size_t i = 0; i < kKeyFieldCount; ++i) {
        const int parameter = appender.parameter(row, int(i));
        if (isNumberField(Field(i))) {
            insert.bind(parameter, *number++);
        } else {
            insert.bindTextView(parameter, std::string_view(m_texts).substr(text->offset, text->size));
            ++text;
        }
    }
    insert.bindTextView(appender.parameter(row, int(index(Field::Date))),
                        std::string_view(m_texts).substr(text->offset, text->size));
}

} // namespace virel
