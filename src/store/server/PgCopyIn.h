#pragma once

#include <QByteArray>

#include <memory>
#include <string_view>

namespace virel {

class PgConnection;

// A COPY ... FROM STDIN kept open while its text is sent piece by piece: one COPY over
// many pieces lets the server store a piece while the next is being made and sent,
// where a COPY per piece would leave each side waiting for the other. The connection
// runs nothing else until finish(), which ends the copy and throws the server's reason
// if it refused a value. Destroyed before finish() (a failure on our side), the copy is
// stopped and the server stores none of its rows.
class PgCopyIn {
public:
    PgCopyIn(PgConnection& server, std::string_view copySql);
    ~PgCopyIn();
    PgCopyIn(const PgCopyIn&) = delete;
    PgCopyIn& operator=(const PgCopyIn&) = delete;

    void send(const QByteArray& text);
    void finish();

private:
    PgConnection& m_server;
    bool m_open = false;
    // The copy counts as the connection's running statement, which a stop request ends.
    std::shared_ptr<void> m_running;
};

} // namespace virel
