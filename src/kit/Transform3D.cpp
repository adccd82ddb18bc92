#include "kit/Transform3D.h"

#include <QMatrix4x4>

#include <algorithm>

QTransform rotation3DTransform(const Rotation3D& rotation, const QSizeF& size)
{
    const QPointF anchor = rotation.anchor.in(QRectF(QPointF(), size));
    // Rotate about the anchor in space; the projection then looks at the anchor, which stays where it is.
    QMatrix4x4 turn;
    turn.translate(0, 0, float(rotation.anchorZ));
    turn.rotate(float(rotation.degrees), rotation.axis);
    turn.translate(float(-anchor.x()), float(-anchor.y()), float(-rotation.anchorZ));
    const qreal extent = std::max(size.width(), size.height());
    const QTransform projected = rotation.perspective > 0 && extent > 0
                                     ? turn.toTransform(float(extent / rotation.perspective))
                                     : turn.toTransform(0);
    return projected * QTransform::fromTranslate(anchor.x(), anchor.y());
}
