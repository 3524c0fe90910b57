#pragma once

#include <QString>

#include <stdexcept>

namespace virel {

// A filter text the traffic query cannot use: a date that is no real day.month.year,
// a time that is not hh:mm:ss, a port that is not a whole number. It names the box by
// its object name and carries the text at fault, so the window can say which box to
// correct in its own words.
class FilterInputError : public std::runtime_error {
public:
    FilterInputError(const QString& box, const QString& text)
        : std::runtime_error(QStringLiteral("%1: %2").arg(box, text).toStdString())
        , m_box(box)
        , m_text(text)
    {
    }
    const QString& box() const { return m_box; }
    const QString& text() const { return m_text; }

private:
    QString m_box;
    QString m_text;
};

} // namespace virel
