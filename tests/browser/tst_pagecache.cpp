/*
 * Checks three rules of PageCache: when full it drops the page used longest ago, it holds a page
 * number only once, and it refuses rows read under an earlier generation. Inserts therefore carry
 * the generation their rows were read under.
 */
#include "browser/PageCache.h"

#include <QTest>

using namespace virel;

namespace {
PageCache::Rows rowsOf(int value)
{
    return { QVariantList { value } };
}
// Gives -1 for a page that is not cached, so a missing page fails the comparison instead of being
// read through a null pointer.
int valueIn(const PageCache::Rows* rows)
{
    return rows ? rows->front().front().toInt() : -1;
}
} // namespace

class TestPageCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsThePagesUsedLast()
    {
        PageCache cache(2);
        QVERIFY(cache.insert(cache.generation(), 0, rowsOf(100)));
        QVERIFY(cache.insert(cache.generation(), 1, rowsOf(101)));
        // Page 0 is used again, so page 1 is the one used longest ago.
        QCOMPARE(valueIn(cache.find(0)), 100);
        QVERIFY(cache.insert(cache.generation(), 2, rowsOf(102)));
        QCOMPARE(cache.size(), 2);
        // There is room for two pages: page 2 pushed out page 1, although page 0 was inserted
        // earlier.
        QCOMPARE(cache.find(1), nullptr);
        QCOMPARE(valueIn(cache.find(0)), 100);
        QCOMPARE(valueIn(cache.find(2)), 102);
    }

    void replacesAPageReadAgain()
    {
        PageCache cache(2);
        cache.insert(cache.generation(), 5, rowsOf(1));
        cache.insert(cache.generation(), 5, rowsOf(2));
        QCOMPARE(cache.size(), 1);
        QCOMPARE(valueIn(cache.find(5)), 2);
    }

    void dropsPagesOfAnEarlierResult()
    {
        PageCache cache(4);
        const auto before = cache.generation();
        cache.insert(before, 0, rowsOf(1));
        cache.reset();
        QCOMPARE(cache.size(), 0);
        QVERIFY(cache.generation() != before);
        // A page that was being read when the result changed arrives late.
        QVERIFY(!cache.insert(before, 3, rowsOf(3)));
        QCOMPARE(cache.find(3), nullptr);
        QVERIFY(cache.insert(cache.generation(), 3, rowsOf(4)));
        QCOMPARE(valueIn(cache.find(3)), 4);
    }
};

QTEST_GUILESS_MAIN(TestPageCache)
#include "tst_pagecache.moc"
