#include "ScratchServer.h"

#include "store/server/ServerAddress.h"

#include <QUuid>

namespace virel::test {

ScratchServer::ScratchServer()
    : m_server(qEnvironmentVariable("VIREL_TEST_POSTGRES"))
{
    if (m_server.isEmpty())
        return;
    m_schema = QStringLiteral("scratch_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    m_connection = PgConnection::connect(address());
    m_connection.runScript(("CREATE SCHEMA " + m_schema).toStdString());
}

ScratchServer::~ScratchServer()
{
    if (!m_connection.isOpen())
        return;
    try {
        m_connection.runScript("ROLLBACK");
        // The backups an archive run made of this schema's store are named after it.
        const PgResult backups = m_connection.run(
            "SELECT nspname FROM pg_catalog.pg_namespace WHERE nspname LIKE $1 || '\\_%'",
            { m_schema });
        for (int row = 0; row < backups.rowCount(); ++row)
            m_connection.runScript(
                ("DROP SCHEMA \"" + backups.textAt(row, 0) + "\" CASCADE").toStdString());
        m_connection.runScript(("DROP SCHEMA " + m_schema + " CASCADE").toStdString());
    } catch (...) {
        // A scratch schema left behind is removed with the throwaway server.
    }
}

QString ScratchServer::address() const
{
    return checkedServerAddress(
        m_server + QStringLiteral(" options='-c search_path=%1'").arg(m_schema),
        QStringLiteral("VIREL_TEST_POSTGRES"));
}

} // namespace virel::test
