// The account and pairing flows: sign-in, expiry, sign-out, creating and joining a pair, invites, unpairing.
#include "AppModel.h"

#include "DefinitionText.h"
#include "PairingRules.h"

#include "backend/BackendConfiguration.h"
#include "domain/rules/ZuvInvite.h"

#include <QClipboard>
#include <QGuiApplication>

// Checks the form, asks the server, saves the session in the keyring and only then lets signedIn
// change the model. A refusal by the server or by the keyring shows a toast and leaves the session
// in use as it was. Every way out hands on done.
void AppModel::authenticate(AccountAccessMode mode, const QString& email, const QString& password,
                            const QString& displayName, QObject* context, Completion done)
{
    done = boundTo(context, std::move(done));
    const QUrl serverURL = BackendConfiguration::serverURL();
    // Cleaned before it is cut, so the length limit counts the characters that are left after
    // cleaning.
    const QString name = DefinitionText::leftCharacters(DefinitionText::cleanPhrase(displayName),
                                                        DefinitionText::maxDisplayNameLength);
    const QString trimmedEmail = email.trimmed();
    // Only registering needs a name; when signing in, an empty one is passed on as it is.
    if (mode == AccountAccessMode::registerAccount && name.isEmpty()) {
        showToast(QStringLiteral("Add your name"), ToastMessage::Kind::error);
        return later(std::move(done));
    }
    // The email is judged after trimming, the password as typed: an email of three spaces is
    // refused, a password of three spaces goes to the server.
    if (trimmedEmail.isEmpty() || password.isEmpty()) {
        showToast(QStringLiteral("Add your email and password"), ToastMessage::Kind::error);
        return later(std::move(done));
    }
    // Taken before the request, because the session may have changed by the time the answers
    // arrive. signedIn compares these two with the new session to decide what happens to the
    // outbox.
    const std::optional<QString> previousAccount = ownID();
    const std::optional<QString> previousRoom = m_credentials ? m_credentials->roomCode : std::nullopt;
    // From here each path must end the request once: the two error branches below do it
    // themselves, and signedIn does it on success. The form checks above return before it has
    // started.
    pairingRequestStarted();
    m_backendAPI.authenticate(
        serverURL, mode, trimmedEmail, password, name, this,
        [this, serverURL, previousAccount, previousRoom, done](BackendResult<AuthenticatedSession> result) {
            if (!result) {
                showToast(result.error().description(), ToastMessage::Kind::error);
                pairingRequestEnded();
                if (done)
                    done();
                return;
            }
            const AuthenticatedSession& session = result.value();
            const BackendCredentials credentials{
                .serverURL = serverURL,
                .roomCode = session.roomCode,
                .accountID = session.accountID,
                .email = session.email,
                .token = session.token,
                .expiresAtMilliseconds = session.expiresAtMs,
            };
            // The keychain first: when it refuses, nothing of the old session (its outbox above all) is
            // touched. It may wait for a person at its prompt; the request stays running meanwhile.
            m_credentialsStore->save(credentials, this,
                                     [this, session, credentials, previousAccount, previousRoom,
                                      done](std::optional<CredentialsStoreError> error) {
                                         if (error) {
                                             showToast(error->description(), ToastMessage::Kind::error);
                                             pairingRequestEnded();
                                             if (done)
                                                 done();
                                             return;
                                         }
                                         signedIn(session, credentials, previousAccount, previousRoom, done);
                                     });
        });
}

// Replaces the old session in the model once the keyring holds the new one. It takes over the
// request that authenticate started, so each path through it has to reach finish.
void AppModel::signedIn(const AuthenticatedSession& session, const BackendCredentials& credentials,
                        const std::optional<QString>& previousAccount,
                        const std::optional<QString>& previousRoom, Completion done)
{
    // The keyring works again, whatever it said at start-up.
    setKeyringProblem(std::nullopt);
    // Without a session read from the keyring, the cached room says whose outbox it holds.
    const bool samePair = PairingRules::keepsOutboxOnSignIn(previousAccount, previousRoom, m_state,
                                                            session.accountID, session.roomCode);
    // The answer had to be worked out before the account and snapshot are replaced below, since
    // the rule reads m_state. Unless it is the same pair, the queued actions go, or they would be
    // left waiting under a session they were not made for.
    if (!samePair) {
        m_state.pendingActions.clear();
        endOutboxStall();
    }
    settleRoomNow();
    clearImageMemory();
    setCredentials(credentials);
    m_state.localDisplayName = session.displayName;
    m_state.accountID = session.accountID;
    // Dropped even when the pair is the same: the outbox can outlive a sign-in, the cached room
    // does not.
    m_state.snapshot.reset();
    // Published and saved only when the name, account, snapshot and outbox belong together, so
    // neither the screens nor the saved state get a mix of two sessions.
    publishState();
    saveState();
    if (!session.roomCode) {
        // The previous session's room must not go on delivering into this one.
        m_outboxWindow.clear();
        m_socketClient->forgetSession();
    }
    setConnectionStatus(session.roomCode ? ConnectionStatus::connecting : ConnectionStatus::unpaired);

    // Ends the request that authenticate started, then reports back. It is handed on as the
    // completion when an invite is joined first.
    const auto finish = [this, done] {
        pairingRequestEnded();
        if (done)
            done();
    };
    // An invite confirmed before signing in is joined now. requestRoom starts a request of its own
    // inside the one still running: it ends its own, then calls finish, which ends the outer one,
    // so two starts meet two ends.
    if (m_pendingInviteConfirmed && !session.roomCode) {
        joinPendingInvite(finish);
        return;
    }
    if (session.roomCode) {
        // An account that already has a room cannot join another (requestRoom turns it away), so a
        // waiting invite is dropped.
        clearPendingInvite();
        setSelectedSection(AppSection::home);
        m_socketClient->connectUsing(credentials);
        showToast(QStringLiteral("Signed in — pair restored"), ToastMessage::Kind::success);
    } else {
        showToast(QStringLiteral("Signed in — now find your zuv"), ToastMessage::Kind::success);
    }
    finish();
}

// The common answer to a failed call made with a session: a refused token leads to the sign-in
// form, and other errors are only shown as a toast.
void AppModel::handleAuthenticatedAPIError(const BackendCallError& error)
{
    if (error.isUnauthorized())
        expireSession();
    else
        showToast(error.description(), ToastMessage::Kind::error);
}

// Moves the model to expired but clears neither the credentials nor the outbox itself, so signing
// in again to the same pair can keep what was queued.
void AppModel::expireSession()
{
    // Several calls may be refused for the same token; only the first one needs to act.
    if (m_connectionStatus == ConnectionStatus::expired)
        return;
    m_socketClient->markExpired();
    // The client reports the change (and the model then says so) only when it was not expired already; the
    // model follows either way, so the re-login form shows.
    if (m_connectionStatus != ConnectionStatus::expired)
        connectionStatusReported(ConnectionStatus::expired);
}

void AppModel::reconnect()
{
    m_socketClient->reconnectNow();
}

// Works outwards in: the server's logout, then the keyring, then the model through
// forgetLocalPair. Both answers may take a while, so the session is compared again after each of
// them.
void AppModel::signOut(QObject* context, Completion done)
{
    done = boundTo(context, std::move(done));
    if (!m_credentials)
        return later(std::move(done));
    // A copy, because the callbacks need the session being signed out even if m_credentials has
    // changed by then.
    const BackendCredentials credentials = *m_credentials;
    // Pairing and unpairing would contradict it: the screens hold them back until it has ended.
    pairingRequestStarted();
    // The server's answer is not looked at: someone offline can still sign out on this computer.
    m_backendAPI.logout(credentials, this, [this, credentials, done](const BackendResult<Done>&) {
        const auto finish = [this, done] {
            pairingRequestEnded();
            if (done)
                done();
        };
        // Another session may have been stored while the server was answering; clearing the
        // keyring now would remove that one.
        if (!isCurrentSession(credentials))
            return finish();
        // Signed out once the keyring has let the session go (it may wait for a person at its prompt).
        m_credentialsStore->clear(
            this, [this, credentials, finish](std::optional<CredentialsStoreError> error) {
                // A refusal is only logged, and the model still lets go of the session below.
                if (error)
                    qWarning("The session could not be removed from the keyring: %s",
                             qPrintable(error->description()));
                if (isCurrentSession(credentials)) {
                    // Nothing is kept, so the account goes along with the pair. unpair passes
                    // credentials here instead and stays signed in.
                    forgetLocalPair(std::nullopt);
                    showToast(QStringLiteral("Signed out on this computer"), ToastMessage::Kind::queued);
                }
                finish();
            });
    });
}

void AppModel::createPair(QObject* context, Completion done)
{
    // The empty second argument means a refusal needs no step of its own: requestRoom already
    // shows the error or expires the session.
    requestRoom(
        [this](const BackendCredentials& credentials, BackendCallback<RoomSnapshot> answer) {
            m_backendAPI.createRoom(credentials.serverURL, credentials.token, this, std::move(answer));
        },
        {},
        [this] { showToast(QStringLiteral("Pair created — share the invite"), ToastMessage::Kind::success); },
        boundTo(context, std::move(done)));
}

// The course shared by creating and joining a room. request makes the server call, refused runs on
// an error before the usual error handling, and entered runs once finishPairing has taken the room
// up. done is called whichever way it ends, so it alone does not mean success.
void AppModel::requestRoom(const RoomRequest& request, std::function<void(const BackendCallError&)> refused,
                           std::function<void()> entered, Completion done)
{
    // Needs a session without a room. Otherwise nothing is sent, and neither refused nor entered
    // runs.
    if (!m_credentials || m_credentials->roomCode)
        return later(std::move(done));
    const BackendCredentials credentials = *m_credentials;
    pairingRequestStarted();
    request(credentials, [this, credentials, refused, entered, done](BackendResult<RoomSnapshot> result) {
        // An outdated answer calls neither callback, so a joined invite stays pending, but the
        // request is still ended below.
        if (!isCurrentSession(credentials)) {
            // The person signed out, signed in elsewhere or paired otherwise meanwhile: that choice stands.
        } else if (!result) {
            // First, so that a hopeless invite is already gone when the error is shown.
            if (refused)
                refused(result.error());
            handleAuthenticatedAPIError(result.error());
        } else {
            BackendCredentials paired = credentials;
            // The room code is taken from the server's answer, which serves both cases: a created
            // room has no code until then.
            paired.roomCode = result.value().roomCode;
            finishPairing(paired, result.value(), m_state.localDisplayName, entered, done);
            // finishPairing ends the request and calls done itself; going on to the lines below
            // would do both twice.
            return;
        }
        pairingRequestEnded();
        if (done)
            done();
    });
}

// Takes up a room the server has granted. The keyring is written first and the model changed only
// after it agrees, so a refusal leaves the model without the room.
void AppModel::finishPairing(const BackendCredentials& credentials, const RoomSnapshot& snapshot,
                             const QString& name, std::function<void()> entered, Completion done)
{
    // The session as it stands before the save, which may wait for a person. Comparing the whole
    // optional afterwards notices a sign-out (now empty) as well as a different session.
    const std::optional<BackendCredentials> before = m_credentials;
    const auto ended = [this, done] {
        pairingRequestEnded();
        if (done)
            done();
    };
    m_credentialsStore->save(credentials, this,
                             [this, credentials, snapshot, name, before, entered,
                              ended](std::optional<CredentialsStoreError> error) {
                                 if (error) {
                                     showToast(error->description(), ToastMessage::Kind::error);
                                     return ended();
                                 }
                                 // Signed out or into another session while the keyring was busy: that choice
                                 // stands (its own keyring call, made after this one, leaves the keyring as
                                 // it wants it).
                                 if (m_credentials != before)
                                     return ended();
                                 // Done while the old credentials and snapshot are still in place,
                                 // in the same order as in signedIn and forgetLocalPair.
                                 settleRoomNow();
                                 clearImageMemory();
                                 // The mark that unpair leaves on a deleted room has served its
                                 // purpose once another room is entered.
                                 m_defaults.remove(QString::fromUtf16(revokedRoomCodeKey));
                                 setCredentials(credentials);
                                 m_state.localDisplayName = name;
                                 m_state.accountID = credentials.accountID;
                                 m_state.snapshot = snapshot;
                                 // What was known about an earlier partner does not apply here;
                                 // the new one counts as offline until reported otherwise.
                                 setPartnerPresence(PartnerPresence::offline);
                                 // Actions queued before this room was entered must not be
                                 // delivered into it.
                                 m_state.pendingActions.clear();
                                 endOutboxStall();
                                 publishState();
                                 saveState();
                                 m_socketClient->connectUsing(credentials);
                                 // Runs after the model has the room and before the request ends.
                                 // For a join, this is where the invite is cleared.
                                 entered();
                                 ended();
                             });
}

// Stores the invite and fetches its preview without joining anything. No account is needed, since
// only the server address and the code are sent. If the preview fails, the code stays pending and
// can still be confirmed.
void AppModel::reviewInvite(const QString& input, QObject* context, Completion done)
{
    done = boundTo(context, std::move(done));
    const std::optional<QString> code = ZuvInvite::code(input);
    if (!code) {
        showToast(QStringLiteral("Enter an 8-character code or Twinkell invite link"),
                  ToastMessage::Kind::error);
        return later(std::move(done));
    }
    // Stored as unconfirmed, which also withdraws an earlier confirmation: otherwise the next
    // sign-in would join a code nobody agreed to.
    setPendingInvite(code, false);
    // The preview of an earlier code must not stand beside the new one while the request runs.
    setInvitePreview(std::nullopt);
    pairingRequestStarted();
    m_backendAPI.previewInvite(BackendConfiguration::serverURL(), *code, this,
                               [this, done](BackendResult<InvitePreview> result) {
                                   if (result)
                                       setInvitePreview(result.value());
                                   else
                                       showToast(result.error().description(), ToastMessage::Kind::error);
                                   pairingRequestEnded();
                                   if (done)
                                       done();
                               });
}

// The one place here that writes the invite, to the model and to the stored defaults together, so
// that both tell the same story after a restart.
void AppModel::setPendingInvite(const std::optional<QString>& code, bool confirmed)
{
    assign(m_pendingInviteCode, code, &AppModel::pendingInviteCodeChanged);
    // Without a code there is nothing to confirm: an empty code with confirmed set to true still
    // gives false.
    assign(m_pendingInviteConfirmed, code.has_value() && confirmed, &AppModel::pendingInviteConfirmedChanged);
    const QString codeKey = QString::fromUtf16(pendingInviteCodeKey);
    const QString confirmedKey = QString::fromUtf16(pendingInviteConfirmedKey);
    if (code) {
        m_defaults.setString(codeKey, *code);
        m_defaults.setBool(confirmedKey, m_pendingInviteConfirmed);
    } else {
        m_defaults.remove(codeKey);
        m_defaults.remove(confirmedKey);
    }
}

void AppModel::clearPendingInvite()
{
    setPendingInvite(std::nullopt, false);
    setInvitePreview(std::nullopt);
}

// Needs a session, as m_credentials is read without a test; both callers ask hasRoom() first.
void AppModel::showAlreadyPaired(const QString& code)
{
    if (m_credentials->roomCode == code)
        showToast(QStringLiteral("This computer is already using that pair"), ToastMessage::Kind::success);
    else
        showToast(QStringLiteral("This computer is already paired"), ToastMessage::Kind::error);
}

// The person's yes to the pending invite. Signed in, it is joined at once. Signed out, only the
// confirmation is stored, and signedIn or keyringReadAgain joins it when a session arrives.
void AppModel::confirmPendingInvite(QObject* context, Completion done)
{
    done = boundTo(context, std::move(done));
    if (!m_pendingInviteCode)
        return later(std::move(done));
    if (hasRoom()) {
        // Joining would leave the current pair behind with its outbox; the invite cannot be used from here.
        showAlreadyPaired(*m_pendingInviteCode);
        clearPendingInvite();
        return later(std::move(done));
    }
    // The code stays the same; only the confirmation changes, and it is stored before the join is
    // tried.
    setPendingInvite(m_pendingInviteCode, true);
    if (m_credentials)
        joinPendingInvite(std::move(done));
    else
        later(std::move(done));
}

// Joins the pending invite through requestRoom. After a passing failure, such as a lost
// connection, the invite stays stored and confirmed.
void AppModel::joinPendingInvite(Completion done)
{
    if (!m_pendingInviteCode)
        return later(std::move(done));
    requestRoom(
        [this, code = *m_pendingInviteCode](const BackendCredentials& credentials,
                                            BackendCallback<RoomSnapshot> answer) {
            m_backendAPI.joinRoom(credentials.serverURL, code, credentials.token, this, std::move(answer));
        },
        [this](const BackendCallError& error) {
            // An invite the server will never honour is not tried again at every launch.
            if (PairingRules::inviteCanNeverBeJoined(error))
                clearPendingInvite();
        },
        [this] {
            // Cleared only now that the keyring and the model have the room. Had the keyring
            // refused, the invite would still be pending.
            clearPendingInvite();
            setSelectedSection(AppSection::home);
            showToast(QStringLiteral("Paired! Welcome, zuvs 🫶"), ToastMessage::Kind::success);
        },
        std::move(done));
}

// A link can come from anywhere, so opening one never joins by itself: it stores the code
// unconfirmed, opens the pair section and loads the preview.
void AppModel::handleInviteURL(const QUrl& url)
{
    const std::optional<QString> code = ZuvInvite::code(url.toString(QUrl::FullyEncoded));
    // Other links are passed over in silence, while reviewInvite shows an error for text someone
    // typed.
    if (!code)
        return;
    if (hasRoom()) {
        showAlreadyPaired(*code);
        return;
    }
    setPendingInvite(code, false);
    setInvitePreview(std::nullopt);
    setSelectedSection(AppSection::pair);
    reviewInvite(*code);
}

namespace {

// The system clipboard, read back after the write: a clipboard that refused the text (no display, another
// program holding it) must not be reported as copied.
bool writeSystemClipboard(const QString& text)
{
    // Without a GUI application (a headless tool) there is no clipboard to fill.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Emptied first, since an equal text left by an earlier copy would pass the comparison below
    // even if this write had failed.
    clipboard->clear();
    clipboard->setText(text);
    return clipboard->text() == text;
}

} // namespace

// A writer that has been set replaces the system clipboard altogether, and its answer decides
// which toast is shown.
bool AppModel::copyToClipboard(const QString& text)
{
    return m_writeClipboard ? m_writeClipboard(text) : writeSystemClipboard(text);
}

void AppModel::copyInviteLink()
{
    // An empty room code has no invite to share.
    if (!hasRoom() || m_credentials->roomCode->isEmpty())
        return;
    if (copyToClipboard(ZuvInvite::shareURL(*m_credentials->roomCode).toString()))
        showToast(QStringLiteral("Invite link copied"), ToastMessage::Kind::success);
    else
        showToast(QStringLiteral("Could not copy the invite link"), ToastMessage::Kind::error);
}

// Deletes the room on the server first; the keyring and the model follow only if that worked.
// After any error the pair stays on this computer.
void AppModel::unpair(QObject* context, Completion done)
{
    done = boundTo(context, std::move(done));
    if (!hasRoom())
        return later(std::move(done));
    const BackendCredentials credentials = *m_credentials;
    pairingRequestStarted();
    m_backendAPI.deleteRoom(credentials, this, [this, credentials, done](const BackendResult<Done>& result) {
        if (!isCurrentSession(credentials)) {
            // Signed out (or into another session) meanwhile: nothing of this session is left to forget.
        } else if (result) {
            // The code is there to read, because the copy was taken after hasRoom() and does not
            // change.
            m_defaults.setString(QString::fromUtf16(revokedRoomCodeKey), *credentials.roomCode);
            BackendCredentials kept = credentials;
            // Only the room goes; the account and token stay, so the person remains signed in and
            // can pair again.
            kept.roomCode.reset();
            // Left once the keyring has the session without the room (it may wait for a person at its
            // prompt); until it has, the revoked code keeps the room from being entered again.
            m_credentialsStore->save(
                kept, this, [this, credentials, kept, done](std::optional<CredentialsStoreError> error) {
                    if (error)
                        qWarning("The session without its deleted room could not be "
                                 "stored: %s",
                                 qPrintable(error->description()));
                    // Compared with the credentials that still include the room, as the model has
                    // not changed yet. The pair is forgotten even when the keyring refused,
                    // because the server no longer has the room.
                    if (isCurrentSession(credentials)) {
                        forgetLocalPair(kept);
                        showToast(QStringLiteral("Shared pair deleted"), ToastMessage::Kind::queued);
                    }
                    pairingRequestEnded();
                    if (done)
                        done();
                });
            // The keyring's answer ends the request, so the shared ending below must be skipped.
            return;
        } else if (result.error().isUnauthorized()) {
            expireSession();
        } else {
            showToast(QStringLiteral("Could not delete the pair: ") + result.error().description(),
                      ToastMessage::Kind::error);
        }
        pairingRequestEnded();
        if (done)
            done();
    });
}

// The common end of signOut and unpair. With keeping empty the account goes too; with credentials
// that lack a room, only the pair does.
void AppModel::forgetLocalPair(const std::optional<BackendCredentials>& keeping)
{
    settleRoomNow();
    clearImageMemory();
    // The retry timer and its waiting time belong to the outbox being emptied; a leftover wait
    // would hold up the next pair's actions.
    m_outboxRetryTimer.reset();
    m_outboxRetryNotBefore.reset();
    m_outboxWindow.clear();
    endOutboxStall();
    setPartnerPresence(PartnerPresence::offline);
    setCredentials(keeping);
    m_state.snapshot.reset();
    m_state.pendingActions.clear();
    m_state.accountID = keeping ? std::optional(keeping->accountID) : std::nullopt;
    publishState();
    saveState();
    m_socketClient->forgetSession();
    // The client reports nothing when it was unpaired already (an expired session it never connected); the
    // model still leaves `expired` behind.
    if (m_connectionStatus != ConnectionStatus::unpaired)
        connectionStatusReported(ConnectionStatus::unpaired);
    setSelectedSection(AppSection::pair);
}
