// Whether the desktop has a tray, learnt from the test's private session bus: a StatusNotifierItem watcher
// that is there, comes later or goes; and the rule that combines it with the X tray manager.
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

    void cleanup() { m_panel.unregisterService(TrayHostPresence::watcherService.toString()); }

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

        // A panel starts and takes the watcher's name.
        QVERIFY(m_panel.registerService(TrayHostPresence::watcherService.toString()));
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
        QVERIFY(m_panel.registerService(TrayHostPresence::watcherService.toString()));
        TrayHostPresence presence(waylandOptions());
        QSignalSpy changes(&presence, &TrayHostPresence::presenceChanged);
        presence.start();
        QVERIFY(changes.wait(5000));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).toBool(), true);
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
