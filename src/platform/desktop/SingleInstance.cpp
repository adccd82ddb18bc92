#include "platform/desktop/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QEventLoop>

namespace {

// The object on the bus: exports exactly one method, so nothing else of ours is reachable from outside.
class SingleInstanceEndpoint : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.twinkell.Twinkell")

public:
    explicit SingleInstanceEndpoint(SingleInstance* owner) : QObject(owner), m_owner(owner) {}

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QStringList& arguments) { Q_EMIT m_owner->activated(arguments); }

private:
    SingleInstance* m_owner;
};

} // namespace

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(Options{}, parent) {}

SingleInstance::SingleInstance(const Options& options, QObject* parent)
    : QObject(parent), m_bus(options.bus.value_or(QDBusConnection::sessionBus())), m_options(options)
{}

SingleInstance::~SingleInstance()
{
    release();
}

SingleInstance::Outcome SingleInstance::claim(const QStringList& arguments)
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return Outcome::alone;
    if (m_ownsName)
        return Outcome::primary;
    for (int attempt = 0; attempt < claimAttempts; ++attempt) {
        if (const std::optional<Outcome> owned = tryToOwn())
            return *owned;
        switch (handOver(arguments)) {
        case HandOver::taken:
            return Outcome::handedOver;
        case HandOver::noAnswer:
            // Two instances would open two room connections for one account and write one state file in
            // turns: whatever holds the name, this launch does not start beside it.
            return Outcome::ownerUnresponsive;
        case HandOver::ownerGone:
            break;
        }
    }
    return Outcome::ownerUnresponsive;
}

std::optional<SingleInstance::Outcome> SingleInstance::tryToOwn()
{
    // The object goes up before the name is asked for, so a launch racing with this one can never reach the
    // name before there is anything behind it.
    if (!m_exported) {
        auto* endpoint = new SingleInstanceEndpoint(this);
        if (!m_bus.registerObject(objectPath.toString(), endpoint, QDBusConnection::ExportScriptableSlots)) {
            delete endpoint;
            return Outcome::alone;
        }
        m_exported = endpoint;
    }

    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(m_options.serviceName, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_ownsName = true;
        return Outcome::primary;
    }
    // Not ours: it belongs to the running instance (or the bus refused us, and handing over fails below too).
    m_bus.unregisterObject(objectPath.toString());
    delete std::exchange(m_exported, nullptr);
    return std::nullopt;
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_options.serviceName, objectPath.toString(),
                                                       interfaceName.toString(), QStringLiteral("Activate"));
    call << arguments;
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(call, m_options.handOverTimeoutMs));
    // A local loop rather than a blocking wait: the call's own time-out bounds it, and the other instance may
    // live in this very process (tests), whose events must keep flowing to answer.
    QEventLoop loop;
    connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!watcher.isError())
        return HandOver::taken;
    // The owner quit while this launch asked (or just before): the name may be free now.
    const QDBusReply<bool> owned = m_bus.interface()->isServiceRegistered(m_options.serviceName);
    if (owned.isValid() && !owned.value())
        return HandOver::ownerGone;
    return HandOver::noAnswer;
}

void SingleInstance::release()
{
    if (m_exported) {
        m_bus.unregisterObject(objectPath.toString());
        delete std::exchange(m_exported, nullptr);
    }
    if (m_ownsName && m_bus.isConnected() && m_bus.interface())
        m_bus.interface()->unregisterService(m_options.serviceName);
    m_ownsName = false;
}

#include "SingleInstance.moc"
