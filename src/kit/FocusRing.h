#pragma once

#include "kit/PressButton.h"

// The keyboard focus ring as it is drawn (paintFocusRing): a ring of focus_ring::width in an opaque colour,
// with a line of the look's plainest surface on each side, just inside a control's rectangle.
namespace focus_ring {
inline constexpr qreal haloWidth = 1.5;
// How far in from a control's edge the ring and its halo reach. A control whose label fills its rectangle (a
// row of text, a ball) keeps this much room around the label, so the ring goes round it and never over it.
inline constexpr qreal room = gap + haloWidth + width + haloWidth;
} // namespace focus_ring
