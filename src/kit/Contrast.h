#pragma once

#include "kit/ZuvColor.h"

#include <QColor>

// How well a text reads on what is under it, measured as the accessibility guidelines do: the ratio of the
// lighter colour's relative luminance to the darker one's, each plus 0.05 (1 for the same colour, 21 for
// black on white).
namespace contrast {

// A large text (18 points, or 14 bold) needs 3:1; any other text 4.5:1.
inline constexpr qreal largeTextMinimum = 3;
inline constexpr qreal textMinimum = 4.5;

// The relative luminance of an opaque sRGB colour, 0 (black) to 1 (white).
qreal relativeLuminance(const QColor& color);
qreal ratio(const QColor& first, const QColor& second);
// A colour laid over another (source over), as it ends up on the screen: opaque when `under` is.
QColor over(const QColor& top, const QColor& under);

} // namespace contrast
