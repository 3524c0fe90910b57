#include "reports/ReportCell.h"

#include "core/KilobyteFormat.h"

namespace virel {

QString formatReportCell(const QVariant& value, const QLocale& locale)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return formatKilobytes(value.toDouble(), locale);
}

} // namespace virel
