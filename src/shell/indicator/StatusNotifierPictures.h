#pragma once

#include "platform/desktop/StatusNotifierItem.h"
#include "shell/indicator/IndicatorPainter.h"

#include <QImage>

#include <deque>
#include <utility>

// The tray icon's pictures as a StatusNotifierItem host reads them: each of `trayIconPixelSizes`, converted
// to the bus's form once. A breath goes through the same few frames again and again, so the last frames'
// pictures are kept and a frame seen again costs nothing to hand over.
class StatusNotifierPictures
{
public:
    // How many frames' pictures are kept: every step of a breath, at rest and at its peak, with room to
    // spare.
    static constexpr std::size_t keptFrames = 8;

    static StatusNotifierItem::Picture fromImage(const QImage& image);

    // The pictures of `frame`, drawn unless kept.
    QList<StatusNotifierItem::Picture> pictures(const IndicatorFrame& frame);
    // How many times pictures were drawn, for tests.
    int drawnFrames() const { return m_drawn; }

private:
    std::deque<std::pair<IndicatorFrame, QList<StatusNotifierItem::Picture>>> m_kept; // the newest first
    int m_drawn = 0;
};
