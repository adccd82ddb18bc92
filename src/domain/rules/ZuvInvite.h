#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// Invite codes: exactly 8 characters of an alphabet without look-alikes (no I, O, 0, 1). A pair's invite code
// is its room code. Codes travel as plain text, as the app link twinkell://join/CODE, or as the web link
// https://<inviteHost>/join/CODE.
namespace ZuvInvite {

inline constexpr QStringView alphabet = u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr QStringView inviteHost = u"twinkell.app";

// The code in whatever the user pasted or clicked, normalized, or nothing.
std::optional<QString> code(QStringView text);

// Upper-cased, without whitespace and "-", when that leaves exactly 8 characters of the alphabet.
std::optional<QString> normalizedCode(QStringView text);

// https://<inviteHost>/join/<roomCode>, the code as given.
QUrl shareURL(const QString& roomCode);

} // namespace ZuvInvite
