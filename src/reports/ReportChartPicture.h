#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

#include <optional>

namespace virel {

struct ReportChart;

// The kinds of picture a chart is written as, told by the file's extension.
enum class ChartFormat { Svg, Png };

// .svg or .png, in any letter case; "-" (standard output) takes SVG, the form a pipe
// carries as text. Any other name has no format.
std::optional<ChartFormat> chartFormatOf(const QString& path);

// The picture's size in pixels, whatever the period: a longer one gets narrower bars.
QSize reportChartSize();

// The colour of a user's band by its rank; "Остальные" is grey, so that the users
// stand out from it.
QColor chartBandColour(int band, bool isOthers);

// The chart as a document of the format. Throws AppError when it cannot be made.
QByteArray reportChartPicture(const ReportChart& chart, ChartFormat format);

} // namespace virel
