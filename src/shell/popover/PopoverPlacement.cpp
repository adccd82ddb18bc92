#include "PopoverPlacement.h"

#include <algorithm>

namespace PopoverPlacement {

namespace {

// The height that fits in `room` (the height free on the popover's side of what it opens by), never more than
// asked for, never less than the floor, and never more than the work area holds.
int fittedHeight(int room, int wanted, const QRect& available)
{
    const int workArea = available.height() - 2 * margin;
    return std::min(std::max(std::min(wanted, room), minimumHeight), std::max(workArea, 0));
}

QRect clampedToScreen(QPoint topLeft, QSize size, const QRect& screen)
{
    const int left = std::clamp(topLeft.x(), screen.left() + margin,
                                std::max(screen.left() + margin, screen.right() + 1 - margin - size.width()));
    const int top = std::clamp(topLeft.y(), screen.top() + margin,
                               std::max(screen.top() + margin, screen.bottom() + 1 - margin - size.height()));
    return {QPoint(left, top), size};
}

// Centred horizontally on `anchor`, below it when it sits in the upper half of the screen, above it
// otherwise, as tall as the room on that side allows.
QRect besideAnchor(const QRect& anchor, QSize size, const QRect& screen)
{
    const bool anchorInUpperHalf = anchor.center().y() < screen.center().y();
    const int below = std::max(anchor.bottom() + 1 + gap, screen.top() + margin);
    const int above = std::min(anchor.top() - gap, screen.bottom() + 1 - margin);
    const int room =
        anchorInUpperHalf ? screen.bottom() + 1 - margin - below : above - (screen.top() + margin);
    size.setHeight(fittedHeight(room, size.height(), screen));
    const int left = anchor.center().x() - size.width() / 2;
    const int top = anchorInUpperHalf ? below : above - size.height();
    return clampedToScreen({left, top}, size, screen);
}

// Against the panel, at the end where trays keep their icons: the right end of a horizontal panel, the bottom
// of a vertical one.
QRect byPanel(Qt::Edge edge, QSize size, const QRect& available)
{
    size.setHeight(fittedHeight(available.height() - 2 * margin, size.height(), available));
    const int right = available.right() + 1 - size.width();
    const int bottom = available.bottom() + 1 - size.height();
    switch (edge) {
    case Qt::TopEdge:
        return clampedToScreen({right, available.top()}, size, available);
    case Qt::BottomEdge:
    case Qt::RightEdge:
        return clampedToScreen({right, bottom}, size, available);
    case Qt::LeftEdge:
        return clampedToScreen({available.left(), bottom}, size, available);
    }
    return clampedToScreen({right, available.top()}, size, available);
}

} // namespace

std::optional<Qt::Edge> panelEdge(const QRect& available, const QRect& full)
{
    if (!available.isValid() || !full.contains(available) || available == full)
        return std::nullopt;
    if (available.top() > full.top())
        return Qt::TopEdge;
    if (available.bottom() < full.bottom())
        return Qt::BottomEdge;
    if (available.right() < full.right())
        return Qt::RightEdge;
    return Qt::LeftEdge;
}

bool tellsIconPlace(const std::optional<QRect>& trayIcon)
{
    return trayIcon && trayIcon->width() > 0 && trayIcon->height() > 0 && !trayIcon->topLeft().isNull();
}

std::optional<QRect> iconAnchor(const std::optional<QPoint>& hostClick, const std::optional<QRect>& trayIcon,
                                const std::optional<QPoint>& pointer)
{
    if (hostClick && !hostClick->isNull())
        return QRect(*hostClick, QSize(1, 1));
    if (tellsIconPlace(trayIcon))
        return trayIcon;
    if (pointer)
        return QRect(*pointer, QSize(1, 1));
    return std::nullopt;
}

QPoint fromDevicePixels(QPoint point, const QList<ScreenScale>& screens)
{
    for (const ScreenScale& screen : screens) {
        const QPoint origin = screen.geometry.topLeft();
        const QRect pixels(origin, (QSizeF(screen.geometry.size()) * screen.devicePixelRatio).toSize());
        if (pixels.contains(point))
            return origin + (QPointF(point - origin) / screen.devicePixelRatio).toPoint();
    }
    return point;
}

QRect frame(const std::optional<QRect>& trayIcon, const std::optional<QPoint>& lastIconClick,
            const std::optional<QRect>& trayPanel, const QRect& available, const QRect& full, QSize size)
{
    return frameByAnchor(iconAnchor(std::nullopt, trayIcon, lastIconClick), trayPanel, available, full, size);
}

QRect frameByAnchor(const std::optional<QRect>& anchor, const std::optional<QRect>& trayPanel,
                    const QRect& available, const QRect& full, QSize size)
{
    if (anchor)
        return besideAnchor(*anchor, size, available);
    if (trayPanel && !trayPanel->isEmpty() && full.intersects(*trayPanel))
        return besideAnchor(*trayPanel, size, available);
    if (const std::optional<Qt::Edge> edge = panelEdge(available, full))
        return byPanel(*edge, size, available);
    return cornerFrame(available, size);
}

QRect cornerFrame(const QRect& available, QSize size)
{
    return byPanel(Qt::TopEdge, size, available);
}

} // namespace PopoverPlacement
