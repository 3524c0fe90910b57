#pragma once

#include "loggen/LogGenerator.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace virel::test {

// A firewall log on disk that grows by generated lines, as the syslog server appends
// them, and remembers the record key (see RecordKeys.h) of each of its connection
// lines, so that a test knows what an import of it must have stored.
//
// Consecutive lines are at least a second apart, so no two lines of the log are the
// same and every connection line has a key of its own: a line stored twice or lost
// shows in the keys, and no line can be mistaken for the resume line.
class GeneratedLog {
public:
    GeneratedLog(const QString& path, std::uint64_t seed);

    const QString& path() const { return m_path; }

    // Appends `count` lines to the file; throws std::runtime_error when it cannot.
    void append(qint64 count);

    // The log as it is now, to come back to later.
    struct Mark {
        qint64 bytes = 0;
        std::size_t keyCount = 0;
        QByteArray lastLine;
    };
    Mark mark() const;
    // Cuts the file back to `mark`; the lines appended next are new ones.
    void rewind(const Mark& mark);

    // The keys of the log's connection lines, in log order.
    const std::vector<std::string>& keys() const { return m_keys; }
    // The last line, without its line end: where an import of the whole log resumes.
    const QByteArray& lastLine() const { return m_lastLine; }

private:
    QString m_path;
    LogGenerator m_generator;
    qint64 m_bytes = 0;
    std::vector<std::string> m_keys;
    QByteArray m_lastLine;
};

} // namespace virel::test
