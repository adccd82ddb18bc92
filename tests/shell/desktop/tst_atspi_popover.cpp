// The real application as a screen reader meets it: started for the first time on an X display with
// accessibility switched on, it registers with the desktop's accessibility bus; the popover that opens is
// found from the application's own tree, a control inside it holds the focus, the form's fields are named by
// their captions, and a press action sent over the bus does what a click does.
#include "TrayAppProcess.h"
#include "VirtualDesktop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QTest>

namespace {

constexpr int waitMs = 15000;
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// The bus launcher the session bus starts on request (Debian's at-spi2-core).
const QString busLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

// An object on the accessibility bus: the connection that serves it and its path.
struct ObjectReference
{
    QString service;
    QDBusObjectPath path;
};

const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectReference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ObjectReference& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(ObjectReference)

namespace {

// What the test learns of one object in the tree.
struct Node
{
    ObjectReference reference;
    QString roleName;
    QString name;
    QString description;
    bool focused = false;
    bool showing = false;
};

// AT-SPI's state bits for "has the keyboard focus" and "is on screen".
constexpr int focusedStateBit = 12;
constexpr int showingStateBit = 25;

// The application's tree on the accessibility bus, read with plain method calls as a screen reader makes
// them.
class AccessibilityBus
{
public:
    explicit AccessibilityBus(QDBusConnection connection) : m_bus(std::move(connection)) {}

    bool isConnected() const { return m_bus.isConnected(); }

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

const Node* find(const QList<Node>& nodes, const QString& roleName, const QString& name)
{
    for (const Node& node : nodes)
        if (node.roleName == roleName && node.name == name)
            return &node;
    return nullptr;
}

QString listing(const QList<Node>& nodes)
{
    QStringList lines;
    for (const Node& node : nodes)
        lines << QStringLiteral("%1 \"%2\"%3")
                     .arg(node.roleName, node.name, node.focused ? QStringLiteral(" (focused)") : QString());
    return lines.join(u"; ");
}

} // namespace

class AtspiPopoverTest : public QObject
{
    Q_OBJECT

private:
    VirtualDesktop m_desktop;
    std::unique_ptr<TrayAppProcess> m_app;
    std::unique_ptr<AccessibilityBus> m_a11y;
    ObjectReference m_application;

    // The popover's window among the application's children (a frame to AT-SPI), with everything in it.
    QList<Node> popoverTree() const
    {
        for (const ObjectReference& window : m_a11y->children(m_application)) {
            const Node node = m_a11y->describe(window);
            if (node.roleName == QLatin1String("frame") && node.name == QLatin1String("Twinkell"))
                return m_a11y->tree(window);
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        qDBusRegisterMetaType<ObjectReference>();
        qDBusRegisterMetaType<QList<ObjectReference>>();
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
        if (!QFileInfo(busLauncher).isExecutable())
            QSKIP("at-spi2-core is not installed (scripts/install-deps.sh installs it)");
        const QStringList missing = VirtualDesktop::missingTools();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
        QVERIFY2(m_desktop.start(), qPrintable(m_desktop.errorString()));

        // Accessibility switched on as a screen reader does it: the desktop's accessibility status says so.
        QDBusMessage enable = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
               << QVariant::fromValue(QDBusVariant(true));
        const QDBusMessage enabled = QDBusConnection::sessionBus().call(enable, QDBus::Block, waitMs);
        QVERIFY2(enabled.type() == QDBusMessage::ReplyMessage, qPrintable(enabled.errorMessage()));
        const QDBusReply<QString> address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, waitMs);
        QVERIFY2(address.isValid(), qPrintable(address.error().message()));
        m_a11y = std::make_unique<AccessibilityBus>(
            QDBusConnection::connectToBus(address.value(), QStringLiteral("accessibility")));
        QVERIFY(m_a11y->isConnected());

        // The application finds the accessibility bus through the session bus, as on a desktop; an address
        // in its own environment would keep it from registering.
        qunsetenv("AT_SPI_BUS_ADDRESS");
        m_app = std::make_unique<TrayAppProcess>(QStringLiteral(TWINKELL_APP));
        QVERIFY(m_app->isReady());
        // A first launch, signed out: the popover opens by itself. No backend is needed for that.
        QVERIFY2(m_app->start(m_desktop.display(), QUrl(QStringLiteral("http://127.0.0.1:9"))),
                 qPrintable(m_app->errorString()));

        std::optional<ObjectReference> application;
        QTRY_VERIFY_WITH_TIMEOUT((application = m_a11y->application(QStringLiteral("Twinkell"))).has_value(),
                                 waitMs);
        m_application = *application;
    }

    void cleanupTestCase()
    {
        const QByteArray report = TrayAppProcess::end(m_app);
        m_a11y.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("accessibility"));
        m_desktop.stop();
        QVERIFY2(report.isEmpty(), report.constData());
    }

    void thePopoverIsFoundFromTheApplicationWithTheFocusInside()
    {
        QList<Node> popover;
        (void)QTest::qWaitFor([&] { return !(popover = popoverTree()).isEmpty(); }, waitMs);
        QVERIFY2(!popover.isEmpty(),
                 qPrintable(listing(m_a11y->tree(m_application, 3)) + QString::fromUtf8(m_app->log())));
        // The focus lands on a named control as the popover opens.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                popover = popoverTree();
                return std::any_of(popover.begin(), popover.end(),
                                   [](const Node& node) { return node.focused && !node.name.isEmpty(); });
            }(),
            waitMs);
        // The header reads the application's title.
        QVERIFY2(std::any_of(popover.begin(), popover.end(),
                             [](const Node& node) { return node.name == QLatin1String("Twinkell"); }),
                 qPrintable(listing(popover)));
        // Only what is on screen is in the tree: not the tab bar, which the pair section hides, nor its tabs.
        QVERIFY2(std::all_of(popover.begin(), popover.end(), [](const Node& node) { return node.showing; }),
                 qPrintable(listing(popover)));
        QVERIFY2(std::none_of(popover.begin(), popover.end(),
                              [](const Node& node) { return node.roleName.startsWith(u"page tab"); }),
                 qPrintable(listing(popover)));
    }

    void aPressOverTheBusOpensTheFormWithNamedFields()
    {
        QList<Node> popover = popoverTree();
        const Node* create = find(popover, QStringLiteral("push button"), QStringLiteral("Create account"));
        QVERIFY2(create, qPrintable(listing(popover)));
        QVERIFY(m_a11y->press(create->reference));

        const Node* email = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((email = find(popover = popoverTree(), QStringLiteral("text"),
                                               QStringLiteral("EMAIL"))) != nullptr,
                                 waitMs);
        const Node* password = find(popover, QStringLiteral("text"), QStringLiteral("PASSWORD"));
        QVERIFY2(password, qPrintable(listing(popover)));
        QCOMPARE(password->description, QStringLiteral("Use 12–128 characters."));
        QVERIFY2(find(popover, QStringLiteral("text"), QStringLiteral("YOUR NAME")),
                 qPrintable(listing(popover)));
    }
};

QTEST_GUILESS_MAIN(AtspiPopoverTest)
#include "tst_atspi_popover.moc"
