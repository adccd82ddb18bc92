// libsecret's GLib headers use "signals" as an identifier: they come before any Qt header (the project also
// builds with QT_NO_KEYWORDS, which keeps the precompiled Qt headers harmless).
#include <libsecret/secret.h>

#include "KeychainCredentialsStore.h"

#include "domain/json/Json.h"
#include "platform/LibraryOnDemand.h"

#include <QDBusConnection>

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr char schemaName[] = "com.twinkell.app.backend";
constexpr char itemLabel[] = "Twinkell session";
// A write's status when libsecret cannot be opened: GLib's error codes are never negative.
constexpr qint32 libraryMissingStatus = -1;

// The functions of libsecret (and of the GLib libraries it brings) that the keyring's calls use. Only the
// keyring's worker calls them.
struct Secret
{
    decltype(&::secret_service_disconnect) secret_service_disconnect = nullptr;
    decltype(&::secret_service_get_sync) secret_service_get_sync = nullptr;
    decltype(&::secret_service_search_sync) secret_service_search_sync = nullptr;
    decltype(&::secret_attributes_build) secret_attributes_build = nullptr;
    decltype(&::secret_item_get_locked) secret_item_get_locked = nullptr;
    decltype(&::secret_item_get_schema_name) secret_item_get_schema_name = nullptr;
    decltype(&::secret_item_get_secret) secret_item_get_secret = nullptr;
    decltype(&::secret_item_delete_sync) secret_item_delete_sync = nullptr;
    decltype(&::secret_value_get) secret_value_get = nullptr;
    decltype(&::secret_value_unref) secret_value_unref = nullptr;
    decltype(&::secret_password_store_sync) secret_password_store_sync = nullptr;
    decltype(&::secret_password_clear_sync) secret_password_clear_sync = nullptr;
    decltype(&::g_dbus_error_quark) g_dbus_error_quark = nullptr;
    decltype(&::g_io_error_quark) g_io_error_quark = nullptr;
    decltype(&::g_error_free) g_error_free = nullptr;
    decltype(&::g_free) g_free = nullptr;
    decltype(&::g_hash_table_unref) g_hash_table_unref = nullptr;
    decltype(&::g_list_free_full) g_list_free_full = nullptr;
    decltype(&::g_object_unref) g_object_unref = nullptr;
};

// libsecret, opened by the keyring's first call (on its worker, so the start never waits for it and its GIO
// and D-Bus libraries): the functions, or why they cannot be had.
const LibraryFunctions<Secret>& secretLibrary()
{
    static const LibraryFunctions<Secret> opened =
        openLibraryFunctions<Secret>(TWINKELL_LIBSECRET_SONAME, [](LibraryOnDemand& library, Secret& f) {
            return library.find(f.secret_service_disconnect, "secret_service_disconnect") &&
                   library.find(f.secret_service_get_sync, "secret_service_get_sync") &&
                   library.find(f.secret_service_search_sync, "secret_service_search_sync") &&
                   library.find(f.secret_attributes_build, "secret_attributes_build") &&
                   library.find(f.secret_item_get_locked, "secret_item_get_locked") &&
                   library.find(f.secret_item_get_schema_name, "secret_item_get_schema_name") &&
                   library.find(f.secret_item_get_secret, "secret_item_get_secret") &&
                   library.find(f.secret_item_delete_sync, "secret_item_delete_sync") &&
                   library.find(f.secret_value_get, "secret_value_get") &&
                   library.find(f.secret_value_unref, "secret_value_unref") &&
                   library.find(f.secret_password_store_sync, "secret_password_store_sync") &&
                   library.find(f.secret_password_clear_sync, "secret_password_clear_sync") &&
                   library.find(f.g_dbus_error_quark, "g_dbus_error_quark") &&
                   library.find(f.g_io_error_quark, "g_io_error_quark") &&
                   library.find(f.g_error_free, "g_error_free") && library.find(f.g_free, "g_free") &&
                   library.find(f.g_hash_table_unref, "g_hash_table_unref") &&
                   library.find(f.g_list_free_full, "g_list_free_full") &&
                   library.find(f.g_object_unref, "g_object_unref");
        });
    return opened;
}

// The functions once libsecret is open; null when it cannot be.
const Secret* secretFunctions()
{
    return secretLibrary().get();
}

// Items are found by "service" and "account" alone: items written by other tools (secret-tool) carry no
// schema name, and they must still be found, and replaced.
const SecretSchema& credentialsSchema()
{
    static const SecretSchema schema = {
        schemaName,
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return schema;
}

// The item's identity, copied so the worker never reaches back into the store.
struct ItemKey
{
    std::string service;
    std::string account;
};

struct ErrorHolder
{
    const Secret& secret;
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            secret.g_error_free(error);
    }
    std::optional<CredentialsStoreError> failure() const
    {
        if (!error)
            return std::nullopt;
        return CredentialsStoreError::keychain(error->code);
    }
};

// What a look-up found: the stored secret, nothing, or why it could not be had.
struct Lookup
{
    std::optional<QByteArray> secret;
    std::optional<CredentialsReadProblem> problem;
};

CredentialsReadProblem problemOf(const Secret& secret, const GError* error)
{
    using Kind = CredentialsReadProblem::Kind;
    if (error->domain == secret.g_dbus_error_quark()) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            return {Kind::noService, {}};
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_NO_REPLY:
            return {Kind::timedOut, {}};
        default:
            break;
        }
    }
    if (error->domain == secret.g_io_error_quark() && error->code == G_IO_ERROR_TIMED_OUT)
        return {Kind::timedOut, {}};
    return {Kind::failed, QString::fromUtf8(error->message)};
}

// Whether the item was written by this store (items other tools wrote carry no schema name).
bool isOurs(const Secret& secret, SecretItem* item)
{
    gchar* name = secret.secret_item_get_schema_name(item);
    const bool ours = name && std::string(name) == schemaName;
    secret.g_free(name);
    return ours;
}

// Searches without unlocking anything, so no prompt can appear: an item in a locked collection is found but
// not read, and says that the keyring is locked.
Lookup lookup(const ItemKey& key)
{
    const Secret* secret = secretFunctions();
    if (!secret)
        return {std::nullopt, CredentialsReadProblem{CredentialsReadProblem::Kind::failed,
                                                     QStringLiteral("its library cannot be used: ") +
                                                         secretLibrary().error}};
    // A fresh connection each time: a keyring service started (or restarted) since the last read is found.
    secret->secret_service_disconnect();
    ErrorHolder status{*secret};
    SecretService* service =
        secret->secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &status.error);
    if (!service)
        return {std::nullopt, problemOf(*secret, status.error)};
    GHashTable* attributes = secret->secret_attributes_build(
        &credentialsSchema(), "service", key.service.c_str(), "account", key.account.c_str(), nullptr);
    GList* items = secret->secret_service_search_sync(
        service, &credentialsSchema(), attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &status.error);
    secret->g_hash_table_unref(attributes);
    secret->g_object_unref(service);
    if (status.error) {
        secret->g_list_free_full(items, secret->g_object_unref);
        return {std::nullopt, problemOf(*secret, status.error)};
    }
    // Our own item first; one another tool wrote otherwise (the next save replaces it).
    SecretItem* chosen = nullptr;
    bool lockedOnly = false;
    for (GList* entry = items; entry; entry = entry->next) {
        auto* item = static_cast<SecretItem*>(entry->data);
        if (secret->secret_item_get_locked(item)) {
            lockedOnly = true;
            continue;
        }
        const bool ours = isOurs(*secret, item);
        if (ours || !chosen)
            chosen = item;
        if (ours)
            break;
    }
    Lookup found;
    if (chosen) {
        if (SecretValue* value = secret->secret_item_get_secret(chosen)) {
            gsize length = 0;
            const gchar* bytes = secret->secret_value_get(value, &length);
            found.secret = QByteArray(bytes, static_cast<qsizetype>(length));
            secret->secret_value_unref(value);
        } else {
            found.problem = CredentialsReadProblem{CredentialsReadProblem::Kind::failed,
                                                   QStringLiteral("the keyring gave no secret")};
        }
    } else if (lockedOnly) {
        found.problem = CredentialsReadProblem{CredentialsReadProblem::Kind::locked, {}};
    }
    secret->g_list_free_full(items, secret->g_object_unref);
    return found;
}

// After our item was written, items with the same service and account that other tools wrote (they carry no
// schema name, so the replacing store did not touch them) would shadow it on the next look-up: remove them.
void removeForeignItems(const Secret& secret, const ItemKey& key)
{
    ErrorHolder status{secret};
    GHashTable* attributes = secret.secret_attributes_build(
        &credentialsSchema(), "service", key.service.c_str(), "account", key.account.c_str(), nullptr);
    GList* items = secret.secret_service_search_sync(nullptr, &credentialsSchema(), attributes,
                                                     SECRET_SEARCH_ALL, nullptr, &status.error);
    secret.g_hash_table_unref(attributes);
    for (GList* entry = items; entry; entry = entry->next) {
        auto* item = static_cast<SecretItem*>(entry->data);
        if (!isOurs(secret, item)) {
            ErrorHolder ignored{secret};
            secret.secret_item_delete_sync(item, nullptr, &ignored.error);
        }
    }
    secret.g_list_free_full(items, secret.g_object_unref);
}

std::optional<CredentialsStoreError> store(const ItemKey& key, const QByteArray& credentials)
{
    const Secret* secret = secretFunctions();
    if (!secret)
        return CredentialsStoreError::keychain(libraryMissingStatus);
    ErrorHolder status{*secret};
    secret->secret_password_store_sync(&credentialsSchema(), SECRET_COLLECTION_DEFAULT, itemLabel,
                                       credentials.constData(), nullptr, &status.error, "service",
                                       key.service.c_str(), "account", key.account.c_str(), nullptr);
    if (const auto failure = status.failure())
        return failure;
    removeForeignItems(*secret, key);
    return std::nullopt;
}

std::optional<CredentialsStoreError> remove(const ItemKey& key)
{
    const Secret* secret = secretFunctions();
    if (!secret)
        return CredentialsStoreError::keychain(libraryMissingStatus);
    ErrorHolder status{*secret};
    secret->secret_password_clear_sync(&credentialsSchema(), nullptr, &status.error, "service",
                                       key.service.c_str(), "account", key.account.c_str(), nullptr);
    return status.failure();
}

} // namespace

KeychainCredentialsStore::KeychainCredentialsStore() : m_worker(QStringLiteral("keyring")) {}

// Calls not started yet are dropped with the worker; one that hangs ends on its own thread.
KeychainCredentialsStore::~KeychainCredentialsStore() = default;

void KeychainCredentialsStore::read(QObject* context, ReadDone done)
{
    const ItemKey key{service.toStdString(), account.toStdString()};
    // Whichever comes first, the keyring's answer or the time-out, is the answer; both come on the context's
    // thread.
    auto answer = std::make_shared<ReadDone>(std::move(done));
    const auto give = [answer](CredentialsRead read) {
        if (const ReadDone pending = std::exchange(*answer, nullptr))
            pending(std::move(read));
    };
    m_worker.run(
        context, [key] { return lookup(key); },
        [give](const Lookup& found) {
            if (found.problem)
                return give({std::nullopt, found.problem});
            if (!found.secret)
                return give({});
            const Decoded<BackendCredentials> credentials = json::decode<BackendCredentials>(*found.secret);
            if (!credentials.ok())
                return give(
                    {std::nullopt, CredentialsReadProblem{CredentialsReadProblem::Kind::undecodable, {}}});
            give({credentials.value(), std::nullopt});
        });
    QTimer::singleShot(callTimeout, context, [give] {
        give({std::nullopt, CredentialsReadProblem{CredentialsReadProblem::Kind::timedOut, {}}});
    });
}

namespace {

// Hears the Secret Service say that a collection changed (unlocked, among others) or was made, and the
// service itself start: any of these may make a session readable that was not.
class SecretServiceWatch : public QObject
{
    Q_OBJECT

public:
    SecretServiceWatch(QObject* parent, std::function<void()> mayHaveChanged)
        : QObject(parent), m_mayHaveChanged(std::move(mayHaveChanged))
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString path = QStringLiteral("/org/freedesktop/secrets");
        const QString interface = QStringLiteral("org.freedesktop.Secret.Service");
        // Any sender: a name to match would cost a synchronous look-up of its owner now.
        for (const char* signal : {"CollectionChanged", "CollectionCreated"})
            bus.connect(QString(), path, interface, QString::fromLatin1(signal), this, SLOT(changed()));
        bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                    {QStringLiteral("org.freedesktop.secrets")}, QString(), this, SLOT(changed()));
    }

private Q_SLOTS:
    void changed() { m_mayHaveChanged(); }

private:
    std::function<void()> m_mayHaveChanged;
};

} // namespace

void KeychainCredentialsStore::watchAvailability(QObject* context, std::function<void()> mayHaveChanged)
{
    // Owned by the context, and gone with it.
    new SecretServiceWatch(context, std::move(mayHaveChanged));
}

void KeychainCredentialsStore::save(const BackendCredentials& credentials, QObject* context, WriteDone done)
{
    const ItemKey key{service.toStdString(), account.toStdString()};
    m_worker.run(
        context, [key, secret = json::encode(credentials)] { return store(key, secret); }, std::move(done));
}

void KeychainCredentialsStore::clear(QObject* context, WriteDone done)
{
    const ItemKey key{service.toStdString(), account.toStdString()};
    m_worker.run(
        context, [key] { return remove(key); }, std::move(done));
}

#include "KeychainCredentialsStore.moc"
