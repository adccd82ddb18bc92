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

// Centred horizontally on `anchor`, below it when it sits in the upper half of the screen, above it
// otherwise.
QPoint besideAnchor(const QRect& anchor, QSize size, const QRect& screen)
{
    const int left = anchor.center().x() - size.width() / 2;
    const bool anchorInUpperHalf = anchor.center().y() < screen.center().y();
    const int top = anchorInUpperHalf ? anchor.bottom() + 1 + gap : anchor.top() - gap - size.height();
    return clampedToScreen({left, top}, size, screen);
}

// Against the panel, at the end where trays keep their icons: the right end of a horizontal panel, the bottom
// of a vertical one.
QPoint byPanel(Qt::Edge edge, QSize size, const QRect& available)
{
    const int right = available.right() + 1 - size.width();
    const int bottom = available.bottom() + 1 - size.height();
    switch (edge) {
    case Qt::TopEdge:
        return clampedToScreen({right, available.top()}, size, available);
    case Qt::BottomEdge:
        return clampedToScreen({right, bottom}, size, available);
    case Qt::LeftEdge:
        return clampedToScreen({available.left(), bottom}, size, available);
    case Qt::RightEdge:
        return clampedToScreen({right, bottom}, size, available);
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

QPoint topLeft(const std::optional<QRect>& trayIcon, const std::optional<QPoint>& lastIconClick,
               const QRect& available, const QRect& full, QSize size)
{
    if (trayIcon && trayIcon->width() > 0 && trayIcon->height() > 0 && !trayIcon->topLeft().isNull())
        return besideAnchor(*trayIcon, size, available);
    if (lastIconClick)
        return besideAnchor(QRect(*lastIconClick, QSize(1, 1)), size, available);
    if (const std::optional<Qt::Edge> edge = panelEdge(available, full))
        return byPanel(*edge, size, available);
    return workAreaCorner(available, size);
}

QPoint workAreaCorner(const QRect& available, QSize size)
{
    return clampedToScreen({available.right() + 1 - size.width(), available.top()}, size, available);
}

} // namespace PopoverPlacement
