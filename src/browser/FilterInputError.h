#pragma once

#include "core/TrafficFilter.h"

#include <QString>

#include <stdexcept>

namespace virel {

// A filter text the traffic query cannot use: a date that is no real day.month.year,
// a time that is not hh:mm:ss, a port that is not a whole number. It names the field
// at fault and carries its text, so the window can say which box to correct.
class FilterInputError : public std::runtime_error {
public:
    FilterInputError(FilterField field, const QString& text)
        : std::runtime_error(
            QStringLiteral("the filter cannot apply \"%1\"").arg(text).toStdString())
        , m_field(field)
        , m_text(text)
    {
    }
    FilterField field() const { return m_field; }
    const QString& text() const { return m_text; }

private:
    FilterField m_field;
    QString m_text;
};

} // namespace virel
