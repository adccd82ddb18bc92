#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// One instance per user session. The first instance owns a name on the session bus and answers Activate
// calls; a later launch finds the name taken, hands its arguments (invite links, usually) to the owner and
// ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        primary,    // we own the name: run, and expect activated() from later launches
        handedOver, // another instance took our arguments: exit with status 0
        alone,      // no session bus (or it would not let us export our object): run without the name
        // Another instance owns the name and did not take our arguments in time (frozen, or something else
        // holds the name): never start a second application beside it; exit and say so.
        ownerUnresponsive,
    };
    Q_ENUM(Outcome)

    static constexpr QStringView defaultServiceName = u"app.twinkell.Twinkell";
    static constexpr QStringView objectPath = u"/app/twinkell/Twinkell";
    static constexpr QStringView interfaceName = u"app.twinkell.Twinkell";

    struct Options
    {
        // The session bus unless given; tests use separate connections to their private bus as separate
        // launches.
        std::optional<QDBusConnection> bus;
        QString serviceName = defaultServiceName.toString();
        // How long a second launch waits for the first to take its arguments: long enough for an instance
        // that is busy for a while to answer.
        int handOverTimeoutMs = 30000;
    };

    explicit SingleInstance(QObject* parent = nullptr);
    SingleInstance(const Options& options, QObject* parent);
    ~SingleInstance() override;

    // Decides this launch's role, at start-up before the event loop runs. Asking the bus for the name is a
    // quick exchange with the bus daemon itself; handing over waits for the other instance, at most
    // handOverTimeoutMs, in a local event loop. An owner that goes away meanwhile leaves the name to this
    // launch. Connect to activated() before the event loop starts: Activate calls are delivered through it.
    Outcome claim(const QStringList& arguments);

Q_SIGNALS:
    // A later launch handed over these arguments.
    void activated(const QStringList& arguments);

private:
    // How many times a launch tries for the name when each owner it finds goes away before answering.
    static constexpr int claimAttempts = 3;

    enum class HandOver { taken, ownerGone, noAnswer };
    std::optional<Outcome> tryToOwn();
    HandOver handOver(const QStringList& arguments);
    void release();

    QDBusConnection m_bus;
    Options m_options;
    QObject* m_exported = nullptr; // child of this; the object later launches call
    bool m_ownsName = false;
};
