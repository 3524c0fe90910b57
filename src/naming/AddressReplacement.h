#pragma once

#include "core/BackgroundJob.h"
#include "naming/NamingFailure.h"

#include <QObject>
#include <QString>

#include <optional>

namespace virel {

class Database;

// How many pairs found records holding their address and rewrote them, and why the
// run stopped short, if it did.
struct ReplacementResult {
    int pairsReplaced = 0;
    std::optional<NamingFailure> failure;
};

constexpr int kDefaultPairsPerGroup = 100;

// "Заменить IP в базе": for every pair whose name differs from its address, in the
// order of the names, writes the name into the destination and then the source field
// of the traffic records that hold exactly that address. Pairs with an empty name are
// passed over: they would wipe the address out. The updates are grouped in
// transactions of a bounded number of pairs; a failure keeps what the groups before it
// stored. A stop request is honoured between two groups (JobStopped), so every group
// is written whole or not at all.
ReplacementResult replaceAddresses(
    Database& database, JobControl& control, int pairsPerGroup = kDefaultPairsPerGroup);

// The replacement as the address-name window runs it: on a thread of its own and a
// connection of its own to the traffic database, so that the window keeps answering
// and a run goes on whatever happens to the window's connection.
class AddressReplacement : public QObject {
    Q_OBJECT
public:
    // Destroying it mid-run stops the run between two groups and waits for it.
    explicit AddressReplacement(QString databaseFile, QObject* parent = nullptr);

    void setPairsPerGroup(int count) { m_pairsPerGroup = qMax(1, count); }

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

    QString m_databaseFile;
    int m_pairsPerGroup = kDefaultPairsPerGroup;
    ReplacementResult m_result;
    // Last, so that it is destroyed first: its work may still write m_result.
    BackgroundJob m_job;
};

} // namespace virel
