/*
 * Streams generated log lines into a file and keeps a copy of the first, as written, for the
 * caller.
 */
#include "GeneratedLogFile.h"

#include "BenchOptions.h"
#include "loggen/LogGenerator.h"

#include <QFile>

#include <fstream>

namespace virel::bench {

std::string writeGeneratedLog(
    const QString& path, std::size_t lines, const std::function<void(std::string& line)>& adjust)
{
    std::ofstream log(QFile::encodeName(path).toStdString(), std::ios::binary);
    LogGenerator generator;
    std::string first = lines > 0 ? generator.nextLine() : std::string();
    if (lines > 0 && adjust)
        adjust(first);
    if (lines > 0)
        log << first << LogGenerator::kLineEnd;
    if (!adjust) {
        // The count is unsigned, so 0 - 1 would wrap to a huge number; hence the test.
        generator.writeLines(log, lines > 0 ? lines - 1 : 0);
    } else {
        std::string line;
        for (std::size_t i = 1; i < lines; ++i) {
            line.clear();
            generator.appendLine(line);
            adjust(line);
            log << line << LogGenerator::kLineEnd;
        }
    }
    // Closing flushes what is still buffered, so a write that fails only now is caught by the
    // check below.
    log.close();
    if (!log)
        die("cannot write the generated log");
    return first;
}

} // namespace virel::bench
