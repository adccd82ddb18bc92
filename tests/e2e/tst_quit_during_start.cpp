// The session may end the application at any moment of its start (a log-out right after logging in): the real
// binary, on an X display with a tray, signed in and paired against the loopback backend, is sent SIGTERM at
// moments through its first second, a few times each. Every time it quits in order: exit code 0, no signal's
// default action or abort, no fatal error or assertion on its output, and a state file that still reads
// whole.
#include "TestBackendProcess.h"
#include "TrayAppProcess.h"
#include "VirtualDesktop.h"

#include "backend/StateStore.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <csignal>
#include <utility>

namespace {

constexpr int triesPerMoment = 3;
constexpr int waitMs = 10000;

// Whether the process has its own handler for SIGTERM in place, as the kernel tells (the "SigCgt" mask).
bool catchesTermination(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:"))
            continue;
        bool ok = false;
        const qulonglong caught = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (caught & (1ULL << (SIGTERM - 1))) != 0;
    }
    return false;
}

// What the output must never hold: a fatal error, a failed assertion, or the complaints of objects ended on
// the wrong thread or after what they need.
const QList<QByteArray> disorderMarks = {
    QByteArrayLiteral("ASSERT"),
    QByteArrayLiteral("Must construct a QGuiApplication"),
    QByteArrayLiteral("QThread: Destroyed while thread is still running"),
    QByteArrayLiteral("from another thread"),
    QByteArrayLiteral("work in the background did not end"),
};

} // namespace

class QuitDuringStartTest : public QObject
{
    Q_OBJECT

private:
    VirtualDesktop m_desktop;
    TestBackendProcess m_backend;
    std::unique_ptr<TrayAppProcess> m_app;
    // How much of the application's output the launches before have written.
    qsizetype m_logSeen = 0;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(VirtualDesktop::missingTools().isEmpty(),
                 qPrintable(QStringLiteral("missing: ") + VirtualDesktop::missingTools().join(u' ')));
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under scripts/with-secret-service.sh");
        QVERIFY2(m_desktop.start(), qPrintable(m_desktop.errorString()));
        QVERIFY2(m_backend.start(), qPrintable(m_backend.errorString()));
        const TestPair pair = m_backend.makePair(QStringLiteral("Ada"), QStringLiteral("Bo"));
        QVERIFY(pair.creator.isValid() && pair.partner.isValid());
        m_app = std::make_unique<TrayAppProcess>(QStringLiteral(TWINKELL_APP));
        QVERIFY(m_app->isReady());
        QVERIFY(m_app->prepareAsCreator(m_backend, pair));
    }

    void cleanupTestCase()
    {
        m_app.reset();
        m_backend.stop();
        m_desktop.stop();
    }

    // The moment counts from the program catching the signal, the first thing its main function does: before
    // it, the process is still the dynamic loader's, and the signal's default action ends it before it did
    // anything at all.
    void quitsInOrderAtAnyMomentOfTheStart_data()
    {
        QTest::addColumn<int>("moment");
        for (const int moment : {0, 50, 100, 200, 300, 450, 650, 1000})
            QTest::addRow("%d ms", moment) << moment;
    }
    void quitsInOrderAtAnyMomentOfTheStart()
    {
        QFETCH(int, moment);
        for (int attempt = 1; attempt <= triesPerMoment; ++attempt) {
            // Every other launch is a first one: its popover opens, and draws, at 450 ms.
            m_app->setSetting(QStringLiteral("hasShownFirstLaunchPopover"), attempt % 2 == 0);
            QVERIFY2(m_app->start(m_desktop.display(), m_backend.serverURL()),
                     qPrintable(m_app->errorString()));
            QElapsedTimer caught;
            caught.start();
            while (!catchesTermination(m_app->processId()) && caught.elapsed() < waitMs && m_app->isRunning())
                QThread::usleep(200);
            QVERIFY2(catchesTermination(m_app->processId()), m_app->log().constData());
            QThread::msleep(ulong(moment));

            QElapsedTimer quitting;
            quitting.start();
            const bool endedOnRequest = m_app->stop();
            const QByteArray output = m_app->log().mid(std::exchange(m_logSeen, m_app->log().size()));
            const QByteArray told = QStringLiteral("try %1: exit status %2, code %3, output:\n%4")
                                        .arg(attempt)
                                        .arg(int(m_app->exitStatus()))
                                        .arg(m_app->exitCode())
                                        .arg(QString::fromUtf8(output))
                                        .toUtf8();
            QVERIFY2(endedOnRequest, told.constData());
            qInfo("try %d: quit took %lld ms", attempt, quitting.elapsed());
            QVERIFY2(m_app->exitStatus() == QProcess::NormalExit && m_app->exitCode() == 0, told.constData());
            for (const QByteArray& mark : disorderMarks)
                QVERIFY2(!output.contains(mark), told.constData());
            const QByteArray report = m_app->sanitizerReport();
            QVERIFY2(report.isEmpty(), report.constData());

            // The state file reads whole: nothing had to be put aside, and the room is there.
            DiskStateStore store(m_app->stateFilePath());
            const CachedState state = store.load();
            QVERIFY2(!store.rescuedFilePath(), qPrintable(store.rescuedFilePath().value_or(QString())));
            QVERIFY(state.snapshot.has_value());
        }
    }
};

QTEST_MAIN(QuitDuringStartTest)
#include "tst_quit_during_start.moc"
