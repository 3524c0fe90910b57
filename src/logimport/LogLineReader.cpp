#include "logimport/LogLineReader.h"

#include "core/AppError.h"
#include "core/FileFailure.h"

#include <algorithm>
#include <cstring>

namespace virel {
namespace {
constexpr std::size_t kBlockSize = 1 << 20;

} // namespace

LogLineReader::LogLineReader(const QString& path, std::size_t maxLineBytes)
    : m_file(path)
    , m_buffer(kBlockSize)
    , m_maxLine(std::max<std::size_t>(maxLineBytes, 1))
{
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw fileFailure(path, m_file.errorString());
}

// The position of the first CR or LF at or after `from`, or m_end. Two vectorised
// searches beat a byte loop: the LF search finds the end of a CR LF or LF line and the
// CR search then runs over that one line only. Where the last LF search found none
// (a file of lone CRs), it is not run again until the buffer changes.
std::size_t LogLineReader::lineEnd(std::size_t from)
{
    const char* data = m_buffer.data();
    if (m_nextLf == kUnknown || m_nextLf < from) {
        const void* lf = std::memchr(data + from, '\n', m_end - from);
        m_nextLf = lf ? std::size_t(static_cast<const char*>(lf) - data) : m_end;
    }
    const void* cr = std::memchr(data + from, '\r', m_nextLf - from);
    return cr ? std::size_t(static_cast<const char*>(cr) - data) : m_nextLf;
}

// Moves the unread tail to the front and appends one more block; false at the end.
bool LogLineReader::fill()
{
    if (m_atEnd)
        return false;
    m_nextLf = kUnknown;
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    // A line longer than the buffer makes it grow to hold the whole line.
    if (m_buffer.size() - m_end < kBlockSize / 2)
        m_buffer.resize(m_buffer.size() * 2);
    const qint64 got = m_file.read(m_buffer.data() + m_end, qint64(m_buffer.size() - m_end));
    if (got < 0)
        throw fileFailure(m_file.fileName(), m_file.errorString());
    if (got == 0) {
        m_atEnd = true;
        return false;
    }
    m_end += std::size_t(got);
    return true;
}

bool LogLineReader::next(std::string_view& line)
{
    // Bytes of a line too long to keep, passed over already.
    std::size_t passedOver = 0;
    std::size_t scanned = m_begin;
    const auto deliver = [&](std::size_t length, std::size_t consumed, bool ended) {
        m_lineStart = m_consumed - qint64(passedOver);
        m_lineBytes = passedOver + length;
        m_tooLong = m_lineBytes > m_maxLine;
        line = m_tooLong ? std::string_view() : std::string_view(m_buffer.data() + m_begin, length);
        m_consumed += qint64(consumed);
        m_begin += consumed;
        m_lineEnded = ended;
        return true;
    };
    for (;;) {
        if (m_pendingLf && m_begin < m_end) {
            m_pendingLf = false;
            if (m_buffer[m_begin] == '\n') {
                ++m_begin;
                ++m_consumed;
            }
            scanned = m_begin;
        }
        const char* data = m_buffer.data();
        const std::size_t i = lineEnd(scanned);
        if (i < m_end) {
            std::size_t after = i + 1;
            if (data[i] == '\r') {
                if (after < m_end) {
                    if (data[after] == '\n')
                        ++after;
                } else {
                    m_pendingLf = true;
                }
            }
            return deliver(i - m_begin, after - m_begin, true);
        }
        std::size_t unscanned = m_end - m_begin;
        if (passedOver + unscanned > m_maxLine) {
            // Too long to be a line of the log: keep only its length.
            passedOver += unscanned;
            m_consumed += qint64(unscanned);
            m_begin = m_end;
            unscanned = 0;
        }
        if (!fill()) {
            if (m_begin == m_end && passedOver == 0)
                return false;
            // The last line of a file without a final line end.
            return deliver(m_end - m_begin, m_end - m_begin, false);
        }
        scanned = m_begin + unscanned;
    }
}

bool LogLineReader::startLineAt(qint64 offset)
{
    if (offset < 0 || offset > m_file.size())
        return false;
    char before = '\n';
    if (offset > 0 && (!m_file.seek(offset - 1) || m_file.read(&before, 1) != 1))
        return false;
    if ((before != '\n' && before != '\r') || !m_file.seek(offset))
        return false;
    m_begin = m_end = 0;
    m_atEnd = false;
    m_pendingLf = false;
    m_nextLf = kUnknown;
    m_consumed = offset;
    m_lineEnded = true;
    m_tooLong = false;
    m_lineBytes = 0;
    return true;
}

QByteArray readFirstLine(const QString& path)
{
    LogLineReader reader(path);
    std::string_view line;
    if (!reader.next(line))
        return {};
    return QByteArray(line.data(), qsizetype(line.size()));
}

} // namespace virel
