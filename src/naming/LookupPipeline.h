#pragma once

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <optional>
#include <vector>

namespace virel {

class ReverseResolver;

// Looks address texts up with AddrToName on threads of its own, a bounded number at a
// time, and hands the names back on the thread it lives on in the order of the list,
// so whoever stores them sees exactly the sequence a one-by-one run would give.
class LookupPipeline : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultInFlight = 32;

    // The resolver must outlive the pipeline.
    explicit LookupPipeline(ReverseResolver& resolver, QObject* parent = nullptr);
    // Waits for the lookups still running; their names are dropped.
    ~LookupPipeline() override;

    void setMaxInFlight(int count);
    int maxInFlight() const { return m_maxInFlight; }

    // Starts looking up `addresses`; false, changing nothing, while a run is under way.
    // resolved() and finished() always come later, from the event loop, also for an
    // empty list.
    bool start(const QStringList& addresses);
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    // The names of addresses first, first + 1, ... in list order, as soon as all
    // before them are known too.
    void resolved(qsizetype first, const QStringList& names);
    void finished();

private:
    void launchMore();
    void lookedUp(qsizetype index, const QString& name);
    void deliverReady();

    ReverseResolver& m_resolver;
    QThreadPool m_pool;
    int m_maxInFlight = kDefaultInFlight;
    bool m_running = false;
    std::atomic<bool> m_dropping { false };
    QStringList m_addresses;
    std::vector<std::optional<QString>> m_names;
    qsizetype m_nextToLaunch = 0;
    qsizetype m_nextToDeliver = 0;
    int m_inFlight = 0;
};

} // namespace virel
