#pragma once

#include "naming/ReverseResolver.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

#include <chrono>

namespace virel::test {

// Answers reverse lookups from a table of names by dotted address; any address not in
// it has no entry. Records what it was asked and how many lookups ran at once. With a
// delay each answer takes that long; with a spread the delays of different addresses
// differ, so concurrent answers come back out of order.
class ScriptedResolver : public ReverseResolver {
public:
    void setName(const QString& address, const QByteArray& name);
    void setDelay(std::chrono::milliseconds delay, bool spread = false);

    std::optional<QByteArray> officialName(std::uint32_t address) override;

    // The dotted addresses asked, in the order the lookups began.
    QStringList asked() const;
    int mostAtOnce() const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_names;
    QStringList m_asked;
    std::chrono::milliseconds m_delay { 0 };
    bool m_spread = false;
    int m_running = 0;
    int m_mostAtOnce = 0;
};

} // namespace virel::test
