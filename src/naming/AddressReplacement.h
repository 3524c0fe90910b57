#pragma once

#include "core/BackgroundJob.h"
#include "naming/NamingFailure.h"

#include "store/StoreLocation.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <limits>
#include <optional>

namespace virel {

class Database;

// How many pairs found records holding their address and rewrote them, and why the
// run stopped short, if it did.
struct ReplacementResult {
    int pairsReplaced = 0;
    std::optional<NamingFailure> failure;
};

// How long a group of pairs runs before its commit. Each commit writes every page the
// group rewrote, spread over the whole table, to the log and waits for the disk, so
// the groups are bounded by time rather than by a number of pairs: a handful of
// commits per run however many records each pair rewrites, and a stop or a kill never
// throws away more than these seconds of work. Measured over 5,000,000 records of
// which 200,000 are rewritten, one, two and five seconds ran 1.77, 1.34 and 1.06 times
// as long as all pairs in one transaction.
constexpr std::chrono::milliseconds kDefaultGroupTime { 5000 };

// When the replacement commits the group of pairs it is writing: once the group has run
// a given time, or once it holds a given number of pairs.
class GroupBound {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    // A group ends after the first of its pairs that finishes `duration` or more after
    // the group began, by `clock`: read once as a group begins and once after each pair.
    static GroupBound ofTime(std::chrono::milliseconds duration = kDefaultGroupTime,
        Clock clock = std::chrono::steady_clock::now);
    // A group ends after `count` pairs (at least one), however long they take.
    static GroupBound ofPairs(int count);

    TimePoint now() const { return m_clock ? m_clock() : TimePoint(); }
    bool groupIsFull(int pairs, TimePoint began) const;

private:
    int m_pairs = std::numeric_limits<int>::max();
    std::chrono::milliseconds m_duration = std::chrono::milliseconds::max();
    Clock m_clock;
};

// "Заменить IP в базе": for every pair whose name differs from its address, in the
// order of the names, writes the name into the destination and then the source field
// of the traffic records that hold exactly that address. Pairs with an empty name are
// passed over: they would wipe the address out. The updates are grouped in
// transactions as `bound` says; a failure keeps what the groups before it stored. A
// stop request is honoured between two pairs (JobStopped) and drops the group being
// written, so every group is written whole or not at all; the next run does the
// dropped pairs again.
ReplacementResult replaceAddresses(
    Database& database, JobControl& control, const GroupBound& bound = GroupBound::ofTime());

// The replacement as the address-name window runs it: on a thread of its own and a
// connection of its own to the traffic database, so that the window keeps answering
// and a run goes on whatever happens to the window's connection.
class AddressReplacement : public QObject {
    Q_OBJECT
public:
    // Destroying it mid-run stops the run between two pairs, dropping the group being
    // written, and waits for it.
    explicit AddressReplacement(StoreLocation store, QObject* parent = nullptr);

    void setGroupBound(GroupBound bound) { m_bound = std::move(bound); }

    // Starts a run; false, changing nothing, while one is under way. The run ends with
    // finished() or failed(), delivered through the event loop.
    bool start();
    bool isRunning() const { return m_job.isRunning(); }

Q_SIGNALS:
    // A title text for the main window.
    void progress(const QString& text);
    // How many pairs found records holding their address and rewrote them.
    void finished(int pairsReplaced);
    void failed(const virel::NamingFailure& failure, int pairsReplaced);

private:
    void jobEnded();

    StoreLocation m_store;
    GroupBound m_bound = GroupBound::ofTime();
    ReplacementResult m_result;
    // Last, so that it is destroyed first: its work may still write m_result.
    BackgroundJob m_job;
};

} // namespace virel
