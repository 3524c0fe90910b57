#pragma once

#include "naming/LookupPipeline.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <vector>

namespace virel {

class Database;
class ReverseResolver;

// How many pairs a discovery run appended in each of its passes, and what it could
// not do: pairs it found but could not store, or lists it could not read. A later run
// looks the addresses without a stored pair up again.
struct DiscoveryResult {
    int destinationPairs = 0;
    int sourcePairs = 0;
    std::optional<QString> failure;
};

// The name a pair keeps: a name longer than 254 characters loses its front, marked by
// "~" before its last 252 characters.
QString storedName(const QString& name);

// "Поиск имен для IP": looks up the address-like values of the traffic that have no
// pair yet and appends a pair for each that reverse DNS names. The destination pass
// stores only names; the source pass stores an address without a name as its own
// name, so every source address ends up with a pair. A step that fails is passed
// over and told in the result's failure. The lookups run on threads of their own while the pairs
// are appended here, in the order of the values, exactly as a one-by-one run would leave the table.
class NameDiscovery : public QObject {
    Q_OBJECT
public:
    // The database and the resolver must outlive the run.
    NameDiscovery(Database& database, ReverseResolver& resolver, QObject* parent = nullptr);

    void setMaxLookupsInFlight(int count) { m_lookups.setMaxInFlight(count); }

    // Starts a run; false, changing nothing, while one is under way. The run goes on
    // from the event loop and ends with finished().
    bool start();
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    // A title text for the main window.
    void progress(const QString& text);
    void finished(const virel::DiscoveryResult& result);

private:
    enum class Pass { Destination, Source };
    struct Lookup {
        Pass pass;
        QString candidate;
        qsizetype index;
        qsizetype lastIndex;
    };

    struct NewPair {
        const Lookup* lookup;
        QString name;
    };

    void planPass(Pass pass, const char* candidatesSql);
    void store(qsizetype first, const QStringList& names);
    void appendPending();
    // Counts `pairs` found pairs as lost, keeping the first reason given.
    void noteFailure(qsizetype pairs, const QString& reason);
    void finish();

    Database& m_database;
    LookupPipeline m_lookups;
    bool m_running = false;
    QSet<QString> m_knownAddresses;
    QSet<QString> m_knownTexts;
    std::vector<Lookup> m_plan;
    std::vector<NewPair> m_pending;
    QTimer m_appendTimer;
    DiscoveryResult m_result;
    qsizetype m_pairsLost = 0;
    QString m_firstReason;
};

} // namespace virel
