/*
 * Circulates a fixed set of batches between two threads: empty ones are filled and pushed, then
 * popped in order, stored and recycled. One mutex guards the lists and both end flags, and one
 * condition variable wakes either side.
 */
#include "logimport/BatchQueue.h"

namespace virel {

BatchQueue::BatchQueue(int batches)
{
    for (int i = 0; i < batches; ++i) {
        // The queue owns each batch for its whole life; the other lists and the callers hold plain
        // pointers.
        m_batches.push_back(std::make_unique<RecordBatch>());
        m_empty.push_back(m_batches.back().get());
    }
}

RecordBatch* BatchQueue::emptyBatch()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopped || !m_empty.empty(); });
    if (m_stopped)
        return nullptr;
    RecordBatch* batch = m_empty.back();
    m_empty.pop_back();
    batch->clear();
    return batch;
}

void BatchQueue::push(RecordBatch* filled)
{
    {
        const std::lock_guard lock(m_mutex);
        m_filled.push_back(filled);
    }
    // Both sides wait on the same condition, so all waiters are woken to recheck their own.
    m_changed.notify_all();
}

void BatchQueue::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
}

RecordBatch* BatchQueue::pop()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopped || m_finished || !m_filled.empty(); });
    // After finish() the remaining batches are still handed out; after stop() they are not.
    if (m_stopped || m_filled.empty())
        return nullptr;
    RecordBatch* batch = m_filled.front();
    m_filled.pop_front();
    return batch;
}

void BatchQueue::recycle(RecordBatch* stored)
{
    {
        const std::lock_guard lock(m_mutex);
        m_empty.push_back(stored);
    }
    m_changed.notify_all();
}

void BatchQueue::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

} // namespace virel
