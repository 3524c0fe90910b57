#pragma once

#include "core/Clock.h"
#include "core/TrafficFilter.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace virel {

// Everything vl.ini keeps between runs. The resume line stays raw bytes, exactly as
// the log holds the line, so it matches that line again whatever its encoding.
struct MainSettings {
    QByteArray resumeLine;
    // Settings built in code hold the filter the panel shows before any file is read;
    // the reader gives a file without [FromDate] or [ToDate] the clock's today instead.
    TrafficFilter filter;
    QString logPath;
    // The widths of the traffic grid's columns after the hidden key column, in column
    // order; at most twelve are kept.
    QList<double> columnWidths;

    // The log path of an installation whose log file is not chosen yet.
    static QString firstRunMarker() { return QStringLiteral("Empty"); }

    bool operator==(const MainSettings&) const = default;
};

inline constexpr int kColumnWidthSlots = 12;

// A file without [FromDate] or [ToDate] shows the whole of the clock's today (the times
// keep their own defaults, 00:00:00 and 23:59:59); one that holds them keeps them.
MainSettings parseMainSettings(const QByteArray& file, const Clock& clock = Clock::system());
QByteArray formatMainSettings(const MainSettings& settings);

// A missing or empty file reads as the file an installation ships: the first start
// then asks for the log file.
MainSettings readMainSettingsFile(const QString& path, const Clock& clock = Clock::system());
// Replaces the file atomically; throws AppError with the reason on failure.
void saveMainSettingsFile(const QString& path, const MainSettings& settings);

} // namespace virel
