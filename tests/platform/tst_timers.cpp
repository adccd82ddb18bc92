// Delays of any length reach QTimer as intervals it can hold: nothing wraps round to a short wait.
#include "platform/Timers.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTest>

#include <chrono>
#include <limits>

using namespace std::chrono_literals;

class TimersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stepsOfADelay_data()
    {
        QTest::addColumn<qint64>("delay");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<qint64>("remaining");
        constexpr qint64 intMax = std::numeric_limits<int>::max();
        constexpr qint64 twoTo31 = qint64(1) << 31;
        constexpr qint64 twoTo53SecondsInMs = (qint64(1) << 53) * 1000;
        QTest::newRow("zero") << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("one millisecond") << qint64(1) << qint64(1) << qint64(0);
        QTest::newRow("longest one step") << intMax << intMax << qint64(0);
        QTest::newRow("2^31 ms") << twoTo31 << intMax << twoTo31 - intMax;
        // 4,294,968 s is the delay whose milliseconds, cut to 32 bits, were 0.7 s.
        QTest::newRow("4294968 s") << qint64(4294968000) << intMax << qint64(4294968000) - intMax;
        QTest::newRow("2^53 s") << twoTo53SecondsInMs << intMax << twoTo53SecondsInMs - intMax;
        QTest::newRow("negative") << qint64(-5000) << qint64(0) << qint64(0);
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << qint64(0) << qint64(0);
    }

    void stepsOfADelay()
    {
        QFETCH(qint64, delay);
        QFETCH(qint64, interval);
        QFETCH(qint64, remaining);
        const TimerStep step = firstTimerStep(std::chrono::milliseconds(delay));
        QCOMPARE(step.interval.count(), interval);
        QCOMPARE(step.remaining.count(), remaining);
        // The steps of a delay add up to it.
        QCOMPARE((step.interval + step.remaining).count(), std::max<qint64>(delay, 0));
    }

    // A delay longer than one step runs the action once, after the whole delay, not after the first step.
    void aLongDelayRunsAsAChainOfSteps()
    {
        QtTimerFactory timers(7ms);
        QObject context;
        int runs = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 ranAfter = -1;
        const auto call = timers.schedule(40ms, &context, [&] {
            ++runs;
            ranAfter = elapsed.elapsed();
        });
        QTRY_COMPARE(runs, 1);
        QVERIFY2(ranAfter >= 40, qPrintable(QString::number(ranAfter)));
        QTest::qWait(30);
        QCOMPARE(runs, 1);
    }

    void aNegativeDelayRunsSoon()
    {
        QObject context;
        int runs = 0;
        const auto call = QtTimerFactory::shared().schedule(-1h, &context, [&] { ++runs; });
        QTRY_COMPARE(runs, 1);
    }

    // Many short steps of an hour's delay pass without the action; cancelling in the middle of the chain ends
    // it.
    void aChainWaitsItsWholeDelayAndCancels()
    {
        QtTimerFactory timers(5ms);
        QObject context;
        int runs = 0;
        auto call = timers.schedule(1h, &context, [&] { ++runs; });
        QTest::qWait(60);
        QCOMPARE(runs, 0);
        call.reset();
        QTest::qWait(20);
        QCOMPARE(runs, 0);
    }
};

QTEST_GUILESS_MAIN(TimersTest)
#include "tst_timers.moc"
