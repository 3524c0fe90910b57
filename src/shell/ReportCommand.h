#pragma once

#include "shell/CommandLine.h"

#include <QTextStream>

namespace virel {

class AppFolder;

// --report: builds the report through the same code as the report window, without
// touching otchet.ini, and writes it to `out` as CSV, its sheets to a PDF file or its
// chart to an SVG or PNG file. It only reads base.mdb, so it takes no lock and runs
// beside the window; drawing the sheets or the chart needs a QGuiApplication. Failures
// are one line on `err`.
int runReportCommand(
    const ReportArguments& arguments, const AppFolder& folder, QTextStream& out, QTextStream& err);

} // namespace virel
