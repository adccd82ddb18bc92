#pragma once

#include "kit/Gradients.h"

#include <QSizeF>
#include <QTransform>
#include <QVector3D>

// A turn of a flat view about an axis in space, seen in perspective: a door on its hinge, a card flipping.
// Coordinates: x to the right, y down, z towards the viewer. A positive angle turns by the right-hand rule
// about the axis, so about (1, 0, 0) the lower edge comes towards the viewer (and widens) while the upper
// edge recedes; about (0, 1, 0) the right edge recedes.
struct Rotation3D
{
    qreal degrees = 0;
    QVector3D axis{0, 1, 0};
    UnitPoint anchor = unit_point::center; // the point of the view the axis passes through
    qreal anchorZ = 0;
    // How strong the perspective is: the eye sits at max(width, height) / perspective in front of the view,
    // looking at the anchor. 0 draws without perspective.
    qreal perspective = 1;

    bool operator==(const Rotation3D&) const = default;
};

// The 2D projective transform that draws a view of this size (in its own coordinates, origin top-left)
// turned.
QTransform rotation3DTransform(const Rotation3D& rotation, const QSizeF& size);
