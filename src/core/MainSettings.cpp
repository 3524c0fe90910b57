#include "core/MainSettings.h"

#include "core/AtomicSave.h"
#include "core/SettingsFile.h"
#include "core/StartPeriods.h"
#include "core/TextLines.h"

#include <QLocale>

#include <optional>

namespace virel {
namespace {

// Numbers are written in the user's locale (the system's, QLocale()) and read back by
// it; the plain C form is taken too, so a file carried over from a machine with
// another locale still reads.
std::optional<double> readNumber(const QString& line)
{
    const QString text = line.trimmed();
    bool ok = false;
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QString writeNumber(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // A blank where a minus sign would stand, and one after.
    const QString text = locale.toString(value, 'g', QLocale::FloatingPointShortest);
    return (value < 0 ? QString() : QStringLiteral(" ")) + text + QStringLiteral(" ");
}

struct TextSection {
    const char* name;
    FilterField field;
};

// The filter's boxes, in the order the file keeps them.
constexpr TextSection kFilterSections[] = {
    { "[FromDate]", FilterField::FromDate },
    { "[ToDate]", FilterField::ToDate },
    { "[FromTime]", FilterField::FromTime },
    { "[ToTime]", FilterField::ToTime },
    { "[Rule]", FilterField::Rule },
    { "[IPDes]", FilterField::IpDes },
    { "[IPSrc]", FilterField::IpSrc },
    { "[PortSrc]", FilterField::PortSrc },
    { "[PortDes]", FilterField::PortDes },
    { "[InIn]", FilterField::InterIn },
    { "[InOut]", FilterField::InterOut },
};

QString* textSection(MainSettings& s, QByteArrayView section)
{
    for (const TextSection& entry : kFilterSections)
        if (section == QByteArrayView(entry.name))
            return &s.filter.text(entry.field);
    if (section == QByteArrayView("[Path to LOG]"))
        return &s.logPath;
    return nullptr;
}

void readSection(MainSettings& s, const SettingsSection& section)
{
    for (const QString& value : section.values) {
        if (QString* text = textSection(s, section.name)) {
            *text = value;
        } else if (section.name == "[PortStatus]") {
            // Only an index of one of the three options chooses it.
            if (const std::optional<int> index = readOptionIndex(value, 3))
                s.filter.portStatus = *index;
        } else if (section.name == "[SortList]") {
            s.filter.sortList << value;
        } else if (section.name == "[Col widths]") {
            // A width that is not a number keeps its slot as "unknown" (0).
            if (s.columnWidths.size() < kColumnWidthSlots)
                s.columnWidths << readNumber(value).value_or(0.0);
        }
    }
}

} // namespace

MainSettings parseMainSettings(const QByteArray& bytes, const Clock& clock)
{
    // An editor saving UTF-8 may put a byte-order mark before line 1; it is no part of
    // the resume line, which would then match no line of the log.
    const QByteArray file = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    MainSettings s;
    const StartPeriod today = trafficStartPeriod(clock.now().date());
    s.filter.fromDate = today.fromDate;
    s.filter.toDate = today.toDate;
    const QList<QByteArrayView> lines = splitTextLines(file);
    if (lines.isEmpty())
        return s;
    s.resumeLine = lines.first().toByteArray();

    // The resume line, a log line, keeps its bytes; what follows it is read by sections.
    const qsizetype restStart = lines.size() > 1 ? lines[1].data() - file.constData() : file.size();
    for (const SettingsSection& section : readSettingsSections(file.sliced(restStart)))
        readSection(s, section);
    return s;
}

QByteArray formatMainSettings(const MainSettings& s)
{
    SettingsFileWriter out;
    out.rawLine(s.resumeLine);
    for (const TextSection& entry : kFilterSections) {
        out.section(entry.name);
        out.value(s.filter.text(entry.field));
    }
    out.section("[PortStatus]");
    out.value(writeNumber(s.filter.portStatus));
    out.section("[SortList]");
    for (const QString& entry : s.filter.sortList)
        out.value(entry);
    out.section("[Path to LOG]");
    out.value(s.logPath);
    out.section("[Col widths]");
    for (double width : s.columnWidths)
        out.value(writeNumber(width));
    return out.bytes();
}

MainSettings readMainSettingsFile(const QString& path, const Clock& clock)
{
    const QByteArray bytes = readSettingsFileIfAny(path).value_or(QByteArray());
    if (bytes.isEmpty()) {
        MainSettings shipped = parseMainSettings(bytes, clock);
        shipped.logPath = MainSettings::firstRunMarker();
        return shipped;
    }
    return parseMainSettings(bytes, clock);
}

void saveMainSettingsFile(const QString& path, const MainSettings& settings)
{
    saveFileAtomically(path, formatMainSettings(settings));
}

} // namespace virel
