// libsecret's GLib headers use "signals" as an identifier: they come before any Qt header (the project also
// builds with QT_NO_KEYWORDS, which keeps the precompiled Qt headers harmless).
#include <libsecret/secret.h>

#include "KeychainCredentialsStore.h"

#include "json/Json.h"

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

std::optional<QByteArray> lookup(const ItemKey& key)
{
    ErrorHolder status;
    gchar* secret = secret_password_lookup_sync(&credentialsSchema(), nullptr, &status.error, "service",
                                                key.service.c_str(), "account", key.account.c_str(), nullptr);
    if (!secret)
        return std::nullopt;
    QByteArray bytes(secret);
    secret_password_free(secret);
    return bytes;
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

KeychainCredentialsStore::KeychainCredentialsStore() : m_worker(std::make_shared<Worker>())
{
    m_worker->start();
}

KeychainCredentialsStore::~KeychainCredentialsStore()
{
    m_worker->stop();
}

std::optional<BackendCredentials> KeychainCredentialsStore::load()
{
    const ItemKey key{service.toStdString(), account.toStdString()};
    const std::optional<std::optional<QByteArray>> secret =
        m_worker->call<std::optional<QByteArray>>([key] { return lookup(key); }, callTimeout);
    if (!secret || !*secret)
        return std::nullopt;
    const Decoded<BackendCredentials> credentials = json::decode<BackendCredentials>(**secret);
    if (!credentials.ok())
        return std::nullopt;
    return credentials.value();
}

std::optional<CredentialsStoreError> KeychainCredentialsStore::save(const BackendCredentials& credentials)
{
    const ItemKey key{service.toStdString(), account.toStdString()};
    const QByteArray secret = json::encode(credentials);
    const auto outcome = m_worker->call<std::optional<CredentialsStoreError>>(
        [key, secret] { return store(key, secret); }, callTimeout);
    if (!outcome)
        return CredentialsStoreError::keychain(timedOutStatus);
    return *outcome;
}

std::optional<CredentialsStoreError> KeychainCredentialsStore::clear()
{
    const ItemKey key{service.toStdString(), account.toStdString()};
    const auto outcome =
        m_worker->call<std::optional<CredentialsStoreError>>([key] { return remove(key); }, callTimeout);
    if (!outcome)
        return CredentialsStoreError::keychain(timedOutStatus);
    return *outcome;
}
