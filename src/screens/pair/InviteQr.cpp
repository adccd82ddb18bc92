#include "InviteQr.h"

#include "platform/LibraryOnDemand.h"

#include <qrencode.h>

#include <memory>

namespace {

// The two functions of libqrencode the invite's code needs.
struct QrEncode
{
    decltype(&::QRcode_encodeData) QRcode_encodeData = nullptr;
    decltype(&::QRcode_free) QRcode_free = nullptr;
};

// libqrencode, opened the first time an invite's code is drawn; null when it cannot be.
const QrEncode* qrEncode()
{
    static const LibraryFunctions<QrEncode> opened = openLibraryFunctions<QrEncode>(
        TWINKELL_QRENCODE_SONAME, [](LibraryOnDemand& library, QrEncode& found) {
            return library.find(found.QRcode_encodeData, "QRcode_encodeData") &&
                   library.find(found.QRcode_free, "QRcode_free");
        });
    return opened.get();
}

} // namespace

std::optional<QImage> inviteQrImage(const QUrl& url)
{
    const QByteArray message = url.toString(QUrl::FullyEncoded).toUtf8();
    const QrEncode* library = qrEncode();
    if (message.isEmpty() || !library)
        return std::nullopt;
    // Version 0 lets the encoder pick the smallest symbol that holds the message; 8-bit mode keeps the bytes
    // exactly as given.
    const std::unique_ptr<QRcode, decltype(library->QRcode_free)> code(
        library->QRcode_encodeData(int(message.size()),
                                   reinterpret_cast<const unsigned char*>(message.constData()), 0,
                                   QR_ECLEVEL_M),
        library->QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    const int modules = code->width + 2 * invite_qr::quietZoneModules;
    const int side = modules * invite_qr::pixelsPerModule;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of each byte is the module's colour: 1 is dark.
            if (!(code->data[y * code->width + x] & 1))
                continue;
            const int left = (x + invite_qr::quietZoneModules) * invite_qr::pixelsPerModule;
            const int top = (y + invite_qr::quietZoneModules) * invite_qr::pixelsPerModule;
            for (int row = 0; row < invite_qr::pixelsPerModule; ++row) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(top + row));
                std::fill(line + left, line + left + invite_qr::pixelsPerModule, qRgb(0, 0, 0));
            }
        }
    }
    return image;
}
