#pragma once

#include "reports/ReportQuery.h"
#include "store/StoreLocation.h"

#include <QString>

namespace virel {

class JobControl;

// Builds a report as the window's "Отчет" and the command line's --report both do: on
// a connection to `store` of its own, opened and closed here, so the work can
// run on a job's thread while the window keeps its connection. A stop request ends the
// query at once with JobStopped; the work only reads, so stopping loses nothing.
// Throws AppError when the store cannot be opened or the query fails.
ReportTable runReportJob(
    const StoreLocation& store, const ReportParameters& parameters, JobControl& control);

} // namespace virel
