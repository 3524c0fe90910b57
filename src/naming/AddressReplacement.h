#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace virel {

class Database;

// "Заменить IP в базе": for every pair whose name differs from its address, in the
// order of the names, writes the name into the destination and then the source field
// of the traffic records that hold exactly that address. Pairs with an empty name are
// passed over: they would wipe the address out. The updates are grouped in
// transactions of a bounded number of pairs, and the run yields to the event loop
// between groups; a failure keeps what the groups before it stored.
class AddressReplacement : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultPairsPerGroup = 100;

    // The database must outlive the run.
    explicit AddressReplacement(Database& database, QObject* parent = nullptr);

    void setPairsPerGroup(int count) { m_pairsPerGroup = qMax(1, count); }

    // Starts a run; false, changing nothing, while one is under way. The run goes on
    // from the event loop and ends with finished() or failed().
    bool start();
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    // A title text for the main window.
    void progress(const QString& text);
    // How many pairs found records holding their address and rewrote them.
    void finished(int pairsReplaced);
    void failed(const QString& reason, int pairsReplaced);

private:
    struct Pair {
        QString address;
        QString name;
    };

    void readPairs();
    void replaceGroup();
    void scheduleNext(void (AddressReplacement::*step)());

    Database& m_database;
    int m_pairsPerGroup = kDefaultPairsPerGroup;
    bool m_running = false;
    QList<Pair> m_pairs;
    qsizetype m_next = 0;
    int m_sinceTitle = 0;
    int m_replaced = 0;
};

} // namespace virel
