#pragma once

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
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
    // What the lookup threads of one run share: each takes the next address itself,
    // so a slow store on this thread never holds the lookups up.
    struct Work {
        // Made through std::make_shared, which needs a constructor: clang 14 has no
        // aggregate initialisation from parentheses.
        explicit Work(QStringList list)
            : addresses(std::move(list))
        {
        }
        const QStringList addresses;
        std::atomic<qsizetype> next { 0 };
        std::atomic<bool> dropped { false };
    };

    void lookUp(const std::shared_ptr<Work>& work);
    void lookedUp(qsizetype index, const QString& name);
    void deliverReady();

    ReverseResolver& m_resolver;
    QThreadPool m_pool;
    int m_maxInFlight = kDefaultInFlight;
    bool m_running = false;
    std::shared_ptr<Work> m_work;
    std::vector<std::optional<QString>> m_names;
    qsizetype m_nextToDeliver = 0;
};

} // namespace virel
