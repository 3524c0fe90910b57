#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace virel {

// A day typed as day.month.year ("26.06.2006"): the text is split at the full stops
// and its first three parts are the day, the month and the year; further parts are
// ignored. A year of one or two digits lies in 1930 to 2029, as the Windows short
// date form reads it. Nothing when the parts are no real date.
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
