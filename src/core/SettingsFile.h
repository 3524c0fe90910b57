#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace virel {

// The form of both settings files, vl.ini and otchet.ini: a line that starts with "["
// names a section, every other line is a value of the section above it. Lines end at
// CR LF as written, and also at a lone LF or CR of a hand-edited file.

struct SettingsSection {
    // The whole line, brackets included; names are compared exactly, as bytes.
    QByteArray name;
    QStringList values;

    bool operator==(const SettingsSection&) const = default;
};

// The sections of `text` in file order, each with its values in order; a name that
// comes twice is two sections. A value that is valid UTF-8 is read as UTF-8, any other
// as Windows-1251, so a file carried over from an older installation reads as it was
// meant even after an edit in UTF-8. Lines before the first section belong to none and
// are passed over. Nothing is trimmed.
QList<SettingsSection> readSettingsSections(const QByteArray& text);

// The bytes of a settings file that may not be there (vl.ini, otchet.ini, database.ini):
// nothing when there is no such file; one that is there but cannot be read throws its
// failure (fileFailure).
std::optional<QByteArray> readSettingsFileIfAny(const QString& path);

// A value that chooses one of `count` options by its index, blanks around it allowed;
// nothing for any other text.
std::optional<int> readOptionIndex(const QString& value, int count);

// Builds a settings file line by line, each line ended by CR LF.
class SettingsFileWriter {
public:
    // A line written as it is, such as vl.ini's resume line.
    void rawLine(QByteArrayView bytes);
    void section(const char* name);
    // A value in the system's code page. A line break in it is written as it is.
    void value(const QString& text);

    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

} // namespace virel
