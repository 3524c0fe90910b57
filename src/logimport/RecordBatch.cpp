/*
 * Flattens parsed records into shared buffers; each add appends the same number of texts and
 * numbers, so a row is found by multiplication.
 */
#include "logimport/RecordBatch.h"

#include "core/LegacyText.h"
#include "logimport/NameSubstitution.h"

namespace virel {

void RecordBatch::add(const ParsedLine& parsed, const NameSubstitution& names)
{
    const auto keep = [this](std::string_view text) {
        // An offset stays right when a later append moves the buffer; a view would dangle.
        m_spans.push_back({ m_texts.size(), text.size() });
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
            if (const std::string* name = names.nameFor(text))
                text = *name;
        }
        keep(text);
    }
    // The row's eighth and last text: eleven keys less four numbers give seven before it.
    keep(parsed.dateText());
    ++m_rows;
}

void RecordBatch::clear()
{
    m_texts.clear();
    m_spans.clear();
    m_numbers.clear();
    m_rows = 0;
    linesCounted = 0;
    linesInBatch = 0;
}

} // namespace virel
