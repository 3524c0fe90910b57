#include "reports/ReportJob.h"

#include "core/AppError.h"
#include "core/BackgroundJob.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/StopOnRequest.h"

namespace virel {

ReportTable runReportJob(
    const StoreLocation& store, const ReportParameters& parameters, JobControl& control)
{
    Database database = Database::connect(store);
    checkSchema(database);
    control.checkStop();
    const StopOnRequest stopping(database, control);
    try {
        return runReportQuery(database, parameters);
    } catch (const AppError&) {
        // An interrupted query fails like any other; only the request tells them apart.
        control.checkStop();
        throw;
    }
}

} // namespace virel
