#pragma once

#include "platform/desktop/StatusNotifierItem.h"
#include "shell/indicator/IndicatorPainter.h"

#include <QImage>

#include <array>
#include <deque>
#include <utility>

// The tray icon's pictures as a StatusNotifierItem host reads them: each of `pixelSizes`, converted to the
// bus's form once. A breath goes through the same few frames again and again, so the last frames'
// pictures are kept and a frame seen again costs nothing to hand over.
class StatusNotifierPictures
{
public:
    // How many frames' pictures are kept: every step of a breath, at rest and at its peak, with room to
    // spare.
    static constexpr std::size_t keptFrames = 8;
    // A host reads every size of every picture and uses one: the nearest to its icon's size (Plasma, swaybar,
    // GNOME's extension) or the largest, scaled down (xfce4-panel). A panel's icon is about 22 pixels at one
    // device pixel a point and 44 at two; a larger picture would only add to what each frame sends.
    static constexpr std::array<int, 2> pixelSizes{22, 44};

    static StatusNotifierItem::Picture fromImage(const QImage& image);

    // The pictures of `frame`, drawn unless kept.
    QList<StatusNotifierItem::Picture> pictures(const IndicatorFrame& frame);
    // How many times pictures were drawn, for tests.
    int drawnFrames() const { return m_drawn; }

private:
    std::deque<std::pair<IndicatorFrame, QList<StatusNotifierItem::Picture>>> m_kept; // the newest first
    int m_drawn = 0;
};
