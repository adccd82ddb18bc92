// The pair section driven as a person would, with clicks and typing, against the loopback backend: two
// computers go from nothing to a pair, share and use the invite, sign in again after an expired session, sign
// out, delete the pair, and keep their settings across a restart. Every stage is pictured in both looks.
// The steps run in order and build on one another.
#include "ScreenTestKit.h"

#include "TestBackendProcess.h"
#include "domain/rules/ZuvInvite.h"
#include "kit/OverlayHost.h"
#include "kit/controls/Confirmation.h"
#include "screens/pair/InviteQr.h"
#include "screens/pair/PairParts.h"
#include "screens/pair/PairView.h"
#include "screens/pair/WallpaperSettingsSheet.h"

#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

using namespace screentest;

namespace {

constexpr int networkWaitMs = 15000;

// Receives the links the share menu hands to the desktop.
class LinkCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

int accountsWithEmail(TestBackendProcess& backend, const QString& email)
{
    int count = 0;
    for (const QJsonValue& account : backend.inspect(QStringLiteral("accounts")).value(u"accounts").toArray())
        if (account.toObject().value(u"email").toString() == email)
            ++count;
    return count;
}

// What zbarimg reads from a picture: its symbols' texts, one a line.
QString decodeQr(const QImage& picture, const QString& path)
{
    if (!picture.save(path))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!zbar.waitForFinished(20000))
        return QStringLiteral("<zbarimg did not finish>");
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

class PairJourneyTest : public QObject
{
    Q_OBJECT

    TestBackendProcess backend;
    std::unique_ptr<Computer> ada;
    std::unique_ptr<Computer> bo;
    std::unique_ptr<Popover> adaScreen;
    std::unique_ptr<Popover> boScreen;
    const QString adaEmail = QStringLiteral("ada.lovelace@example.org");
    const QString adaPassword = QStringLiteral("analytical engine");
    QString roomCode;
    TestAccount boAccount;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(startServer(backend), qPrintable(backend.errorString()));
        setLook(ColorScheme::light);
        ada = std::make_unique<Computer>(QDateTime::currentDateTimeUtc());
        bo = std::make_unique<Computer>(QDateTime::currentDateTimeUtc());
    }

    void cleanupTestCase()
    {
        adaScreen.reset();
        boScreen.reset();
        ada.reset();
        bo.reset();
        QVERIFY(backend.stop());
    }

    void createAnAccount()
    {
        adaScreen = std::make_unique<Popover>(ada->start());
        Popover& screen = *adaScreen;
        QCOMPARE(screen.view()->stage(), PairStage::accountChoice());
        QCOMPARE(screen.text(QStringLiteral("pairTitle")), QStringLiteral("Pair your zuvs"));
        // Two choices fit: no scroll bar with nothing to scroll.
        QVERIFY(!screen.contentScrolls());
        snapshot(screen.root.get(), QStringLiteral("01-account-choice"));

        QVERIFY(screen.click(QStringLiteral("chooseCreateAccount")));
        QCOMPARE(screen.view()->stage(), PairStage::accountForm(AccountAccessMode::registerAccount));
        auto* name = screen.find<QLineEdit>(QStringLiteral("nameField"));
        QVERIFY(name);
        QTRY_VERIFY(name->hasFocus());
        QTest::keyClicks(name, QStringLiteral("Ada"));
        // Return moves on from field to field without submitting.
        QTest::keyClick(name, Qt::Key_Return);
        auto* email = screen.find<QLineEdit>(QStringLiteral("emailField"));
        QVERIFY(email->hasFocus());
        QTest::keyClicks(email, adaEmail);
        QTest::keyClick(email, Qt::Key_Return);
        auto* password = screen.find<QLineEdit>(QStringLiteral("passwordField"));
        QVERIFY(password->hasFocus());
        QCOMPARE(password->echoMode(), QLineEdit::Password);

        // Eleven characters: the button stays off and Return does nothing.
        QTest::keyClicks(password, adaPassword.left(11));
        auto* submit = screen.find<PrimaryButton>(QStringLiteral("accountSubmit"));
        QVERIFY(!submit->isEnabled());
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(!ada->model->isPairing());
        QCOMPARE(ada->model->toast(), std::nullopt);
        snapshot(screen.root.get(), QStringLiteral("02-account-form-register"));

        // The fields keep what was typed across the pictures in both looks.
        password = screen.find<QLineEdit>(QStringLiteral("passwordField"));
        submit = screen.find<PrimaryButton>(QStringLiteral("accountSubmit"));
        QCOMPARE(password->text(), adaPassword.left(11));
        QCOMPARE(screen.find<QLineEdit>(QStringLiteral("nameField"))->text(), QStringLiteral("Ada"));
        QTest::keyClicks(password, adaPassword.mid(11));
        QVERIFY(submit->isEnabled());
        // Return twice while the first registration runs: one request, one account.
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(ada->model->isPairing());
        QTRY_COMPARE(submit->title(), QStringLiteral("Connecting…"));
        QVERIFY(!submit->isEnabled());
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->credentials().has_value(), networkWaitMs);
        QTRY_VERIFY(!ada->model->isPairing());
        QCOMPARE(accountsWithEmail(backend, adaEmail), 1);
        QCOMPARE(toastText(*ada->model), QStringLiteral("Signed in — now find your zuv"));
        QCOMPARE(screen.view()->stage(), PairStage::pairChoice());
        QCOMPARE(ada->model->state().localDisplayName, QStringLiteral("Ada"));
        QVERIFY(!screen.contentScrolls());
        snapshot(screen.root.get(), QStringLiteral("03-pair-choice"));
    }

    void createAPairAndShareTheInvite()
    {
        Popover& screen = *adaScreen;
        QVERIFY(screen.click(QStringLiteral("startPair")));
        // While the room is being made, "Start a pair" is off, and so is "Sign out", whose end the room's
        // answer would otherwise undo.
        QVERIFY(ada->model->isPairing());
        QTRY_VERIFY(!screen.find<QAbstractButton>(QStringLiteral("startPair"))->isEnabled());
        QVERIFY(screen.find<QAbstractButton>(QStringLiteral("joinInvite"))->isEnabled());
        QVERIFY(!screen.find<QAbstractButton>(QStringLiteral("signOut"))->isEnabled());
        // Without an update feed the update check stays off.
        QVERIFY(!screen.find<QAbstractButton>(QStringLiteral("updatesButton"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(screen.find(QStringLiteral("inviteSection")), networkWaitMs);
        roomCode = *ada->model->credentials()->roomCode;
        QCOMPARE(toastText(*ada->model), QStringLiteral("Pair created — share the invite"));
        QCOMPARE(screen.text(QStringLiteral("pairTitle")), QStringLiteral("Your zuv link"));
        QCOMPARE(screen.text(QStringLiteral("pairTitleLine")), QStringLiteral("Waiting for your zuv…"));
        QCOMPARE(screen.find<AvatarBadge>(QStringLiteral("partnerAvatar"))->initial(), QStringLiteral("Y"));
        QCOMPARE(screen.find<AvatarBadge>(QStringLiteral("ownAvatar"))->initial(), QStringLiteral("A"));
        QCOMPARE(screen.text(QStringLiteral("statusLabel")), ada->model->partnerStatusLabel());
        // The invite and the settings are longer than the popover: they scroll.
        QVERIFY(screen.contentScrolls());
        snapshot(screen.root.get(), QStringLiteral("04-paired-waiting"));

        // The code alone replaces whatever the clipboard held.
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
        QVERIFY(screen.click(QStringLiteral("copyCode")));
        QCOMPARE(clipboardText(), roomCode);
        QCOMPARE(toastText(*ada->model), QStringLiteral("Pair code copied"));

        const QString link = ZuvInvite::shareURL(roomCode).toString();
        QCOMPARE(link, QStringLiteral("https://twinkell.app/join/") + roomCode);
        QVERIFY(screen.click(QStringLiteral("copyLink")));
        QCOMPARE(clipboardText(), link);
        QCOMPARE(toastText(*ada->model), QStringLiteral("Invite link copied"));

        // The share menu: copy, and e-mail through the desktop.
        auto* menu = screen.find<QAbstractButton>(QStringLiteral("shareInvite"))
                         ->findChild<QMenu*>(QStringLiteral("shareMenu"));
        QVERIFY(menu);
        QVERIFY(screen.click(QStringLiteral("shareInvite")));
        QTRY_VERIFY(menu->isVisible());
        menu->close();
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
        menu->findChild<QAction*>(QStringLiteral("shareCopyLink"))->trigger();
        QCOMPARE(clipboardText(), link);
        LinkCatcher mail;
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mail, "open");
        menu->findChild<QAction*>(QStringLiteral("shareByMail"))->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QCOMPARE(mail.opened.size(), 1);
        QCOMPARE(mail.opened.first().scheme(), QStringLiteral("mailto"));
        QVERIFY(QUrlQuery(mail.opened.first())
                    .queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                    .contains(link));
    }

    void theQrCodeReadsAsTheInviteLink()
    {
        const QString link = ZuvInvite::shareURL(roomCode).toString(QUrl::FullyEncoded);
        // The picture as made: 8 pixels a module.
        const std::optional<QImage> made = inviteQrImage(ZuvInvite::shareURL(roomCode));
        QVERIFY(made);
        QCOMPARE(made->width() % invite_qr::pixelsPerModule, 0);
        QCOMPARE(decodeQr(*made, artifactDir() + QStringLiteral("/invite-qr.png")), link);
        // The picture as shown on the screen, at twice the pixel density.
        QWidget* shown = adaScreen->find(QStringLiteral("inviteQr"));
        QVERIFY(shown);
        QImage onScreen(shown->size() * 2, QImage::Format_ARGB32_Premultiplied);
        onScreen.setDevicePixelRatio(2);
        onScreen.fill(Qt::white);
        shown->render(&onScreen);
        QCOMPARE(decodeQr(onScreen, artifactDir() + QStringLiteral("/invite-qr-shown.png")), link);
    }

    void joinWithATypedCode()
    {
        boAccount = backend.registerAccount(QStringLiteral("Bo"));
        QVERIFY(boAccount.isValid());
        boScreen = std::make_unique<Popover>(bo->start());
        Popover& screen = *boScreen;

        QVERIFY(screen.click(QStringLiteral("chooseSignIn")));
        QCOMPARE(screen.view()->stage(), PairStage::accountForm(AccountAccessMode::login));
        QVERIFY(!screen.find(QStringLiteral("nameField")));
        auto* email = screen.find<QLineEdit>(QStringLiteral("emailField"));
        QTRY_VERIFY(email->hasFocus());
        QTest::keyClicks(email, boAccount.email);
        QTest::keyClick(email, Qt::Key_Return);
        auto* password = screen.find<QLineEdit>(QStringLiteral("passwordField"));
        QTest::keyClicks(password, boAccount.password);
        snapshot(screen.root.get(), QStringLiteral("05-account-form-login"));
        QCOMPARE(screen.find<QLineEdit>(QStringLiteral("passwordField"))->text(), boAccount.password);
        QVERIFY(screen.click(QStringLiteral("accountSubmit")));
        QTRY_VERIFY_WITH_TIMEOUT(bo->model->hasAccount() && !bo->model->isPairing(), networkWaitMs);
        QCOMPARE(screen.view()->stage(), PairStage::pairChoice());
        QVERIFY(screen.find<QLineEdit>(QStringLiteral("passwordField")) == nullptr);

        QVERIFY(screen.click(QStringLiteral("joinInvite")));
        QCOMPARE(screen.view()->stage(), PairStage::joinEntry());
        auto* invite = screen.find<QLineEdit>(QStringLiteral("inviteField"));
        QTRY_VERIFY(invite->hasFocus());
        auto* review = screen.find<PrimaryButton>(QStringLiteral("reviewInvite"));
        QTest::keyClicks(invite, QStringLiteral("   "));
        QVERIFY(!review->isEnabled());
        // Return still asks the model, which refuses the blank entry.
        QTest::keyClick(invite, Qt::Key_Return);
        QTRY_COMPARE(toastText(*bo->model),
                     QStringLiteral("Enter an 8-character code or Twinkell invite link"));
        QCOMPARE(screen.view()->stage(), PairStage::joinEntry());
        QVERIFY(!screen.contentScrolls());
        snapshot(screen.root.get(), QStringLiteral("06-join-entry"));

        invite = screen.find<QLineEdit>(QStringLiteral("inviteField"));
        invite->clear();
        QTest::keyClicks(invite,
                         QStringLiteral("  ") + roomCode.toLower().insert(4, u'-') + QStringLiteral(" "));
        QVERIFY(screen.find<PrimaryButton>(QStringLiteral("reviewInvite"))->isEnabled());
        QVERIFY(screen.click(QStringLiteral("reviewInvite")));
        QCOMPARE(screen.view()->stage(), PairStage::inviteReview());
        QTRY_COMPARE_WITH_TIMEOUT(screen.text(QStringLiteral("reviewTitle")), QStringLiteral("Join Ada?"),
                                  networkWaitMs);
        QCOMPARE(screen.text(QStringLiteral("reviewDetail")),
                 QStringLiteral("You’ll share a private Twinkell pair."));
        QCOMPARE(screen.text(QStringLiteral("reviewCode")), roomCode);
        QVERIFY(!screen.contentScrolls());
        snapshot(screen.root.get(), QStringLiteral("07-invite-review"));

        QVERIFY(screen.click(QStringLiteral("joinPair")));
        QTRY_VERIFY_WITH_TIMEOUT(bo->model->credentials()->roomCode == roomCode, networkWaitMs);
        QCOMPARE(toastText(*bo->model), QStringLiteral("Paired! Welcome, zuvs 🫶"));
        QTRY_VERIFY_WITH_TIMEOUT(bo->model->partner().has_value(), networkWaitMs);
        screen.view();
        QTRY_COMPARE(screen.text(QStringLiteral("pairTitleLine")), QStringLiteral("Bo + Ada"));
        QVERIFY(!screen.find(QStringLiteral("inviteSection")));

        // On the first computer the invite gives way to the two names once the partner is in.
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->partner().has_value(), networkWaitMs);
        QTRY_VERIFY(!adaScreen->find(QStringLiteral("inviteSection")));
        QCOMPARE(adaScreen->text(QStringLiteral("pairTitleLine")), QStringLiteral("Ada + Bo"));
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->isSocketOnline() &&
                                     ada->model->partnerPresence() != PartnerPresence::offline,
                                 networkWaitMs);
        const auto tone = [](Popover& popover) {
            return StatusDotTone(popover.find(QStringLiteral("statusDot"))->property("tone").toInt());
        };
        QTRY_COMPARE(tone(*adaScreen),
                     partnerStatusTone(ConnectionStatus::online, ada->model->partnerPresence()));
        QCOMPARE(adaScreen->text(QStringLiteral("statusLabel")), ada->model->partnerStatusLabel());
        QVERIFY(tone(*adaScreen) != StatusDotTone::secondary);
        snapshot(adaScreen->root.get(), QStringLiteral("08-paired"));
    }

    void anInviteFromOutsideBeforeHavingAnAccount()
    {
        Computer cleo(QDateTime::currentDateTimeUtc());
        Popover screen(cleo.start());

        // A link to a full pair: the review says so and still offers to join; Cancel leads back to the start.
        cleo.model->handleInviteURL(ZuvInvite::shareURL(roomCode));
        QCOMPARE(screen.view()->stage(), PairStage::inviteReview());
        QTRY_COMPARE(screen.text(QStringLiteral("reviewTitle")), QStringLiteral("Checking invite…"));
        QVERIFY(!screen.find<QAbstractButton>(QStringLiteral("joinPair"))->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(screen.text(QStringLiteral("reviewTitle")),
                                  QStringLiteral("This pair already has two zuvs"), networkWaitMs);
        QCOMPARE(screen.text(QStringLiteral("reviewDetail")),
                 QStringLiteral("If this is your existing pair, sign in and continue with this code."));
        QVERIFY(screen.find<QAbstractButton>(QStringLiteral("joinPair"))->isEnabled());
        snapshot(screen.root.get(), QStringLiteral("07b-invite-review-full-pair"));
        QVERIFY(screen.click(QStringLiteral("cancelInvite")));
        QCOMPARE(screen.view()->stage(), PairStage::accountChoice());
        QCOMPARE(cleo.model->pendingInviteCode(), std::nullopt);
        QCOMPARE(cleo.model->invitePreview(), std::nullopt);

        // An invite arriving while the account form is open switches to its review at once.
        const TestAccount dana = backend.registerAccount(QStringLiteral("Dana"));
        const std::optional<QString> danasRoom = backend.createRoom(dana);
        QVERIFY(danasRoom);
        QVERIFY(screen.click(QStringLiteral("chooseCreateAccount")));
        QTest::keyClicks(screen.find<QLineEdit>(QStringLiteral("nameField")), QStringLiteral("Cleo"));
        cleo.model->handleInviteURL(ZuvInvite::shareURL(*danasRoom));
        QCOMPARE(screen.view()->stage(), PairStage::inviteReview());
        QTRY_COMPARE_WITH_TIMEOUT(screen.text(QStringLiteral("reviewTitle")), QStringLiteral("Join Dana?"),
                                  networkWaitMs);

        // Joining without an account: the invite is kept, confirmed, for after the registration.
        QVERIFY(screen.click(QStringLiteral("joinPair")));
        QTRY_COMPARE(screen.view()->stage(), PairStage::accountChoice());
        QCOMPARE(cleo.model->pendingInviteCode(), danasRoom);
        QVERIFY(cleo.model->pendingInviteConfirmed());

        QVERIFY(screen.click(QStringLiteral("chooseCreateAccount")));
        // The name typed before the detour is still there.
        QCOMPARE(screen.find<QLineEdit>(QStringLiteral("nameField"))->text(), QStringLiteral("Cleo"));
        QTest::keyClicks(screen.find<QLineEdit>(QStringLiteral("emailField")),
                         QStringLiteral("cleo@example.org"));
        QTest::keyClicks(screen.find<QLineEdit>(QStringLiteral("passwordField")),
                         QStringLiteral("twelve chars!"));
        QVERIFY(screen.click(QStringLiteral("accountSubmit")));
        QTRY_VERIFY_WITH_TIMEOUT(
            cleo.model->credentials() && cleo.model->credentials()->roomCode == danasRoom, networkWaitMs);
        QCOMPARE(toastText(*cleo.model), QStringLiteral("Paired! Welcome, zuvs 🫶"));
        QCOMPARE(cleo.model->pendingInviteCode(), std::nullopt);
    }

    void signInAgainAfterTheSessionExpired()
    {
        adaScreen.reset();
        ada->quit();
        ada->keychain->expiresAtMilliseconds = ada->clock.now().toMSecsSinceEpoch() - 1000;
        adaScreen = std::make_unique<Popover>(ada->start());
        Popover& screen = *adaScreen;
        QCOMPARE(ada->model->connectionStatus(), ConnectionStatus::expired);
        QVERIFY(screen.find(QStringLiteral("expiredContent")));
        QCOMPARE(screen.text(QStringLiteral("pairTitle")), QStringLiteral("Sign in again"));
        QCOMPARE(screen.text(QStringLiteral("pairSubtitle")),
                 QStringLiteral("Your Twinkell session expired."));
        // Nothing of the old session is filled in.
        auto* email = screen.find<QLineEdit>(QStringLiteral("emailField"));
        QVERIFY(email->text().isEmpty());
        snapshot(screen.root.get(), QStringLiteral("09-expired"));

        // Open, as the tray icon opens it: the section a sign-in leads to takes the focus on.
        screen.root->popoverShown();
        email = screen.find<QLineEdit>(QStringLiteral("emailField"));
        email->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(email, adaEmail);
        auto* password = screen.find<QLineEdit>(QStringLiteral("passwordField"));
        QTest::keyClicks(password, adaPassword);
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->connectionStatus() != ConnectionStatus::expired, networkWaitMs);
        QTRY_VERIFY(!ada->model->isPairing());
        QCOMPARE(toastText(*ada->model), QStringLiteral("Signed in — pair restored"));
        QCOMPARE(ada->model->credentials()->roomCode, roomCode);
        // The popover goes on to the home section, and so does the focus of a person who signed in by the
        // keyboard: its first control, with its ring, not the header's first.
        QCOMPARE(ada->model->selectedSection(), AppSection::home);
        QWidget* home = screen.find(QStringLiteral("homeView"));
        QVERIFY(home);
        // Until the room has come and made them, the section itself holds the focus for its first control.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && QApplication::focusWidget() != home &&
                                     home->isAncestorOf(QApplication::focusWidget()),
                                 networkWaitMs);
        auto* focused = qobject_cast<PressButton*>(QApplication::focusWidget());
        QVERIFY2(focused && focused->showsFocusRing(), qPrintable(QApplication::focusWidget()->objectName()));
        QTRY_VERIFY(screen.view() && screen.find(QStringLiteral("pairedContent")));
        QCOMPARE(screen.text(QStringLiteral("pairTitle")), QStringLiteral("Your zuv link"));
    }

    void signingOutWithQueuedSendsAsksFirst()
    {
        Popover& screen = *boScreen;
        QTRY_VERIFY_WITH_TIMEOUT(bo->model->isSocketOnline(), networkWaitMs);
        QVERIFY(holdAnswers(backend, boAccount.id));
        bo->model->send(RorazodovDefinition::defaults().at(0));
        QCOMPARE(bo->model->state().pendingActions.size(), 1);

        screen.view();
        QVERIFY(screen.click(QStringLiteral("settingsSignOut")));
        QTRY_VERIFY(screen.overlaySettled(QStringLiteral("signOutDialog")));
        QVERIFY(screen.text(QStringLiteral("dialogMessage")).startsWith(QStringLiteral("1 queued send is")));
        snapshot(screen.root.get(), QStringLiteral("10-sign-out-question"));
        QVERIFY(screen.click(QStringLiteral("cancelAction")));
        QTRY_VERIFY(!screen.find(QStringLiteral("signOutDialog")));
        QVERIFY(bo->model->hasAccount());
        QCOMPARE(bo->model->state().pendingActions.size(), 1);

        QVERIFY(screen.click(QStringLiteral("settingsSignOut")));
        QTRY_VERIFY(screen.overlaySettled(QStringLiteral("signOutDialog")));
        QVERIFY(screen.click(QStringLiteral("confirmAction")));
        QTRY_VERIFY_WITH_TIMEOUT(!bo->model->hasAccount(), networkWaitMs);
        QVERIFY(releaseAnswers(backend));
        QCOMPARE(toastText(*bo->model), QStringLiteral("Signed out on this computer"));
        QTRY_VERIFY(screen.view() && screen.view()->stage() == PairStage::accountChoice());
        QVERIFY(screen.find(QStringLiteral("accountChoice")));
    }

    void signingOutWithNothingQueuedActsAtOnce()
    {
        // Bo signs in again, back into the pair; with an empty outbox the settings row signs out at once.
        Popover& screen = *boScreen;
        QVERIFY(screen.click(QStringLiteral("chooseSignIn")));
        auto* email = screen.find<QLineEdit>(QStringLiteral("emailField"));
        QTest::keyClicks(email, boAccount.email);
        auto* password = screen.find<QLineEdit>(QStringLiteral("passwordField"));
        QTest::keyClicks(password, boAccount.password);
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(bo->model->credentials() && bo->model->credentials()->roomCode == roomCode,
                                 networkWaitMs);
        QTRY_VERIFY(!bo->model->isPairing());
        screen.view();
        QTRY_VERIFY(screen.find(QStringLiteral("pairedContent")));
        QVERIFY(bo->model->state().pendingActions.isEmpty());
        QVERIFY(screen.click(QStringLiteral("settingsSignOut")));
        QVERIFY(!screen.find(QStringLiteral("signOutDialog")));
        QTRY_VERIFY_WITH_TIMEOUT(!bo->model->hasAccount(), networkWaitMs);
    }

    void unpairAfterTheConfirmation()
    {
        Popover& screen = *adaScreen;
        screen.view();
        QVERIFY(screen.click(QStringLiteral("settingsDeletePair")));
        QTRY_VERIFY(screen.overlaySettled(QStringLiteral("unpairDialog")));
        QCOMPARE(screen.text(QStringLiteral("dialogTitle")), QStringLiteral("Unpair this computer?"));
        QCOMPARE(
            screen.text(QStringLiteral("dialogMessage")),
            QStringLiteral("The shared room, both inboxes, and queued sends will be deleted. Your account "
                           "stays signed in."));
        // Only the dialog: nothing is deleted yet.
        QCOMPARE(ada->model->credentials()->roomCode, roomCode);
        snapshot(screen.root.get(), QStringLiteral("11-unpair-question"));
        QVERIFY(screen.click(QStringLiteral("confirmAction")));
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->credentials() && !ada->model->credentials()->roomCode,
                                 networkWaitMs);
        QVERIFY(ada->model->hasAccount());
        QTRY_VERIFY(screen.view() && screen.view()->stage() == PairStage::pairChoice());
        QVERIFY(screen.find(QStringLiteral("pairChoice")));
    }

    void backNavigation()
    {
        Popover& screen = *adaScreen;
        QVERIFY(screen.click(QStringLiteral("joinInvite")));
        QCOMPARE(screen.view()->stage(), PairStage::joinEntry());
        QVERIFY(screen.click(QStringLiteral("pairBack")));
        QCOMPARE(screen.view()->stage(), PairStage::pairChoice());
        // Back on the root stage leaves for home and keeps the stage.
        QVERIFY(screen.click(QStringLiteral("pairBack")));
        QCOMPARE(ada->model->selectedSection(), AppSection::home);

        // An invite from outside opens its review at once; back clears it.
        QVERIFY(screen.view());
        QVERIFY(screen.click(QStringLiteral("joinInvite")));
        ada->model->handleInviteURL(QUrl(QStringLiteral("twinkell://join/ZZZZ2345")));
        QCOMPARE(screen.view()->stage(), PairStage::inviteReview());
        QTRY_VERIFY_WITH_TIMEOUT(!ada->model->isPairing(), networkWaitMs);
        QVERIFY(screen.click(QStringLiteral("pairBack")));
        QCOMPARE(ada->model->pendingInviteCode(), std::nullopt);
        QCOMPARE(ada->model->invitePreview(), std::nullopt);
        QCOMPARE(screen.view()->stage(), PairStage::joinEntry());
    }

    void signOutFromTheExpiredScreen()
    {
        adaScreen.reset();
        ada->quit();
        ada->keychain->expiresAtMilliseconds = ada->clock.now().toMSecsSinceEpoch() - 1000;
        adaScreen = std::make_unique<Popover>(ada->start());
        Popover& screen = *adaScreen;
        QVERIFY(screen.find(QStringLiteral("expiredContent")));
        // Without a room, back acts on the hidden stage (here the root, so the popover goes home).
        QVERIFY(screen.click(QStringLiteral("pairBack")));
        QCOMPARE(ada->model->selectedSection(), AppSection::home);
        QVERIFY(screen.view()->shownContent() == PairContent::expired);
        // Nothing queued: signing out needs no question.
        QVERIFY(screen.click(QStringLiteral("signOut")));
        QVERIFY(!screen.find(QStringLiteral("signOutDialog")));
        QTRY_VERIFY_WITH_TIMEOUT(!ada->model->hasAccount(), networkWaitMs);
        QCOMPARE(toastText(*ada->model), QStringLiteral("Signed out on this computer"));
        QTRY_COMPARE(screen.view()->stage(), PairStage::accountChoice());
        QVERIFY(screen.find(QStringLiteral("accountChoice")));
    }
};

QTEST_MAIN(PairJourneyTest)
#include "tst_pair_journey.moc"
