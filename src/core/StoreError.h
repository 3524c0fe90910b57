#pragma once

#include <QString>

#include <stdexcept>

namespace virel {

// A failure of the traffic store or of a file the application keeps, carrying the
// reason as the user should read it (SQLite's own message where SQLite failed).
class StoreError : public std::runtime_error {
public:
    enum class Cause {
        Other,
        // Another connection held the database file past the wait: an import writing.
        Busy,
    };

    explicit StoreError(const QString& message, Cause cause = Cause::Other)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_cause(cause)
    {
    }
    const QString& message() const { return m_message; }
    bool isBusy() const { return m_cause == Cause::Busy; }

private:
    QString m_message;
    Cause m_cause;
};

// Another connection held the database file past the wait.
inline bool isBusyFailure(const std::exception& error)
{
    const auto* store = dynamic_cast<const StoreError*>(&error);
    return store && store->isBusy();
}

// The reason to show for any failure a command stops on: the store's own message, or
// what the library says (running out of memory, say).
inline QString reasonOf(const std::exception& error)
{
    if (const auto* store = dynamic_cast<const StoreError*>(&error))
        return store->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace virel
