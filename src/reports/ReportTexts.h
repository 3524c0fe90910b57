#pragma once

#include <QString>

namespace virel {

struct ReportPeriod;

// The texts of the reports that the report window, its printouts and --report show:
// each stands here once.

// The caption of a report kind, by the index of its option in the report window.
QString reportKindCaption(int kind);
// The chart's title: the kind and its day or its period.
QString reportChartTitle(const ReportPeriod& period, int kind);
// The chart's band of the users past those drawn one by one.
QString otherUsersBand();
// What a chart of a period without traffic shows.
QString noTrafficText();
// The table's first and last column.
QString userHeading();
QString totalHeading();

// The title of a report's documents (PDF, SVG), and of one printed sheet (from 1).
QString reportTitle();
QString reportSheetTitle(int sheet);

// A report of `rows` rows does not fit one page: the command line's reason, and the
// window's message, which says what to choose instead.
QString reportTooBigText(qsizetype rows);
QString reportTooBigMessage(qsizetype rows);

} // namespace virel
