/*
 * Splits a line in one left-to-right pass over a single index, which each turn of the loop leaves
 * on a comma or at the line's end.
 */
#include "shell/CsvFields.h"

namespace virel {

std::optional<QStringList> readCsvFields(QStringView line)
{
    QStringList fields;
    qsizetype at = 0;
    while (true) {
        while (at < line.size() && line[at].isSpace())
            ++at;
        QString field;
        if (at < line.size() && line[at] == u'"') {
            for (++at;; ++at) {
                if (at >= line.size())
                    return std::nullopt;
                if (line[at] == u'"') {
                    // Looked at before the closing case, so """" gives one quote.
                    if (at + 1 < line.size() && line[at + 1] == u'"') {
                        field += u'"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at];
            }
            while (at < line.size() && line[at].isSpace())
                ++at;
            if (at < line.size() && line[at] != u',')
                return std::nullopt;
        } else {
            // A quote past the field's first character is plain text: a"b stays a"b.
            const qsizetype comma = line.indexOf(u',', at);
            const qsizetype end = comma < 0 ? line.size() : comma;
            field = line.sliced(at, end - at).trimmed().toString();
            at = end;
        }
        fields << field;
        if (at >= line.size())
            return fields;
        // After a last comma one more turn adds an empty field: "a," gives two.
        ++at; // the comma
    }
}

} // namespace virel
