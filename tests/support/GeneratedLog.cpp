/*
 * Keeps a generated log file and an in-memory account of it in step: bytes written, record keys
 * and last line. Appending draws lines from one long-lived generator, parses each for its key and
 * writes the text in batches. A mark copies that account, and rewinding cuts the file and restores
 * the account from the copy.
 */
#include "GeneratedLog.h"

#include "HarnessFailure.h"
#include "RecordKeys.h"
#include "logimport/LogLineParser.h"

#include <QFile>

namespace virel::test {
namespace {

// Every step between two lines is drawn from [1000, 3000] ms: never two in one second.
constexpr std::uint32_t kStepMs = 2000;
constexpr std::size_t kWriteChunk = 1 << 20;

LogGenerator::Options generatorOptions(std::uint64_t seed)
{
    LogGenerator::Options options;
    options.seed = seed;
    options.stepMs = kStepMs;
    return options;
}

} // namespace

GeneratedLog::GeneratedLog(const QString& path, std::uint64_t seed)
    : m_path(path)
    , m_generator(generatorOptions(seed))
{
    // Truncating matches m_bytes, which starts at 0. Without text mode, line ends reach the disk
    // unchanged, so the count holds as a file offset.
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        harnessFailure(QStringLiteral("cannot create %1: %2").arg(m_path, file.errorString()));
}

void GeneratedLog::append(qint64 count)
{
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        harnessFailure(QStringLiteral("cannot append to %1: %2").arg(m_path, file.errorString()));
    const auto write = [&](std::string& text) {
        if (file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            harnessFailure(
                QStringLiteral("cannot append to %1: %2").arg(m_path, file.errorString()));
        m_bytes += qint64(text.size());
        text.clear();
    };
    std::string text;
    std::string line;
    ParsedLine parsed;
    for (qint64 i = 0; i < count; ++i) {
        line.clear();
        m_generator.appendLine(line);
        // The generated lines are in Tftpd32's form, which carries its own year.
        if (parseLogLine(line, parsed, LogFileMonth {}))
            m_keys.push_back(recordKey(parsed));
        text += line;
        text += LogGenerator::kLineEnd;
        if (text.size() >= kWriteChunk)
            write(text);
    }
    write(text);
    // QFile buffers writes, so a full disk may show only here.
    if (!file.flush())
        harnessFailure(QStringLiteral("cannot append to %1: %2").arg(m_path, file.errorString()));
    // With a count of 0, `line` is empty and would wipe out the real last line.
    if (count > 0)
        m_lastLine = QByteArray::fromStdString(line);
}

GeneratedLog::Mark GeneratedLog::mark() const
{
    return { m_bytes, m_keys.size(), m_lastLine };
}

void GeneratedLog::rewind(const Mark& mark)
{
    // The mark must not lie beyond the present end, or resizing would pad the file and the keys.
    // The generator is not wound back.
    if (!QFile::resize(m_path, mark.bytes))
        harnessFailure(QStringLiteral("cannot cut %1 back").arg(m_path));
    m_bytes = mark.bytes;
    m_keys.resize(mark.keyCount);
    m_lastLine = mark.lastLine;
}

} // namespace virel::test
