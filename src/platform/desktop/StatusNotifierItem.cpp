#include "StatusNotifierItem.h"

#include "platform/HandOff.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString introspectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");

// The tooltip as the bus carries it: an icon name, its pictures, a title and a text.
struct BusToolTip
{
    QString iconName;
    QList<StatusNotifierItem::Picture> pictures;
    QString title;
    QString text;
};

} // namespace

Q_DECLARE_METATYPE(StatusNotifierItem::Picture)
Q_DECLARE_METATYPE(BusToolTip)

// Found by the bus's marshalling templates through the picture's own namespace.
static QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierItem::Picture& picture)
{
    argument.beginStructure();
    argument << picture.width << picture.height << picture.argb;
    argument.endStructure();
    return argument;
}

static const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierItem::Picture& picture)
{
    argument.beginStructure();
    argument >> picture.width >> picture.height >> picture.argb;
    argument.endStructure();
    return argument;
}

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const BusToolTip& toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pictures << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BusToolTip& toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pictures >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

void registerBusTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierItem::Picture>();
        qDBusRegisterMetaType<QList<StatusNotifierItem::Picture>>();
        qDBusRegisterMetaType<BusToolTip>();
        return true;
    }();
    Q_UNUSED(registered);
}

// The item's properties, in the interface's own names, with their types on the bus.
struct Property
{
    const char* name;
    const char* type;
};
constexpr std::array<Property, 16> properties{{
    {"Category", "s"},
    {"Id", "s"},
    {"Title", "s"},
    {"Status", "s"},
    {"WindowId", "i"},
    {"IconName", "s"},
    {"IconThemePath", "s"},
    {"IconPixmap", "a(iiay)"},
    {"OverlayIconName", "s"},
    {"OverlayIconPixmap", "a(iiay)"},
    {"AttentionIconName", "s"},
    {"AttentionIconPixmap", "a(iiay)"},
    {"AttentionMovieName", "s"},
    {"ToolTip", "(sa(iiay)ss)"},
    {"ItemIsMenu", "b"},
    {"Menu", "o"},
}};

// What the item is, as the hosts read it at one moment.
struct Reading
{
    QString id;
    QList<StatusNotifierItem::Picture> pictures;
    QString toolTip;
};

// The value of the property `name`, nothing for a property the item does not have.
QVariant propertyValue(QLatin1StringView name, const Reading& reading)
{
    using Pictures = QList<StatusNotifierItem::Picture>;
    if (name == "Category")
        return QStringLiteral("ApplicationStatus");
    if (name == "Id" || name == "Title")
        return reading.id;
    // Shown all the time: the icon is the application's only way in.
    if (name == "Status")
        return QStringLiteral("Active");
    if (name == "WindowId")
        return 0;
    // No names and no theme of its own: the icon is its pictures. Empty rather than missing, because hosts
    // read IconName and IconThemePath again after every picture and some report each refused read (swaybar
    // as an error, LXQt's panel on its debug output), while every host falls back to the pictures for an
    // empty name. It costs swaybar a search of its icon themes for the empty name before each redraw.
    if (name == "IconName" || name == "IconThemePath" || name == "OverlayIconName" ||
        name == "AttentionIconName" || name == "AttentionMovieName")
        return QString();
    if (name == "IconPixmap")
        return QVariant::fromValue(reading.pictures);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
        return QVariant::fromValue(Pictures());
    if (name == "ToolTip")
        return QVariant::fromValue(BusToolTip{{}, {}, reading.toolTip, {}});
    // A click is a click, not a menu's opening.
    if (name == "ItemIsMenu")
        return false;
    if (name == "Menu")
        return QVariant::fromValue(QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")));
    return {};
}

const Property* findProperty(const QString& name)
{
    for (const Property& property : properties)
        if (name == QLatin1StringView(property.name))
            return &property;
    return nullptr;
}

// The item's interface as introspection describes it.
QString interfaceXml()
{
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(itemInterface);
    for (const Property& property : properties)
        xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"read\"/>\n")
                   .arg(QLatin1StringView(property.name), QLatin1StringView(property.type));
    for (const char* method : {"Activate", "SecondaryActivate", "ContextMenu"})
        xml += QStringLiteral("    <method name=\"%1\">\n"
                              "      <arg name=\"x\" type=\"i\" direction=\"in\"/>\n"
                              "      <arg name=\"y\" type=\"i\" direction=\"in\"/>\n"
                              "    </method>\n")
                   .arg(QLatin1StringView(method));
    xml += QStringLiteral("    <method name=\"Scroll\">\n"
                          "      <arg name=\"delta\" type=\"i\" direction=\"in\"/>\n"
                          "      <arg name=\"orientation\" type=\"s\" direction=\"in\"/>\n"
                          "    </method>\n");
    for (const char* signal : {"NewTitle", "NewIcon", "NewAttentionIcon", "NewOverlayIcon", "NewToolTip"})
        xml += QStringLiteral("    <signal name=\"%1\"/>\n").arg(QLatin1StringView(signal));
    xml += QStringLiteral("    <signal name=\"NewStatus\">\n"
                          "      <arg name=\"status\" type=\"s\"/>\n"
                          "    </signal>\n"
                          "  </interface>\n");
    return xml;
}

} // namespace

// What the hosts read, shared by the item on the main thread, which replaces it, and the served object on the
// bus's thread, which answers from it. `pictures`, `toolTip` and `tellNextRead` are read and written under
// `mutex` (a standard one, whose order the thread sanitizer follows); the rest is set once, before the served
// object is handed to the bus's thread.
struct StatusNotifierItem::Shown
{
    explicit Shown(StatusNotifierItem* owner) : item(owner), toItem(owner) {}

    StatusNotifierItem* const item; // used on the item's thread only, through `toItem`
    // What the bus's thread tells the item runs on the item's thread, never once the item is gone.
    const HandOff toItem;
    const QString id = QCoreApplication::applicationName();

    std::mutex mutex;
    QList<Picture> pictures;
    QString toolTip;
    // Set as the item registers with a watcher: the next read of its pictures is told to the item.
    bool tellNextRead = false;

    // What the hosts read now; `readsIcon` for a read of the pictures. A read that is told is posted before
    // the host has its answer.
    Reading read(bool readsIcon)
    {
        bool tell = false;
        Reading reading;
        {
            const std::lock_guard lock(mutex);
            tell = readsIcon && !pictures.isEmpty() && std::exchange(tellNextRead, false);
            reading = {id, pictures, toolTip};
        }
        if (tell)
            toItem.post([item = item] { Q_EMIT item->iconRead(); });
        return reading;
    }

    void click(Click click, std::optional<QPoint> at)
    {
        toItem.post([item = item, click, at] { Q_EMIT item->clicked(click, at); });
    }
};

// The object the hosts see at /StatusNotifierItem. It lives on the thread where QtDBus reads the bus, and
// QtDBus delivers a call to an object on that object's thread: a host's reads are answered there, from
// `Shown`, without the main thread. Introspection is left to QtDBus, which adds introspect()'s interface to
// the standard ones.
class StatusNotifierItem::Served : public QDBusVirtualObject
{
public:
    // Posted to it when the item goes: it goes back to its first thread and is deleted there.
    static inline const QEvent::Type endEvent = QEvent::Type(QEvent::registerEventType());

    explicit Served(std::shared_ptr<Shown> shown) : m_shown(std::move(shown)) {}
    ~Served() override { hand_off::takenOver(this); }

    QString introspect(const QString&) const override
    {
        static const QString xml = interfaceXml();
        return xml;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        hand_off::takenOver(this);
        if (message.interface() == introspectableInterface)
            return false;
        const QDBusMessage reply = answer(message);
        if (message.isReplyRequired())
            connection.send(reply);
        return true;
    }

    bool event(QEvent* event) override
    {
        // Qt carries the object and its events between threads under locks the thread sanitizer cannot see;
        // the marks on `this` state the order they make.
        hand_off::takenOver(this);
        if (event->type() != endEvent)
            return QDBusVirtualObject::event(event);
        // QtDBus hears of a registered object's end by a blocking call to the bus's thread, so the object
        // must not end there.
        QThread* const home = m_home;
        hand_off::handedOver(this);
        moveToThread(home);
        deleteLater();
        return true;
    }

private:
    QDBusMessage answer(const QDBusMessage& message)
    {
        if (message.interface() == propertiesInterface)
            return answerProperties(message);
        if (message.interface() == itemInterface || message.interface().isEmpty())
            return answerItem(message);
        return message.createErrorReply(QDBusError::UnknownInterface,
                                        QStringLiteral("No interface %1 here").arg(message.interface()));
    }

    QDBusMessage answerProperties(const QDBusMessage& message)
    {
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        const QString signature = message.signature();
        if ((member == u"Get" && signature != u"ss") || (member == u"GetAll" && signature != u"s") ||
            (member == u"Set" && signature != u"ssv"))
            return message.createErrorReply(QDBusError::InvalidArgs,
                                            QStringLiteral("Wrong arguments for %1").arg(member));
        if (member != u"Get" && member != u"GetAll" && member != u"Set")
            return unknownMethod(message);
        const QString interface = arguments.at(0).toString();
        if (!interface.isEmpty() && interface != itemInterface)
            return message.createErrorReply(QDBusError::UnknownInterface,
                                            QStringLiteral("No interface %1 here").arg(interface));
        if (member == u"GetAll") {
            const Reading reading = m_shown->read(true);
            QVariantMap all;
            for (const Property& property : properties)
                all.insert(QLatin1StringView(property.name),
                           propertyValue(QLatin1StringView(property.name), reading));
            return message.createReply(all);
        }
        const QString name = arguments.at(1).toString();
        const Property* property = findProperty(name);
        if (!property)
            return message.createErrorReply(QDBusError::UnknownProperty,
                                            QStringLiteral("No property %1 here").arg(name));
        if (member == u"Set")
            return message.createErrorReply(QDBusError::PropertyReadOnly,
                                            QStringLiteral("The property %1 is read-only").arg(name));
        const Reading reading = m_shown->read(name == u"IconPixmap");
        return message.createReply(
            QVariant::fromValue(QDBusVariant(propertyValue(QLatin1StringView(property->name), reading))));
    }

    QDBusMessage answerItem(const QDBusMessage& message)
    {
        const QString member = message.member();
        std::optional<Click> click;
        if (member == u"Activate")
            click = Click::primary;
        else if (member == u"SecondaryActivate")
            click = Click::secondary;
        else if (member == u"ContextMenu")
            click = Click::contextMenu;
        else if (member != u"Scroll")
            return unknownMethod(message);
        const QVariantList arguments = message.arguments();
        if (message.signature() != QLatin1StringView(click ? "ii" : "is"))
            return message.createErrorReply(QDBusError::InvalidArgs,
                                            QStringLiteral("Wrong arguments for %1").arg(member));
        // The main thread is told, and the host answered at once: what the click opens may take a moment,
        // and the host waits for nothing.
        if (click)
            m_shown->click(*click, clickPlace(arguments.at(0).toInt(), arguments.at(1).toInt()));
        return message.createReply();
    }

    static QDBusMessage unknownMethod(const QDBusMessage& message)
    {
        return message.createErrorReply(
            QDBusError::UnknownMethod,
            QStringLiteral("No method %1 in %2").arg(message.member(), message.interface()));
    }

    const std::shared_ptr<Shown> m_shown;
    QThread* const m_home = QThread::currentThread();
};

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_shown(std::make_shared<Shown>(this))
{
    registerBusTypes();
    static std::atomic<int> made{0};
    m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(++made);
    m_served = new Served(m_shown);
    // Qt hands the object to the bus's thread under locks of its own, which the thread sanitizer cannot see.
    hand_off::handedOver(m_served);
    // QtDBus hands a call to the registered object on that object's own thread, so the served object moves
    // to the thread that reads the bus. That is the thread of the bus's interface object, which QtDBus makes
    // there as a child of the connection's own object (internalPointer() is libdbus's connection, no
    // QObject). Were the object anywhere else, calls would still reach it there, only by way of one more
    // thread: all it reads is `Shown`, under its lock.
    if (const QDBusConnectionInterface* busInterface = m_bus.interface())
        m_served->moveToThread(busInterface->thread());
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (m_serving && m_bus.isConnected()) {
        m_bus.unregisterObject(itemPath);
        m_bus.unregisterService(m_serviceName);
    }
    // After any call already handed to it.
    auto* end = new QEvent(Served::endEvent);
    hand_off::handedOver(m_served);
    QCoreApplication::postEvent(m_served, end);
}

std::optional<QPoint> StatusNotifierItem::clickPlace(int x, int y)
{
    if (x == 0 && y == 0)
        return std::nullopt;
    return QPoint(x, y);
}

bool StatusNotifierItem::start()
{
    if (!m_bus.isConnected() || !m_bus.registerService(m_serviceName))
        return false;
    if (!m_bus.registerVirtualObject(itemPath, m_served, QDBusConnection::SingleNode)) {
        m_bus.unregisterService(m_serviceName);
        return false;
    }
    m_serving = true;
    // A watcher that comes (a panel started, or started again) hears of the item anew.
    auto* watcher =
        new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerWithWatcher);
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::registerWithWatcher()
{
    {
        const std::lock_guard lock(m_shown->mutex);
        m_shown->tellNextRead = true;
    }
    QDBusMessage registration = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                                               QStringLiteral("RegisterStatusNotifierItem"));
    registration << m_serviceName;
    // Nothing waits for the answer: a watcher that is not there yet is told when it comes.
    m_bus.send(registration);
}

void StatusNotifierItem::announce(const QString& signal)
{
    m_bus.send(QDBusMessage::createSignal(itemPath, itemInterface, signal));
}

void StatusNotifierItem::setIcon(QList<Picture> pictures)
{
    {
        const std::lock_guard lock(m_shown->mutex);
        m_shown->pictures = std::move(pictures);
    }
    announce(QStringLiteral("NewIcon"));
}

void StatusNotifierItem::setToolTip(const QString& title)
{
    if (title == m_toolTip)
        return;
    m_toolTip = title;
    {
        const std::lock_guard lock(m_shown->mutex);
        m_shown->toolTip = title;
    }
    announce(QStringLiteral("NewToolTip"));
}
