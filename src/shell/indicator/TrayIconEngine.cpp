/*
 * Answers Qt's requests for the tray icon from pictures rendered on first use. Paint and pixmap
 * requests become a size in device pixels, pictureSizeFor maps that to one of the fixed sizes, and
 * pictureFor renders it if it is still missing; the QIcon around it does the scaling. The
 * pictures, their order and the callback live in one shared object, so a clone and its original
 * fill the same set.
 */
#include "TrayIconEngine.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <utility>

TrayIconEngine::TrayIconEngine(const IndicatorFrame& frame, std::function<void()> drawn)
    : m_pictures(std::make_shared<Pictures>(Pictures{frame, {}, {}, std::move(drawn)}))
{}

QIcon TrayIconEngine::icon(const IndicatorFrame& frame, std::function<void()> drawn)
{
    return QIcon(new TrayIconEngine(frame, std::move(drawn)));
}

int TrayIconEngine::pictureSizeFor(QSize deviceSize)
{
    // As QIcon picks among pictures of its own: the smallest whose area covers the request, else the largest.
    const qint64 wanted = qint64(deviceSize.width()) * deviceSize.height();
    // The sizes must ascend for the first match to be the smallest; an empty request has area 0
    // and gets the first.
    for (const int pixels : trayIconPixelSizes)
        if (qint64(pixels) * pixels >= wanted)
            return pixels;
    return trayIconPixelSizes.back();
}

QList<int> TrayIconEngine::drawnSizes() const
{
    return m_pictures->order;
}

const QIcon& TrayIconEngine::pictureFor(QSize deviceSize)
{
    const int pixels = pictureSizeFor(deviceSize);
    const auto index = std::size_t(std::find(trayIconPixelSizes.begin(), trayIconPixelSizes.end(), pixels) -
                                   trayIconPixelSizes.begin());
    QIcon& picture = m_pictures->pictures[index];
    if (picture.isNull()) {
        picture.addPixmap(QPixmap::fromImage(renderTrayIcon(m_pictures->frame, pixels)));
        m_pictures->order << pixels;
        // Emptied before the call, so neither a later size nor a request made inside the callback
        // runs it again.
        if (const std::function<void()> drawn = std::exchange(m_pictures->drawn, {}))
            drawn();
    }
    return picture;
}

void TrayIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const QPaintDevice* device = painter->device();
    const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
    // A rectangle 22 wide at ratio 2 asks for 44 pixels.
    pictureFor((QSizeF(rect.size()) * ratio).toSize()).paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize TrayIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    // The picture's own size, scaled down to fit the request; never drawn for the question.
    const int pixels = pictureSizeFor(size);
    // Bounding the request by the picture keeps a larger request from reporting an enlarged icon.
    return QSize(pixels, pixels).scaled(size.boundedTo(QSize(pixels, pixels)), Qt::KeepAspectRatio);
}

QPixmap TrayIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return pictureFor(size).pixmap(size, 1.0, mode, state);
}

QPixmap TrayIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    return pictureFor((QSizeF(size) * scale).toSize()).pixmap(size, scale, mode, state);
}

QList<QSize> TrayIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    QList<QSize> sizes;
    for (const int pixels : trayIconPixelSizes)
        sizes << QSize(pixels, pixels);
    return sizes;
}

QString TrayIconEngine::key() const
{
    return QStringLiteral("TrayIconEngine");
}

QIconEngine* TrayIconEngine::clone() const
{
    // Copies the shared pointer, not the pictures.
    return new TrayIconEngine(*this);
}
