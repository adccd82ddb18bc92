#pragma once

#include "BackendErrors.h"

#include "platform/Timers.h"

#include "domain/records/RoomRecords.h"
#include "domain/records/StoredState.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>

// Whether the pair section creates an account or signs in to one.
enum class AccountAccessMode { registerAccount, login };

inline constexpr std::array<AccountAccessMode, 2> allAccountAccessModes{AccountAccessMode::registerAccount,
                                                                        AccountAccessMode::login};

// "Create account" or "Sign in": the title the pair section shows for the mode, and its identity.
QString accountAccessModeTitle(AccountAccessMode mode);

// A signed-in account as registration or sign-in return it.
struct AuthenticatedSession
{
    QString accountID;
    QString email;
    QString displayName;
    QString token;
    qint64 expiresAtMs = 0;
    std::optional<QString> roomCode;

    bool operator==(const AuthenticatedSession&) const = default;
};

template <class T> using BackendCallback = std::function<void(BackendResult<T>)>;

// The client of the backend's JSON interface under <server>/api: accounts, rooms, invites and images. Every
// call is asynchronous and answers through its callback exactly once, later on the event loop and never from
// inside the call, unless its `context` is destroyed first: then the request is aborted and the callback
// never runs. A plain value: copies share the network access manager, which must outlive the requests it
// carries, and the timers.
//
// What a server can make a call do is bounded: a redirect is followed only within the origin the call was
// made for (anything else fails, readably, before a byte goes there); a call ends after three times its
// time-out however slowly the answer drips in; and a body above maxIncomingMessageBytes (images: their own
// limit) is refused as it arrives.
class BackendAPIClient
{
public:
    // The same bound for uploads and downloads.
    static constexpr qint64 imageSizeLimit = 4 * 1024 * 1024;

    // `timers` bound each call as a whole; the shared Qt timers when not given.
    explicit BackendAPIClient(QNetworkAccessManager* session, TimerFactory* timers = nullptr);

    // POST api/auth/register (with the display name) or api/auth/login.
    void authenticate(const QUrl& serverURL, AccountAccessMode mode, const QString& email,
                      const QString& password, const QString& displayName, QObject* context,
                      BackendCallback<AuthenticatedSession> done) const;
    // POST api/rooms.
    void createRoom(const QUrl& serverURL, const QString& token, QObject* context,
                    BackendCallback<RoomSnapshot> done) const;
    // GET api/invites/<code as given>, without authorization.
    void previewInvite(const QUrl& serverURL, const QString& roomCode, QObject* context,
                       BackendCallback<InvitePreview> done) const;
    // POST api/rooms/<CODE>/join.
    void joinRoom(const QUrl& serverURL, const QString& roomCode, const QString& token, QObject* context,
                  BackendCallback<RoomSnapshot> done) const;
    // DELETE api/rooms/<CODE>; a room the server no longer knows (404) counts as deleted, and credentials
    // without a room succeed without a request.
    void deleteRoom(const BackendCredentials& credentials, QObject* context,
                    BackendCallback<Done> done) const;
    // POST api/auth/logout; the answer's body is not read.
    void logout(const BackendCredentials& credentials, QObject* context, BackendCallback<Done> done) const;
    // POST api/rooms/<CODE>/media with the PNG bytes, `requestID` as the idempotency key. Empty or oversized
    // bytes, or credentials without a room, fail with the "invalid_image" refusal before anything is sent.
    void uploadImage(const QByteArray& png, const QString& requestID, const BackendCredentials& credentials,
                     QObject* context, BackendCallback<RorazodovImage> done) const;
    // DELETE api/rooms/<CODE>/media/<id>: best effort, every failure is dropped. `done` (optional) runs when
    // it is over.
    void discardImage(const QString& imageID, const BackendCredentials& credentials, QObject* context,
                      std::function<void()> done = {}) const;
    // GET api/rooms/<CODE>/media/<id>: the image's bytes as they came. An empty body, or one above the size
    // limit (refused from its Content-Length, or as soon as the bytes pass the limit), is an invalid
    // response.
    void imageData(const RorazodovImage& image, const BackendCredentials& credentials, QObject* context,
                   BackendCallback<QByteArray> done) const;

    static BackendAPIError imageGuardError();

private:
    QPointer<QNetworkAccessManager> m_session;
    TimerFactory* m_timers;
};
