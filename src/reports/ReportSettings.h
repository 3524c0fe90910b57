#pragma once

#include "core/Clock.h"
#include "core/StartPeriods.h"

#include <QByteArray>
#include <QString>

namespace virel {

// What otchet.ini keeps between openings of the report window: the period texts as
// typed and the report kind. The chosen users are not kept.
struct ReportSettings {
    // Settings built in code start on the days the window was laid out with; the reader
    // gives a file without [FromDate] or [ToDate] the clock's month so far instead.
    QString fromDate = reportLayoutPeriod().fromDate;
    QString toDate = reportLayoutPeriod().toDate;
    int kind = 0;

    bool operator==(const ReportSettings&) const = default;
};

// Read by sections: a line starting with "[" names the section, every other line is a
// value of it, the last value of a section winning. A kind that is not 0 to 3 is
// passed over; lines before the first section and under any other one are ignored.
// Without [FromDate] the period starts on the first of the clock's month, without
// [ToDate] it ends on the clock's today.
ReportSettings parseReportSettings(const QByteArray& file, const Clock& clock = Clock::system());
// The seven lines, CR LF ended, in the system's code page.
QByteArray formatReportSettings(const ReportSettings& settings);

// A missing file reads as one without sections; one that cannot be read throws
// AppError.
ReportSettings readReportSettingsFile(const QString& path, const Clock& clock = Clock::system());
// Replaces the file atomically; throws AppError with the reason on failure.
void saveReportSettingsFile(const QString& path, const ReportSettings& settings);

} // namespace virel
