/*
 * Runs several launches inside one process and checks what each claim of a service name on the
 * session bus comes to. launch() makes the options for one launch, on a bus connection with a name
 * of its own, and a SingleInstance built from them calls claim(), whose outcome the test compares.
 * FakeInstanceOwner stands in where the name's owner must stall or quit. Connection names gather
 * in m_connections, and cleanup() closes them so that no test inherits an owner.
 */
#include "platform/desktop/SingleInstance.h"

#include "DBusTestSupport.h"
#include "FakeInstanceOwner.h"

#include <QDBusConnectionInterface>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// Each launch is a connection of its own to the test's private session bus, as separate processes would be.
class SingleInstanceTest : public QObject
{
    Q_OBJECT

private:
    // Not reset between tests. Connection names are global to the process, and connectToBus()
    // hands back the existing connection for a name already in use, so a repeated number could
    // turn two launches into one bus client.
    int m_launches = 0;
    QStringList m_connections;

    // The first call gives "launch-1", the next "launch-2". Two launches with the default argument
    // compete for one service name.
    SingleInstance::Options launch(const QString& serviceName = QStringLiteral("app.twinkell.TwinkellTest"))
    {
        const QString name = QStringLiteral("launch-%1").arg(++m_launches);
        m_connections << name;
        SingleInstance::Options options;
        options.bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        options.serviceName = serviceName;
        options.handOverTimeoutMs = 2000;
        return options;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    }

    void cleanup()
    {
        // The list is emptied before the loop, so the next test starts with no names.
        for (const QString& name : std::exchange(m_connections, {}))
            QDBusConnection::disconnectFromBus(name);
    }

    void defaultNameIsOurs()
    {
        QCOMPARE(SingleInstance::defaultServiceName, u"app.twinkell.Twinkell");
        // The constant and the default option must stay equal, since a launch with plain options
        // claims the option's value.
        QCOMPARE(SingleInstance::Options{}.serviceName, QStringLiteral("app.twinkell.Twinkell"));
    }

    void secondLaunchHandsOver_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("app link") << QStringList{"twinkell://join/ABCD2345"};
        QTest::newRow("web link") << QStringList{"https://twinkell.app/join/ABCD2345"};
        QTest::newRow("several arguments") << QStringList{"--verbose", "twinkell://join/ABCD2345", "extra"};
        QTest::newRow("no arguments") << QStringList{};
    }

    void secondLaunchHandsOver()
    {
        QFETCH(QStringList, arguments);

        SingleInstance first(launch(), nullptr);
        // Listening before the first claim makes the later count of 1 prove two things: the
        // hand-over arrived, and the first's own argument was not announced.
        QSignalSpy activated(&first, &SingleInstance::activated);
        QCOMPARE(first.claim({QStringLiteral("first's own argument")}), SingleInstance::Outcome::primary);

        SingleInstance second(launch(), nullptr);
        QCOMPARE(second.claim(arguments), SingleInstance::Outcome::handedOver);
        // The first instance has the arguments by the time the second is told it may exit.
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.front().at(0).toStringList(), arguments);
    }

    void nameIsFreedWhenTheFirstEnds()
    {
        {
            // The connection stays open until cleanup(), so it is the end of this object, not of
            // its connection, that has to free the name.
            SingleInstance first(launch(), nullptr);
            QCOMPARE(first.claim({}), SingleInstance::Outcome::primary);
        }
        SingleInstance next(launch(), nullptr);
        QCOMPARE(next.claim({}), SingleInstance::Outcome::primary);
        // Claiming again is harmless.
        QCOMPARE(next.claim({}), SingleInstance::Outcome::primary);
    }

    void ownerWithNothingBehindTheName()
    {
        // Something else owns the name but has nothing behind it: this launch does not start beside it.
        SingleInstance::Options squatter = launch();
        // The name is taken but no object is registered, so there is nothing to accept the
        // arguments.
        QVERIFY(squatter.bus->registerService(squatter.serviceName));

        SingleInstance launched(launch(), nullptr);
        QCOMPARE(launched.claim({QStringLiteral("twinkell://join/ABCD2345")}),
                 SingleInstance::Outcome::ownerUnresponsive);
    }

    void frozenOwnerKeepsThisLaunchFromStarting()
    {
        SingleInstance::Options first = launch();
        FakeInstanceOwner owner(*first.bus, FakeInstanceOwner::Reaction::never);
        QVERIFY(owner.own(first.serviceName));

        SingleInstance::Options options = launch();
        // Shorter than launch()'s 2000 ms, because this test sits through the whole wait.
        options.handOverTimeoutMs = 300;
        SingleInstance launched(options, nullptr);
        QCOMPARE(launched.claim({QStringLiteral("twinkell://join/ABCD2345")}),
                 SingleInstance::Outcome::ownerUnresponsive);
        // One call, not repeated after the timeout.
        QCOMPARE(owner.calls, 1);
        // The name is still the first one's.
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(first.serviceName));
    }

    void ownerThatQuitsWhileAskedLeavesTheNameToThisLaunch()
    {
        SingleInstance::Options first = launch();
        // Moves the connection out of the options, leaving first.bus empty, so that no copy here
        // holds the connection open once the owner quits.
        FakeInstanceOwner owner(*std::exchange(first.bus, std::nullopt), FakeInstanceOwner::Reaction::quit);
        QVERIFY(owner.own(first.serviceName));

        SingleInstance::Options options = launch();
        SingleInstance launched(options, nullptr);
        QCOMPARE(launched.claim({QStringLiteral("twinkell://join/ABCD2345")}),
                 SingleInstance::Outcome::primary);
        QCOMPARE(owner.calls, 1);
        // And it answers the next launch itself.
        QSignalSpy activated(&launched, &SingleInstance::activated);
        // The spy was attached after the claim, so its count covers this third launch alone.
        SingleInstance third(launch(), nullptr);
        QCOMPARE(third.claim({QStringLiteral("again")}), SingleInstance::Outcome::handedOver);
        QCOMPARE(activated.count(), 1);
    }

    void differentNamesDoNotMeet()
    {
        SingleInstance first(launch(QStringLiteral("app.twinkell.TwinkellTest.A")), nullptr);
        SingleInstance second(launch(QStringLiteral("app.twinkell.TwinkellTest.B")), nullptr);
        QCOMPARE(first.claim({}), SingleInstance::Outcome::primary);
        QCOMPARE(second.claim({}), SingleInstance::Outcome::primary);
    }

    void noSessionBus()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        SingleInstance::Options options;
        options.bus = unreachableBus(QStringLiteral("no-bus"));
        // Added by hand because these options do not come from launch(), which otherwise records
        // the name for cleanup().
        m_connections << QStringLiteral("no-bus");
        SingleInstance instance(options, nullptr);
        // Without a bus the outcome is its own value, distinct from primary, and the
        // failOnWarning() above makes a logged warning fail the test.
        QCOMPARE(instance.claim({QStringLiteral("twinkell://join/ABCD2345")}),
                 SingleInstance::Outcome::alone);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
