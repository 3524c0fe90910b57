// Writes an empty traffic database (both tables, their indexes, no rows): the
// template a new installation's working database is made from.
#include "core/AppError.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: virel-mkdb FILE.mdb\n", stderr);
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    const QString partial = target + QStringLiteral(".new");
    try {
        QFile::remove(partial);
        {
            auto database
                = virel::Database::open(partial, virel::Database::OpenMode::CreateIfMissing);
            virel::createSchema(database);
        }
        QFile::remove(target);
        if (!QFile::rename(partial, target))
            throw virel::AppError(QStringLiteral("cannot rename to %1").arg(target));
    } catch (const virel::AppError& error) {
        QFile::remove(partial);
        std::fprintf(stderr, "virel-mkdb: %s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
