/*
 * Plays the part of a screen reader for desktop tests, over D-Bus. open() uses the session bus to
 * switch accessibility on and to learn the address of the separate accessibility bus, and the
 * remaining calls go over that second connection, so it has to succeed before them. Objects are
 * found from the registry's root down to an application, a window and its nodes, with blocking
 * calls that turn a failure into an empty or false result. Events take the other direction: after
 * listenFor(), signals reach the slots and pile up in m_events until they are cleared.
 */
#include "AccessibilityBus.h"

#include "VirtualDesktop.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>

namespace {

constexpr int callMs = 3000;
// Longer than callMs because the first call to org.a11y.Bus may have to wait for the session bus
// to start the launcher.
constexpr int enableMs = 15000;
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
// AT-SPI's state bits for "has the keyboard focus", "is selected" and "is on screen".
constexpr int focusedStateBit = 12;
constexpr int selectedStateBit = 23;
constexpr int showingStateBit = 25;

} // namespace

// Reads the D-Bus structure (so), a string and then an object path; the fields must be taken in
// the order they are sent.
const QDBusArgument& operator>>(const QDBusArgument& argument, AtspiObject& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

// Registering the type with QtDBus needs this direction as well, and the signature is worked out
// from what it writes, so it must mirror the reading operator.
QDBusArgument& operator<<(QDBusArgument& argument, const AtspiObject& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

QString AccessibilityBus::busLauncher()
{
    return QStringLiteral("/usr/libexec/at-spi-bus-launcher");
}

// The object's address makes the connection name unique among live instances. No connection has
// that name yet, so m_bus stays unconnected until open() replaces it. m_connectionName must remain
// declared before m_bus, which is initialised from it.
AccessibilityBus::AccessibilityBus()
    : m_connectionName(QStringLiteral("accessibility-%1").arg(quintptr(this))),
      m_bus(QDBusConnection(m_connectionName))
{}

// QtDBus keeps a named connection until it is told to drop it; otherwise a later instance at the
// same address would be handed this old one.
AccessibilityBus::~AccessibilityBus()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool AccessibilityBus::open()
{
    // Without these registrations QtDBus could not turn the GetChildren reply into a list of
    // AtspiObject.
    qDBusRegisterMetaType<AtspiObject>();
    qDBusRegisterMetaType<QList<AtspiObject>>();
    // Checked first so that a missing package gives an install hint instead of a D-Bus error.
    if (!QFileInfo(busLauncher()).isExecutable()) {
        m_error = QStringLiteral("at-spi2-core is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    // Accessibility switched on as a screen reader does it: the desktop's accessibility status says so.
    QDBusMessage enable = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Set takes its value as a D-Bus variant, so the bool is wrapped in QDBusVariant; a bare bool
    // would go out with the wrong signature.
    enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
           << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage enabled = QDBusConnection::sessionBus().call(enable, QDBus::Block, enableMs);
    if (enabled.type() != QDBusMessage::ReplyMessage) {
        m_error = enabled.errorMessage();
        return false;
    }
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, enableMs);
    if (!address.isValid()) {
        m_error = address.error().message();
        return false;
    }
    m_bus = QDBusConnection::connectToBus(address.value(), m_connectionName);
    if (!m_bus.isConnected()) {
        m_error = m_bus.lastError().message();
        return false;
    }
    return true;
}

// A failed call and an object without children both give an empty list, so tree() treats an object
// that does not answer as a leaf.
QList<AtspiObject> AccessibilityBus::children(const AtspiObject& object) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(object.service, object.path.path(),
                                                       accessibleInterface, QStringLiteral("GetChildren"));
    const QDBusReply<QList<AtspiObject>> reply = m_bus.call(call, QDBus::Block, callMs);
    return reply.isValid() ? reply.value() : QList<AtspiObject>{};
}

QString AccessibilityBus::property(const AtspiObject& object, const QString& name) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(object.service, object.path.path(),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << accessibleInterface << name;
    // Get replies with a variant, which is unwrapped before the text is taken; a failed call reads
    // as an empty string.
    const QDBusReply<QDBusVariant> reply = m_bus.call(call, QDBus::Block, callMs);
    return reply.isValid() ? reply.value().variant().toString() : QString();
}

// Makes four blocking calls, each waiting up to callMs, so describing a large tree costs four
// round trips a node plus one for its children.
AtspiNode AccessibilityBus::describe(const AtspiObject& object) const
{
    AtspiNode node{object,
                   {},
                   property(object, QStringLiteral("Name")),
                   property(object, QStringLiteral("Description")),
                   false,
                   false};
    const QDBusReply<QString> role =
        m_bus.call(QDBusMessage::createMethodCall(object.service, object.path.path(), accessibleInterface,
                                                  QStringLiteral("GetRoleName")),
                   QDBus::Block, callMs);
    node.roleName = role.isValid() ? role.value() : QString();
    const QDBusReply<QList<uint>> state =
        m_bus.call(QDBusMessage::createMethodCall(object.service, object.path.path(), accessibleInterface,
                                                  QStringLiteral("GetState")),
                   QDBus::Block, callMs);
    // The states arrive as 32-bit words, and the three bits used here are all below 32, so the
    // first word is enough. For example, 0x02001000 has bits 25 and 12 set: showing and focused,
    // but not selected. A failed or empty reply counts as no states.
    const uint firstStates = state.isValid() && !state.value().isEmpty() ? state.value().first() : 0;
    node.focused = firstStates & (1u << focusedStateBit);
    node.showing = firstStates & (1u << showingStateBit);
    node.selected = firstStates & (1u << selectedStateBit);
    return node;
}

QList<AtspiNode> AccessibilityBus::tree(const AtspiObject& object, int depth) const
{
    // The object comes before its descendants. Depth 0 gives the object alone and depth 1 adds its
    // direct children; the limit also ends the walk should the objects ever form a loop.
    QList<AtspiNode> nodes{describe(object)};
    if (depth > 0)
        for (const AtspiObject& child : children(object))
            nodes += tree(child, depth - 1);
    return nodes;
}

std::optional<AtspiObject> AccessibilityBus::application(const QString& name) const
{
    // The children of the registry's root are the running applications; the first one with an
    // equal name wins.
    const AtspiObject registry{registryService, QDBusObjectPath(rootPath)};
    for (const AtspiObject& candidate : children(registry))
        if (property(candidate, QStringLiteral("Name")) == name)
            return candidate;
    return std::nullopt;
}

QList<AtspiNode> AccessibilityBus::windowTree(const AtspiObject& application, const QString& title) const
{
    for (const AtspiObject& window : children(application)) {
        const AtspiNode node = describe(window);
        // The title must match exactly, and other kinds of top-level object are passed over even
        // if they share it.
        if (node.roleName == QLatin1String("frame") && node.name == title)
            return tree(window);
    }
    return {};
}

bool AccessibilityBus::press(const AtspiObject& object) const
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(object.service, object.path.path(),
                                       QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"));
    // DoAction takes the index of the action, counted from 0.
    call << 0;
    const QDBusReply<bool> reply = m_bus.call(call, QDBus::Block, callMs);
    return reply.isValid() && reply.value();
}

// The slots are connected before the registry is asked, so an event sent right after registration
// is not missed. Leaving service, path and signal name empty matches every sender, object and
// signal of that interface.
bool AccessibilityBus::listenFor(const QStringList& events)
{
    const QString eventInterface = QStringLiteral("org.a11y.atspi.Event.");
    if (!m_bus.connect(QString(), QString(), eventInterface + QStringLiteral("Object"), QString(), this,
                       SLOT(objectEvent(QDBusMessage))) ||
        !m_bus.connect(QString(), QString(), eventInterface + QStringLiteral("Focus"), QString(), this,
                       SLOT(focusEvent(QDBusMessage))) ||
        !m_bus.connect(QString(), QString(), eventInterface + QStringLiteral("Window"), QString(), this,
                       SLOT(windowEvent(QDBusMessage)))) {
        m_error = m_bus.lastError().message();
        return false;
    }
    for (const QString& event : events) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            registryService, QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        call << event;
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, callMs);
        // Stops at the first event refused; those earlier in the list stay registered.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            m_error = reply.errorMessage();
            return false;
        }
    }
    return true;
}

// Signals are delivered through the event loop, so a test has to let it run before looking at
// events().
void AccessibilityBus::objectEvent(const QDBusMessage& message)
{
    record(QStringLiteral("Object"), message);
}

void AccessibilityBus::focusEvent(const QDBusMessage& message)
{
    record(QStringLiteral("Focus"), message);
}

void AccessibilityBus::windowEvent(const QDBusMessage& message)
{
    record(QStringLiteral("Window"), message);
}

void AccessibilityBus::record(const QString& category, const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    AtspiEvent event{category, message.member(), {}, 0, {message.service(), QDBusObjectPath(message.path())}};
    // A StateChanged signal with "focused" and 1 as its first arguments gives detail "focused" and
    // detail1 1. A shorter message is still recorded, with an empty detail and 0.
    if (arguments.size() >= 2) {
        event.detail = arguments.at(0).toString();
        event.detail1 = arguments.at(1).toInt();
    }
    m_events.append(event);
}

// Each step depends on the ones before it, and the first failure is returned as text. The desktop
// is started before the bus is opened.
QString startDesktopWithAccessibility(VirtualDesktop& desktop, AccessibilityBus& bus)
{
    if (!QDBusConnection::sessionBus().isConnected())
        return QStringLiteral("run on a private session bus");
    if (const QStringList missing = VirtualDesktop::missingTools(); !missing.isEmpty())
        return missing.join(u", ") + QStringLiteral(" (scripts/install-deps.sh installs them)");
    if (!desktop.start())
        return desktop.errorString();
    return bus.open() ? QString() : bus.errorString();
}

// The pointer refers into the caller's list, so that list must outlive it and stay unchanged; a
// temporary list would leave it dangling. Null means no match.
const AtspiNode* findNode(const QList<AtspiNode>& nodes, const QString& roleName, const QString& name)
{
    for (const AtspiNode& node : nodes)
        if (node.roleName == roleName && node.name == name)
            return &node;
    return nullptr;
}

QString listing(const QList<AtspiNode>& nodes)
{
    QStringList lines;
    // All three values go into one arg() call, so a node name that contains "%3" is not itself
    // replaced.
    for (const AtspiNode& node : nodes)
        lines << QStringLiteral("%1 \"%2\"%3")
                     .arg(node.roleName, node.name, node.focused ? QStringLiteral(" (focused)") : QString());
    return lines.join(u"; ");
}
