// Whether the desktop has a tray, learnt from the test's private session bus: a StatusNotifierItem watcher
// that is there, comes later or goes, with or without its host; and the rule that combines it with the X tray
// manager.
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

    // On a platform without X, only the watcher counts.
    static TrayHostPresence::Options waylandOptions()
    {
        return {
            .platformName = QStringLiteral("wayland"), .bus = QDBusConnection::sessionBus(), .display = {}};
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

    void aDesktopWithoutAWatcherHasNoTrayUntilOneComes()
    {
        TrayHostPresence presence(waylandOptions());
        QSignalSpy changes(&presence, &TrayHostPresence::presenceChanged);
        presence.start();
        // Never answered in the call itself: the bus is asked without waiting.
        QVERIFY(!presence.hosts().statusNotifier.has_value());
        QVERIFY(changes.wait(5000));
        QCOMPARE(changes.takeFirst().at(0).toBool(), false);
        QCOMPARE(presence.isPresent(), std::optional(false));

        // A panel starts its watcher, with its host.
        StatusNotifierWatcher watcher;
        QVERIFY(serveStatusNotifierWatcher(m_panel, watcher));
        QVERIFY(changes.wait(5000));
        QCOMPARE(changes.takeFirst().at(0).toBool(), true);
        QCOMPARE(presence.isPresent(), std::optional(true));

        // And ends.
        QVERIFY(m_panel.unregisterService(TrayHostPresence::watcherService.toString()));
        QVERIFY(changes.wait(5000));
        QCOMPARE(changes.takeFirst().at(0).toBool(), false);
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
        QVERIFY(changes.wait(5000));
        QCOMPARE(changes.takeFirst().at(0).toBool(), false);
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
        QVERIFY(changes.wait(5000));
        QCOMPARE(changes.takeFirst().at(0).toBool(), false);
    }

    void withoutABusOrOnAnXDisplayThatCannotBeReached()
    {
        // No bus, and no display to reach: no tray, said at once.
        TrayHostPresence presence({.platformName = QStringLiteral("xcb"),
                                   .bus = QDBusConnection(QStringLiteral("not connected")),
                                   .display = QByteArrayLiteral(":9999")});
        QSignalSpy changes(&presence, &TrayHostPresence::presenceChanged);
        presence.start();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(presence.isPresent(), std::optional(false));
    }
};

QTEST_GUILESS_MAIN(TrayHostPresenceTest)
#include "tst_tray_host_presence.moc"
