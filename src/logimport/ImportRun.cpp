#include "logimport/ImportRun.h"

#include "logimport/LogLineParser.h"
#include "logimport/LogLineReader.h"
#include "logimport/NameSubstitution.h"
#include "logimport/RecordWriter.h"
#include "store/Database.h"
#include "store/ResultSet.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <string>

namespace virel {
namespace {

constexpr qint64 kProgressEvery = 100;

NameSubstitution loadNames(const Database& database)
{
    const ResultSet pairs = ResultSet::query(database, "select * from IPandDomain order by domainname");
    std::vector<NameSubstitution::Pair> snapshot;
    snapshot.reserve(size_t(pairs.rowCount()));
    for (const QVariantList& row : pairs.rows())
        snapshot.emplace_back(row[1].toString().toStdString(), row[2].toString().toStdString());
    return NameSubstitution(snapshot);
}

} // namespace

ImportResult importLog(const Database& database, const QString& logPath,
                       const QByteArray& resumeLine, const ResumeLineSaver& saveResumeLine,
                       const ImportProgress& progress)
{
    const NameSubstitution names = loadNames(database);
    const std::string_view resume(resumeLine.constData(), size_t(resumeLine.size()));
    ImportResult result;
    std::string lastLine;
    ParsedLine parsed;

    Transaction transaction(database);
    RecordWriter writer(database, names);
    const auto takeRest = [&](LogLineReader& reader) {
        std::string_view line;
        while (reader.next(line)) {
            lastLine.assign(line);
            // The resume line is never taken in, also where it occurs again.
            if (line == resume)
                continue;
            ++result.linesCounted;
            if (parseLogLine(line, parsed)) {
                writer.write(parsed);
                ++result.recordsAppended;
            }
            if (progress && result.linesCounted % kProgressEvery == 0)
                progress(result.linesCounted);
        }
        result.bytesRead = reader.bytesConsumed();
    };

    LogLineReader reader(logPath);
    std::string_view line;
    while (!resume.empty() && !result.resumeLineFound && reader.next(line)) {
        lastLine.assign(line);
        result.resumeLineFound = line == resume;
    }
    if (result.resumeLineFound || resume.empty()) {
        takeRest(reader);
    } else {
        lastLine.clear();
        LogLineReader fromStart(logPath);
        takeRest(fromStart);
    }
    writer.flush();
    result.lastLine = QByteArray(lastLine.data(), qsizetype(lastLine.size()));

    saveResumeLine(result.lastLine);
    try {
        transaction.commit();
    } catch (const StoreError&) {
        try {
            saveResumeLine(resumeLine);
        } catch (...) {
            // The commit's failure is the one to report.
        }
        throw;
    }
    return result;
}

} // namespace virel
