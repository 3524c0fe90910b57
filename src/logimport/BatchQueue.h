#pragma once

#include "logimport/RecordBatch.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace virel {

// Hands record batches from the thread that reads the log to the thread that stores
// them. Only a few batches are in flight, and stored ones come back to be filled
// again, so memory stays small whatever the size of the log.
class BatchQueue {
public:
    explicit BatchQueue(int batches);

    // Reading side: a batch to fill, waiting for one to come back if need be;
    // nullptr once the storing side has stopped.
    RecordBatch* emptyBatch();
    void push(RecordBatch* filled);
    // Reading side: there will be no more batches.
    void finish();

    // Storing side: the next filled batch; nullptr once all are taken and the reading
    // side has finished, or after stop().
    RecordBatch* pop();
    void recycle(RecordBatch* stored);
    // Storing side: gives up, so that the reading side ends as well.
    void stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<RecordBatch>> m_batches;
    std::vector<RecordBatch*> m_empty;
    std::deque<RecordBatch*> m_filled;
    bool m_finished = false;
    bool m_stopped = false;
};

} // namespace virel
