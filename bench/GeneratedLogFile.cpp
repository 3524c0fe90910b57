#include "GeneratedLogFile.h"

#include "BenchOptions.h"
#include "loggen/LogGenerator.h"

#include <QFile>

#include <fstream>

namespace virel::bench {

std::string writeGeneratedLog(const QString& path, std::size_t lines)
{
    std::ofstream log(QFile::encodeName(path).toStdString(), std::ios::binary);
    LogGenerator generator;
    const std::string first = lines > 0 ? generator.nextLine() : std::string();
    if (lines > 0)
        log << first << LogGenerator::kLineEnd;
    generator.writeLines(log, lines > 0 ? lines - 1 : 0);
    log.close();
    if (!log)
        die("cannot write the generated log");
    return first;
}

} // namespace virel::bench
