/*
 * Turns a filter field into the Russian texts the user reads. A refusal joins the box's own
 * caption, the quoted text and a hint chosen by field, so label and message cannot drift apart.
 */
#include "browser/FilterTexts.h"

#include "core/MessageQuote.h"

namespace virel {
namespace {

// What a box that was refused must hold instead.
QString expectedForm(FilterField field)
{
    switch (field) {
    case FilterField::FromDate:
    case FilterField::ToDate:
        return QStringLiteral("Введите дату в виде день.месяц.год, например 26.06.2006.");
    case FilterField::FromTime:
    case FilterField::ToTime:
        return QStringLiteral("Введите время в виде чч:мм:сс или чч:мм, например 23:59:59.");
    // Fields other than dates and times all get the port wording, so refusing another kind of
    // field needs its own case.
    default:
        return QStringLiteral("Введите номер порта целым числом или оставьте поле пустым.");
    }
}

} // namespace

QString filterCaption(FilterField field)
{
    switch (field) {
    case FilterField::FromDate:
        return QStringLiteral("С даты:");
    case FilterField::ToDate:
        return QStringLiteral("По дату:");
    case FilterField::FromTime:
        return QStringLiteral("С времени:");
    case FilterField::ToTime:
        return QStringLiteral("По время:");
    case FilterField::Rule:
        return QStringLiteral("Политика:");
    case FilterField::IpDes:
        return QStringLiteral("IP (имя) получателя:");
    case FilterField::IpSrc:
        return QStringLiteral("IP (имя) источника:");
    case FilterField::PortSrc:
        return QStringLiteral("Порт источника:");
    case FilterField::PortDes:
        return QStringLiteral("Порт получателя:");
    case FilterField::InterIn:
        return QStringLiteral("Интерфейс вх:");
    case FilterField::InterOut:
        // Leaves the switch for the return below it, which also gives a value outside the listed
        // cases their caption.
        break;
    }
    return QStringLiteral("Интерфейс исх:");
}

QString filterRefusal(FilterField field, const QString& text)
{
    // One arg() call fills the three places in a single pass, so a "%3" typed by the user stays as
    // text; chained calls would replace it with the hint.
    return QStringLiteral("В поле «%1» стоит «%2»: такое значение нельзя применить. %3")
        .arg(filterCaption(field), quoteForMessage(text), expectedForm(field));
}

} // namespace virel
