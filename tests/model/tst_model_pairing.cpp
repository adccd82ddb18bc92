// Two computers, two people, one loopback backend over real connections: an account and a pair are made on
// the first, the second joins through the invite link, and everything the pair does travels between them,
// until the pair is deleted and a later start forgets it. The steps run in order and build on one another.
#include "ModelTestKit.h"

#include "TestBackendProcess.h"
#include "domain/rules/ZuvInvite.h"
#include "media/images/RorazodovImageProcessor.h"

#include <QImage>

namespace {

// Takes two AppModel instances through the life of one pair and checks models, toasts, stored
// credentials, state files and the frames the backend received. Qt Test runs the slots in
// declaration order on one shared fixture, so the room code, credits and capsules left by one slot
// are the starting point of the next. A change is checked at once on the model that made it and
// polled for on the other, because it has to go through the server. Polls that depend on the
// network give up after 15000 ms.
constexpr int networkWaitMs = 15000;

// Returns a copy, since the list it searches is gone when the function ends. An unknown id gives a
// default-constructed definition, not a failure here.
RorazodovDefinition builtIn(const QString& id)
{
    for (const RorazodovDefinition& definition : RorazodovDefinition::defaults())
        if (definition.id == id)
            return definition;
    return {};
}

// Compares the text exactly, so a caller must pass it as the model stores it: "zuv hug", not the
// typed "zuv  hug". The empty result lets a caller poll until the definition arrives.
std::optional<RorazodovDefinition> definitionWithText(const AppModel& model, const QString& text)
{
    for (const RorazodovDefinition& definition : model.definitions())
        if (definition.text == text)
            return definition;
    return std::nullopt;
}

} // namespace

class ModelPairingTest : public QObject
{
    Q_OBJECT

    TestBackendProcess backend;
    // Declared after the backend, so both computers are destroyed before it even if the explicit
    // resets do not run.
    std::unique_ptr<Computer> ada;
    std::unique_ptr<Computer> bo;
    // Filled by the first slot; later slots build the invite link from it and compare it with the
    // revoked code.
    QString roomCode;
    // Ada's session copied while it still names the room. The last slot puts it back after the
    // room is deleted, so it must be taken once the pair exists.
    BackendCredentials adaPairedCredentials;

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test slots; only the cleanup still runs.
        QVERIFY2(startServer(backend), qPrintable(backend.errorString()));
        ada = std::make_unique<Computer>(QDateTime::currentDateTimeUtc());
        bo = std::make_unique<Computer>(QDateTime::currentDateTimeUtc());
        // Set before the first start of Bo's model. The zuvmotion slot counts the notifications
        // delivered on this computer.
        bo->defaults.setBool(QStringLiteral("notifications-enabled-v1"), true);
    }

    void cleanupTestCase()
    {
        // The models go before the server stops, so neither is left with a connection to a backend
        // that has ended.
        ada.reset();
        bo.reset();
        QVERIFY(backend.stop());
    }

    void firstRegistersAndCreatesAPair()
    {
        AppModel& model = ada->start();
        QCOMPARE(model.selectedSection(), AppSection::pair);
        QVERIFY(completes([&](auto done) {
            model.authenticate(AccountAccessMode::registerAccount, QStringLiteral("  ada@example.org \n"),
                               QStringLiteral("correct horse battery"), QStringLiteral("  Ada\nLovelace  "),
                               this, done);
        }));
        QCOMPARE(toastText(model), QStringLiteral("Signed in — now find your zuv"));
        // QVERIFY leaves the slot when it fails, so the dereferences below never meet an empty
        // optional.
        QVERIFY(model.credentials());
        QCOMPARE(model.credentials()->email, QStringLiteral("ada@example.org"));
        // Signed in and paired are separate states: the credentials exist, but without a room the
        // status stays unpaired.
        QCOMPARE(model.credentials()->roomCode, std::nullopt);
        QCOMPARE(model.state().localDisplayName, QStringLiteral("Ada Lovelace"));
        QCOMPARE(model.connectionStatus(), ConnectionStatus::unpaired);
        QCOMPARE(ada->credentialsStore->stored(), model.credentials());
        QVERIFY(!model.isPairing());

        QVERIFY(completes([&](auto done) { model.createPair(this, done); }));
        QCOMPARE(toastText(model), QStringLiteral("Pair created — share the invite"));
        QVERIFY(model.credentials()->roomCode);
        roomCode = *model.credentials()->roomCode;
        // The new code has to agree in the credentials, their store, the snapshot and the state
        // file, as a later start has only the stored copies to go by.
        QCOMPARE(ada->credentialsStore->stored()->roomCode, roomCode);
        QVERIFY(model.state().snapshot);
        QCOMPARE(model.state().snapshot->roomCode, roomCode);
        QCOMPARE(ada->stateOnDisk().snapshot->roomCode, roomCode);
        // createPair reports completion without waiting for the socket, so the online status is
        // polled for.
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::online, networkWaitMs);
        QCOMPARE(model.partnerStatusLabel(), QStringLiteral("Waiting for your zuv"));
        adaPairedCredentials = *model.credentials();
    }

    void secondOpensTheLinkSignedOutAndJoinsAfterRegistering()
    {
        AppModel& model = bo->start();
        // Moves away from the pair section first; otherwise the check that the link opens it could
        // pass without the link doing anything.
        model.setSelectedSection(AppSection::home);
        model.handleInviteURL(ZuvInvite::shareURL(roomCode));
        QCOMPARE(model.selectedSection(), AppSection::pair);
        QCOMPARE(model.pendingInviteCode(), roomCode);
        // The code is pending at once, but the inviter's name has to come from the server. No
        // account is needed for this preview.
        QTRY_VERIFY_WITH_TIMEOUT(model.invitePreview().has_value(), networkWaitMs);
        QCOMPARE(model.invitePreview()->inviterDisplayName, QStringLiteral("Ada Lovelace"));
        QVERIFY(model.invitePreview()->available);

        // Confirmed while signed out: the join waits for the account.
        QVERIFY(completes([&](auto done) { model.confirmPendingInvite(this, done); }));
        QVERIFY(model.pendingInviteConfirmed());
        QCOMPARE(model.credentials(), std::nullopt);

        // One call registers and then carries out the confirmed join. That is why the toast is the
        // pairing one and not "Signed in — now find your zuv", which Ada saw with no invite
        // pending.
        QVERIFY(completes([&](auto done) {
            model.authenticate(AccountAccessMode::registerAccount, QStringLiteral("bo@example.org"),
                               QStringLiteral("another horse"), QStringLiteral("Bo"), this, done);
        }));
        QCOMPARE(toastText(model), QStringLiteral("Paired! Welcome, zuvs 🫶"));
        QCOMPARE(model.credentials()->roomCode, roomCode);
        QCOMPARE(bo->credentialsStore->stored()->roomCode, roomCode);
        QCOMPARE(model.selectedSection(), AppSection::home);
        QCOMPARE(model.pendingInviteCode(), std::nullopt);
        // The used invite must be gone from the defaults as well as from memory, or it could
        // outlive the join.
        QVERIFY(!bo->defaults.contains(QStringLiteral("pendingInviteCode")));
        QVERIFY(!bo->defaults.contains(QStringLiteral("pendingInviteConfirmed")));
        QTRY_COMPARE_WITH_TIMEOUT(model.connectionStatus(), ConnectionStatus::online, networkWaitMs);
        QCOMPARE(model.partnerName(), QStringLiteral("Ada Lovelace"));

        // The first computer learns of its partner from the room.
        QTRY_COMPARE_WITH_TIMEOUT(ada->model->partnerName(), QStringLiteral("Bo"), networkWaitMs);
    }

    void presenceFollowsThePopover()
    {
        bo->model->setPopoverVisible(true);
        QTRY_COMPARE_WITH_TIMEOUT(ada->model->partnerPresence(), PartnerPresence::online, networkWaitMs);
        QCOMPARE(ada->model->statusTone(), ZuvStatusTone::ok);
        QCOMPARE(ada->model->partnerStatusLabel(), QStringLiteral("Bo is online"));
        QCOMPARE(ada->model->menuBarIndicator().availability, MenuBarAvailability::online);
        QVERIFY(partnerIsHere(*ada->model));
        // Closing the popover makes Bo away, not offline, because his model stays connected.
        bo->model->setPopoverVisible(false);
        QTRY_COMPARE_WITH_TIMEOUT(ada->model->partnerPresence(), PartnerPresence::away, networkWaitMs);
        QCOMPARE(ada->model->menuBarIndicator().statusDescription, QStringLiteral("Bo is away"));
    }

    void aZuvmotionTravelsAndIsCrackedOpen()
    {
        AppModel& sender = *ada->model;
        AppModel& receiver = *bo->model;
        sender.send(builtIn(QStringLiteral("builtin-cheemi")));
        QCOMPARE(toastText(sender), QStringLiteral("Sending to Bo…"));
        // The first toast appears as soon as the action is queued, the second only after the
        // server's answer. By then the action must have left the outbox, so that is checked
        // without polling.
        QTRY_COMPARE_WITH_TIMEOUT(toastText(sender), QStringLiteral("Sent to Bo 👀"), networkWaitMs);
        QVERIFY(sender.state().pendingActions.isEmpty());
        QCOMPARE(sender.recentSent().size(), 1);
        QCOMPARE(ada->stateOnDisk().snapshot->messages.size(), 1);

        QTRY_COMPARE_WITH_TIMEOUT(receiver.unreadMessages().size(), 1, networkWaitMs);
        QCOMPARE(receiver.menuBarIndicator().unreadCount, 1);
        // Ada counts as away because her popover has not been opened in this run.
        QCOMPARE(MenuBarIndicatorText::tooltip(receiver.menuBarIndicator()),
                 QStringLiteral("Twinkell — 1 unread zuvmotion — Ada Lovelace is away"));
        QCOMPARE(bo->notifications->delivered.size(), 1);
        const NotificationRequest& shown = bo->notifications->delivered.first();
        QCOMPARE(shown.title, QStringLiteral("Ada Lovelace"));
        QCOMPARE(shown.body, QStringLiteral("feelin cheemi 👀"));
        // A copy, because the message leaves the unread list as soon as it is marked read, while
        // its id is still needed.
        const RorazodovMessage arrived = receiver.unreadMessages().first();
        QCOMPARE(shown.identifier, QStringLiteral("rorazodov-") + arrived.id);
        QCOMPARE(bo->stateOnDisk().snapshot->messages.size(), 1);

        receiver.markRead(arrived);
        QVERIFY(receiver.unreadMessages().isEmpty());
        QCOMPARE(receiver.menuBarIndicator().unreadCount, 0);
        // Reading takes effect at once on Bo's side; Ada sees the read time only after it has
        // passed through the server.
        QTRY_VERIFY_WITH_TIMEOUT(sender.state().snapshot->messages.first().readAt.has_value(), networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(receiver.state().pendingActions.isEmpty(), networkWaitMs);
        // Counts frames, not messages: a resend would show here even if the room kept a single
        // message.
        QCOMPARE(backend.receivedFrames(ada->model->credentials()->accountID, QStringLiteral("send")).size(),
                 1);
    }

    void moodsTravel()
    {
        ada->model->setMood(MoodKind::excited);
        QCOMPARE(toastText(*ada->model), QStringLiteral("Mood set to Excited"));
        QCOMPARE(ada->model->toast()->kind, ToastMessage::Kind::success);
        QCOMPARE(ada->model->currentMood(), MoodKind::excited);
        // The first half guards the dereference while Bo has no mood from Ada yet.
        QTRY_VERIFY_WITH_TIMEOUT(
            bo->model->partnerMood() && bo->model->partnerMood()->mood == MoodKind::excited, networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->state().pendingActions.isEmpty(), networkWaitMs);
        // Checked again after the outbox is empty: the mood shown early must not be undone by the
        // server's answer.
        QCOMPARE(ada->model->currentMood(), MoodKind::excited);
    }

    void theDailyQuestionRevealsAndEarnsACapsule()
    {
        const std::optional<DailyZuvState> daily = ada->model->dailyZuv();
        QVERIFY(daily);
        // The two people give different answers, so indexes 0 and 1 must both exist.
        QVERIFY(daily->prompt.choices.size() >= 2);
        const qint64 creditsBefore = ada->model->currentMember()->credits;

        ada->model->answerDaily(daily->prompt.choices.at(0));
        QCOMPARE(toastText(*ada->model), QStringLiteral("Answer tucked away"));
        // With one answer in, Bo learns only that his partner responded. The answers are revealed
        // after he answers too.
        QTRY_VERIFY_WITH_TIMEOUT(bo->model->dailyZuv()->partnerResponded, networkWaitMs);
        bo->model->answerDaily(daily->prompt.choices.at(1));
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->dailyZuv()->revealedAnswers.has_value(), networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(bo->model->dailyZuv()->revealedAnswers.has_value(), networkWaitMs);
        QCOMPARE(toastText(*ada->model), QStringLiteral("Daily Zuv revealed — capsule earned!"));
        QCOMPARE(ada->model->stickerCollection().capsules, 1);
        // The capsule is the pair's: the other computer has it too.
        QTRY_COMPARE_WITH_TIMEOUT(bo->model->stickerCollection().capsules, 1, networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ada->model->currentMember()->credits, creditsBefore + 1, networkWaitMs);

        // Answers after the reveal are not sent.
        const int queued = bo->model->state().pendingActions.size();
        bo->model->answerDaily(daily->prompt.choices.at(0));
        QCOMPARE(bo->model->state().pendingActions.size(), queued);
    }

    void aStickerPullPinsAndTheMascot()
    {
        const QList<StickerCatalogItem> catalog = ada->model->stickerCatalog();
        QVERIFY(!catalog.isEmpty());
        const StickerCatalogItem wanted = catalog.last();
        // Fixes what the next pull yields, so its id, title and emoji can be checked against a
        // known catalog item.
        QVERIFY(
            backend.control(QStringLiteral("next-pull"), {{QStringLiteral("sticker"), wanted.id}}).status ==
            200);

        ada->model->pullSticker();
        QCOMPARE(toastText(*ada->model), QStringLiteral("Turning the Zuvball machine…"));
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->lastStickerPull().has_value(), networkWaitMs);
        QCOMPARE(ada->model->lastStickerPull()->sticker.id, wanted.id);
        QCOMPARE(toastText(*ada->model), QStringLiteral("New sticker: ") + wanted.title + QLatin1Char('!'));
        // The pull spends the capsule earned by the daily question, 1 to 0, so this slot depends
        // on the one before it.
        QCOMPARE(ada->model->stickerCollection().capsules, 0);
        QCOMPARE(ada->model->unlockedStickers().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(bo->model->stickerCollection().inventory.contains(wanted.id), networkWaitMs);
        QCOMPARE(bo->model->stickerCollection().capsules, 0);

        // Pin and mascot show on Ada's side before the server has answered; Bo's side and the
        // empty outbox are waited for afterwards.
        ada->model->togglePinnedSticker(wanted.id);
        QCOMPARE(ada->model->stickerCollection().pinnedStickerIDs, QList<QString>{wanted.id});
        ada->model->setMascot(wanted.id);
        QCOMPARE(mascotEmoji(*ada->model), wanted.emoji);
        QTRY_COMPARE_WITH_TIMEOUT(bo->model->stickerCollection().pinnedStickerIDs, QList<QString>{wanted.id},
                                  networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(mascotEmoji(*bo->model), std::optional<QString>(wanted.emoji),
                                  networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(ada->model->state().snapshot->stickerCollection->mascotStickerID, wanted.id);
    }

    void customDefinitionsFromAnEmojiAndAnImage()
    {
        AppModel& model = *ada->model;
        const qint64 credits = model.currentMember()->credits;
        QVERIFY(model.createDefinition(QStringLiteral("zuv  hug"), QStringLiteral("🫂")));
        QCOMPARE(toastText(model), QStringLiteral("Creating zuvmotion…"));
        // A definition costs 2, held back while the action is still queued: from 6 credits, 4 can
        // be spent at once. After the answer the balance itself is 4, and the spendable amount
        // must stay 4, not drop to 2.
        QCOMPARE(model.spendableCredits(), credits - 2);
        QTRY_VERIFY_WITH_TIMEOUT(definitionWithText(model, QStringLiteral("zuv hug")).has_value(),
                                 networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(model.state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(model.currentMember()->credits, credits - 2);
        QCOMPARE(model.spendableCredits(), credits - 2);
        QTRY_VERIFY_WITH_TIMEOUT(definitionWithText(*bo->model, QStringLiteral("zuv hug")).has_value(),
                                 networkWaitMs);

        // A picture picked from the disk, prepared as the create screen prepares it.
        const QString picked = ada->folder.filePath(QStringLiteral("picked.jpg"));
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(QColor(0xE8, 0x6A, 0x5C));
        QVERIFY(photo.save(picked, "JPEG"));
        const RorazodovImageResult prepared = RorazodovImageProcessor::prepare(picked);
        QVERIFY2(prepared, qPrintable(prepared.description()));
        const QByteArray png = prepared.value();
        // The longer side is brought down to 512 with the proportions kept: 800 × 0.64 = 512 and
        // 600 × 0.64 = 384. The JPEG comes out as PNG.
        QCOMPARE(QImage::fromData(png, "PNG").size(), QSize(512, 384));
        const QString uploadID = newRequestID();
        // Shared with the callback, which may run after a failed check has already left the slot;
        // a captured local would be gone by then. Empty means not called yet, which differs from a
        // false result.
        auto queued = std::make_shared<std::optional<bool>>();
        model.createDefinition(QStringLiteral("look at this"), png, uploadID, this,
                               [queued](bool result) { *queued = result; });
        QVERIFY(model.isUploadingImage());
        // One picture at a time.
        auto second = std::make_shared<std::optional<bool>>();
        model.createDefinition(QStringLiteral("and this"), png, newRequestID(), this,
                               [second](bool result) { *second = result; });
        QCOMPARE(toastText(model), QStringLiteral("An image is already uploading"));
        QTRY_VERIFY_WITH_TIMEOUT(queued->has_value() && second->has_value(), networkWaitMs);
        QVERIFY(!**second);
        QVERIFY(**queued);
        QVERIFY(!model.isUploadingImage());
        QTRY_VERIFY_WITH_TIMEOUT(definitionWithText(model, QStringLiteral("look at this")).has_value(),
                                 networkWaitMs);
        const RorazodovDefinition pictured = *definitionWithText(model, QStringLiteral("look at this"));
        QVERIFY(pictured.image);
        // Two for the emoji and two for the picture make 4. The refused second picture must cost
        // nothing, or this would be 6.
        QTRY_COMPARE_WITH_TIMEOUT(model.currentMember()->credits, credits - 4, networkWaitMs);

        // The uploader has the bytes without a download; the partner fetches them.
        auto own = std::make_shared<std::optional<QByteArray>>();
        model.imageData(*pictured.image, this, [own](std::optional<QByteArray> bytes) { *own = bytes; });
        QTRY_VERIFY(own->has_value());
        QCOMPARE(**own, png);
        QTRY_VERIFY_WITH_TIMEOUT(definitionWithText(*bo->model, QStringLiteral("look at this")).has_value(),
                                 networkWaitMs);
        // The outer optional says whether the callback ran, the inner one whether it brought
        // bytes. A failed fetch therefore ends the wait and fails the comparison below.
        auto firstView = std::make_shared<std::optional<std::optional<QByteArray>>>();
        auto secondView = std::make_shared<std::optional<std::optional<QByteArray>>>();
        bo->model->imageData(*pictured.image, this,
                             [firstView](std::optional<QByteArray> bytes) { *firstView = bytes; });
        // Asked for before the first request has been waited for; both callers must get the full
        // bytes.
        bo->model->imageData(*pictured.image, this,
                             [secondView](std::optional<QByteArray> bytes) { *secondView = bytes; });
        QTRY_VERIFY_WITH_TIMEOUT(firstView->has_value() && secondView->has_value(), networkWaitMs);
        QCOMPARE(firstView->value(), std::optional<QByteArray>(png));
        QCOMPARE(secondView->value(), std::optional<QByteArray>(png));
    }

    void unpairingDeletesTheRoomOnBothSides()
    {
        bo->model->send(builtIn(QStringLiteral("builtin-cozy")));
        // Bo's last message is through before he unpairs, so no action of his is left queued when
        // the room goes.
        QTRY_VERIFY_WITH_TIMEOUT(bo->model->state().pendingActions.isEmpty(), networkWaitMs);
        QVERIFY(completes([&](auto done) { bo->model->unpair(this, done); }));
        QCOMPARE(toastText(*bo->model), QStringLiteral("Shared pair deleted"));
        QCOMPARE(bo->model->credentials()->roomCode, std::nullopt);
        QCOMPARE(bo->credentialsStore->stored()->roomCode, std::nullopt);
        // Both computers remember the deleted room's code in their defaults; the next start needs
        // it to recognise a stale session.
        QCOMPARE(bo->defaults.string(QStringLiteral("revokedBackendRoomCode")), roomCode);
        QCOMPARE(bo->model->state().snapshot, std::nullopt);
        QCOMPARE(bo->model->selectedSection(), AppSection::pair);
        QCOMPARE(bo->model->connectionStatus(), ConnectionStatus::unpaired);

        AppModel& other = *ada->model;
        // Ada did nothing herself, so this toast is the sign that the deletion reached her. Her
        // credentials, snapshot and outbox must be cleared by then.
        QTRY_COMPARE_WITH_TIMEOUT(toastText(other), QStringLiteral("Your shared pair was deleted"),
                                  networkWaitMs);
        QCOMPARE(other.credentials()->roomCode, std::nullopt);
        QCOMPARE(ada->defaults.string(QStringLiteral("revokedBackendRoomCode")), roomCode);
        QCOMPARE(other.state().snapshot, std::nullopt);
        QVERIFY(other.state().pendingActions.isEmpty());
        QCOMPARE(ada->stateOnDisk().snapshot, std::nullopt);
        QCOMPARE(other.selectedSection(), AppSection::pair);
        QCOMPARE(other.connectionStatus(), ConnectionStatus::unpaired);
        QCOMPARE(other.menuBarIndicator().statusDescription, QStringLiteral("Not paired"));
    }

    void aLaterStartDropsTheRevokedRoom()
    {
        // The keychain still names the deleted room (its save failed when the pair went, say).
        ada->quit();
        // Must happen between quit and start, because the session is read as the model starts.
        ada->keychain = adaPairedCredentials;
        AppModel& model = ada->start();
        // Only the room is dropped, in memory and in the store; the account stays signed in.
        // Without a room there is nothing to reconnect to, and the backend must see no connection
        // from it.
        QCOMPARE(model.credentials()->roomCode, std::nullopt);
        QCOMPARE(ada->credentialsStore->stored()->roomCode, std::nullopt);
        QCOMPARE(model.connectionStatus(), ConnectionStatus::unpaired);
        QCOMPARE(model.selectedSection(), AppSection::pair);
        QVERIFY(!model.socketClient().shouldReconnect());
        QCOMPARE(backend.openConnections(adaPairedCredentials.accountID), 0);
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included after
// it.
QTEST_MAIN(ModelPairingTest)
#include "tst_model_pairing.moc"
