#pragma once

// The accessibility bus as a screen reader reads it (AT-SPI over D-Bus, plain method calls): an application's
// tree of objects, their roles, names, states, and their actions.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace atspi {

inline const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
inline const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// The bus launcher the session bus starts on request (Debian's at-spi2-core).
inline const QString busLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

// An object on the accessibility bus: the connection that serves it and its path.
struct ObjectReference
{
    QString service;
    QDBusObjectPath path;
};

inline const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectReference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

inline QDBusArgument& operator<<(QDBusArgument& argument, const ObjectReference& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

} // namespace atspi

Q_DECLARE_METATYPE(atspi::ObjectReference)

namespace atspi {

// What a test learns of one object in the tree.
struct Node
{
    ObjectReference reference;
    QString roleName;
    QString name;
    QString description;
    bool focused = false;
    bool showing = false;
    bool selected = false;
};

// AT-SPI's state bits for "has the keyboard focus", "is selected" and "is on screen".
inline constexpr int focusedStateBit = 12;
inline constexpr int selectedStateBit = 23;
inline constexpr int showingStateBit = 25;

// The application's tree on the accessibility bus, read with plain method calls as a screen reader makes
// them.
class AccessibilityBus
{
public:
    explicit AccessibilityBus(QDBusConnection connection) : m_bus(std::move(connection)) {}

    bool isConnected() const { return m_bus.isConnected(); }

    // Switches accessibility on as a screen reader does (the desktop's accessibility status, on the session
    // bus) and connects to the accessibility bus as `connectionName`; a bus that is not connected, with
    // `error`, when either failed.
    static QDBusConnection switchOn(const QString& connectionName, int timeoutMs, QString& error)
    {
        QDBusMessage enable = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
               << QVariant::fromValue(QDBusVariant(true));
        const QDBusMessage enabled = QDBusConnection::sessionBus().call(enable, QDBus::Block, timeoutMs);
        if (enabled.type() != QDBusMessage::ReplyMessage) {
            error = enabled.errorMessage();
            return QDBusConnection(connectionName);
        }
        const QDBusReply<QString> address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, timeoutMs);
        if (!address.isValid()) {
            error = address.error().message();
            return QDBusConnection(connectionName);
        }
        return QDBusConnection::connectToBus(address.value(), connectionName);
    }

    // The types the calls carry, known to Qt's D-Bus; once per process, before the first call.
    static void registerTypes()
    {
        qDBusRegisterMetaType<ObjectReference>();
        qDBusRegisterMetaType<QList<ObjectReference>>();
    }

    QList<ObjectReference> children(const ObjectReference& object) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            object.service, object.path.path(), accessibleInterface, QStringLiteral("GetChildren"));
        const QDBusReply<QList<ObjectReference>> reply = m_bus.call(call, QDBus::Block, 3000);
        return reply.isValid() ? reply.value() : QList<ObjectReference>{};
    }

    QString property(const ObjectReference& object, const QString& name) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(object.service, object.path.path(),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << accessibleInterface << name;
        const QDBusReply<QDBusVariant> reply = m_bus.call(call, QDBus::Block, 3000);
        return reply.isValid() ? reply.value().variant().toString() : QString();
    }

    Node describe(const ObjectReference& object) const
    {
        Node node{object,
                  {},
                  property(object, QStringLiteral("Name")),
                  property(object, QStringLiteral("Description")),
                  false,
                  false,
                  false};
        const QDBusReply<QString> role =
            m_bus.call(QDBusMessage::createMethodCall(object.service, object.path.path(), accessibleInterface,
                                                      QStringLiteral("GetRoleName")),
                       QDBus::Block, 3000);
        node.roleName = role.isValid() ? role.value() : QString();
        const QDBusReply<QList<uint>> state =
            m_bus.call(QDBusMessage::createMethodCall(object.service, object.path.path(), accessibleInterface,
                                                      QStringLiteral("GetState")),
                       QDBus::Block, 3000);
        const uint firstStates = state.isValid() && !state.value().isEmpty() ? state.value().first() : 0;
        node.focused = firstStates & (1u << focusedStateBit);
        node.showing = firstStates & (1u << showingStateBit);
        node.selected = firstStates & (1u << selectedStateBit);
        return node;
    }

    // The object and everything under it, depth first, as far as `depth` levels down.
    QList<Node> tree(const ObjectReference& object, int depth = 24) const
    {
        QList<Node> nodes{describe(object)};
        if (depth > 0)
            for (const ObjectReference& child : children(object))
                nodes += tree(child, depth - 1);
        return nodes;
    }

    // The applications registered with the desktop, by the name each gives itself.
    std::optional<ObjectReference> application(const QString& name) const
    {
        const ObjectReference registry{QStringLiteral("org.a11y.atspi.Registry"), QDBusObjectPath(rootPath)};
        for (const ObjectReference& candidate : children(registry))
            if (property(candidate, QStringLiteral("Name")) == name)
                return candidate;
        return std::nullopt;
    }

    bool press(const ObjectReference& object) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(object.service, object.path.path(),
                                                           QStringLiteral("org.a11y.atspi.Action"),
                                                           QStringLiteral("DoAction"));
        call << 0;
        const QDBusReply<bool> reply = m_bus.call(call, QDBus::Block, 3000);
        return reply.isValid() && reply.value();
    }

private:
    QDBusConnection m_bus;
};

inline const Node* find(const QList<Node>& nodes, const QString& roleName, const QString& name)
{
    for (const Node& node : nodes)
        if (node.roleName == roleName && node.name == name)
            return &node;
    return nullptr;
}

inline QString listing(const QList<Node>& nodes)
{
    QStringList lines;
    for (const Node& node : nodes)
        lines << QStringLiteral("%1 \"%2\"%3")
                     .arg(node.roleName, node.name, node.focused ? QStringLiteral(" (focused)") : QString());
    return lines.join(u"; ");
}

} // namespace atspi
