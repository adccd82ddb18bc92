/*
 * Checks how crank speed picks a haptic regime and which taps the pointer feedback driver hands to
 * its performer. Each detent tick updates the regime by its speed and then asks for a level change
 * or an alignment tap, but only while a drag has armed the driver. A recording performer keeps
 * what was played, and a manual clock makes the spacing between taps exact. Knock, dispense and
 * rare sticker accents need an armed driver too, while a press does not.
 */
#include "MachineTestSupport.h"

#include "domain/machine/ZuvballHaptics.h"
#include "domain/machine/ZuvballScheduler.h"

#include <QTest>

using Regime = ZuvballHapticRegime::Regime;

class TestHaptics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void regimeFollowsSpeedWithHysteresis_data()
    {
        QTest::addColumn<QList<double>>("speeds");
        QTest::addColumn<QList<int>>("regimes");
        // Purr starts at 540 and is left below 450, so 500 keeps purring after 600, 400 falls back
        // to ratchet, and 80 drops below 90 to clicky.
        QTest::newRow("up and down") << QList<double>{100, 600, 500, 400, 80}
                                     << QList<int>{int(Regime::ratchet), int(Regime::purr), int(Regime::purr),
                                                   int(Regime::ratchet), int(Regime::clicky)};
        QTest::newRow("negative speeds by magnitude")
            << QList<double>{-100, -600, -460}
            << QList<int>{int(Regime::ratchet), int(Regime::purr), int(Regime::purr)};
        // The border at 90 is the same in both directions: 90 itself belongs to ratchet and 89.9
        // to clicky, whatever came before.
        QTest::newRow("no hysteresis at 90")
            << QList<double>{90, 89.9, 90}
            << QList<int>{int(Regime::ratchet), int(Regime::clicky), int(Regime::ratchet)};
        QTest::newRow("purr takes 540")
            << QList<double>{539, 540, 450, 449}
            << QList<int>{int(Regime::ratchet), int(Regime::purr), int(Regime::purr), int(Regime::ratchet)};
        QTest::newRow("straight out of purr to clicky")
            << QList<double>{700, 30} << QList<int>{int(Regime::purr), int(Regime::clicky)};
    }
    void regimeFollowsSpeedWithHysteresis()
    {
        QFETCH(QList<double>, speeds);
        QFETCH(QList<int>, regimes);
        ZuvballHapticRegime regime;
        QCOMPARE(regime.regime, Regime::clicky);
        // One regime object takes the whole row, so the order of the speeds matters: 450 means
        // purr when it follows 540, but would mean ratchet from a fresh start.
        for (qsizetype i = 0; i < speeds.size(); ++i) {
            QCOMPARE(int(regime.update(speeds[i])), regimes[i]);
            QCOMPARE(int(regime.regime), regimes[i]);
        }
    }

    void unarmedDriverNeitherPlaysNorChanges()
    {
        RecordingHapticPerformer performer;
        ZuvballManualScheduler clock(1000);
        ZuvballPointerFeedback driver(performer, clock);
        QVERIFY(!driver.isDragging());
        // At 700 an armed driver would start to purr, so a regime still clicky below proves that
        // the tick was dropped before it reached the speed logic.
        driver.detentTick(700);
        driver.ratchetKnock();
        driver.dispenseAccent();
        driver.rareStickerAccent();
        QVERIFY(performer.performed.empty());
        QCOMPARE(driver.regime().regime, Regime::clicky);
        // A press is felt whether or not the driver is armed.
        driver.pressAccent();
        QCOMPARE(performer.performed, (std::vector<PerformedHaptic>{
                                          {ZuvballHapticPattern::levelChange, ZuvballHapticTiming::now}}));
    }

    void alignmentTapsAreRateLimited_data()
    {
        QTest::addColumn<qint64>("gapMs");
        QTest::addColumn<int>("taps");
        QTest::newRow("20 ms apart") << qint64(20) << 1;
        QTest::newRow("29 ms apart") << qint64(29) << 1;
        QTest::newRow("30 ms apart") << qint64(30) << 2;
    }
    void alignmentTapsAreRateLimited()
    {
        QFETCH(qint64, gapMs);
        QFETCH(int, taps);
        RecordingHapticPerformer performer;
        ZuvballManualScheduler clock(1000);
        ZuvballPointerFeedback driver(performer, clock);
        driver.setDragging(true);
        driver.detentTick(200);
        clock.advanceBy(gapMs);
        // The first tap plays at 1000 ms. The limit is inclusive, so a tick at 1030 plays again
        // while one at 1029 is dropped, not postponed.
        driver.detentTick(200);
        QCOMPARE(driver.regime().regime, Regime::ratchet);
        QCOMPARE(performer.count(ZuvballHapticPattern::alignment), taps);
        QCOMPARE(performer.performed.front().timing, ZuvballHapticTiming::drawCompleted);
    }

    void enteringPurrAlwaysGivesItsLevelChange()
    {
        RecordingHapticPerformer performer;
        ZuvballManualScheduler clock(1000);
        ZuvballPointerFeedback driver(performer, clock);
        driver.setDragging(true);
        driver.detentTick(200);
        clock.advanceBy(5);
        // Only 5 ms after the first tap an alignment tap would be suppressed, but the change into
        // purr gets through because it is not rate-limited.
        driver.detentTick(600);
        clock.advanceBy(5);
        // Already purring: an alignment tap, still rate-limited from the first tap.
        driver.detentTick(600);
        clock.advanceBy(30);
        // The clock reads 1040, which is 40 ms after the alignment tap at 1000, so a tap is due
        // again. The tick at 1010 left no trace in the record.
        driver.detentTick(600);
        QCOMPARE(performer.performed,
                 (std::vector<PerformedHaptic>{
                     {ZuvballHapticPattern::alignment, ZuvballHapticTiming::drawCompleted},
                     {ZuvballHapticPattern::levelChange, ZuvballHapticTiming::now},
                     {ZuvballHapticPattern::alignment, ZuvballHapticTiming::drawCompleted}}));
    }

    void accentsPlayOnlyWhileArmed()
    {
        RecordingHapticPerformer performer;
        ZuvballManualScheduler clock;
        ZuvballPointerFeedback driver(performer, clock);
        driver.setDragging(true);
        driver.ratchetKnock();
        driver.dispenseAccent();
        driver.rareStickerAccent();
        // All three accents fall on the same instant of the clock and still play, so the spacing
        // rule for alignment taps does not hold for them.
        QCOMPARE(performer.count(ZuvballHapticPattern::generic), 3);
        driver.setDragging(false);
        driver.dispenseAccent();
        QCOMPARE(performer.count(ZuvballHapticPattern::generic), 3);
    }

    void platformPerformerIsSilentAndHarmless()
    {
        ZuvballManualScheduler clock;
        ZuvballPointerFeedback driver(ZuvballNoHapticPerformer::shared(), clock);
        driver.setDragging(true);
        driver.detentTick(100);
        driver.detentTick(700);
        driver.pressAccent();
        // The regime follows the ticks, through ratchet at 100 to purr at 700, even when the
        // performer plays nothing.
        QCOMPARE(driver.regime().regime, Regime::purr);
    }
};

QTEST_GUILESS_MAIN(TestHaptics)
#include "tst_haptics.moc"
