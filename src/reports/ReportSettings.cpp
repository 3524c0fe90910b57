#include "reports/ReportSettings.h"

#include "core/AppError.h"
#include "core/AtomicSave.h"
#include "core/DayText.h"
#include "core/FileFailure.h"
#include "core/LegacyText.h"
#include "core/TextLines.h"
#include "reports/ReportKind.h"

#include <QFile>

namespace virel {
namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// A line break in a typed text would start a section of its own on reading.
QString oneLine(const QString& text)
{
    QString line = text;
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    return line;
}

} // namespace

ReportSettings parseReportSettings(const QByteArray& file, const Clock& clock)
{
    const QDate today = clock.now().date();
    ReportSettings settings;
    settings.fromDate = writeDayText(QDate(today.year(), today.month(), 1));
    settings.toDate = writeDayText(today);
    const bool utf8 = isValidUtf8(std::string_view(file.constData(), size_t(file.size())));
    const auto decode = [utf8](QByteArrayView line) {
        return utf8 ? QString::fromUtf8(line) : decodeLegacyText(line);
    };
    QByteArrayView section;
    for (const QByteArrayView line : splitTextLines(file)) {
        if (line.startsWith('[')) {
            section = line;
        } else if (section == QByteArrayView("[FromDate]")) {
            settings.fromDate = decode(line);
        } else if (section == QByteArrayView("[ToDate]")) {
            settings.toDate = decode(line);
        } else if (section == QByteArrayView("[Trafic]")) {
            bool ok = false;
            const int kind = decode(line).trimmed().toInt(&ok);
            if (ok && isReportKind(kind))
                settings.kind = kind;
        }
    }
    return settings;
}

QByteArray formatReportSettings(const ReportSettings& settings)
{
    QByteArray out;
    const auto line = [&out](const QByteArray& bytes) { out += bytes + kLineEnd; };
    line("[FromDate]");
    line(encodeSystemText(oneLine(settings.fromDate)));
    line("[ToDate]");
    line(encodeSystemText(oneLine(settings.toDate)));
    line("[Trafic]");
    line(' ' + QByteArray::number(settings.kind) + ' ');
    line("[UserList]");
    return out;
}

ReportSettings readReportSettingsFile(const QString& path, const Clock& clock)
{
    QFile file(path);
    if (!file.exists())
        return parseReportSettings({}, clock);
    if (!file.open(QIODevice::ReadOnly))
        throw fileFailure(path, file.errorString());
    return parseReportSettings(file.readAll(), clock);
}

void saveReportSettingsFile(const QString& path, const ReportSettings& settings)
{
    saveFileAtomically(path, formatReportSettings(settings));
}

} // namespace virel
