// A view's refresh asked for at each model change: at once while what it reads is small, once after the
// changes of a turn (and at most once a frame) when it is large.
#include "kit/PacedRefresh.h"

#include <QTest>

class TestKitPacing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requests_data()
    {
        QTest::addColumn<qsizetype>("listed");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("atOnce");
        QTest::newRow("small: each at once") << qsizetype(3) << 3 << 3;
        QTest::newRow("just under the large") << PacedRefresh::largeList - 1 << 2 << 2;
        QTest::newRow("large: one after the turn") << PacedRefresh::largeList << 3 << 0;
        QTest::newRow("a burst: one after the turn") << qsizetype(10000) << 500 << 0;
    }
    void requests()
    {
        QFETCH(qsizetype, listed);
        QFETCH(int, requests);
        QFETCH(int, atOnce);
        QObject owner;
        int refreshes = 0;
        // The refresh tells the pacing it ran, as a view's does.
        PacedRefresh* pacing = nullptr;
        PacedRefresh paced(&owner, [&] {
            ++refreshes;
            pacing->ran();
        });
        pacing = &paced;
        for (int i = 0; i < requests; ++i)
            paced.request(listed);
        QCOMPARE(refreshes, atOnce);
        const int expected = atOnce > 0 ? atOnce : 1;
        QTRY_COMPARE(refreshes, expected);
        // Nothing more comes of those requests.
        QTest::qWait(50);
        QCOMPARE(refreshes, expected);
        QVERIFY(!paced.isPending());
    }

    // A refresh that ran for another reason answers the request waiting.
    void aRefreshThatRanAnswersTheWaitingRequest()
    {
        QObject owner;
        int refreshes = 0;
        PacedRefresh paced(&owner, [&] { ++refreshes; });
        paced.request(PacedRefresh::largeList);
        QVERIFY(paced.isPending());
        paced.ran();
        QVERIFY(!paced.isPending());
        QTest::qWait(50);
        QCOMPARE(refreshes, 0);
    }
};

QTEST_GUILESS_MAIN(TestKitPacing)
#include "tst_kitpacing.moc"
