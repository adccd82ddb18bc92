/*
 * Checks the observers that tell the application of sleep and wake, of a changed clock and of a
 * changed time zone. Each is driven by something real but harmless: signals on the session bus, a
 * timer descriptor with a near alarm, and files in a temporary folder. The decisions behind them
 * are also tested as plain functions with tables of input. init() lays out the zone folder again
 * before each test, so changes to it do not carry over.
 */
#include "platform/desktop/ClockChangeObserver.h"
#include "platform/desktop/SleepWakeObserver.h"
#include "platform/desktop/TimeZoneObserver.h"

#include "DBusTestSupport.h"
#include "SystemEventFakes.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace std::chrono_literals;

// Registers the enum with Qt's meta-type system, through which QTest stores and fetches the values
// of a data column.
Q_DECLARE_METATYPE(ClockTimerRead)

using namespace SystemEventFakes;

class SystemObserversTest : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run, removed when the test object goes. Its contents are laid out
    // anew by init() for each test and each data row.
    QTemporaryDir m_etc;

    QString zonePath(const QString& name) const { return SystemEventFakes::zonePath(m_etc.path(), name); }

    // The environment is an empty one and not the process's own, so a TZ set on the machine
    // running the tests cannot stop the observer from watching.
    TimeZoneObserver::Options zoneOptions() const
    {
        TimeZoneObserver::Options options;
        options.folder = m_etc.path();
        options.environment = QProcessEnvironment();
        return options;
    }

private Q_SLOTS:
    void init()
    {
        // A small stand-in for /etc: a zone database of two zones, "localtime" linking to one of them, and
        // the Debian "timezone" file naming it.
        QVERIFY(m_etc.isValid());
        QVERIFY(layOutZoneFolder(m_etc.path()));
    }

    // Sleep and wake.

    void wakeFromLogind()
    {
        SleepWakeObserver::Options options;
        // The session bus takes the place of the system bus, so the test can send the sleep
        // signals itself.
        options.bus = QDBusConnection::sessionBus();
        SleepWakeObserver observer(options, nullptr);
        QVERIFY(observer.isObserving());
        QSignalSpy sleeping(&observer, &SleepWakeObserver::aboutToSleep);
        QSignalSpy woke(&observer, &SleepWakeObserver::woke);

        // A connection of its own, so the signal reaches the observer from another bus client.
        QDBusConnection logind =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind"));
        // The signal carries one flag: true before going to sleep, false after waking. The check
        // on woke between the two sends shows that the first is not taken for the second.
        QVERIFY(sendPrepareForSleep(logind, true));
        QVERIFY(sleeping.wait(5000));
        QCOMPARE(woke.count(), 0);
        QVERIFY(sendPrepareForSleep(logind, false));
        QVERIFY(woke.wait(5000));
        QCOMPARE(sleeping.count(), 1);
        QCOMPARE(woke.count(), 1);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    }

    void noSystemBus()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        SleepWakeObserver::Options options;
        options.bus = unreachableBus(QStringLiteral("no-bus"));
        SleepWakeObserver observer(options, nullptr);
        // A missing bus leaves the observer idle, and with failOnWarning() above it has to be so
        // without a logged warning.
        QVERIFY(!observer.isObserving());
        QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
    }

    // Clock changes. Setting the wall clock needs privileges and would disturb the machine, so the
    // cancellation itself is covered by the read classification; the real timer is shown to arm, expire and
    // re-arm.

    void classifyRead_data()
    {
        QTest::addColumn<qint64>("result");
        QTest::addColumn<int>("error");
        QTest::addColumn<ClockTimerRead>("expected");
        // A timer descriptor armed to be cancelled when the clock is set reports that as a failed
        // read with ECANCELED, so this one error is the event being looked for.
        QTest::newRow("clock was set") << qint64(-1) << ECANCELED << ClockTimerRead::clockWasSet;
        // A successful read yields an 8-byte count of expirations, so a result of sizeof(quint64)
        // means the alarm ran out without a clock change.
        QTest::newRow("alarm went off") << qint64(sizeof(quint64)) << 0 << ClockTimerRead::expired;
        // EAGAIN and EINTR are ordinary for a read that has nothing yet or was interrupted, so
        // they must be neither a clock change nor a failure.
        QTest::newRow("nothing to read") << qint64(-1) << EAGAIN << ClockTimerRead::nothing;
        QTest::newRow("interrupted") << qint64(-1) << EINTR << ClockTimerRead::nothing;
        QTest::newRow("short read") << qint64(0) << 0 << ClockTimerRead::nothing;
        QTest::newRow("descriptor broken") << qint64(-1) << EBADF << ClockTimerRead::failed;
        QTest::newRow("other failure") << qint64(-1) << EIO << ClockTimerRead::failed;
    }

    void classifyRead()
    {
        QFETCH(qint64, result);
        QFETCH(int, error);
        QFETCH(ClockTimerRead, expected);
        QCOMPARE(classifyClockTimerRead(static_cast<ssize_t>(result), error), expected);
    }

    void arming_data()
    {
        QTest::addColumn<qint64>("nowSeconds");
        QTest::addColumn<qint64>("nowNanoseconds");
        QTest::addColumn<qint64>("horizonMs");
        QTest::addColumn<qint64>("alarmSeconds");
        QTest::addColumn<qint64>("alarmNanoseconds");
        // 86400000 ms is 86400 s, and 1700000000 + 86400 = 1700086400. The 250 ns are carried over
        // unchanged.
        QTest::newRow("a day ahead") << qint64(1700000000) << qint64(250) << qint64(86400000)
                                     << qint64(1700086400) << qint64(250);
        // 1500 ms is 1 s and 500000000 ns. The nanoseconds add up to 600000000, below a full
        // second, so the seconds go from 100 to 101.
        QTest::newRow("fraction of a second")
            << qint64(100) << qint64(100000000) << qint64(1500) << qint64(101) << qint64(600000000);
        // 999000000 + 500000000 = 1499000000 ns, over a full second: 1000000000 moves to the
        // seconds, giving 102 s and 499000000 ns.
        QTest::newRow("nanoseconds carry")
            << qint64(100) << qint64(999000000) << qint64(1500) << qint64(102) << qint64(499000000);
        // The sum is exactly 1000000000 ns, which must become 101 s and 0 ns, as a timespec's
        // nanoseconds have to stay below one second for the timer to accept it.
        QTest::newRow("exact carry") << qint64(100) << qint64(500000000) << qint64(500) << qint64(101)
                                     << qint64(0);
    }

    void arming()
    {
        QFETCH(qint64, nowSeconds);
        QFETCH(qint64, nowNanoseconds);
        QFETCH(qint64, horizonMs);
        QFETCH(qint64, alarmSeconds);
        QFETCH(qint64, alarmNanoseconds);
        timespec now{};
        now.tv_sec = static_cast<time_t>(nowSeconds);
        now.tv_nsec = static_cast<long>(nowNanoseconds);
        const itimerspec arming = clockTimerArming(now, std::chrono::milliseconds(horizonMs));
        QCOMPARE(qint64(arming.it_value.tv_sec), alarmSeconds);
        QCOMPARE(qint64(arming.it_value.tv_nsec), alarmNanoseconds);
        // One shot: an interval would keep firing without a clock change.
        QCOMPARE(qint64(arming.it_interval.tv_sec), qint64(0));
        QCOMPARE(qint64(arming.it_interval.tv_nsec), qint64(0));
    }

    void clockTimerIsArmed()
    {
        ClockChangeObserver observer;
        QVERIFY(observer.isObserving());
        const std::optional<std::chrono::nanoseconds> left = observer.timeUntilAlarm();
        QVERIFY(left.has_value());
        // With default options the alarm lies at most a day ahead. The lower bound leaves an hour
        // for the time passed since arming.
        QVERIFY(*left > 23h);
        QVERIFY(*left <= 24h);
    }

    void clockTimerRearmsAfterItsAlarm()
    {
        // A real timer descriptor with a very near alarm: it goes off, which is no clock change, and is armed
        // again.
        ClockChangeObserver::Options options;
        options.horizon = 20ms;
        ClockChangeObserver observer(options, nullptr);
        QSignalSpy changed(&observer, &ClockChangeObserver::clockChanged);
        QVERIFY(observer.isObserving());
        // Two re-arms show that the cycle goes on: the alarm armed after the first expiry has
        // itself gone off and been replaced.
        QTRY_VERIFY_WITH_TIMEOUT(observer.rearmCount() >= 2, 5000);
        QCOMPARE(changed.count(), 0);
        // (Whether the alarm is armed at this instant is a race with its 20 ms: the re-arm count says it
        // was.)
        QVERIFY(observer.isObserving());
    }

    // Time zone.

    void followsSystemFiles_data()
    {
        // A separate flag, because an empty TZ and an unset one give opposite answers and an empty
        // QByteArray cannot tell them apart.
        QTest::addColumn<bool>("tzSet");
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<bool>("expected");
        QTest::newRow("TZ unset") << false << QByteArray() << true;
        QTest::newRow("TZ empty means UTC") << true << QByteArray() << false;
        QTest::newRow("TZ names a zone") << true << QByteArray("Asia/Tokyo") << false;
        QTest::newRow("TZ names a zone file") << true << QByteArray(":Asia/Tokyo") << false;
        QTest::newRow("TZ points at localtime") << true << QByteArray(":/etc/localtime") << true;
        // The doubled slash names the same file, so the path has to be compared in tidied form and
        // not letter by letter.
        QTest::newRow("TZ points at localtime, untidy") << true << QByteArray(":/etc//localtime") << true;
        QTest::newRow("TZ rule") << true << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << false;
    }

    void followsSystemFiles()
    {
        QFETCH(bool, tzSet);
        QFETCH(QByteArray, tz);
        QFETCH(bool, expected);
        // Unset becomes nullopt, while set but empty becomes an optional holding an empty value.
        const std::optional<QByteArray> variable = tzSet ? std::optional<QByteArray>(tz) : std::nullopt;
        QCOMPARE(timeZoneFollowsSystemFiles(variable, QStringLiteral("/etc/localtime")), expected);
    }

    void zoneChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("link swapped") << "swap";
        QTest::newRow("timezone file rewritten") << "rewrite";
        QTest::newRow("localtime replaced by a copy") << "copy";
        QTest::newRow("localtime removed") << "remove";
    }

    void zoneChanges()
    {
        QFETCH(QString, change);
        // Built before the files are touched, so the laid-out Paris zone is what later states are
        // compared with.
        TimeZoneObserver observer(zoneOptions(), nullptr);
        QVERIFY(observer.isObserving());
        QSignalSpy changed(&observer, &TimeZoneObserver::timeZoneChanged);
        const QString localtime = m_etc.filePath(QStringLiteral("localtime"));

        if (change == u"swap") {
            QVERIFY(swapLink(m_etc.path(), zonePath(QStringLiteral("Tokyo"))));
        } else if (change == u"rewrite") {
            QVERIFY(writeFile(m_etc.filePath(QStringLiteral("timezone")), "Asia/Tokyo\n"));
        } else if (change == u"copy") {
            // QFile::copy() does not overwrite, so the link has to go first. Afterwards localtime
            // is a plain file with Tokyo's data and no longer points anywhere.
            QVERIFY(QFile::remove(localtime));
            QVERIFY(QFile::copy(zonePath(QStringLiteral("Tokyo")), localtime));
        } else {
            // The last branch takes whatever the others did not match, so a new row in the table
            // needs a branch of its own above it.
            QVERIFY(QFile::remove(localtime));
        }
        QVERIFY(changed.wait(5000));
        // The expected value is read afresh from the changed folder. The zone id is passed in from
        // the observer and so cannot differ; what is really compared are the parts taken from the
        // files.
        QCOMPARE(observer.fingerprint(),
                 readTimeZoneFingerprint(m_etc.path(), observer.fingerprint().systemZoneId));
    }

    void unrelatedChangesAreNotZoneChanges()
    {
        TimeZoneObserver observer(zoneOptions(), nullptr);
        QSignalSpy changed(&observer, &TimeZoneObserver::timeZoneChanged);
        // Other files come and go in the folder, the zone files are rewritten with what they held: no change.
        QVERIFY(writeFile(m_etc.filePath(QStringLiteral("hosts")), "127.0.0.1 localhost\n"));
        QVERIFY(writeFile(m_etc.filePath(QStringLiteral("timezone")), "Europe/Paris\n"));
        // The link is replaced by one to the same zone: the folder sees a change, but the
        // fingerprint stays equal.
        QVERIFY(swapLink(m_etc.path(), zonePath(QStringLiteral("Paris"))));
        // Then a real change, after which exactly one signal must have come.
        QVERIFY(swapLink(m_etc.path(), zonePath(QStringLiteral("Tokyo"))));
        QVERIFY(changed.wait(5000));
        QTRY_COMPARE(observer.fingerprint().localtimeTarget, zonePath(QStringLiteral("Tokyo")));
        // One signal for Tokyo and none for the three writes before it, which is why a count of
        // exactly 1 is asked for.
        QCOMPARE(changed.count(), 1);
    }

    void watchSurvivesReplacement()
    {
        // After the link is swapped, the zone it now points at (whose rules a tzdata update may rewrite) and
        // the "timezone" file are still watched.
        TimeZoneObserver observer(zoneOptions(), nullptr);
        QSignalSpy changed(&observer, &TimeZoneObserver::timeZoneChanged);
        // Each change is followed by a wait for its signal before the next is made, so two changes
        // cannot merge into one and spoil the counts.
        QVERIFY(swapLink(m_etc.path(), zonePath(QStringLiteral("Tokyo"))));
        QVERIFY(changed.wait(5000));
        // The link still points at the same path and only the zone's contents differ, so it takes
        // a watch on the target file and its digest to notice.
        QVERIFY(writeFile(zonePath(QStringLiteral("Tokyo")), "TZif zone data for Tokyo, revised rules"));
        QTRY_COMPARE(changed.count(), 2);
        QVERIFY(writeFile(m_etc.filePath(QStringLiteral("timezone")), "Asia/Tokyo\n"));
        QTRY_COMPARE(changed.count(), 3);
    }

    void fixedZoneIsNotWatched()
    {
        TimeZoneObserver::Options options = zoneOptions();
        options.environment.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Tokyo"));
        TimeZoneObserver fixed(options, nullptr);
        QVERIFY(!fixed.isObserving());

        // Inserting again replaces the former value. TZ now names the localtime file of the test's
        // folder, so the zone follows the files and there is something to watch.
        options.environment.insert(QStringLiteral("TZ"),
                                   QStringLiteral(":") + m_etc.filePath(QStringLiteral("localtime")));
        TimeZoneObserver following(options, nullptr);
        QVERIFY(following.isObserving());
    }

    void fingerprint()
    {
        // The zone id is handed in by the caller and kept as it is; the other fields come from the
        // folder.
        const TimeZoneFingerprint paris = readTimeZoneFingerprint(m_etc.path(), "Europe/Paris");
        QCOMPARE(paris.systemZoneId, QByteArray("Europe/Paris"));
        QCOMPARE(paris.localtimeTarget, zonePath(QStringLiteral("Paris")));
        QCOMPARE(paris.timezoneText, QByteArray("Europe/Paris"));
        QVERIFY(!paris.localtimeDigest.isEmpty());
        // The observer keeps the text for as long as the application runs: it holds no more than it needs.
        QCOMPARE_LE(paris.timezoneText.capacity(), 64);

        // A folder that does not exist is no failure: the id is kept and the fields read from
        // files stay empty.
        const TimeZoneFingerprint missing =
            readTimeZoneFingerprint(m_etc.filePath(QStringLiteral("nowhere")), "UTC");
        // The extra parentheses keep the commas inside the braces from being taken by the macro as
        // separators between its arguments.
        QCOMPARE(missing, (TimeZoneFingerprint{"UTC", {}, {}, {}}));
    }
};

QTEST_GUILESS_MAIN(SystemObserversTest)
#include "tst_system_observers.moc"
