/*
 * Supplies the reports' Russian wording and fills days, sheet numbers and row counts into it
 * through QString placeholders; the chart title is built on the kind's caption.
 */
#include "reports/ReportTexts.h"

#include "core/DayText.h"
#include "reports/ReportPeriod.h"

namespace virel {

QString reportKindCaption(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("Исходящий трафик");
    case 2:
        return QStringLiteral("Трафик, который поступил на Ваш IP");
    case 3:
        return QStringLiteral("Трафик, который был передан");
    // Kind 0 lands here, and so does a number outside 1 to 3.
    default:
        return QStringLiteral("Входящий трафик");
    }
}

QString reportChartTitle(const ReportPeriod& period, int kind)
{
    // A period of one day names that day once; a longer one names both ends.
    if (period.first == period.last)
        return QStringLiteral("%1 за %2").arg(reportKindCaption(kind), writeDayText(period.first));
    return QStringLiteral("%1 с %2 по %3")
        .arg(reportKindCaption(kind), writeDayText(period.first), writeDayText(period.last));
}

QString otherUsersBand()
{
    return QStringLiteral("Остальные");
}

QString noTrafficText()
{
    return QStringLiteral("Нет трафика за период");
}

QString userHeading()
{
    return QStringLiteral("Пользователь");
}

QString totalHeading()
{
    return QStringLiteral("Итого");
}

QString reportTitle()
{
    return QStringLiteral("Отчет по интернет трафику");
}

QString reportSheetTitle(int sheet)
{
    // The title is filled in first, then the number: sheet 2 gives "Отчет по интернет трафику,
    // лист 2".
    return QStringLiteral("%1, лист %2").arg(reportTitle()).arg(sheet);
}

QString reportTooBigText(qsizetype rows)
{
    return QStringLiteral("отчет из %1 строк слишком велик для одной страницы").arg(rows);
}

QString reportTooBigMessage(qsizetype rows)
{
    return QStringLiteral("Отчет из %1 строк слишком велик, чтобы нарисовать его страницей. "
                          "Выберите период короче или меньше пользователей.")
        .arg(rows);
}

} // namespace virel
