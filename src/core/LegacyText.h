#pragma once

#include "core/Utf8.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace virel {

// Firewall logs and settings carried over from older installations are 8-bit text in
// the Windows Cyrillic code page, newer ones UTF-8. Text that is valid UTF-8 is taken
// as UTF-8 (isValidUtf8), anything else as Windows-1251, which decodes every byte.

bool isAscii(std::string_view bytes);

// The UTF-8 form of `bytes`: the bytes themselves when already valid UTF-8,
// otherwise their Windows-1251 decoding, kept in `scratch`.
std::string_view asUtf8(std::string_view bytes, std::string& scratch);

QString decodeLegacyText(QByteArrayView bytes);

// The system's 8-bit code page: UTF-8 on Linux, the ANSI code page on Windows.
QByteArray encodeSystemText(const QString& text);

} // namespace virel
