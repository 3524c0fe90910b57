#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace virel {

// A day typed as day.month.year ("26.06.2006"), read as every date box is (readDayText).
std::optional<QDate> parseReportDate(const QString& text);

// The days a report covers: from the first day at 00:00:00 to the last at 23:59:59,
// both included. A first day after the last covers nothing.
struct ReportPeriod {
    QDate first;
    QDate last;

    // The two bounds as the date column holds them, "YYYY-MM-DD HH:MM:SS".
    QString lowerBound() const;
    QString upperBound() const;
};

} // namespace virel
