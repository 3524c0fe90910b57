/*
 * Converts report settings to and from the sectioned text of their file. Reading starts from the
 * clock's month so far and lets recognised values overwrite it, so a partial or missing file still
 * gives complete settings; saving writes all sections anew.
 */
#include "reports/ReportSettings.h"

#include "core/AtomicSave.h"
#include "core/SettingsFile.h"
#include "reports/ReportKind.h"

namespace virel {
namespace {

// A line break in a typed text would start a section of its own on reading.
QString oneLine(const QString& text)
{
    // Each break character becomes one space, so a CR LF pair leaves two, and a text such as "a",
    // line break, "[Trafic]" stays one value.
    QString line = text;
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    return line;
}

} // namespace

ReportSettings parseReportSettings(const QByteArray& file, const Clock& clock)
{
    const StartPeriod monthSoFar = reportStartPeriod(clock.now().date());
    ReportSettings settings;
    settings.fromDate = monthSoFar.fromDate;
    settings.toDate = monthSoFar.toDate;
    for (const SettingsSection& section : readSettingsSections(file)) {
        for (const QString& value : section.values) {
            if (section.name == "[FromDate]") {
                settings.fromDate = value;
            } else if (section.name == "[ToDate]") {
                settings.toDate = value;
            } else if (section.name == "[Trafic]") {
                // A value that gives no index leaves the kind as it was: 0, or the one an earlier
                // line set.
                if (const std::optional<int> kind = readOptionIndex(value, kReportKindCount))
                    settings.kind = *kind;
            }
        }
    }
    return settings;
}

QByteArray formatReportSettings(const ReportSettings& settings)
{
    SettingsFileWriter out;
    out.section("[FromDate]");
    out.value(oneLine(settings.fromDate));
    out.section("[ToDate]");
    out.value(oneLine(settings.toDate));
    out.section("[Trafic]");
    out.value(u' ' + QString::number(settings.kind) + u' ');
    // Written without values and passed over by parseReportSettings.
    out.section("[UserList]");
    return out.bytes();
}

ReportSettings readReportSettingsFile(const QString& path, const Clock& clock)
{
    return parseReportSettings(readSettingsFileIfAny(path).value_or(QByteArray()), clock);
}

void saveReportSettingsFile(const QString& path, const ReportSettings& settings)
{
    saveFileAtomically(path, formatReportSettings(settings));
}

} // namespace virel
