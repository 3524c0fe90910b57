#pragma once

#include "core/BackgroundJob.h"
#include "naming/LookupPipeline.h"
#include "naming/NamingFailure.h"

#include "store/StoreLocation.h"

#include <QObject>
#include <QString>

#include <optional>

namespace virel {

class Database;
class ReverseResolver;

// How many pairs a discovery run appended in each of its passes, and what it could
// not do: pairs it found but could not store, or lists it could not read. A later run
// looks the addresses without a stored pair up again.
struct DiscoveryResult {
    int destinationPairs = 0;
    int sourcePairs = 0;
    std::optional<NamingFailure> failure;
};

// The name a pair keeps: a name longer than 254 characters loses its front, marked by
// "~" before its last 252 characters.
QString storedName(const QString& name);

// "Поиск имен для IP": looks up the address-like values of the traffic that have no
// pair yet and appends a pair for each that reverse DNS names. The destination pass
// stores only names; the source pass stores an address without a name as its own
// name, so every source address ends up with a pair. A step that fails is passed
// over and told in the result's failure. The lookups run on threads of their own
// while the pairs are appended on the caller's thread, in the order of the values,
// exactly as a one-by-one run would leave the table. Runs an event loop of its own on
// the caller's thread while the lookups go on, so it needs a QCoreApplication.
// A stop request ends it at the next answer or within a tenth of a second: the pairs
// found so far are stored first, then JobStopped is thrown.
DiscoveryResult discoverNames(Database& database, ReverseResolver& resolver, JobControl& control,
    int maxLookupsInFlight = LookupPipeline::kDefaultInFlight);

// Name discovery as the address-name window runs it: on a thread of its own and a
// connection of its own to the traffic database, so that the window keeps answering
// and a run goes on whatever happens to the window's connection.
class NameDiscovery : public QObject {
    Q_OBJECT
public:
    // The resolver must outlive the object; destroying it mid-run stops the run at its
    // next safe point and waits for it.
    NameDiscovery(StoreLocation store, ReverseResolver& resolver, QObject* parent = nullptr);

    void setMaxLookupsInFlight(int count) { m_maxInFlight = qMax(1, count); }

    // Starts a run; false, changing nothing, while one is under way. The run ends with
    // finished(), delivered through the event loop.
    bool start();
    bool isRunning() const { return m_job.isRunning(); }

Q_SIGNALS:
    // A title text for the main window.
    void progress(const QString& text);
    void finished(const virel::DiscoveryResult& result);

private:
    void jobEnded();

    StoreLocation m_store;
    ReverseResolver& m_resolver;
    int m_maxInFlight = LookupPipeline::kDefaultInFlight;
    DiscoveryResult m_result;
    // Last, so that it is destroyed first: its work may still write m_result.
    BackgroundJob m_job;
};

} // namespace virel
