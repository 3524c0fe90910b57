/*
 * Turns a settings file or a given text into a connection string that libpq can parse and that
 * carries no password. readServerAddress() drops the comment lines and hands the rest to
 * checkedServerAddress(), which makes every check. Errors begin with the origin, which is the path
 * when the text came from a file.
 */
#include "store/server/ServerAddress.h"

#include "core/AppError.h"
#include "core/SettingsFile.h"
#include "core/TextLines.h"

#include <QStringList>

#include <libpq-fe.h>

#include <memory>

namespace virel {

namespace {

struct OptionsDeleter {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// The kept lines are joined by a space, which separates libpq's keyword=value pairs: "host=db1",
// "# main", "dbname=virel" become "host=db1 dbname=virel". A # later in a line stays part of the
// text.
QString withoutComments(const QByteArray& contents)
{
    QStringList parts;
    const QString text = QString::fromUtf8(contents);
    for (const QStringView rawLine : splitTextLines(text)) {
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        parts << line.toString();
    }
    return parts.join(u' ');
}

} // namespace

QString checkedServerAddress(const QString& text, const QString& origin)
{
    QString connection = text.trimmed();
    if (connection.isEmpty())
        throw AppError(
            QStringLiteral("%1: нет строки подключения к серверу PostgreSQL").arg(origin));
    // A single word is a service name from the service file (pg_service.conf).
    const bool isUri = connection.startsWith(QLatin1String("postgresql://"))
        || connection.startsWith(QLatin1String("postgres://"));
    if (!isUri && !connection.contains(u'=') && !connection.contains(u' '))
        connection = QStringLiteral("service=") + connection;

    // PQconninfoParse neither connects nor fills in defaults, so the loop below sees only what the
    // string itself sets, not a password kept in the service file.
    char* parseError = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsDeleter> options(
        PQconninfoParse(connection.toUtf8().constData(), &parseError));
    if (!options) {
        const QString reason = parseError ? QString::fromUtf8(parseError).trimmed()
                                          : QStringLiteral("недостаточно памяти");
        PQfreemem(parseError);
        throw AppError(
            QStringLiteral("%1: строка подключения не разобрана: %2").arg(origin, reason));
    }
    // The array ends at an entry with a null keyword. An empty value counts as not given, so
    // "password=''" passes.
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (!option->val || !*option->val)
            continue;
        // The passphrase of an encrypted client key is a password too.
        const bool keyPassphrase = qstrcmp(option->keyword, "sslpassword") == 0;
        if (!keyPassphrase && qstrcmp(option->keyword, "password") != 0)
            continue;
        throw AppError(QStringLiteral("%1: %2").arg(origin,
            keyPassphrase ? QStringLiteral("пароль ключа SSL не хранится в настройках программы. "
                                           "Укажите sslpassword в файле служб PostgreSQL или "
                                           "снимите пароль с ключа и уберите его из строки "
                                           "подключения.")
                          : QStringLiteral("пароль не хранится в настройках программы. Укажите "
                                           "его в ~/.pgpass, в файле из PGPASSFILE или в файле "
                                           "служб PostgreSQL и уберите из строки подключения.")));
    }
    return connection;
}

std::optional<QString> readServerAddress(const QString& file)
{
    const std::optional<QByteArray> bytes = readSettingsFileIfAny(file);
    if (!bytes)
        return std::nullopt;
    // A file of comments alone gives an empty string here and throws, while a missing file
    // returned nothing above.
    return checkedServerAddress(withoutComments(*bytes), file);
}

} // namespace virel
