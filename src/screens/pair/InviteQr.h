#pragma once

#include <QImage>
#include <QUrl>

#include <optional>

// The invite link as a QR picture: the link's full text in UTF-8, error correction level M, every module
// 8 by 8 pixels, black on white with the standard quiet zone. Nothing when no symbol could be made, or when
// libqrencode (opened at the first code drawn) is missing.
namespace invite_qr {
inline constexpr int pixelsPerModule = 8;
inline constexpr int quietZoneModules = 4;
} // namespace invite_qr

std::optional<QImage> inviteQrImage(const QUrl& url);
