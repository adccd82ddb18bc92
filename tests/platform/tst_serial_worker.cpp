// The worker thread for a blocking library: jobs in order on one named thread, answers on the caller's
// thread, a thread only while there is work, and nobody held up by a job that hangs.
#include "platform/SerialWorker.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

QByteArray currentThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return QByteArray(name);
}

// A gate a job waits at until the test opens it.
struct Gate
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void wait()
    {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void release()
    {
        const std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
};

} // namespace

class SerialWorkerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jobsRunInOrderOnTheNamedThreadAndAnswerOnTheCallers()
    {
        SerialWorker worker(QStringLiteral("test worker"), std::chrono::seconds(5));
        QObject context;
        QList<int> answers;
        QList<QByteArray> names;
        QList<QThread*> answeredOn;
        for (int i = 0; i < 5; ++i)
            worker.run(
                &context,
                [i, &names] {
                    names.append(currentThreadName());
                    return i;
                },
                [&](int answer) {
                    answers.append(answer);
                    answeredOn.append(QThread::currentThread());
                });
        QTRY_COMPARE(answers, (QList<int>{0, 1, 2, 3, 4}));
        QCOMPARE(names, QList<QByteArray>(5, QByteArrayLiteral("test worker")));
        QCOMPARE(answeredOn, QList<QThread*>(5, QThread::currentThread()));
    }

    void theThreadEndsWhenIdleAndComesBackForWork()
    {
        SerialWorker worker(QStringLiteral("idle test"), std::chrono::milliseconds(50));
        QVERIFY(!worker.hasThread());
        QObject context;
        int answered = 0;
        worker.run(
            &context, [] {}, [&answered] { ++answered; });
        QVERIFY(worker.hasThread());
        QTRY_COMPARE(answered, 1);
        QTRY_VERIFY(!worker.hasThread());
        worker.run(
            &context, [] {}, [&answered] { ++answered; });
        QTRY_COMPARE(answered, 2);
        QTRY_VERIFY(!worker.hasThread());
    }

    void nothingReachesAContextThatWent()
    {
        SerialWorker worker(QStringLiteral("gone test"));
        auto gate = std::make_shared<Gate>();
        auto context = std::make_unique<QObject>();
        bool delivered = false;
        std::atomic<bool> ran = false;
        worker.run(
            context.get(),
            [gate, &ran] {
                gate->wait();
                ran = true;
                return 1;
            },
            [&delivered](int) { delivered = true; });
        context.reset();
        gate->release();
        QVERIFY(worker.waitUntilDone(std::chrono::seconds(10)));
        QVERIFY(ran);
        QTest::qWait(20);
        QVERIFY(!delivered);
    }

    // A job the worker drops unrun (the worker went first) answers nothing, and what waited for its answer
    // goes.
    void aJobDroppedUnrunLeavesNothingWaiting()
    {
        auto gate = std::make_shared<Gate>();
        QObject context;
        bool answered = false;
        {
            SerialWorker worker(QStringLiteral("drop test"));
            worker.post([gate] { gate->wait(); });
            worker.run(
                &context, [] { return 1; }, [&answered](int) { answered = true; });
            // What waits for the answer on this side.
            QCOMPARE(context.children().size(), 1);
        }
        gate->release();
        QTRY_VERIFY(context.children().isEmpty());
        QVERIFY(!answered);
    }

    // A job that hangs (a keyring waiting for a person) holds nobody: the worker goes without waiting, drops
    // what had not started, and the job ends on its own thread when it can.
    void aHangingJobHoldsNobody()
    {
        auto gate = std::make_shared<Gate>();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        auto laterRan = std::make_shared<std::atomic<bool>>(false);
        QObject context;
        bool answered = false;
        {
            SerialWorker worker(QStringLiteral("hang test"));
            worker.run(
                &context,
                [gate, finished] {
                    gate->wait();
                    *finished = true;
                },
                [&answered] { answered = true; });
            worker.post([laterRan] { *laterRan = true; });
            // Bounded: the hanging job is not over.
            QVERIFY(!worker.waitUntilDone(std::chrono::milliseconds(50)));
        }
        gate->release();
        QTRY_VERIFY(finished->load());
        QTest::qWait(50);
        QVERIFY(!laterRan->load());
        QTRY_VERIFY(answered);
    }
};

QTEST_GUILESS_MAIN(SerialWorkerTest)
#include "tst_serial_worker.moc"
