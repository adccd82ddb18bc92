#pragma once

// What the shell's tests share: a model with nothing stored.

#include "backend/CredentialsStore.h"
#include "backend/StateStore.h"
#include "model/AppModel.h"
#include "preferences/KeyValueStore.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>

// A model with nothing stored: signed out, on the pair section. Its photo wallpaper is kept in a folder of
// the test's own.
struct SignedOutModel
{
    QTemporaryDir folder;
    QNetworkAccessManager network;
    MemoryKeyValueStore defaults;
    std::unique_ptr<AppModel> model;

    SignedOutModel()
    {
        AppModelServices services{.backendAPI = BackendAPIClient(&network)};
        services.stateStore = std::make_unique<InMemoryStateStore>();
        services.credentialsStore = std::make_unique<InMemoryCredentialsStore>();
        services.userDefaults = &defaults;
        services.wallpaperPhotoPath = folder.filePath(QStringLiteral("wallpaper.jpg"));
        model = std::make_unique<AppModel>(std::move(services));
    }
};
