/*
 * Checks that the names offered for a typed beginning are the right ones, in the right order, and
 * come through the index on DomainName. Each test fills a PairTable, a folder with a fresh
 * database, and puts a NameCompletion on it. Expected results come either from fixed lists over
 * someNames() or from PairTable::scanned(), a plain LIKE query that serves as the yardstick. Two
 * tests repeat their check on a scratch server and pass on the file database alone when no server
 * is open.
 */
#include "browser/NameCompletion.h"
#include "store/Database.h"
#include "store/Schema.h"

#include "ScratchServer.h"
#include "TestFolder.h"

#include <QtTest>

using namespace virel;

class TestNameCompletion : public QObject {
    Q_OBJECT

private:
    static void addPairs(Database& db, const QStringList& names)
    {
        int address = 1;
        for (const QString& name : names)
            db.execute("INSERT INTO IPandDomain (RealIP, DomainName) VALUES (?, ?)",
                { QStringLiteral("10.0.0.%1").arg(address++), name });
    }

    struct PairTable {
        // folder has to be declared before db: members are built in declaration order, and the
        // initializer of db asks folder for its paths.
        test::TestFolder folder;
        Database db;

        explicit PairTable(const QStringList& names)
            : db(openWorkingDatabase(
                folder.file(QStringLiteral("base.mdb")), folder.file(QStringLiteral("empty.mdb"))))
        {
            addPairs(db, names);
        }

        // What a plain scan with the store's like() finds, in the order of the store's
        // lower(), names that fold alike in the collation's order.
        QStringList scanned(const QString& typed)
        {
            // typed goes in unescaped, so a % or _ in it works as a wildcard. The id at the end of
            // the sort settles the order of equal names.
            Statement all = db.prepare("SELECT DomainName FROM IPandDomain WHERE DomainName"
                                       " LIKE ? ORDER BY lower(DomainName), DomainName, id");
            all.bind(1, typed + QLatin1Char('%'));
            QStringList names;
            while (all.step())
                names << all.textAt(0);
            return names;
        }
    };

    // mailhost stands twice to show that duplicates are kept. U+212A is the Kelvin sign, whose
    // lower case is the plain letter k. The three склад names differ in case, so only a sort that
    // ignores case puts them in the order of their numbers.
    static QStringList someNames()
    {
        return { QStringLiteral("mxrelay"), QStringLiteral("Mail2"), QStringLiteral("mailhost"),
            QStringLiteral("other.lan"), QStringLiteral("192.168.0.5"), QStringLiteral("Мир.рф"),
            QStringLiteral("мирный"), QStringLiteral("МИСКА"), QStringLiteral("сервер"),
            QStringLiteral("\u212Aelvin.lab"), QStringLiteral("kilo"), QStringLiteral("Kite"),
            QStringLiteral("a@b"), QStringLiteral("a[b]"), QStringLiteral("mailhost"),
            QStringLiteral("------------"), QStringLiteral("СкЛаД-1"), QStringLiteral("склад-2"),
            QStringLiteral("СКЛАД-3") };
    }

    // "склад" in each of its 32 ways of writing, more than the completion searches
    // as ranges of their own.
    static QStringList everyWayOfWriting()
    {
        const QString word = QStringLiteral("склад");
        QStringList names;
        // Bit i of mask makes letter i a capital: mask 0 gives склад, mask 5 (bits 0 and 2) gives
        // СкЛад and mask 31 gives СКЛАД.
        for (int mask = 0; mask < 32; ++mask) {
            QString name;
            for (int i = 0; i < 5; ++i)
                name += (mask >> i) & 1 ? word[i].toUpper() : word[i];
            names << name + QStringLiteral(".lan");
        }
        return names;
    }

private Q_SLOTS:
    void completes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        const QString mailhost = QStringLiteral("mailhost");
        // Mail2 comes before mailhost because the order ignores case and 2 sorts before h.
        QTest::newRow("small letter, duplicates kept")
            << QStringLiteral("m")
            << QStringList { QStringLiteral("Mail2"), mailhost, mailhost,
                   QStringLiteral("mxrelay") };
        QTest::newRow("capitals") << QStringLiteral("MAILH") << QStringList { mailhost, mailhost };
        QTest::newRow("Cyrillic, either case, sorted as one")
            << QStringLiteral("мИ")
            << QStringList { QStringLiteral("Мир.рф"), QStringLiteral("мирный"),
                   QStringLiteral("МИСКА") };
        QTest::newRow("Cyrillic, longer") << QStringLiteral(
            "МИР") << QStringList { QStringLiteral("Мир.рф"), QStringLiteral("мирный") };
        QTest::newRow("k also stands for the Kelvin sign")
            << QStringLiteral("K")
            << QStringList { QStringLiteral("\u212Aelvin.lab"), QStringLiteral("kilo"),
                   QStringLiteral("Kite") };
        QTest::newRow("address stored as its own name")
            << QStringLiteral("192.168.") << QStringList { QStringLiteral("192.168.0.5") };
        // The underscore stands for any one character, as in LIKE, so _ail finds Mail2 as well as
        // mailhost.
        QTest::newRow("pattern character in the beginning") << QStringLiteral(
            "_ail") << QStringList { QStringLiteral("Mail2"), mailhost, mailhost };
        QTest::newRow("bracket") << QStringLiteral("a[") << QStringList { QStringLiteral("a[b]") };
        QTest::newRow("separator entry")
            << QStringLiteral("---") << QStringList { QStringLiteral("------------") };
        QTest::newRow("Cyrillic written in mixed case")
            << QStringLiteral("склад-")
            << QStringList { QStringLiteral("СкЛаД-1"), QStringLiteral("склад-2"),
                   QStringLiteral("СКЛАД-3") };
        QTest::newRow("no match") << QStringLiteral("zz") << QStringList {};
        QTest::newRow("no match, Cyrillic") << QStringLiteral("жж") << QStringList {};
        // A quote would end an SQL literal if the text were pasted into the statement; the answer
        // has to be an empty list, not an error.
        QTest::newRow("apostrophe") << QStringLiteral("o'") << QStringList {};
    }
    void completes()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        PairTable table(someNames());
        NameCompletion completion(table.db);
        QCOMPARE(completion.namesBeginningWith(typed), expected);

        // A server store completes alike, but for letters with unusual case pairs, which
        // the server folds by its own rules (see ServerLike.h).
        test::ScratchServer server;
        if (!server.isOpen() || typed == QLatin1String("K"))
            return;
        Database store = openStore(StoreLocation::server(server.address()), {});
        addPairs(store, someNames());
        QCOMPARE(NameCompletion(store).namesBeginningWith(typed), expected);
    }

    // The ranges the index is searched in must together find what a whole scan finds,
    // in the same order, for any beginning.
    void findsWhatAScanFinds_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("assorted") << someNames();
        QTest::newRow("every way of writing") << everyWayOfWriting();
        // The three spellings of склад have one lower() form, as have those of mail, so their
        // order among themselves rests on the second sort key, DomainName.
        QTest::newRow("spellings alike, Latin and Cyrillic")
            << QStringList { QStringLiteral("склад"), QStringLiteral("Mail"),
                   QStringLiteral("СКЛАД"), QStringLiteral("mail"), QStringLiteral("Склад"),
                   QStringLiteral("MAIL"), QStringLiteral("Сон") };
    }
    // Tries the beginnings of each name from one character up to the full name, as written, in
    // capitals and in small letters. Comparing whole lists checks order and duplicates along with
    // content. An empty beginning is not tried.
    void findsWhatAScanFinds()
    {
        QFETCH(QStringList, names);
        PairTable table(names);
        NameCompletion completion(table.db);
        for (const QString& name : names)
            for (qsizetype length = 1; length <= name.size(); ++length) {
                const QString typed = name.left(length);
                for (const QString& variant : { typed, typed.toUpper(), typed.toLower() })
                    QCOMPARE(completion.namesBeginningWith(variant), table.scanned(variant));
            }
    }

    void searchesTheNameIndex_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("ASCII") << QStringLiteral("mail");
        QTest::newRow("Cyrillic") << QStringLiteral("мир");
        QTest::newRow("address") << QStringLiteral("192.168.1.");
    }
    void searchesTheNameIndex()
    {
        QFETCH(QString, typed);
        PairTable table({});
        const QStringList plan = NameCompletion(table.db).queryPlan(typed);
        // One step: a range of the index, already in the order wanted, so no sorting.
        QCOMPARE(plan.size(), 1);
        // Checking the text from both ends leaves room for the word COVERING, which SQLite puts
        // before INDEX when the index alone can answer.
        QVERIFY2(plan.first().startsWith(QStringLiteral("SEARCH IPandDomain USING "))
                && plan.first().endsWith(
                    QStringLiteral("INDEX IPandDomain_DomainName (DomainName>? AND DomainName<?)")),
            qPrintable(plan.first()));

        // A server searches its name index in the range too, among many other names.
        test::ScratchServer server;
        if (!server.isOpen())
            return;
        Database store = openStore(StoreLocation::server(server.address()), {});
        // The remainder of i by 3 picks the kind of name: 3 gives host3.lan, 4 gives 172.16.4 and
        // 5 gives узел5. None of them begins with a text typed in this test, so the range stays
        // small and the index is worth using.
        store.execute("INSERT INTO IPandDomain (RealIP, DomainName) SELECT '10.1.' || i, "
                      "CASE i % 3 WHEN 0 THEN 'host' || i || '.lan' WHEN 1 THEN '172.16.' || i "
                      "ELSE 'узел' || i END FROM generate_series(1, 20000) AS i");
        addPairs(store, someNames());
        // Gives the planner statistics on the rows just added, by which it weighs the index
        // against a whole scan.
        store.runScript("ANALYZE IPandDomain");
        const QString steps = NameCompletion(store).queryPlan(typed).join(u'\n');
        // PostgreSQL writes "Index Scan using" for a plain index scan and "Bitmap Index Scan on"
        // for a bitmap one; either will do. The index name is in small letters because the server
        // folds unquoted names.
        QVERIFY2(steps.contains(QRegularExpression(
                     QStringLiteral("Index Scan (using|on) ipanddomain_domainname "))),
            qPrintable(steps));
        QVERIFY2(!steps.contains(QStringLiteral("Seq Scan")), qPrintable(steps));
    }

    // Nothing of the selection stays open, so another connection can write right after.
    void leavesNoReadOpen()
    {
        PairTable table(someNames());
        NameCompletion completion(table.db);
        QCOMPARE(completion.namesBeginningWith(QStringLiteral("m")).size(), 4);
        Database other = Database::open(table.folder.file(QStringLiteral("base.mdb")));
        other.execute("INSERT INTO IPandDomain (RealIP, DomainName) VALUES ('10.1.1.1', 'mz')");
        // The same completion object has to see the row written by the other connection, so it
        // must not answer from names read earlier.
        QCOMPARE(completion.namesBeginningWith(QStringLiteral("mz")),
            QStringList { QStringLiteral("mz") });
    }
};

QTEST_GUILESS_MAIN(TestNameCompletion)
#include "tst_namecompletion.moc"
