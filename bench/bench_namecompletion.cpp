// How fast an address box completes a typed beginning on a large address-name table,
// against a scan of the same table with the same like() that an unindexed search makes.
//
// The benchmark fills IPandDomain of a fresh database with N pairs (host names in Latin
// and Cyrillic letters and addresses named after themselves), then for each beginning
// times the completion query and the bare scan, best of R repeats, and prints both, the
// number of names found and the ratio scan / completion.
//
//   bench_namecompletion [--pairs N] [--repeat R]
#include "BenchOptions.h"
#include "browser/NameCompletion.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/Transaction.h"

#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

template <class Work> double bestSeconds(int repeat, Work work)
{
    double best = 1e300;
    for (int i = 0; i < repeat; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void fill(virel::Database& db, int pairs)
{
    const QString latin[] = { QStringLiteral("mail"), QStringLiteral("host"),
        QStringLiteral("Proxy"), QStringLiteral("srv"), QStringLiteral("ws") };
    const QString cyrillic[]
        = { QStringLiteral("Бухгалтерия"), QStringLiteral("склад"), QStringLiteral("Офис") };
    virel::Transaction transaction(db);
    virel::Statement insert
        = db.prepare("INSERT INTO IPandDomain (RealIP, DomainName) VALUES (?, ?)");
    for (int i = 0; i < pairs; ++i) {
        const QString address
            = QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255);
        QString name;
        switch (i % 4) {
        case 0:
        case 1:
            name = latin[i % 5] + QString::number(i) + QStringLiteral(".corp.lan");
            break;
        case 2:
            name = cyrillic[i % 3] + QStringLiteral("-") + QString::number(i);
            break;
        default:
            name = address;
        }
        insert.bind(1, address);
        insert.bind(2, name);
        insert.run();
    }
    transaction.commit();
}

int scan(virel::Database& db, const QString& typed)
{
    virel::Statement all = db.prepare("SELECT DomainName FROM IPandDomain WHERE DomainName LIKE ?");
    all.bind(1, typed + QLatin1Char('%'));
    int rows = 0;
    while (all.step())
        ++rows;
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    int pairs = 100000;
    int repeat = 5;
    virel::bench::BenchOptions("bench_namecompletion [--pairs N] [--repeat R]")
        .add("--pairs", pairs)
        .add("--repeat", repeat)
        .parse(argc, argv);
    QTemporaryDir dir;
    virel::Database db = virel::openWorkingDatabase(
        dir.filePath(QStringLiteral("base.mdb")), dir.filePath(QStringLiteral("empty.mdb")));
    fill(db, pairs);
    virel::NameCompletion completion(db);

    std::printf("%d address-name pairs, best of %d\n", pairs, repeat);
    std::printf("%-14s %8s %12s %12s %8s\n", "typed", "names", "completion", "scan", "ratio");
    const QString beginnings[] = { QStringLiteral("m"), QStringLiteral("MAIL1"),
        QStringLiteral("proxy12"), QStringLiteral("10.1.2"), QStringLiteral("б"),
        QStringLiteral("СКЛАД-1"), QStringLiteral("zz") };
    for (const QString& typed : beginnings) {
        int found = 0;
        const double completed = bestSeconds(
            repeat, [&] { found = int(completion.namesBeginningWith(typed).size()); });
        int scanned = 0;
        const double scanSeconds = bestSeconds(repeat, [&] { scanned = scan(db, typed); });
        if (scanned != found) {
            std::fprintf(
                stderr, "%s: completion found %d, scan %d\n", qPrintable(typed), found, scanned);
            return 1;
        }
        std::printf("%s %8d %10.3fms %10.3fms %7.1fx\n",
            typed.leftJustified(14).toUtf8().constData(), found, completed * 1e3, scanSeconds * 1e3,
            scanSeconds / completed);
    }
    return 0;
}
