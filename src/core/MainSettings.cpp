#include "core/MainSettings.h"

#include "core/AppError.h"
#include "core/AtomicSave.h"
#include "core/DayText.h"
#include "core/FileFailure.h"
#include "core/LegacyText.h"
#include "core/TextLines.h"

#include <QFile>
#include <QLocale>

#include <optional>

namespace virel {
namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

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

QString* textSection(MainSettings& s, QByteArrayView section)
{
    struct Entry {
        const char* name;
        QString MainSettings::*member;
    };
    static const Entry kSections[] = {
        { "[FromDate]", &MainSettings::fromDate },
        { "[ToDate]", &MainSettings::toDate },
        { "[FromTime]", &MainSettings::fromTime },
        { "[ToTime]", &MainSettings::toTime },
        { "[Rule]", &MainSettings::rule },
        { "[IPDes]", &MainSettings::ipDes },
        { "[IPSrc]", &MainSettings::ipSrc },
        { "[PortSrc]", &MainSettings::portSrc },
        { "[PortDes]", &MainSettings::portDes },
        { "[InIn]", &MainSettings::interIn },
        { "[InOut]", &MainSettings::interOut },
        { "[Path to LOG]", &MainSettings::logPath },
    };
    for (const Entry& entry : kSections)
        if (section == QByteArrayView(entry.name))
            return &(s.*entry.member);
    return nullptr;
}

} // namespace

MainSettings parseMainSettings(const QByteArray& bytes, const Clock& clock)
{
    // An editor saving UTF-8 may put a byte-order mark before line 1; it is no part of
    // the resume line, which would then match no line of the log.
    const QByteArray file = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    MainSettings s;
    s.fromDate = s.toDate = writeDayText(clock.now().date());
    const QList<QByteArrayView> lines = splitTextLines(file);
    if (lines.isEmpty())
        return s;
    s.resumeLine = lines.first().toByteArray();

    // The rest is text in one encoding; the resume line, a log line, may be in another.
    const qsizetype restStart = lines.size() > 1 ? lines[1].data() - file.constData() : file.size();
    const std::string_view rest(file.constData() + restStart, size_t(file.size() - restStart));
    const bool utf8 = isValidUtf8(rest);
    const auto decode = [utf8](QByteArrayView line) {
        return utf8 ? QString::fromUtf8(line) : decodeLegacyText(line);
    };

    QByteArrayView section;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        if (line.startsWith('[')) {
            section = line;
            continue;
        }
        if (QString* text = textSection(s, section)) {
            *text = decode(line);
        } else if (section == QByteArrayView("[PortStatus]")) {
            // Only an index of one of the three options chooses it.
            bool ok = false;
            const int index = decode(line).trimmed().toInt(&ok);
            if (ok && index >= 0 && index <= 2)
                s.portStatus = index;
        } else if (section == QByteArrayView("[SortList]")) {
            s.sortList << decode(line);
        } else if (section == QByteArrayView("[Col widths]")) {
            // A width that is not a number keeps its slot as "unknown" (0).
            if (s.columnWidths.size() < kColumnWidthSlots)
                s.columnWidths << readNumber(decode(line)).value_or(0.0);
        }
    }
    return s;
}

QByteArray formatMainSettings(const MainSettings& s)
{
    QByteArray out = s.resumeLine + kLineEnd;
    const auto section = [&out](const char* name) { out += QByteArray(name) + kLineEnd; };
    const auto value = [&out](const QString& text) { out += encodeSystemText(text) + kLineEnd; };

    section("[FromDate]"), value(s.fromDate);
    section("[ToDate]"), value(s.toDate);
    section("[FromTime]"), value(s.fromTime);
    section("[ToTime]"), value(s.toTime);
    section("[Rule]"), value(s.rule);
    section("[IPDes]"), value(s.ipDes);
    section("[IPSrc]"), value(s.ipSrc);
    section("[PortSrc]"), value(s.portSrc);
    section("[PortDes]"), value(s.portDes);
    section("[InIn]"), value(s.interIn);
    section("[InOut]"), value(s.interOut);
    section("[PortStatus]"), value(writeNumber(s.portStatus));
    section("[SortList]");
    for (const QString& entry : s.sortList)
        value(entry);
    section("[Path to LOG]"), value(s.logPath);
    section("[Col widths]");
    for (double width : s.columnWidths)
        value(writeNumber(width));
    return out;
}

MainSettings readMainSettingsFile(const QString& path, const Clock& clock)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
    } else if (file.exists()) {
        throw fileFailure(path, file.errorString());
    }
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
