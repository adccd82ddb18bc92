#include "PopoverPlacement.h"

#include <algorithm>

namespace PopoverPlacement {

namespace {

QPoint clampedToScreen(QPoint topLeft, QSize size, const QRect& screen)
{
    const int left = std::clamp(topLeft.x(), screen.left() + margin,
                                std::max(screen.left() + margin, screen.right() + 1 - margin - size.width()));
    const int top = std::clamp(topLeft.y(), screen.top() + margin,
                               std::max(screen.top() + margin, screen.bottom() + 1 - margin - size.height()));
    return {left, top};
}

// Centred horizontally on `anchor`, below it when it sits in the upper half of the screen, above it otherwise.
QPoint besideAnchor(const QRect& anchor, QSize size, const QRect& screen)
{
    const int left = anchor.center().x() - size.width() / 2;
    const bool anchorInUpperHalf = anchor.center().y() < screen.center().y();
    const int top = anchorInUpperHalf ? anchor.bottom() + 1 + gap : anchor.top() - gap - size.height();
    return clampedToScreen({left, top}, size, screen);
}

} // namespace

QPoint topLeft(const std::optional<QRect>& trayIcon, const std::optional<QPoint>& pointer, const QRect& screen,
               QSize size)
{
    if (trayIcon && trayIcon->width() > 0 && trayIcon->height() > 0 && !trayIcon->topLeft().isNull())
        return besideAnchor(*trayIcon, size, screen);
    if (pointer)
        return besideAnchor(QRect(*pointer, QSize(1, 1)), size, screen);
    return clampedToScreen({screen.right() + 1 - size.width(), screen.top()}, size, screen);
}

} // namespace PopoverPlacement
