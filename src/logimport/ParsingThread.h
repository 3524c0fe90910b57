#pragma once

#include "logimport/BatchQueue.h"
#include "logimport/LogScan.h"
#include "logimport/NameSubstitution.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>
#include <thread>

namespace virel {

// Reads and parses the log on a thread of its own and hands the records over in
// batches, so that storing them overlaps with reading. The thread works only on what it
// was given by value and on its own queue; destroying the object stops and joins it
// whatever the caller is doing at the time, a failure included.
class ParsingThread {
public:
    ParsingThread(QString logPath, std::string resumeLine, std::optional<LogPlace> kept,
        NameSubstitution names);
    ParsingThread(const ParsingThread&) = delete;
    ParsingThread& operator=(const ParsingThread&) = delete;
    ~ParsingThread();

    // The next parsed batch, or nullptr once the whole log has been handed over.
    RecordBatch* next() { return m_queue.pop(); }
    // Gives a stored batch back to be filled again.
    void recycle(RecordBatch* batch) { m_queue.recycle(batch); }

    // Waits for the thread to end; throws what reading the log threw.
    LogScanSummary finish();

private:
    // Enough for the thread to fill one batch while another is being stored.
    static constexpr int kBatchesInFlight = 4;

    void run(std::stop_token stop);

    const QString m_logPath;
    const std::string m_resumeLine;
    const std::optional<LogPlace> m_kept;
    const NameSubstitution m_names;
    BatchQueue m_queue { kBatchesInFlight };
    LogScanSummary m_summary;
    std::exception_ptr m_failure;
    std::jthread m_thread;
};

} // namespace virel
