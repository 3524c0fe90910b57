/*
 * Checks how the sort editor divides the record fields between the sort list and the list of
 * fields still on offer. Each test opens a fresh editor with a sort list, moves entries by row
 * index and compares the lists that result. An index refers to the lists as the step before left
 * them, so the steps within a test depend on their order. The expected lists fix the order of the
 * fields on offer as well as their names.
 */
#include "browser/SortEditor.h"

#include <QtTest>

using namespace virel;

namespace {

// Splits at blanks and drops empty parts, so an extra blank in a list yields no empty name.
QStringList names(const char* spaced)
{
    return QString::fromLatin1(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

class TestSortEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opens_data()
    {
        QTest::addColumn<QStringList>("sortList");
        QTest::addColumn<QStringList>("available");
        QTest::newRow("date and source address")
            << names("date connsrcip")
            << names("conn connipproto connrecvif connsrcport conndestif conndestip conndestport "
                     "origsent termsent rule");
        // The entry stays in the sort as it was written, yet connsrcip leaves the offer, so the
        // match with a field ignores ASCII letter case.
        QTest::newRow("entry saved in capitals")
            << names("CONNSRCIP")
            << names("conn connipproto connrecvif connsrcport conndestif conndestip conndestport "
                     "origsent termsent rule date");
        QTest::newRow("empty sort list offers every field")
            << QStringList {}
            << names("conn connipproto connrecvif connsrcip connsrcport conndestif conndestip "
                     "conndestport origsent termsent rule date");
        // "connsrcıp" upper-cases to "CONNSRCIP" but names no field: the grid does not sort
        // by it, so the field stays on offer.
        QTest::newRow("entry that only upper-cases to a field")
            << QStringList { QStringLiteral("connsrc\u0131p") }
            << names("conn connipproto connrecvif connsrcip connsrcport conndestif conndestip "
                     "conndestport origsent termsent rule date");
        QTest::newRow("entry that is no field stays in the sort")
            << names("bogus rule")
            << names("conn connipproto connrecvif connsrcip connsrcport conndestif conndestip "
                     "conndestport origsent termsent date");
    }
    void opens()
    {
        QFETCH(QStringList, sortList);
        QFETCH(QStringList, available);
        SortEditor editor;
        editor.open(sortList);
        QCOMPARE(editor.current(), sortList);
        QCOMPARE(editor.available(), available);
    }

    void movesBetweenTheLists()
    {
        SortEditor editor;
        editor.open(names("date connsrcip"));
        QVERIFY(editor.moveIn(2)); // connrecvif
        QCOMPARE(editor.current(), names("date connsrcip connrecvif"));
        QVERIFY(!editor.available().contains(QStringLiteral("connrecvif")));

        // Out of the sort, a field goes to the end, not back to its old place.
        QVERIFY(editor.moveOut(0));
        QCOMPARE(editor.current(), names("connsrcip connrecvif"));
        QCOMPARE(editor.available().last(), QStringLiteral("date"));
        QVERIFY(editor.moveOut(1));
        QCOMPARE(editor.available().last(), QStringLiteral("connrecvif"));
        // Twelve fields less the one left in the sort make eleven on offer, so index 10 is the end
        // of the list.
        QCOMPARE(editor.available().indexOf(QStringLiteral("connrecvif")), 10);

        // The last entry cannot leave: the sort is never empty.
        QVERIFY(!editor.moveOut(0));
        QCOMPARE(editor.current(), names("connsrcip"));
        QCOMPARE(editor.available().size(), 11);

        // Nothing selected, or out of range.
        QVERIFY(!editor.moveIn(-1));
        QVERIFY(!editor.moveIn(11));
        // With two entries in the sort, the refusals below come from the index alone and not from
        // the rule that keeps the last entry.
        editor.moveIn(0);
        QVERIFY(!editor.moveOut(-1));
        QVERIFY(!editor.moveOut(2));
        QCOMPARE(editor.current().size(), 2);
    }

    void reorders()
    {
        SortEditor editor;
        editor.open(names("date connsrcip rule"));
        // A move returns the row where the entry now stands, here from 0 to 1; a refused move
        // returns the row it was given.
        QCOMPARE(editor.moveDown(0), 1);
        QCOMPARE(editor.current(), names("connsrcip date rule"));
        QCOMPARE(editor.moveUp(2), 1);
        QCOMPARE(editor.current(), names("connsrcip rule date"));

        // The first cannot go up, the last cannot go down, nothing selected moves nothing.
        QCOMPARE(editor.moveUp(0), 0);
        QCOMPARE(editor.moveDown(2), 2);
        QCOMPARE(editor.moveDown(-1), -1);
        QCOMPARE(editor.moveUp(-1), -1);
        QCOMPARE(editor.current(), names("connsrcip rule date"));
    }
};

// The class is declared in a source file, so its Q_OBJECT code comes in through the .moc include
// that follows.
QTEST_GUILESS_MAIN(TestSortEditor)
#include "tst_sorteditor.moc"
