// The real application started while something else holds its bus name and never answers (a first instance
// frozen in a long task): the second start never becomes a second application, and says why.
#include "FakeInstanceOwner.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class SecondLaunchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frozenFirstInstanceKeepsTheSecondFromStarting()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
        const QString connection = QStringLiteral("first-instance");
        FakeInstanceOwner first(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection),
                                FakeInstanceOwner::Reaction::never);
        QVERIFY(first.own(QStringLiteral("app.twinkell.Twinkell")));

        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("TWINKELL_HAND_OVER_TIMEOUT_MS"), QStringLiteral("500"));
        QProcess second;
        second.setProcessEnvironment(environment);
        QSignalSpy finished(&second, &QProcess::finished);
        second.start(QStringLiteral(TWINKELL_APP), {QStringLiteral("twinkell://join/ABCD2345")});
        QVERIFY(finished.wait(20000));

        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        const QString said = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(said.contains(QLatin1String("Twinkell is already running but did not answer within 1 s; not "
                                             "starting a second copy.")),
                 qPrintable(said));
        QCOMPARE(first.calls, 1);
        // It never started: no state folder of its own, and the name is still the first one's.
        QVERIFY(!QDir(home.filePath(QStringLiteral("data/Twinkell"))).exists());
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("app.twinkell.Twinkell")));
        QDBusConnection::disconnectFromBus(connection);
    }
};

QTEST_GUILESS_MAIN(SecondLaunchTest)
#include "tst_second_launch.moc"
