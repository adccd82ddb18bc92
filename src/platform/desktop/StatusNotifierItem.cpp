#include "StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>

#include <atomic>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");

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

} // namespace

// The object the hosts see at /StatusNotifierItem: the item's properties, its methods and its signals, in the
// interface's own names.
class StatusNotifierItem::Exported : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ id)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ noName)
    Q_PROPERTY(QList<StatusNotifierItem::Picture> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ noName)
    Q_PROPERTY(QList<StatusNotifierItem::Picture> OverlayIconPixmap READ noPictures)
    Q_PROPERTY(QString AttentionIconName READ noName)
    Q_PROPERTY(QList<StatusNotifierItem::Picture> AttentionIconPixmap READ noPictures)
    Q_PROPERTY(QString AttentionMovieName READ noName)
    Q_PROPERTY(BusToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit Exported(StatusNotifierItem& item) : QObject(&item), m_item(item) {}

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QCoreApplication::applicationName(); }
    // Shown all the time: the icon is the application's only way in.
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString noName() const { return {}; }
    QList<Picture> noPictures() const { return {}; }
    QList<Picture> iconPixmap() const { return m_item.pictures(); }
    BusToolTip toolTip() const { return {{}, {}, m_item.m_toolTip, {}}; }
    // A click is a click, not a menu's opening.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }

public Q_SLOTS:
    void Activate(int x, int y) { clicked(Click::primary, x, y); }
    void SecondaryActivate(int x, int y) { clicked(Click::secondary, x, y); }
    void ContextMenu(int x, int y) { clicked(Click::contextMenu, x, y); }
    void Scroll(int, const QString&) {}

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    // Told after the host has its answer: what the click opens may take a moment, and the host waits for
    // nothing.
    void clicked(Click click, int x, int y)
    {
        QMetaObject::invokeMethod(
            &m_item,
            [item = &m_item, click, at = StatusNotifierItem::clickPlace(x, y)] {
                Q_EMIT item->clicked(click, at);
            },
            Qt::QueuedConnection);
    }

    StatusNotifierItem& m_item;
};

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus))
{
    registerBusTypes();
    static std::atomic<int> made{0};
    m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(++made);
    m_exported = new Exported(*this);
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (m_bus.isConnected()) {
        m_bus.unregisterObject(itemPath);
        m_bus.unregisterService(m_serviceName);
    }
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
    if (!m_bus.registerObject(itemPath, m_exported,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                  QDBusConnection::ExportAllProperties)) {
        m_bus.unregisterService(m_serviceName);
        return false;
    }
    // A watcher that comes (a panel started, or started again) hears of the item anew.
    auto* watcher =
        new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerWithWatcher);
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage registration = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                                               QStringLiteral("RegisterStatusNotifierItem"));
    registration << m_serviceName;
    // Nothing waits for the answer: a watcher that is not there yet is told when it comes.
    m_bus.send(registration);
}

void StatusNotifierItem::setIcon(Draw draw)
{
    m_draw = std::move(draw);
    m_pictures.reset();
    Q_EMIT m_exported->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& title)
{
    if (title == m_toolTip)
        return;
    m_toolTip = title;
    Q_EMIT m_exported->NewToolTip();
}

const QList<StatusNotifierItem::Picture>& StatusNotifierItem::pictures()
{
    if (!m_pictures) {
        m_pictures = m_draw ? m_draw() : QList<Picture>();
        if (!m_pictures->isEmpty())
            Q_EMIT picturesDrawn();
    }
    return *m_pictures;
}

#include "StatusNotifierItem.moc"
