#include "platform/desktop/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QVariantMap>

#include <utility>

namespace {

namespace notifications {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
const QString appName = QStringLiteral("Twinkell");
// The desktop entry (twinkell.desktop) whose icon and name the daemon may show.
const QString desktopEntry = QStringLiteral("twinkell");
const QString defaultAction = QStringLiteral("default");
const QString defaultActionLabel = QStringLiteral("Open");
const QString category = QStringLiteral("im.received");
const QString soundName = QStringLiteral("message-new-instant");
const QString markupCapability = QStringLiteral("body-markup");
const QString soundCapability = QStringLiteral("sound");
// -1 lets the daemon pick how long the notification stays.
constexpr int serverDefaultExpiry = -1;
} // namespace notifications

const QString identifierPrefix = QStringLiteral("rorazodov-");

bool isGone(const QDBusError& error)
{
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::Disconnected;
}

} // namespace

NotificationRequest notificationRequest(const RorazodovMessage& message, const QString& senderName)
{
    return {identifierPrefix + message.id, senderName, message.displayText()};
}

QString escapedForNotificationMarkup(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

DesktopNotifications::DesktopNotifications(QObject* parent) : DesktopNotifications(Options{}, parent) {}

DesktopNotifications::DesktopNotifications(const Options& options, QObject* parent)
    : QObject(parent), m_bus(options.bus.value_or(QDBusConnection::sessionBus())),
      m_callTimeoutMs(options.callTimeoutMs)
{}

void DesktopNotifications::listenToTheService()
{
    // Each subscription waits for QtDBus's thread: made with the first notification, not at the launch,
    // which the tray icon waits for. The service's signals concern only notifications we posted, and the
    // subscription goes out before the first of them.
    if (std::exchange(m_listening, true))
        return;
    // Any sender: naming the service would make QtDBus look up its owner with a blocking call. The slots
    // check the sender against the daemon that answered us.
    m_bus.connect(QString(), notifications::path, notifications::interfaceName,
                  QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_bus.connect(QString(), notifications::path, notifications::interfaceName,
                  QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

void DesktopNotifications::deliver(const RorazodovMessage& message, const QString& senderName)
{
    post(notificationRequest(message, senderName));
}

void DesktopNotifications::post(const NotificationRequest& request)
{
    if (!m_bus.isConnected())
        return;
    listenToTheService();
    if (!m_capabilities) {
        // The body's form depends on the daemon: learn what it supports first.
        m_awaitingCapabilities.append(request);
        fetchCapabilities();
        return;
    }
    send(request);
}

void DesktopNotifications::requestAuthorization(QObject* context, std::function<void(bool)> answer)
{
    if (!context)
        context = this;
    if (!m_bus.isConnected()) {
        QTimer::singleShot(0, context, [answer = std::move(answer)] { answer(false); });
        return;
    }
    m_authorizationAnswers.append({QPointer<QObject>(context), std::move(answer)});
    fetchCapabilities();
}

void DesktopNotifications::fetchCapabilities()
{
    if (m_capabilitiesRequested)
        return;
    m_capabilitiesRequested = true;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(notifications::service, notifications::path,
                                       notifications::interfaceName, QStringLiteral("GetCapabilities"));
    auto* watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_callTimeoutMs), this); // owned by this
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifications::onCapabilities);
}

void DesktopNotifications::onCapabilities(QDBusPendingCallWatcher* watcher)
{
    watcher->deleteLater();
    m_capabilitiesRequested = false;
    const QDBusPendingReply<QStringList> reply = *watcher;
    const bool answered = !reply.isError();
    QList<NotificationRequest> awaiting = std::exchange(m_awaitingCapabilities, {});
    if (answered) {
        adoptServer(reply.reply().service());
        m_capabilities = reply.value();
        for (const NotificationRequest& request : awaiting)
            send(request);
    } else {
        // No daemon (or a broken one): what was waiting is dropped, as the daemon would have dropped it.
        m_capabilities.reset();
    }
    const auto answers = std::exchange(m_authorizationAnswers, {});
    for (const auto& [context, answer] : answers) {
        if (context)
            answer(answered);
    }
}

void DesktopNotifications::send(const NotificationRequest& request)
{
    Shown& shown = m_shown[request.identifier];
    if (shown.requestInFlight) {
        shown.waiting = request;
        return;
    }
    const QStringList capabilities = m_capabilities.value_or(QStringList());
    const uint replacedID = shown.serverID.value_or(0);
    // A replacement goes to the very daemon that gave the id: were it replaced by another daemon meanwhile,
    // the old id might belong to someone else's notification there. If that daemon is gone the call fails and
    // we start over.
    const QString destination = replacedID != 0 ? m_serverName : notifications::service;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), notifications::desktopEntry);
    hints.insert(QStringLiteral("category"), notifications::category);
    if (capabilities.contains(notifications::soundCapability))
        hints.insert(QStringLiteral("sound-name"), notifications::soundName);
    const QString body = capabilities.contains(notifications::markupCapability)
                             ? escapedForNotificationMarkup(request.body)
                             : request.body;

    QDBusMessage call = QDBusMessage::createMethodCall(
        destination, notifications::path, notifications::interfaceName, QStringLiteral("Notify"));
    call << notifications::appName << replacedID << QString() << request.title << body
         << QStringList{notifications::defaultAction, notifications::defaultActionLabel} << hints
         << notifications::serverDefaultExpiry;
    shown.requestInFlight = true;
    auto* watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_callTimeoutMs), this); // owned by this
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request, replacedID](QDBusPendingCallWatcher* done) {
                onNotifyReply(done, request, replacedID);
            });
}

void DesktopNotifications::onNotifyReply(QDBusPendingCallWatcher* watcher, const NotificationRequest& request,
                                         uint replacedID)
{
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    m_shown[request.identifier].requestInFlight = false;
    if (reply.isError()) {
        if (replacedID != 0) {
            // The replacement did not land (most often the daemon that showed the first one has gone away):
            // show it afresh instead, once, on whichever daemon is there now.
            if (isGone(reply.error())) {
                forgetServerIDs();
                m_serverName.clear();
                m_capabilities.reset();
            }
            m_identifierForServerID.remove(replacedID);
            Shown& shown = m_shown[request.identifier];
            if (shown.serverID == replacedID)
                shown.serverID.reset();
            if (!shown.waiting)
                shown.waiting = request;
        }
        sendWaiting(request.identifier);
        return;
    }
    adoptServer(reply.reply().service());
    const uint serverID = reply.value();
    if (replacedID != 0 && replacedID != serverID)
        m_identifierForServerID.remove(replacedID);
    m_shown[request.identifier].serverID = serverID;
    m_identifierForServerID.insert(serverID, request.identifier);
    Q_EMIT accepted(request.identifier);
    sendWaiting(request.identifier);
}

void DesktopNotifications::sendWaiting(const QString& identifier)
{
    const auto found = m_shown.find(identifier);
    if (found == m_shown.end())
        return;
    if (found->waiting) {
        const NotificationRequest next = *std::exchange(found->waiting, std::nullopt);
        post(next);
    } else if (!found->serverID && !found->requestInFlight) {
        m_shown.erase(found);
    }
}

void DesktopNotifications::adoptServer(const QString& uniqueName)
{
    if (uniqueName == m_serverName)
        return;
    // Another daemon (or a restarted one): the ids we hold were the old one's and mean nothing here.
    if (!m_serverName.isEmpty()) {
        forgetServerIDs();
        m_capabilities.reset();
    }
    m_serverName = uniqueName;
}

void DesktopNotifications::forgetServerIDs()
{
    m_identifierForServerID.clear();
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        it->serverID.reset();
        if (!it->requestInFlight && !it->waiting)
            it = m_shown.erase(it);
        else
            ++it;
    }
}

void DesktopNotifications::onActionInvoked(uint serverID, const QString& actionKey,
                                           const QDBusMessage& signal)
{
    if (m_serverName.isEmpty() || signal.service() != m_serverName ||
        actionKey != notifications::defaultAction)
        return;
    const auto found = m_identifierForServerID.constFind(serverID);
    if (found != m_identifierForServerID.constEnd())
        Q_EMIT activated(*found);
}

void DesktopNotifications::onNotificationClosed(uint serverID, uint /*reason*/, const QDBusMessage& signal)
{
    if (m_serverName.isEmpty() || signal.service() != m_serverName)
        return;
    const QString identifier = m_identifierForServerID.take(serverID);
    if (identifier.isEmpty())
        return;
    // Gone from the screen: a later delivery shows a new notification rather than reviving a closed id, which
    // the daemon may have handed to someone else by then.
    const auto found = m_shown.find(identifier);
    if (found != m_shown.end() && found->serverID == serverID) {
        found->serverID.reset();
        if (!found->requestInFlight && !found->waiting)
            m_shown.erase(found);
    }
}
