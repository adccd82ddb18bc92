#pragma once

#include "backend/CredentialsStore.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the person is told when something outside the room goes wrong: the keyring, a saved state that could
// not be read, a room this version cannot read, a state file that cannot be written. Each has a short toast,
// said once where it can be seen, and a notice the pair section shows for as long as it holds.
namespace NoticeTexts {

QString keyringToast(const CredentialsReadProblem& problem);
QString keyringNotice(const CredentialsReadProblem& problem);
QString rescuedStateToast(const QString& path);
// The saved state held another account's room and unsent changes: they were put aside, not sent.
QString otherAccountStateToast(const QString& path);
QString rescuedStateNotice(const QString& path);
QString unreadableRoomToast();
QString unreadableRoomNotice();
QString roomMissingStatus();
QString roomMissingNotice();
QString stateWriteToast();
QString stateWriteNotice(const QString& problem);

// The pair section's notices, in this order: the keyring, the saved state, the room, the state file that
// cannot be written.
QStringList notices(const std::optional<CredentialsReadProblem>& keyringProblem,
                    const std::optional<QString>& rescuedStatePath, bool roomUnreadable, bool roomMissing,
                    const std::optional<QString>& stateWriteProblem = std::nullopt);

// At most this many characters of a text reach a toast (it shows two lines of them, elided).
inline constexpr qsizetype maxToastCharacters = 160;

// A text fit for a toast, whoever wrote it (a server's error text, most of all): line breaks and tabs become
// spaces, control characters and the marks that reorder text go, runs of white space collapse, and what is
// beyond maxToastCharacters is cut with an ellipsis. Emoji sequences (joiners, variation selectors) stay.
QString toastText(const QString& text);

} // namespace NoticeTexts
