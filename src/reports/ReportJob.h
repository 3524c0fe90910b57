#pragma once

#include "reports/ReportQuery.h"

#include <QString>

namespace virel {

class JobControl;

// Builds a report as the window's "Отчет" and the command line's --report both do: on
// a connection to `databaseFile` of its own, opened and closed here, so the work can
// run on a job's thread while the window keeps its connection. A stop request ends the
// query at once with JobStopped; the work only reads, so stopping loses nothing.
// Throws AppError when the file cannot be opened or the query fails.
ReportTable runReportJob(
    const QString& databaseFile, const ReportParameters& parameters, JobControl& control);

} // namespace virel
