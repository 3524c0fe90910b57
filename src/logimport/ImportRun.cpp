#include "logimport/ImportRun.h"

#include "logimport/LogLineParser.h"
#include "logimport/LogLineReader.h"
#include "logimport/NameSubstitution.h"
#include "store/Database.h"
#include "store/LegacyText.h"
#include "store/ResultSet.h"
#include "store/RowAppender.h"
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

// Appends parsed lines to Statistic through one prepared statement, binding the
// line's own bytes where they are already UTF-8.
class RecordWriter {
public:
    RecordWriter(const Database& database, const NameSubstitution& names)
        : m_appender(database, "Statistic", kFieldNames), m_names(names)
    {
    }

    void write(const ParsedLine& parsed)
    {
        Statement& insert = m_appender.statement();
        for (std::size_t i = 0; i < kKeyFieldCount; ++i) {
            const int parameter = int(i) + 1;
            const auto field = Field(i);
            if (isNumberField(field)) {
                insert.bind(parameter, parsed.numbers[i]);
                continue;
            }
            std::string_view text = asUtf8(parsed.values[i], m_scratch[i]);
            if (field == Field::ConnSrcIp || field == Field::ConnDestIp) {
                if (const std::string* name = m_names.nameFor(text))
                    text = *name;
            }
            insert.bindTextView(parameter, text);
        }
        insert.bindTextView(int(index(Field::Date)) + 1, parsed.dateText());
        m_appender.appendBound();
    }

private:
    RowAppender m_appender;
    const NameSubstitution& m_names;
    std::array<std::string, kKeyFieldCount> m_scratch;
};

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
    result.lastLine = QByteArray(lastLine.data(), qsizetype(lastLine.size()));

    saveResumeLine(result.lastLine);
    try {
        transaction.commit();
    } catch (const StoreError&) {
        try {
            saveResumeLine(resumeLine);
        } catch (const StoreError&) {
            // The commit's failure is the one to report.
        }
        throw;
    }
    return result;
}

} // namespace virel
