/*
 * Runs one report from the command line: the dates are parsed, the store is located, the table is
 * built, and the result leaves as a chart, a PDF or CSV. The write helpers report trouble by
 * throwing, and runReportCommand() turns every std::exception from the work into one message and
 * an exit code. Charts and PDFs are built whole in memory before writeDocument() sends them out,
 * so a failed drawing writes nothing.
 */
#include "shell/ReportCommand.h"

#include "core/AppError.h"
#include "core/AppFolder.h"
#include "core/BackgroundJob.h"
#include "core/MessageQuote.h"
#include "core/OutputFile.h"
#include "reports/ReportChart.h"
#include "reports/ReportChartPicture.h"
#include "reports/ReportCsv.h"
#include "reports/ReportJob.h"
#include "reports/ReportPage.h"
#include "reports/ReportSheets.h"
#include "reports/ReportTexts.h"
#include "shell/ConsolePlatform.h"
#include "shell/FolderStore.h"
#include "store/StoreLocation.h"

#include <QGuiApplication>

namespace virel {
namespace {

// "-" puts the document on standard output; a test's text stream, which has no device,
// takes each byte as one Latin-1 character. Anything else is an output file.
void writeDocument(const QByteArray& document, const QString& path, QTextStream& out)
{
    if (path != QLatin1String("-")) {
        writeOutputFile(path, document);
        return;
    }
    // The bytes below go straight to the device, past the stream's buffer, so text already
    // buffered has to leave first to keep its place.
    out.flush();
    if (QIODevice* device = out.device())
        writeWhole(*device, document, QStringLiteral("standard output"));
    else
        out << QString::fromLatin1(document);
    out.flush();
}

// The sheets and the chart are drawn in fonts, which only a QGuiApplication has.
void requireGuiApplication()
{
    // The cast also gives null when there is no application object at all.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw AppError(QStringLiteral("report pictures are drawn only with a QGuiApplication"));
}

void writePdf(const ReportTable& table, const QString& path, QTextStream& out)
{
    requireGuiApplication();
    // Laid out only: the sheets are painted straight onto the PDF's pages as text.
    const ReportPage page
        = layOutReportPage(pageTexts(table), reportPageFont(QGuiApplication::font()));
    // An empty page size is the layout's sign that the table does not fit; the user is told the
    // row count.
    if (page.size.isEmpty())
        throw AppError(reportTooBigText(table.rowCount()));
    writeDocument(reportPdf(page), path, out);
}

void writeChart(const ReportTable& table, const ReportPeriod& period, int kind, const QString& path,
    QTextStream& out)
{
    // Checked before the chart is built, because drawing text without a QGuiApplication would fail
    // inside Qt.
    requireGuiApplication();
    // The command line lets only a .svg or .png name (or "-") through.
    const ChartFormat format = chartFormatOf(path).value_or(ChartFormat::Svg);
    writeDocument(reportChartPicture(reportChart(table, period, kind), format), path, out);
}

} // namespace

int runReportCommand(
    const ReportArguments& arguments, const AppFolder& folder, QTextStream& out, QTextStream& err)
{
    ConsolePlatform console(err);
    // Both dates are checked before the store is looked for, so a usage error touches no data.
    const std::optional<QDate> first = parseReportDate(arguments.fromDate);
    const std::optional<QDate> last = parseReportDate(arguments.toDate);
    if (!first || !last) {
        console.showMessage(QStringLiteral("период задан не датами вида дд.мм.гггг"));
        return ExitUsage;
    }
    // Set before the try so that the busy message can name a store even when storeForMode() itself
    // throws; on success its result replaces this value.
    StoreLocation location = StoreLocation::file(folder.databaseFile());
    try {
        InlineJobControl control;
        const ReportPeriod period { *first, *last };
        location = storeForMode(folder, CommandMode::Report);
        const ReportTable table
            = runReportJob(location, { period, arguments.kind, arguments.users }, control);
        // The chart is asked first: with both a chart and a PDF name given, only the chart is
        // written. CSV is what remains when neither is named.
        if (!arguments.chartFile.isEmpty()) {
            writeChart(table, period, arguments.kind, arguments.chartFile, out);
        } else if (arguments.pdfFile.isEmpty()) {
            out << reportCsv(table);
            out.flush();
        } else {
            writePdf(table, arguments.pdfFile, out);
        }
        return ExitDone;
    } catch (const std::exception& error) {
        // Only an AppError can say that the store was busy. For other exceptions the cast gives
        // null and the general message below is used, so a caller can tell by the exit code
        // whether a later retry makes sense.
        const auto* store = dynamic_cast<const AppError*>(&error);
        if (store && store->isBusy()) {
            console.showMessage(QStringLiteral("база %1 занята другой программой дольше, чем "
                                               "можно ждать; отчет не построен: %2")
                                    .arg(quoteForMessage(location.shownName()), reasonOf(error)));
            return ExitFolderBusy;
        }
        console.showMessage(QStringLiteral("отчет не построен: %1").arg(reasonOf(error)));
        return ExitFailed;
    }
}

} // namespace virel
