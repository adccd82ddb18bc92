// A Secret Service of the test's own on the session bus (org.freedesktop.secrets): just enough of the
// freedesktop Secret Service API for libsecret's store, look-up, search and removal, with one collection,
// always unlocked, that the "default" alias names, and plain (unencrypted) sessions only.
//
// What makes it a fixture: a test can hold writes. While writes are held, CreateItem and Item.Delete change
// nothing and answer with a prompt, as a keyring that asks the person first would; the prompt's Completed
// signal comes, and the write lands, only when the test releases it. Reads answer at once, whatever is held.
//
// The test drives it through app.twinkell.test.FakeSecretService on /org/freedesktop/secrets:
//   HoldWrites(b hold)   writes from now on wait for a release (or no longer do)
//   WaitingPrompts() -> i   prompts the client has shown (Prompt called) that wait for their answer
//   ReleasePrompts() -> i   answers every held prompt: its write lands and Completed goes out; how many
//   Items() -> s         every item as JSON: [{path, label, attributes, secret}]
//
// It prints "READY" on its standard output once it owns the name, and every call on its standard error.
#include "SecretServiceControl.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cstdio>
#include <functional>
#include <map>

using SecretServiceControl::Secret;

namespace {

using Attributes = QMap<QString, QString>;

const QString root = SecretServiceControl::servicePath;
const QString collectionPath = SecretServiceControl::loginCollection;
const QString defaultAlias = root + QStringLiteral("/aliases/default");

const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString itemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString sessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
const QString promptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString controlInterface = QStringLiteral("app.twinkell.test.FakeSecretService");

const QDBusObjectPath noObject(QStringLiteral("/"));

// An argument as QtDBus hands it over: a complex type still marshalled, a basic one as it is.
template <typename T> T argument(const QDBusMessage& message, int index)
{
    const QVariant value = message.arguments().value(index);
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<T>(value.value<QDBusArgument>());
    return value.value<T>();
}

// The value of a variant that may hold a marshalled complex type.
template <typename T> T unwrapped(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<T>(value.value<QDBusArgument>());
    return value.value<T>();
}

struct Item
{
    QString label;
    Attributes attributes;
    QByteArray secret;
    QString contentType;
    quint64 created = 0;
    quint64 modified = 0;
};

// A write that waits for the person: it lands when the prompt is answered.
struct Prompt
{
    // Makes the change and gives the Completed signal's result.
    std::function<QDBusVariant()> write;
    bool shown = false;    // the client called Prompt
    bool released = false; // the test answered it
};

class FakeSecretService final : public QDBusVirtualObject
{
    Q_OBJECT

public:
    explicit FakeSecretService(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // Called on QtDBus's own thread: every call is answered on the main thread, in the order they came.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        QMetaObject::invokeMethod(
            this, [this, message] { answer(message); }, Qt::QueuedConnection);
        return true;
    }

    QString introspect(const QString&) const override { return {}; }

private:
    void answer(const QDBusMessage& call)
    {
        std::fprintf(stderr, "call %s.%s on %s\n", qPrintable(call.interface()), qPrintable(call.member()),
                     qPrintable(call.path()));
        const QDBusMessage reply = replyTo(call);
        if (call.isReplyRequired())
            m_bus.send(reply);
    }

    QDBusMessage replyTo(const QDBusMessage& call)
    {
        const QString path = call.path();
        if (path == root)
            return call.interface() == controlInterface ? controlCall(call) : serviceCall(call);
        if (path == collectionPath || path == defaultAlias)
            return collectionCall(call);
        if (m_items.contains(path))
            return itemCall(call, path);
        if (m_prompts.contains(path))
            return promptCall(call, path);
        if (path.startsWith(root + QStringLiteral("/session/")) && call.interface() == sessionInterface)
            return call.createReply();
        return call.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"),
                                     QStringLiteral("No such object: ") + path);
    }

    static QDBusMessage unknownMethod(const QDBusMessage& call)
    {
        return call.createErrorReply(
            QDBusError::UnknownMethod,
            QStringLiteral("Not part of this fake: %1.%2").arg(call.interface(), call.member()));
    }

    // Properties.Get and GetAll over a table of the object's properties.
    static QDBusMessage propertiesCall(const QDBusMessage& call, const QVariantMap& properties)
    {
        if (call.member() == QLatin1String("GetAll"))
            return call.createReply(QVariant::fromValue(properties));
        if (call.member() == QLatin1String("Get")) {
            const QString name = call.arguments().value(1).toString();
            if (!properties.contains(name))
                return call.createErrorReply(QDBusError::UnknownProperty, name);
            return call.createReply(QVariant::fromValue(QDBusVariant(properties.value(name))));
        }
        return unknownMethod(call);
    }

    QDBusMessage serviceCall(const QDBusMessage& call)
    {
        const QString method = call.member();
        if (call.interface() == propertiesInterface)
            return propertiesCall(
                call, {{QStringLiteral("Collections"),
                        QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collectionPath)})}});
        if (call.interface() != serviceInterface)
            return unknownMethod(call);
        if (method == QLatin1String("OpenSession")) {
            // libsecret asks for an encrypted session first and falls back to plain when told no.
            if (call.arguments().value(0).toString() != QLatin1String("plain"))
                return call.createErrorReply(QDBusError::NotSupported,
                                             QStringLiteral("Only plain sessions here"));
            const QDBusObjectPath session(root + QStringLiteral("/session/") + QString::number(++m_sessions));
            return call.createReply(
                {QVariant::fromValue(QDBusVariant(QString())), QVariant::fromValue(session)});
        }
        if (method == QLatin1String("SearchItems"))
            return call.createReply({QVariant::fromValue(matching(argument<Attributes>(call, 0))),
                                     QVariant::fromValue(QList<QDBusObjectPath>())});
        if (method == QLatin1String("GetSecrets")) {
            const auto session = argument<QDBusObjectPath>(call, 1);
            QMap<QDBusObjectPath, Secret> secrets;
            for (const QDBusObjectPath& item : argument<QList<QDBusObjectPath>>(call, 0))
                if (m_items.contains(item.path()))
                    secrets.insert(item, secretOf(m_items.at(item.path()), session));
            return call.createReply(QVariant::fromValue(secrets));
        }
        if (method == QLatin1String("Unlock") || method == QLatin1String("Lock")) {
            // Nothing here is ever locked, and nothing locks.
            const auto objects = argument<QList<QDBusObjectPath>>(call, 0);
            const QList<QDBusObjectPath> changed =
                method == QLatin1String("Unlock") ? objects : QList<QDBusObjectPath>();
            return call.createReply({QVariant::fromValue(changed), QVariant::fromValue(noObject)});
        }
        if (method == QLatin1String("ReadAlias"))
            return call.createReply(
                QVariant::fromValue(call.arguments().value(0).toString() == QLatin1String("default")
                                        ? QDBusObjectPath(collectionPath)
                                        : noObject));
        if (method == QLatin1String("CreateCollection"))
            return call.createReply(
                {QVariant::fromValue(QDBusObjectPath(collectionPath)), QVariant::fromValue(noObject)});
        return unknownMethod(call);
    }

    QDBusMessage collectionCall(const QDBusMessage& call)
    {
        const QString method = call.member();
        if (call.interface() == propertiesInterface) {
            QList<QDBusObjectPath> items;
            for (const auto& [path, item] : m_items)
                items.append(QDBusObjectPath(path));
            return propertiesCall(call, {{QStringLiteral("Items"), QVariant::fromValue(items)},
                                         {QStringLiteral("Label"), QStringLiteral("Login")},
                                         {QStringLiteral("Locked"), false},
                                         {QStringLiteral("Created"), QVariant::fromValue(m_started)},
                                         {QStringLiteral("Modified"), QVariant::fromValue(m_started)}});
        }
        if (call.interface() != collectionInterface)
            return unknownMethod(call);
        if (method == QLatin1String("SearchItems"))
            return call.createReply(QVariant::fromValue(matching(argument<Attributes>(call, 0))));
        if (method == QLatin1String("CreateItem"))
            return createItem(call);
        return unknownMethod(call);
    }

    QDBusMessage createItem(const QDBusMessage& call)
    {
        const QVariantMap properties = argument<QVariantMap>(call, 0);
        const Secret secret = argument<Secret>(call, 1);
        const bool replace = call.arguments().value(2).toBool();
        Item item;
        item.label = unwrapped<QString>(properties.value(itemInterface + QStringLiteral(".Label")));
        item.attributes =
            unwrapped<Attributes>(properties.value(itemInterface + QStringLiteral(".Attributes")));
        item.secret = secret.value;
        item.contentType = secret.contentType;
        item.created = item.modified = now();
        // Where it goes: the item with the same attributes when replacing, a new one otherwise.
        QString path;
        if (replace)
            for (const auto& [existing, stored] : m_items)
                if (stored.attributes == item.attributes)
                    path = existing;
        if (path.isEmpty())
            path = collectionPath + QLatin1Char('/') + QString::number(++m_itemCounter);
        auto write = [this, path, item]() mutable {
            if (const auto existing = m_items.find(path); existing != m_items.end())
                item.created = existing->second.created;
            m_items[path] = item;
            return QDBusVariant(QVariant::fromValue(QDBusObjectPath(path)));
        };
        if (!m_holdWrites) {
            write();
            return call.createReply(
                {QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(noObject)});
        }
        return call.createReply({QVariant::fromValue(noObject), QVariant::fromValue(newPrompt(write))});
    }

    QDBusMessage itemCall(const QDBusMessage& call, const QString& path)
    {
        Item& item = m_items.at(path);
        const QString method = call.member();
        if (call.interface() == propertiesInterface) {
            if (method == QLatin1String("Set"))
                return call.createErrorReply(QDBusError::NotSupported, QStringLiteral("Read-only here"));
            return propertiesCall(call, {{QStringLiteral("Locked"), false},
                                         {QStringLiteral("Attributes"), QVariant::fromValue(item.attributes)},
                                         {QStringLiteral("Label"), item.label},
                                         {QStringLiteral("Created"), QVariant::fromValue(item.created)},
                                         {QStringLiteral("Modified"), QVariant::fromValue(item.modified)}});
        }
        if (call.interface() != itemInterface)
            return unknownMethod(call);
        if (method == QLatin1String("GetSecret"))
            return call.createReply(QVariant::fromValue(secretOf(item, argument<QDBusObjectPath>(call, 0))));
        if (method == QLatin1String("SetSecret")) {
            const Secret secret = argument<Secret>(call, 0);
            item.secret = secret.value;
            item.contentType = secret.contentType;
            item.modified = now();
            return call.createReply();
        }
        if (method == QLatin1String("Delete")) {
            auto remove = [this, path] {
                m_items.erase(path);
                return QDBusVariant(QString());
            };
            if (!m_holdWrites) {
                remove();
                return call.createReply(QVariant::fromValue(noObject));
            }
            return call.createReply(QVariant::fromValue(newPrompt(remove)));
        }
        return unknownMethod(call);
    }

    QDBusMessage promptCall(const QDBusMessage& call, const QString& path)
    {
        Prompt& prompt = m_prompts.at(path);
        if (call.interface() != promptInterface)
            return unknownMethod(call);
        if (call.member() == QLatin1String("Prompt")) {
            prompt.shown = true;
            // The answer goes out after this call's reply, as a real prompt's would.
            if (prompt.released)
                QMetaObject::invokeMethod(
                    this, [this, path] { complete(path, false); }, Qt::QueuedConnection);
            return call.createReply();
        }
        if (call.member() == QLatin1String("Dismiss")) {
            QMetaObject::invokeMethod(
                this, [this, path] { complete(path, true); }, Qt::QueuedConnection);
            return call.createReply();
        }
        return unknownMethod(call);
    }

    QDBusMessage controlCall(const QDBusMessage& call)
    {
        const QString method = call.member();
        if (method == QLatin1String("HoldWrites")) {
            m_holdWrites = call.arguments().value(0).toBool();
            return call.createReply();
        }
        if (method == QLatin1String("WaitingPrompts")) {
            int waiting = 0;
            for (const auto& [path, prompt] : m_prompts)
                waiting += prompt.shown && !prompt.released ? 1 : 0;
            return call.createReply(waiting);
        }
        if (method == QLatin1String("ReleasePrompts")) {
            QStringList shown;
            for (auto& [path, prompt] : m_prompts) {
                if (prompt.released)
                    continue;
                prompt.released = true;
                if (prompt.shown)
                    shown.append(path);
            }
            for (const QString& path : std::as_const(shown))
                complete(path, false);
            return call.createReply(static_cast<int>(shown.size()));
        }
        if (method == QLatin1String("Items"))
            return call.createReply(QString::fromUtf8(QJsonDocument(itemsAsJson()).toJson()));
        return unknownMethod(call);
    }

    // A prompt for `write`, at a path of its own.
    QDBusObjectPath newPrompt(std::function<QDBusVariant()> write)
    {
        const QString path = root + QStringLiteral("/prompt/") + QString::number(++m_promptCounter);
        m_prompts[path] = Prompt{std::move(write)};
        return QDBusObjectPath(path);
    }

    // The prompt answered (its write landed) or dismissed (nothing changed); the client hears Completed.
    void complete(const QString& path, bool dismissed)
    {
        const auto found = m_prompts.find(path);
        if (found == m_prompts.end())
            return;
        const Prompt prompt = found->second;
        m_prompts.erase(found);
        const QDBusVariant result = dismissed ? QDBusVariant(QString()) : prompt.write();
        QDBusMessage completed =
            QDBusMessage::createSignal(path, promptInterface, QStringLiteral("Completed"));
        completed << dismissed << QVariant::fromValue(result);
        m_bus.send(completed);
        std::fprintf(stderr, "prompt %s %s\n", qPrintable(path), dismissed ? "dismissed" : "answered");
    }

    QList<QDBusObjectPath> matching(const Attributes& wanted) const
    {
        QList<QDBusObjectPath> found;
        for (const auto& [path, item] : m_items) {
            bool matches = true;
            for (auto attribute = wanted.cbegin(); attribute != wanted.cend(); ++attribute)
                if (!item.attributes.contains(attribute.key()) ||
                    item.attributes.value(attribute.key()) != attribute.value())
                    matches = false;
            if (matches)
                found.append(QDBusObjectPath(path));
        }
        return found;
    }

    static Secret secretOf(const Item& item, const QDBusObjectPath& session)
    {
        return Secret{session, {}, item.secret, item.contentType};
    }

    QJsonArray itemsAsJson() const
    {
        QJsonArray items;
        for (const auto& [path, item] : m_items) {
            QJsonObject attributes;
            for (auto attribute = item.attributes.cbegin(); attribute != item.attributes.cend(); ++attribute)
                attributes.insert(attribute.key(), attribute.value());
            items.append(QJsonObject{{QStringLiteral("path"), path},
                                     {QStringLiteral("label"), item.label},
                                     {QStringLiteral("attributes"), attributes},
                                     {QStringLiteral("secret"), QString::fromUtf8(item.secret)}});
        }
        return items;
    }

    static quint64 now() { return static_cast<quint64>(QDateTime::currentSecsSinceEpoch()); }

    QDBusConnection m_bus;
    const quint64 m_started = now();
    std::map<QString, Item> m_items;
    std::map<QString, Prompt> m_prompts;
    bool m_holdWrites = false;
    int m_sessions = 0;
    int m_itemCounter = 0;
    int m_promptCounter = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    qDBusRegisterMetaType<Secret>();
    qDBusRegisterMetaType<Attributes>();
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
    qDBusRegisterMetaType<QMap<QDBusObjectPath, Secret>>();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 2;
    }
    FakeSecretService service(bus);
    if (!bus.registerVirtualObject(root, &service, QDBusConnection::SubPath)) {
        std::fprintf(stderr, "could not serve %s\n", qPrintable(root));
        return 2;
    }
    // Queued behind the previous test's service, which may not have left the bus quite yet: ready once the
    // name is ours.
    QDBusConnectionInterface* names = bus.interface();
    const auto announce = [] {
        std::printf("READY\n");
        std::fflush(stdout);
    };
    QObject::connect(names, &QDBusConnectionInterface::serviceRegistered, &application,
                     [announce](const QString& name) {
                         if (name == SecretServiceControl::serviceName)
                             announce();
                     });
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claim =
        names->registerService(SecretServiceControl::serviceName, QDBusConnectionInterface::QueueService,
                               QDBusConnectionInterface::DontAllowReplacement);
    if (!claim.isValid()) {
        std::fprintf(stderr, "could not ask for %s: %s\n", qPrintable(SecretServiceControl::serviceName),
                     qPrintable(claim.error().message()));
        return 2;
    }
    return application.exec();
}

#include "fake_secret_service.moc"
