/*
 * Turns settings text into sections and back into bytes. Reading splits the text into lines and
 * hangs each value on the latest section, while the writer only appends to one growing buffer, so
 * sections and values come out in call order.
 */
#include "core/SettingsFile.h"

#include "core/FileFailure.h"
#include "core/LegacyText.h"
#include "core/TextLines.h"

#include <QFile>

namespace virel {

QList<SettingsSection> readSettingsSections(const QByteArray& text)
{
    QList<SettingsSection> sections;
    for (const QByteArrayView line : splitTextLines(text)) {
        // The name stays undecoded because it is compared as bytes; only values are decoded.
        if (line.startsWith('['))
            sections.append({ line.toByteArray(), {} });
        else if (!sections.isEmpty())
            sections.last().values << decodeLegacyText(line);
    }
    return sections;
}

std::optional<QByteArray> readSettingsFileIfAny(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw fileFailure(path, file.errorString());
    return file.readAll();
}

std::optional<int> readOptionIndex(const QString& value, int count)
{
    bool ok = false;
    const int index = value.trimmed().toInt(&ok);
    // With a count of 3, " 2 " gives 2, while "3", "-1" and an empty text give nothing.
    if (ok && index >= 0 && index < count)
        return index;
    return std::nullopt;
}

void SettingsFileWriter::rawLine(QByteArrayView bytes)
{
    m_bytes += bytes;
    m_bytes += "\r\n";
}

void SettingsFileWriter::section(const char* name)
{
    rawLine(name);
}

void SettingsFileWriter::value(const QString& text)
{
    rawLine(encodeSystemText(text));
}

} // namespace virel
