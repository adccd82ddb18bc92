// When something outside the room goes wrong: a keyring that cannot be read, a saved state put aside, a room
// this version cannot read. Nothing of what the person made is dropped over it, and they are told.
#include "AppModel.h"

#include "NoticeTexts.h"

#include <QMetaObject>

QStringList AppModel::safetyNotices() const
{
    return NoticeTexts::notices(m_keyringProblem, m_rescuedStatePath, m_roomUnreadable, m_roomMissing,
                                m_stateWriteProblem);
}

void AppModel::setKeyringProblem(std::optional<CredentialsReadProblem> problem)
{
    assign(m_keyringProblem, std::move(problem));
}

void AppModel::keyringMayHaveChanged()
{
    // The keyring service says several things at once when a collection opens: one read for them all, and
    // none while one is on its way.
    if (!m_keyringProblem || m_keyringRetryQueued)
        return;
    m_keyringRetryQueued = true;
    QMetaObject::invokeMethod(this, &AppModel::retryKeyring, Qt::QueuedConnection);
}

void AppModel::retryKeyring()
{
    // Only while the session could not be read: a session signed in meanwhile is the one that counts.
    if (!m_keyringProblem || m_credentials) {
        m_keyringRetryQueued = false;
        return;
    }
    m_credentialsStore->read(this, [this](CredentialsRead stored) {
        m_keyringRetryQueued = false;
        keyringReadAgain(std::move(stored));
    });
}

void AppModel::keyringReadAgain(CredentialsRead stored)
{
    // Signed in while the keyring was asked: that session counts.
    if (!m_keyringProblem || m_credentials)
        return;
    if (stored.problem) {
        setKeyringProblem(stored.problem);
        return;
    }
    setKeyringProblem(std::nullopt);
    if (!stored.credentials)
        return; // Really nothing stored: signed out, with the cached room and its outbox kept for a sign-in.
    forgetRevokedRoom(*stored.credentials);
    const BackendCredentials credentials = *stored.credentials;
    if (!m_started) {
        // Start-up's end takes the session up with the state it reads.
        setCredentials(credentials);
        return;
    }
    if (m_state.accountID && *m_state.accountID != credentials.accountID) {
        keepOtherAccountsStateAside(credentials.accountID);
        publishState();
        saveState();
    } else if (!m_state.accountID && m_state.snapshot) {
        m_state.accountID = credentials.accountID;
        scheduleStateSave();
    }
    setCredentials(credentials);
    const ConnectionStatus status = statusFor(credentials);
    setConnectionStatus(status);
    if (status == ConnectionStatus::expired)
        return;
    if (credentials.roomCode) {
        // The pair section was only showing for want of the session.
        if (m_selectedSection == AppSection::pair)
            setSelectedSection(AppSection::home);
        m_socketClient->connectUsing(credentials);
    } else if (m_pendingInviteConfirmed) {
        joinPendingInvite({});
    }
}

void AppModel::roomCouldNotBeRead(const QString& reason)
{
    qWarning("The room's snapshot cannot be read by this version: %s", qPrintable(reason));
    if (m_roomUnreadable)
        return;
    setRoomUnreadable(true);
    tellWhenSeen(NoticeTexts::unreadableRoomToast(), ToastMessage::Kind::error);
}

void AppModel::setRoomUnreadable(bool unreadable)
{
    assign(m_roomUnreadable, unreadable);
}

void AppModel::tellWhenSeen(const QString& text, ToastMessage::Kind kind)
{
    // A toast nobody sees tells nobody.
    if (m_isPopoverVisible) {
        showToast(text, kind);
        return;
    }
    m_untold = std::pair(text, kind);
}

void AppModel::tellWhatWasMissed()
{
    if (const auto untold = std::exchange(m_untold, std::nullopt))
        showToast(untold->first, untold->second);
}
