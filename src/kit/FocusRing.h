#pragma once

#include "kit/Follower.h"
#include "kit/PressButton.h"

// The keyboard focus ring as it is drawn (paintFocusRing): a ring of focus_ring::width in an opaque colour,
// with a line of the look's plainest surface on each side, just inside the rectangle it is given.
namespace focus_ring {
inline constexpr qreal haloWidth = 1.5;
// How far in from the edge of the rectangle it is given the ring and its halo reach. A control's ring is
// drawn in a rectangle this much larger than the control (FocusRingFrame), so it goes round the control and
// never over what the control shows; a control that keeps this much room around its label of its own (a
// ball, a row of text with room for a capsule ring) can ask for the ring inside its edge instead.
inline constexpr qreal room = gap + haloWidth + width + haloWidth;
} // namespace focus_ring

// A control's focus ring, drawn round the control, outside it, by a see-through follower laid over the
// control's surroundings: the control draws the same pixels with and without the focus. The frame lives in
// the nearest ancestor of the control that has room for it (never above a scrolled page, so the ring scrolls
// and clips with the control) and follows the control as it moves, resizes, hides and goes away.
class FocusRingFrame : public WidgetFollower
{
    Q_OBJECT

public:
    // `outset`: how far beyond the control's edge the ring's rectangle reaches (focus_ring::room puts the
    // whole ring outside; 0 draws it inside the edge, for a control that keeps that room itself).
    explicit FocusRingFrame(QWidget* control, qreal outset = focus_ring::room);

    // The control's corner radius: a ring outside it follows the corners' curve.
    void setCornerRadius(qreal radius);
    void setOutset(qreal outset);
    qreal outset() const { return m_outset; }
    // Shows the ring round the control, or hides it.
    void setRingShown(bool shown) { setActive(shown); }
    bool ringShown() const { return isActive(); }
    // Where the ring's rectangle lies, in the control's coordinates.
    QRectF ringRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // How far beyond the control's edge the frame reaches.
    qreal reach() const;

    qreal m_outset;
    qreal m_radius = focus_ring::cornerRadius;
};
