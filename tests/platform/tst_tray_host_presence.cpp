// Whether the desktop has a tray, learnt from the test's private session bus: a StatusNotifierItem watcher
// that is there, comes later or goes, with or without its host; the rule that combines it with the X tray
// manager; and the grace a tray has to come (or come back) before it is said to be missing, on the test's
// clock.
#include "ManualTimers.h"
#include "StatusNotifierWatcher.h"

#include "platform/desktop/TrayHostPresence.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

using Hosts = TrayHostPresence::Hosts;

class TrayHostPresenceTest : public QObject
{
    Q_OBJECT

private:
    // Another client of the bus, as a tray panel would be.
    QDBusConnection m_panel =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel"));

    static constexpr std::chrono::milliseconds grace{3000};
    ManualTimers m_timers;

    // On a platform without X, only the watcher counts.
    TrayHostPresence::Options waylandOptions()
    {
        return {.platformName = QStringLiteral("wayland"),
                .bus = QDBusConnection::sessionBus(),
                .display = {},
                .absenceGrace = grace,
                .timers = &m_timers};
    }

    // Once the bus has answered that there is no tray, nothing is said until the grace is over; then that the
    // tray is missing.
    void expectMissingAfterTheGrace(TrayHostPresence& presence, QSignalSpy& changes)
    {
        const std::optional<bool> before = presence.isPresent();
        QTRY_COMPARE(presence.hosts().statusNotifier, std::optional(false));
        QVERIFY(changes.isEmpty());
        m_timers.advance(grace - std::chrono::milliseconds(1));
        QVERIFY(changes.isEmpty());
        QCOMPARE(presence.isPresent(), before);
        m_timers.advance(std::chrono::milliseconds(1));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.takeFirst().at(0).toBool(), false);
        QCOMPARE(presence.isPresent(), std::optional(false));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
        QVERIFY(m_panel.isConnected());
    }

    void cleanup()
    {
        m_panel.unregisterService(TrayHostPresence::watcherService.toString());
        m_panel.unregisterObject(TrayHostPresence::watcherPath.toString());
    }

    void decide_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<std::optional<bool>>("xembed");
        QTest::addColumn<std::optional<bool>>("statusNotifier");
        QTest::addColumn<std::optional<bool>>("present");
        const std::optional<bool> unknown;
        const QString x = QStringLiteral("xcb");
        QTest::newRow("nothing known yet") << x << unknown << unknown << unknown;
        QTest::newRow("an X tray, the bus not answered yet")
            << x << std::optional(true) << unknown << std::optional(true);
        QTest::newRow("a watcher, X not asked yet")
            << x << unknown << std::optional(true) << std::optional(true);
        QTest::newRow("no X tray, the bus not answered yet")
            << x << std::optional(false) << unknown << unknown;
        QTest::newRow("neither") << x << std::optional(false) << std::optional(false) << std::optional(false);
        QTest::newRow("both") << x << std::optional(true) << std::optional(true) << std::optional(true);
        QTest::newRow("Wayland without a watcher") << QStringLiteral("wayland") << std::optional(false)
                                                   << std::optional(false) << std::optional(false);
        QTest::newRow("offscreen shows nothing, misses nothing")
            << QStringLiteral("offscreen") << std::optional(false) << std::optional(false) << unknown;
    }
    void decide()
    {
        QFETCH(QString, platform);
        QFETCH(std::optional<bool>, xembed);
        QFETCH(std::optional<bool>, statusNotifier);
        QFETCH(std::optional<bool>, present);
        QCOMPARE(TrayHostPresence::decide(platform, Hosts{xembed, statusNotifier}), present);
    }

    void iconTray_data()
    {
        using IconTray = TrayHostPresence::IconTray;
        QTest::addColumn<std::optional<bool>>("xembed");
        QTest::addColumn<std::optional<bool>>("statusNotifier");
        QTest::addColumn<std::optional<IconTray>>("tray");
        const std::optional<bool> unknown;
        const std::optional<IconTray> undecided;
        QTest::newRow("nothing known yet") << unknown << unknown << undecided;
        QTest::newRow("an X tray, the bus not answered yet") << std::optional(true) << unknown << undecided;
        QTest::newRow("an X tray and no host on the bus")
            << std::optional(true) << std::optional(false) << std::optional(IconTray::xembed);
        QTest::newRow("a host on the bus, X not asked yet")
            << unknown << std::optional(true) << std::optional(IconTray::statusNotifier);
        QTest::newRow("both (xfce4-panel)")
            << std::optional(true) << std::optional(true) << std::optional(IconTray::statusNotifier);
        QTest::newRow("neither") << std::optional(false) << std::optional(false) << undecided;
    }
    void iconTray()
    {
        QFETCH(std::optional<bool>, xembed);
        QFETCH(std::optional<bool>, statusNotifier);
        QFETCH(std::optional<TrayHostPresence::IconTray>, tray);
        QCOMPARE(TrayHostPresence::iconTray(Hosts{xembed, statusNotifier}), tray);
    }

    void aDesktopWithoutAWatcherHasNoTrayUntilOneComes()
    {
        TrayHostPresence presence(waylandOptions());
        QSignalSpy changes(&presence, &TrayHostPresence::presenceChanged);
        presence.start();
        // Never answered in the call itself: the bus is asked without waiting.
        QVERIFY(!presence.hosts().statusNotifier.has_value());
        expectMissingAfterTheGrace(presence, changes);
        if (QTest::currentTestFailed())
            return;

        // A panel starts its watcher, with its host.
        StatusNotifierWatcher watcher;
        QVERIFY(serveStatusNotifierWatcher(m_panel, watcher));
        QVERIFY(changes.wait(5000));
        QCOMPARE(changes.takeFirst().at(0).toBool(), true);
        QCOMPARE(presence.isPresent(), std::optional(true));

        // And ends.
        QVERIFY(m_panel.unregisterService(TrayHostPresence::watcherService.toString()));
        expectMissingAfterTheGrace(presence, changes);
    }

    // The application starting at login before the panel, and a panel that restarts: a tray that comes (or
    // comes back) within the grace is never said to be missing.
    void aTrayThatComesWithinTheGraceIsNeverMissed()
    {
        TrayHostPresence presence(waylandOptions());
        QSignalSpy changes(&presence, &TrayHostPresence::presenceChanged);
        presence.start();
        QTRY_COMPARE(presence.hosts().statusNotifier, std::optional(false));
        m_timers.advance(grace / 2);
        StatusNotifierWatcher watcher;
        QVERIFY(serveStatusNotifierWatcher(m_panel, watcher));
        QVERIFY(changes.wait(5000));
        QCOMPARE(changes.takeFirst().at(0).toBool(), true);
        m_timers.advance(grace);
        QVERIFY(changes.isEmpty());

        // The panel restarts.
        QVERIFY(m_panel.unregisterService(TrayHostPresence::watcherService.toString()));
        QTRY_COMPARE(presence.hosts().statusNotifier, std::optional(false));
        m_timers.advance(grace / 2);
        QVERIFY(m_panel.registerService(TrayHostPresence::watcherService.toString()));
        QTRY_COMPARE(presence.hosts().statusNotifier, std::optional(true));
        m_timers.advance(grace);
        QVERIFY(changes.isEmpty());
        QCOMPARE(presence.isPresent(), std::optional(true));
    }

    void aWatcherAlreadyThereIsATray()
    {
        StatusNotifierWatcher watcher;
        QVERIFY(serveStatusNotifierWatcher(m_panel, watcher));
        TrayHostPresence presence(waylandOptions());
        QSignalSpy changes(&presence, &TrayHostPresence::presenceChanged);
        presence.start();
        QVERIFY(changes.wait(5000));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).toBool(), true);
    }

    // A watcher shows nothing by itself (a panel's watcher may start before the panel that hosts the icons,
    // or answer for none): the tray is there once a host has registered with it.
    void aWatcherWithoutItsHostIsATrayOnceTheHostComes()
    {
        StatusNotifierWatcher watcher(false);
        QVERIFY(serveStatusNotifierWatcher(m_panel, watcher));
        TrayHostPresence presence(waylandOptions());
        QSignalSpy changes(&presence, &TrayHostPresence::presenceChanged);
        presence.start();
        expectMissingAfterTheGrace(presence, changes);
        if (QTest::currentTestFailed())
            return;
        watcher.hostCame();
        QVERIFY(changes.wait(5000));
        QCOMPARE(changes.takeFirst().at(0).toBool(), true);
        QCOMPARE(presence.isPresent(), std::optional(true));
    }

    // Only the watcher's name, with nothing behind it that answers: no tray.
    void aNameWithoutAWatcherIsNoTray()
    {
        QVERIFY(m_panel.registerService(TrayHostPresence::watcherService.toString()));
        TrayHostPresence presence(waylandOptions());
        QSignalSpy changes(&presence, &TrayHostPresence::presenceChanged);
        presence.start();
        expectMissingAfterTheGrace(presence, changes);
    }

    void withoutABusOrOnAnXDisplayThatCannotBeReached()
    {
        // No bus, and no display to reach: both known missing at once, said once the grace is over.
        TrayHostPresence presence({.platformName = QStringLiteral("xcb"),
                                   .bus = QDBusConnection(QStringLiteral("not connected")),
                                   .display = QByteArrayLiteral(":9999"),
                                   .absenceGrace = grace,
                                   .timers = &m_timers});
        QSignalSpy changes(&presence, &TrayHostPresence::presenceChanged);
        presence.start();
        QCOMPARE(presence.hosts(), (Hosts{false, false}));
        expectMissingAfterTheGrace(presence, changes);
    }
};

QTEST_GUILESS_MAIN(TrayHostPresenceTest)
#include "tst_tray_host_presence.moc"
