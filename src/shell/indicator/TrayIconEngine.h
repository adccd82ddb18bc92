#pragma once

#include "shell/indicator/IndicatorPainter.h"

#include <QIconEngine>
#include <QPixmap>

#include <array>
#include <functional>
#include <memory>

// The tray icon of one frame, offered at each of `trayIconPixelSizes` and drawn only when the tray asks for a
// size: a tray that shows one size draws one picture, and the first picture is drawn as the tray paints the
// icon, not before the icon is handed over. A size once drawn is kept with the frame. What a size request
// gets is what a QIcon holding all three pictures would give: the nearest picture at least as large, scaled
// down to fit, or the largest.
class TrayIconEngine final : public QIconEngine
{
public:
    // `drawn` is called once, after the first picture of the frame is drawn.
    explicit TrayIconEngine(const IndicatorFrame& frame, std::function<void()> drawn = {});

    static QIcon icon(const IndicatorFrame& frame, std::function<void()> drawn = {});

    // The tray size a request for `deviceSize` pixels is answered from.
    static int pictureSizeFor(QSize deviceSize);

    // The sizes drawn so far, in pixels, in the order they were drawn.
    QList<int> drawnSizes() const;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;
    bool isNull() override { return false; }

private:
    // The picture for a request of `deviceSize` pixels, as a QIcon of that one picture: Qt's own scaling and
    // modes then apply to it as they would to the whole set.
    const QIcon& pictureFor(QSize deviceSize);

    // Shared with clones: a copy of the icon draws each size once too.
    struct Pictures
    {
        IndicatorFrame frame;
        std::array<QIcon, trayIconPixelSizes.size()> pictures;
        QList<int> order;
        std::function<void()> drawn;
    };
    std::shared_ptr<Pictures> m_pictures;
};
