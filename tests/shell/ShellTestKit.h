#pragma once

// What the shell's tests share: a model with nothing stored.

#include "backend/CredentialsStore.h"
#include "backend/StateStore.h"
#include "domain/preferences/KeyValueStore.h"
#include "kit/KitEnvironment.h"
#include "model/AppModel.h"
#include "shell/MenuBarController.h"
#include "shell/popover/PopoverAccessibility.h"
#include "shell/popover/PopoverParts.h"
#include "shell/popover/PopoverWindow.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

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
        model->start();
    }
};

// The real popover, with the standard parts, opened on a section of the model; none if it did not open there.
inline std::unique_ptr<MenuBarController> openPopoverOn(AppModel& model, AppSection section)
{
    model.setSelectedSection(section);
    auto controller = std::make_unique<MenuBarController>(model, standardPopoverParts());
    controller->showPopover();
    if (!QTest::qWaitForWindowExposed(controller->popover()) || model.selectedSection() != section)
        return nullptr;
    return controller;
}

// What a screen reader meets, without motion: the shell's accessible interfaces installed, motion reduced.
inline void prepareForAssistiveTechnologies()
{
    shell_accessibility::install();
    SystemAppearance appearance;
    appearance.reduceMotion = true;
    KitEnvironment::shared().setAppearance(appearance);
}
