// The signals that ask the program to end become one orderly request on the event loop.
#include "platform/desktop/TerminationSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {

// Whether `signalNumber` has its default action.
bool isDefault(int signalNumber)
{
    struct sigaction action = {};
    ::sigaction(signalNumber, nullptr, &action);
    return action.sa_handler == SIG_DFL;
}

} // namespace

class TerminationSignalsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSignalBecomesOneRequestAndTheDefaultComesBack_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void aSignalBecomesOneRequestAndTheDefaultComesBack()
    {
        QFETCH(int, signalNumber);
        TerminationSignals termination;
        QVERIFY(termination.isWatching());
        QSignalSpy requested(&termination, &TerminationSignals::endRequested);
        for (const int watched : {SIGTERM, SIGINT, SIGHUP})
            QVERIFY(!isDefault(watched));

        // The process lives on; the request comes from the event loop, not from inside the handler.
        QCOMPARE(::raise(signalNumber), 0);
        QCOMPARE(requested.size(), 0);
        QTRY_COMPARE(requested.size(), 1);
        QCOMPARE(requested.first().first().toInt(), signalNumber);
        // A second signal would end a quit that hangs.
        for (const int watched : {SIGTERM, SIGINT, SIGHUP})
            QVERIFY(isDefault(watched));
    }

    void signalsBeforeTheLoopRunsAreOneRequest()
    {
        TerminationSignals termination;
        QSignalSpy requested(&termination, &TerminationSignals::endRequested);
        QCOMPARE(::raise(SIGTERM), 0);
        QCOMPARE(::raise(SIGINT), 0);
        QTRY_COMPARE(requested.size(), 1);
        QTest::qWait(50);
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.first().first().toInt(), SIGTERM);
    }

    void itsEndPutsTheDefaultsBack()
    {
        {
            TerminationSignals termination;
            QVERIFY(!isDefault(SIGTERM));
        }
        for (const int watched : {SIGTERM, SIGINT, SIGHUP})
            QVERIFY(isDefault(watched));
        // And a new one watches again.
        TerminationSignals again;
        QSignalSpy requested(&again, &TerminationSignals::endRequested);
        QCOMPARE(::raise(SIGHUP), 0);
        QTRY_COMPARE(requested.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TerminationSignalsTest)
#include "tst_termination_signals.moc"
