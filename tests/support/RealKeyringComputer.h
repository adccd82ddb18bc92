#pragma once

// One computer running the model over the desktop's real keyring (the Secret Service of the test's private
// bus) and a real state file, against the loopback test backend: for what happens when the keyring is locked,
// missing or holds something that is not a session.

#include "model/AppModel.h"
#include "model/RecordingNotifications.h"

#include "TestBackendProcess.h"
#include "backend/KeychainCredentialsStore.h"
#include "backend/StateStore.h"
#include "platform/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class RealKeyringComputer
{
public:
    RealKeyringComputer() { m_network.setProxy(QNetworkProxy::NoProxy); }

    QString statePath() const { return m_folder.filePath(QStringLiteral("Twinkell/state.json")); }

    // The pair's room as the creator's computer would have cached it, with a zuvmotion queued for the
    // partner.
    static CachedState cachedRoomOf(TestBackendProcess& backend, const TestPair& pair)
    {
        CachedState state = CachedState::empty();
        state.snapshot =
            json::decode<RoomSnapshot>(
                backend.request("GET", QStringLiteral("/control/room?code=") + pair.roomCode).body)
                .value();
        state.localDisplayName = pair.creator.displayName;
        state.accountID = pair.creator.id;
        state.pendingActions = {BackendAction::send(RorazodovDefinition::defaults().at(0).id)};
        return state;
    }

    void saveState(const CachedState& state)
    {
        DiskStateStore(statePath()).write(state, StateFileText::of(state));
    }
    CachedState stateOnDisk() const { return DiskStateStore(statePath()).load(); }

    AppModel& start()
    {
        model = std::make_unique<AppModel>(AppModelServices{
            .stateStore = std::make_unique<DiskStateStore>(statePath()),
            .credentialsStore = std::make_unique<KeychainCredentialsStore>(),
            .backendAPI = BackendAPIClient(&m_network),
            .notifications = std::make_unique<RecordingNotifications>(),
            .userDefaults = &m_defaults,
            .socketClient = nullptr,
            .wallpaperPhotoPath = m_folder.filePath(QStringLiteral("wallpaper.jpg")),
            .clock = nullptr,
            .timers = nullptr,
            .isLowPowerMode = {},
            .writeClipboard = {},
        });
        model->start();
        // The state file and the keyring answer on later turns of the event loop.
        if (!QTest::qWaitFor([this] { return model->hasStarted(); }, 10000))
            QTest::qFail("the model did not read its state and session back", __FILE__, __LINE__);
        return *model;
    }

    std::unique_ptr<AppModel> model;

private:
    QTemporaryDir m_folder;
    QNetworkAccessManager m_network;
    UserDefaults m_defaults{m_folder.filePath(QStringLiteral("config/Twinkell.ini"))};
};
