#pragma once

#include <QFile>
#include <QString>

#include <string_view>
#include <vector>

namespace virel {

// Reads a log file line by line in large blocks, never whole into memory. A line ends
// at LF, CR LF or a lone CR; bytes are passed on as they stand (NULs and text that
// is not valid in any encoding included).
class LogLineReader {
public:
    // No firewall line comes near this length: a longer line is passed over whole,
    // without its bytes, so a damaged file never fills memory or the settings file.
    static constexpr std::size_t kMaxLineBytes = std::size_t(64) << 10;

    // Throws AppError when the file cannot be opened.
    explicit LogLineReader(const QString& path, std::size_t maxLineBytes = kMaxLineBytes);

    // The next line without its end, valid until the next call; false at the end.
    // A line longer than the limit comes as an empty view with lineTooLong() set.
    // Throws AppError when reading fails.
    bool next(std::string_view& line);

    bool lineTooLong() const { return m_tooLong; }
    // The length of the line just read, without its line end, also of a line too long.
    std::size_t lineBytes() const { return m_lineBytes; }

    // False when the line just read is the file's last and has no line end: a writer
    // may still be in the middle of it.
    bool lineEnded() const { return m_lineEnded; }

    // Bytes of the file taken so far, line ends included.
    qint64 bytesConsumed() const { return m_consumed; }
    // Where in the file the line just read starts.
    qint64 lineStart() const { return m_lineStart; }

    // Goes on reading at `offset`, if a line starts there: the file's start, or just
    // after a line end. False, the position undefined, when none does.
    bool startLineAt(qint64 offset);

private:
    bool fill();
    std::size_t lineEnd(std::size_t from);

    static constexpr std::size_t kUnknown = std::size_t(-1);

    QFile m_file;
    std::vector<char> m_buffer;
    std::size_t m_maxLine;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_atEnd = false;
    // A CR ended the previous line at the end of a block; an LF opening the next
    // block belongs to it.
    bool m_pendingLf = false;
    // Where the next LF in the buffer is (m_end when there is none), or kUnknown.
    std::size_t m_nextLf = kUnknown;
    qint64 m_consumed = 0;
    qint64 m_lineStart = 0;
    bool m_lineEnded = true;
    bool m_tooLong = false;
    std::size_t m_lineBytes = 0;
};

// The first line of a file (empty for an empty file); throws AppError when the file
// cannot be read.
QByteArray readFirstLine(const QString& path);

} // namespace virel
