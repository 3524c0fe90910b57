#pragma once

#include "naming/LookupPipeline.h"
#include "naming/NamingFailure.h"
#include "store/Database.h"
#include "store/StoreLocation.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

namespace virel {

class ResultSet;
class ReverseResolver;

// The mask search of the address-name window: looks the pairs without a name up once
// more and, where reverse DNS now names the address, writes the name into that pair.
// A run stores on a connection of its own, so it goes on whatever happens to the
// window's connection meanwhile.
class RepeatSearch : public QObject {
    Q_OBJECT
public:
    // The resolver must outlive the run.
    RepeatSearch(StoreLocation store, ReverseResolver& resolver, QObject* parent = nullptr);

    void setMaxLookupsInFlight(int count) { m_lookups.setMaxInFlight(count); }

    // Looks up the pairs of `found` (as unnamedPairs() gives them: key column, address,
    // name); false, changing nothing, while a run is under way. Ends with finished().
    bool start(const ResultSet& found);
    bool isRunning() const { return m_lookups.isRunning(); }

Q_SIGNALS:
    // A title text for the main window.
    void progress(const QString& text);
    // How many pairs got a name.
    void finished(int pairsNamed);
    // In place of finished() when names were found but not stored; the run still went
    // through every pair.
    void failed(const virel::NamingFailure& failure, int pairsNamed);

private:
    struct Pair {
        std::int64_t id;
        QString address;
    };

    void store(qsizetype first, const QStringList& names);
    void finish();

    StoreLocation m_store;
    Database m_database;
    LookupPipeline m_lookups;
    QList<Pair> m_pairs;
    int m_named = 0;
    qsizetype m_namesLost = 0;
    QString m_firstReason;
};

} // namespace virel
