#pragma once

// A model for the benchmarks that never reaches a network: its room kept in a store the benchmark chooses, no
// socket, its preferences in memory and its files in a folder of its own.
#include "model/AppModel.h"
#include "model/RecordingNotifications.h"

#include "BenchRoom.h"

#include "backend/CredentialsStore.h"
#include "backend/StateStore.h"
#include "domain/preferences/KeyValueStore.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>

namespace BenchModel {

// The saved state of a room holding `count` messages.
inline CachedState stateWithMessages(qint64 count)
{
    CachedState state = CachedState::empty();
    state.snapshot = BenchRoom::withMessages(count);
    return state;
}

// A paired computer's credentials for a server that cannot be reached, so its connection stays down.
inline BackendCredentials unreachableServer()
{
    return {QUrl(QStringLiteral("ftp://127.0.0.1")), QStringLiteral("ABCD2345"), BenchRoom::me,
            QStringLiteral("me@example.org"),        QStringLiteral("token"),    4102444800000};
}

struct OfflineModel
{
    // Starts the model over `store`, signed in with `credentials` (signed out without them).
    void start(std::unique_ptr<StateStoring> store, std::optional<BackendCredentials> credentials)
    {
        model = std::make_unique<AppModel>(AppModelServices{
            .stateStore = std::move(store),
            .credentialsStore = std::make_unique<InMemoryCredentialsStore>(std::move(credentials)),
            .backendAPI = BackendAPIClient(&network),
            .notifications = std::make_unique<RecordingNotifications>(),
            .userDefaults = &defaults,
            .socketClient = nullptr,
            .wallpaperPhotoPath = folder.filePath(QStringLiteral("wallpaper.jpg")),
            .clock = nullptr,
            .timers = nullptr,
            .isLowPowerMode = {},
        });
        model->start();
    }

    QTemporaryDir folder;
    QNetworkAccessManager network;
    MemoryKeyValueStore defaults;
    std::unique_ptr<AppModel> model;
};

} // namespace BenchModel
