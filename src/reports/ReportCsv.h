#pragma once

#include <QString>

namespace virel {

class ReportTable;

// The report as CSV (RFC 4180) for mail and spreadsheets: the heading row, then one
// row per user; kilobytes as numbers with a dot and two decimals, an empty field
// where the user had no traffic that day; every line ended by CR LF.
QString reportCsv(const ReportTable& table);

} // namespace virel
