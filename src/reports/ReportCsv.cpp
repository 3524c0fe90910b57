/*
 * Builds the whole CSV text in memory: table cells become strings here, and csvLine() passes
 * headings and rows alike through the quoting before joining them.
 */
#include "reports/ReportCsv.h"

#include "reports/ReportTable.h"

#include <QStringList>

namespace virel {
namespace {

QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r')
        && !text.contains(u'\n'))
        return text;
    QString quoted = text;
    // A quote inside a field is doubled, so a"b is written as "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString csvLine(const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& field : fields)
        quoted << csvField(field);
    return quoted.join(u',') + QStringLiteral("\r\n");
}

} // namespace

QString reportCsv(const ReportTable& table)
{
    QString csv = csvLine(table.headings());
    for (qsizetype row = 0; row < table.rowCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < table.columnCount(); ++column) {
            const QVariant value = table.value(row, column);
            if (column == ReportTable::kUserColumn)
                fields << value.toString();
            else if (value.isNull())
                fields << QString();
            else
                fields << QString::number(value.toDouble(), 'f', 2);
        }
        csv += csvLine(fields);
    }
    return csv;
}

} // namespace virel
