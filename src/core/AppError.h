#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace virel {

// The application's general failure: the traffic store, a file it keeps, a setting it
// cannot read. It carries the reason as the user should read it (SQLite's own message
// where SQLite failed).
class AppError : public std::runtime_error {
public:
    enum class Cause {
        Other,
        // Another connection held the database file past the wait: an import writing.
        Busy,
    };

    explicit AppError(const QString& message, Cause cause = Cause::Other)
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
    const auto* failure = dynamic_cast<const AppError*>(&error);
    return failure && failure->isBusy();
}

// The reason to show for any failure a command stops on: our own message, or
// what the library says (running out of memory, say).
inline QString reasonOf(const std::exception& error)
{
    if (const auto* failure = dynamic_cast<const AppError*>(&error))
        return failure->message();
    return QString::fromLocal8Bit(error.what());
}

// The same of a failure kept for later, as a job keeps it; what is thrown that is no
// std::exception has no words of its own.
inline QString reasonOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return reasonOf(error);
    } catch (...) {
    }
    return QStringLiteral("неизвестная ошибка");
}

inline bool isBusyFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return isBusyFailure(error);
    } catch (...) {
    }
    return false;
}

} // namespace virel
