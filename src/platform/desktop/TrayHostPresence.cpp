#include "TrayHostPresence.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

const QString xcbPlatform = QStringLiteral("xcb");

bool showsWindows(const QString& platformName)
{
    return platformName == xcbPlatform || platformName.startsWith(QLatin1String("wayland"));
}

template <class Reply> using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_intern_atom_cookie_t askForAtom(xcb_connection_t* connection, const QByteArray& name)
{
    return xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData());
}

xcb_atom_t atomAnswered(xcb_connection_t* connection, xcb_intern_atom_cookie_t question)
{
    const XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, question, nullptr),
                                                &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

// Follows the owner of the screen's tray selection on a connection of its own: a tray manager that takes the
// selection announces itself with a MANAGER message to the root window, and one that ends destroys its
// window.
class TrayHostPresence::XEmbedManagerWatch
{
public:
    XEmbedManagerWatch(const QByteArray& display, std::function<void(bool)> changed)
        : m_changed(std::move(changed))
    {
        int screenNumber = 0;
        m_connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem <= 0)
            return;
        m_root = screens.data->root;
        // Both asked before either answer is awaited: one round trip to the display, at the launch's start.
        const xcb_intern_atom_cookie_t selection =
            askForAtom(m_connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber));
        const xcb_intern_atom_cookie_t manager = askForAtom(m_connection, "MANAGER");
        m_selection = atomAnswered(m_connection, selection);
        m_managerMessage = atomAnswered(m_connection, manager);
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this] { readEvents(); });
        m_usable = m_selection != XCB_ATOM_NONE;
    }

    ~XEmbedManagerWatch()
    {
        m_notifier.reset();
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    // Whether the display could be watched at all.
    bool isUsable() const { return m_usable && !xcb_connection_has_error(m_connection); }

    // Reads the selection's owner now, and watches it for its end.
    bool readOwner()
    {
        const XReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection),
                                          nullptr),
            &std::free);
        m_owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
        if (m_owner != XCB_WINDOW_NONE) {
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(m_connection, m_owner, XCB_CW_EVENT_MASK, &mask);
        }
        xcb_flush(m_connection);
        return m_owner != XCB_WINDOW_NONE;
    }

    // Takes in what the display sent, and reads the owner again when it may have changed (which may bring
    // more to take in).
    void readEvents()
    {
        for (;;) {
            bool ownerMayHaveChanged = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_CLIENT_MESSAGE) {
                    const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                    ownerMayHaveChanged |=
                        message->type == m_managerMessage && message->data.data32[1] == m_selection;
                } else if (type == XCB_DESTROY_NOTIFY) {
                    ownerMayHaveChanged |=
                        reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == m_owner;
                }
                std::free(event);
            }
            if (!ownerMayHaveChanged)
                return;
            m_changed(readOwner());
        }
    }

private:
    std::function<void(bool)> m_changed;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_owner = XCB_WINDOW_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_managerMessage = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_usable = false;
};

bool TrayHostPresence::canAnswer(const QString& platformName)
{
    return showsWindows(platformName);
}

std::optional<bool> TrayHostPresence::decide(const QString& platformName, const Hosts& hosts)
{
    if (!showsWindows(platformName))
        return std::nullopt;
    if (hosts.xembed.value_or(false) || hosts.statusNotifier.value_or(false))
        return true;
    if (hosts.xembed.has_value() && hosts.statusNotifier.has_value())
        return false;
    return std::nullopt;
}

std::optional<TrayHostPresence::IconTray> TrayHostPresence::iconTray(const Hosts& hosts)
{
    if (hosts.statusNotifier == true)
        return IconTray::statusNotifier;
    if (hosts.statusNotifier == false && hosts.xembed == true)
        return IconTray::xembed;
    return std::nullopt;
}

TrayHostPresence::TrayHostPresence(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)),
      m_bus(m_options.bus.value_or(QDBusConnection::sessionBus()))
{}

TrayHostPresence::~TrayHostPresence() = default;

void TrayHostPresence::start()
{
    if (!showsWindows(m_options.platformName) || m_xembed)
        return;
    // XEmbed trays exist only on X.
    if (m_options.platformName == xcbPlatform) {
        m_xembed = std::make_unique<XEmbedManagerWatch>(m_options.display,
                                                        [this](bool present) { setXEmbed(present); });
        setXEmbed(m_xembed->isUsable() && m_xembed->readOwner());
        // Events that came in with the answer wait in the connection, where the socket no longer shows them.
        if (m_xembed->isUsable())
            m_xembed->readEvents();
    } else {
        setXEmbed(false);
    }
    watchStatusNotifierWatcher();
}

void TrayHostPresence::watchStatusNotifierWatcher()
{
    if (!m_bus.isConnected()) {
        setStatusNotifier(false);
        return;
    }
    const QString service = watcherService.toString();
    auto* watcher = new QDBusServiceWatcher(
        service, m_bus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        ++m_watcherChanges;
        m_watcherOwned = true;
        askWhetherAHostIsRegistered();
    });
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        ++m_watcherChanges;
        m_watcherOwned = false;
        setStatusNotifier(false);
    });
    // A watcher that starts before its host (a panel's own process) says so when the host comes.
    m_bus.connect(service, watcherPath.toString(), service, QStringLiteral("StatusNotifierHostRegistered"),
                  this, SLOT(statusNotifierHostRegistered()));
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << service;
    askWithoutWaiting(ask, [this](const QDBusPendingCall& call) {
        const QDBusPendingReply<bool> reply = call;
        // A bus that does not answer has no watcher to register with.
        m_watcherOwned = reply.isValid() && reply.value();
        if (m_watcherOwned)
            askWhetherAHostIsRegistered();
        else
            setStatusNotifier(false);
    });
}

void TrayHostPresence::askWhetherAHostIsRegistered()
{
    QDBusMessage ask = QDBusMessage::createMethodCall(watcherService.toString(), watcherPath.toString(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask << watcherService.toString() << QStringLiteral("IsStatusNotifierHostRegistered");
    // The watcher's answer and its signal come in the order it sent them: a host that registered after this
    // answer is told by the signal that follows it.
    askWithoutWaiting(ask, [this](const QDBusPendingCall& call) {
        const QDBusPendingReply<QDBusVariant> reply = call;
        setStatusNotifier(reply.isValid() && reply.value().variant().toBool());
    });
}

void TrayHostPresence::askWithoutWaiting(const QDBusMessage& question,
                                         std::function<void(const QDBusPendingCall&)> answered)
{
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(question), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, asked = m_watcherChanges, answered = std::move(answered)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // The watcher came or went meanwhile: what was asked is stale.
                if (asked == m_watcherChanges)
                    answered(*call);
            });
}

void TrayHostPresence::statusNotifierHostRegistered()
{
    if (m_watcherOwned)
        setStatusNotifier(true);
}

void TrayHostPresence::setXEmbed(bool present)
{
    m_hosts.xembed = present;
    decideAgain();
}

void TrayHostPresence::setStatusNotifier(bool present)
{
    m_hosts.statusNotifier = present;
    decideAgain();
}

void TrayHostPresence::decideAgain()
{
    const std::optional<bool> present = decide(m_options.platformName, m_hosts);
    if (present != false)
        m_absence.reset();
    if (!present || present == m_present)
        return;
    if (*present) {
        // Which tray takes the icon is not known yet: the bus answers in a moment.
        if (!iconTray(m_hosts))
            return;
        m_present = true;
        Q_EMIT presenceChanged(true);
        return;
    }
    if (m_absence)
        return;
    TimerFactory& timers = m_options.timers ? *m_options.timers : QtTimerFactory::shared();
    m_absence = timers.schedule(m_options.absenceGrace, this, [this] {
        m_absence.reset();
        m_present = false;
        Q_EMIT presenceChanged(false);
    });
}
