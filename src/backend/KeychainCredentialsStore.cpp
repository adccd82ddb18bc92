// libsecret's GLib headers use "signals" as an identifier: they come before any Qt header (the project also
// builds with QT_NO_KEYWORDS, which keeps the precompiled Qt headers harmless).
#include <libsecret/secret.h>

#include "KeychainCredentialsStore.h"

#include "json/Json.h"

#include <QDBusConnection>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr char schemaName[] = "com.twinkell.app.backend";
constexpr char itemLabel[] = "Twinkell session";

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
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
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

CredentialsReadProblem problemOf(const GError* error)
{
    using Kind = CredentialsReadProblem::Kind;
    if (error->domain == G_DBUS_ERROR) {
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
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_TIMED_OUT)
        return {Kind::timedOut, {}};
    return {Kind::failed, QString::fromUtf8(error->message)};
}

// Searches without unlocking anything, so no prompt can appear: an item in a locked collection is found but
// not read, and says that the keyring is locked.
Lookup lookup(const ItemKey& key)
{
    // A fresh connection each time: a keyring service started (or restarted) since the last read is found.
    secret_service_disconnect();
    ErrorHolder status;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &status.error);
    if (!service)
        return {std::nullopt, problemOf(status.error)};
    GHashTable* attributes = secret_attributes_build(&credentialsSchema(), "service", key.service.c_str(),
                                                     "account", key.account.c_str(), nullptr);
    GList* items = secret_service_search_sync(
        service, &credentialsSchema(), attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &status.error);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    if (status.error) {
        g_list_free_full(items, g_object_unref);
        return {std::nullopt, problemOf(status.error)};
    }
    // Our own item first; one another tool wrote otherwise (the next save replaces it).
    SecretItem* chosen = nullptr;
    bool lockedOnly = false;
    for (GList* entry = items; entry; entry = entry->next) {
        auto* item = static_cast<SecretItem*>(entry->data);
        if (secret_item_get_locked(item)) {
            lockedOnly = true;
            continue;
        }
        gchar* name = secret_item_get_schema_name(item);
        const bool ours = name && std::string(name) == schemaName;
        g_free(name);
        if (ours || !chosen)
            chosen = item;
        if (ours)
            break;
    }
    Lookup found;
    if (chosen) {
        if (SecretValue* value = secret_item_get_secret(chosen)) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            found.secret = QByteArray(bytes, static_cast<qsizetype>(length));
            secret_value_unref(value);
        } else {
            found.problem = CredentialsReadProblem{CredentialsReadProblem::Kind::failed,
                                                   QStringLiteral("the keyring gave no secret")};
        }
    } else if (lockedOnly) {
        found.problem = CredentialsReadProblem{CredentialsReadProblem::Kind::locked, {}};
    }
    g_list_free_full(items, g_object_unref);
    return found;
}

// After our item was written, items with the same service and account that other tools wrote (they carry no
// schema name, so the replacing store did not touch them) would shadow it on the next look-up: remove them.
void removeForeignItems(const ItemKey& key)
{
    ErrorHolder status;
    GHashTable* attributes = secret_attributes_build(&credentialsSchema(), "service", key.service.c_str(),
                                                     "account", key.account.c_str(), nullptr);
    GList* items = secret_service_search_sync(nullptr, &credentialsSchema(), attributes, SECRET_SEARCH_ALL,
                                              nullptr, &status.error);
    g_hash_table_unref(attributes);
    for (GList* entry = items; entry; entry = entry->next) {
        auto* item = static_cast<SecretItem*>(entry->data);
        gchar* name = secret_item_get_schema_name(item);
        const bool ours = name && std::string(name) == schemaName;
        g_free(name);
        if (!ours) {
            ErrorHolder ignored;
            secret_item_delete_sync(item, nullptr, &ignored.error);
        }
    }
    g_list_free_full(items, g_object_unref);
}

std::optional<CredentialsStoreError> store(const ItemKey& key, const QByteArray& secret)
{
    ErrorHolder status;
    secret_password_store_sync(&credentialsSchema(), SECRET_COLLECTION_DEFAULT, itemLabel, secret.constData(),
                               nullptr, &status.error, "service", key.service.c_str(), "account",
                               key.account.c_str(), nullptr);
    if (const auto failure = status.failure())
        return failure;
    removeForeignItems(key);
    return std::nullopt;
}

std::optional<CredentialsStoreError> remove(const ItemKey& key)
{
    ErrorHolder status;
    secret_password_clear_sync(&credentialsSchema(), nullptr, &status.error, "service", key.service.c_str(),
                               "account", key.account.c_str(), nullptr);
    return status.failure();
}

// Between a caller that stops waiting for a write and the write itself, whichever comes first.
struct WriteHandover
{
    std::mutex mutex;
    bool gaveUp = false;
    // The write's result, once it has one and the caller was still waiting.
    std::optional<std::optional<CredentialsStoreError>> result;
};

} // namespace

// One thread that runs keyring calls in the order they were asked for. It owns itself while it runs, so a
// store destroyed while a call hangs does not wait for it: the thread ends after that call.
class KeychainCredentialsStore::Worker : public std::enable_shared_from_this<Worker>
{
public:
    void start()
    {
        std::thread([self = shared_from_this()] { self->run(); }).detach();
    }

    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
    }

    // The job's result, or nothing when it did not finish within `timeout`.
    template <class Result>
    std::optional<Result> call(std::function<Result()> job, std::chrono::milliseconds timeout)
    {
        auto promise = std::make_shared<std::promise<Result>>();
        std::future<Result> result = promise->get_future();
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back([promise, job = std::move(job)] { promise->set_value(job()); });
            m_wake.notify_all();
        }
        if (result.wait_for(timeout) != std::future_status::ready)
            return std::nullopt;
        return result.get();
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
};

KeychainCredentialsStore::KeychainCredentialsStore(std::chrono::milliseconds writeTimeout)
    : m_worker(std::make_shared<Worker>()), m_writeTimeout(writeTimeout)
{
    m_worker->start();
}

KeychainCredentialsStore::~KeychainCredentialsStore()
{
    m_worker->stop();
}

CredentialsRead KeychainCredentialsStore::read()
{
    const ItemKey key{service.toStdString(), account.toStdString()};
    const std::optional<Lookup> found = m_worker->call<Lookup>([key] { return lookup(key); }, callTimeout);
    if (!found)
        return {std::nullopt, CredentialsReadProblem{CredentialsReadProblem::Kind::timedOut, {}}};
    if (found->problem)
        return {std::nullopt, found->problem};
    m_lastAgreed = found->secret;
    if (!found->secret)
        return {};
    const Decoded<BackendCredentials> credentials = json::decode<BackendCredentials>(*found->secret);
    if (!credentials.ok())
        return {std::nullopt, CredentialsReadProblem{CredentialsReadProblem::Kind::undecodable, {}}};
    return {credentials.value(), std::nullopt};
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

std::optional<CredentialsStoreError> KeychainCredentialsStore::save(const BackendCredentials& credentials)
{
    const ItemKey key{service.toStdString(), account.toStdString()};
    const QByteArray secret = json::encode(credentials);
    auto handover = std::make_shared<WriteHandover>();
    const std::optional<std::optional<QByteArray>> restore = m_lastAgreed;
    const auto outcome = m_worker->call<std::optional<CredentialsStoreError>>(
        [key, secret, handover, restore] {
            const std::optional<CredentialsStoreError> result = store(key, secret);
            const std::lock_guard lock(handover->mutex);
            if (!handover->gaveUp) {
                handover->result = result;
            } else if (!result && restore) {
                // Stored after the caller was told it failed, and went on with what it had: that goes back.
                // Without a known earlier state the new session stays, for the caller's next read to find.
                (void)(*restore ? store(key, **restore) : remove(key));
            }
            return result;
        },
        m_writeTimeout);
    std::optional<CredentialsStoreError> result = CredentialsStoreError::keychain(timedOutStatus);
    if (outcome) {
        result = *outcome;
    } else {
        const std::lock_guard lock(handover->mutex);
        // It may have ended right as the wait did.
        if (handover->result)
            result = *handover->result;
        else
            handover->gaveUp = true;
    }
    if (!result)
        m_lastAgreed = secret;
    return result;
}

std::optional<CredentialsStoreError> KeychainCredentialsStore::clear()
{
    const ItemKey key{service.toStdString(), account.toStdString()};
    // A removal that ends after the wait stands: its caller forgets the session whatever it hears.
    const auto outcome =
        m_worker->call<std::optional<CredentialsStoreError>>([key] { return remove(key); }, m_writeTimeout);
    if (!outcome)
        return CredentialsStoreError::keychain(timedOutStatus);
    if (!*outcome)
        m_lastAgreed = std::optional<QByteArray>();
    return *outcome;
}

#include "KeychainCredentialsStore.moc"
