#pragma once

// The Secret Service of a test's private session bus (gnome-keyring, started by
// scripts/with-secret-service.sh with the password below), driven as a person would: locking the login
// keyring, and unlocking it with its password, without any prompt.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QProcess>
#include <QString>

#include <memory>

namespace SecretServiceControl {

inline const QString serviceName = QStringLiteral("org.freedesktop.secrets");
inline const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
inline const QString loginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");
// What scripts/with-secret-service.sh unlocks the keyring with.
inline const QByteArray keyringPassword = QByteArrayLiteral("test-password");

// A secret as the Secret Service passes it: (session, parameters, value, content type).
struct Secret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

inline QDBusArgument& operator<<(QDBusArgument& argument, const Secret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, Secret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

inline QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                         const QList<QVariant>& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

// Locks the login keyring; true when the service did.
inline bool lockLogin()
{
    const QDBusMessage reply =
        call(servicePath, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
             {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(loginCollection)})});
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Unlocks the login keyring with its password, as a login would (gnome-keyring's own interface for it);
// true when the service did.
inline bool unlockLogin(const QByteArray& password = keyringPassword)
{
    qDBusRegisterMetaType<Secret>();
    const QDBusMessage session =
        call(servicePath, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() != 2)
        return false;
    const Secret master{
        session.arguments().at(1).value<QDBusObjectPath>(), {}, password, QStringLiteral("text/plain")};
    const QDBusMessage reply =
        call(servicePath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
             QStringLiteral("UnlockWithMasterPassword"),
             {QVariant::fromValue(QDBusObjectPath(loginCollection)), QVariant::fromValue(master)});
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Whether the login keyring is locked now.
inline bool loginIsLocked()
{
    const QDBusMessage reply =
        call(loginCollection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

// The store's item: service and account.
inline const QString itemService = QStringLiteral("com.twinkell.app.backend");
inline const QString itemAccount = QStringLiteral("current-session");

// secret-tool, the Secret Service's own command-line client, for looking behind the store's back.
inline std::unique_ptr<QProcess> secretTool(const QStringList& arguments, const QByteArray& input = {})
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("secret-tool"), arguments);
    process->waitForStarted();
    if (!input.isEmpty())
        process->write(input);
    process->closeWriteChannel();
    process->waitForFinished(10000);
    return process;
}

// How many items carry the store's service and account, whoever wrote them.
inline int storedItemCount()
{
    const std::unique_ptr<QProcess> search =
        secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"), itemService,
                    QStringLiteral("account"), itemAccount});
    const QByteArray output = search->readAllStandardOutput() + search->readAllStandardError();
    int items = 0;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith('['))
            ++items;
    return items;
}

// Writes `secret` under the store's service and account as another tool would: without the store's schema
// name.
inline bool storeForeignItem(const QByteArray& secret)
{
    const std::unique_ptr<QProcess> store =
        secretTool({QStringLiteral("store"), QStringLiteral("--label=foreign"), QStringLiteral("service"),
                    itemService, QStringLiteral("account"), itemAccount},
                   secret);
    return store->exitStatus() == QProcess::NormalExit && store->exitCode() == 0;
}

} // namespace SecretServiceControl

Q_DECLARE_METATYPE(SecretServiceControl::Secret)
