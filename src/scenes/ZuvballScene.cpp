#include "scenes/ZuvballScene.h"

#include "kit/Layer.h"
#include "scenes/ZuvballResample.h"

#include <QPainterPath>

#include <cmath>

namespace {

// The box's top left moved onto a whole device pixel, when the painter only scales and moves.
QPointF onDevicePixel(const QPainter& painter, const QPointF& point)
{
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale)
        return point;
    const QPointF mapped = device.map(point);
    return device.inverted().map(QPointF(std::round(mapped.x()), std::round(mapped.y())));
}

// The upright image turned onto the device's pixels and copied there, when the painter itself only scales and
// moves (it always does for a widget or an image); false, drawing nothing, otherwise.
bool turnOntoDevice(QPainter& painter, const QImage& upright, const QTransform& toDevice,
                    ZuvballSceneSprites& sprites)
{
    if (painter.deviceTransform().type() > QTransform::TxScale)
        return false;
    QRect covered = zuvballResampledBounds(upright.size(), toDevice);
    if (const QPaintDevice* device = painter.device()) {
        // Only what lands on the device (for a widget: on the widget).
        covered &= zuvballPaintBase(painter)
                       .mapRect(QRectF(0, 0, device->width(), device->height()))
                       .toAlignedRect();
    }
    if (covered.isEmpty())
        return true;
    QImage turned = sprites.scratch(ZuvballSceneSprites::Scratch::turned, covered.size());
    zuvballResample(upright, toDevice, turned, covered.topLeft());
    return zuvballCopyToDevice(painter, turned, covered.topLeft());
}

} // namespace

void paintZuvballScene(QPainter& painter, const QRectF& area, const ZuvballScenePainter& scene,
                       const ZuvballSceneInputs& inputs, const ZuvballSceneMotion& motion,
                       ZuvballSceneSprites& sprites)
{
    const ZuvballSceneFrame frame = zuvballSceneFrame(area, inputs);
    if (!(frame.scale > 0))
        return;
    const double deviceScale = paintScale(painter) * frame.scale;
    const ZuvballSceneState state{inputs, motion, sprites, frame.scale, deviceScale};

    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    if (frame.isUpright()) {
        painter.translate(onDevicePixel(painter, frame.box.topLeft()));
        painter.scale(frame.scale, frame.scale);
        scene.paint(painter, state);
        painter.restore();
        return;
    }

    // Drawn upright at the device's resolution (the canvas's origin on a whole pixel), then turned as one
    // image.
    const QRectF drawn = scene.drawnBounds(inputs);
    const QPoint origin(int(std::floor(drawn.left() * deviceScale)),
                        int(std::floor(drawn.top() * deviceScale)));
    const QSize pixels(int(std::ceil(drawn.right() * deviceScale)) - origin.x(),
                       int(std::ceil(drawn.bottom() * deviceScale)) - origin.y());
    QImage upright = sprites.scratch(ZuvballSceneSprites::Scratch::upright, pixels);
    upright.fill(Qt::transparent);
    {
        QPainter p(&upright);
        p.setRenderHints(painter.renderHints());
        p.translate(-origin);
        p.scale(deviceScale, deviceScale);
        scene.paint(p, state);
    }
    const QRectF covered(QPointF(origin) / deviceScale, QSizeF(upright.size()) / deviceScale);
    // The upright image's pixels to the device's: into design units, through the frame, onto the device.
    const QTransform toDevice = QTransform::fromTranslate(origin.x(), origin.y()) *
                                QTransform::fromScale(1 / deviceScale, 1 / deviceScale) * frame.transform() *
                                painter.deviceTransform();
    if (!turnOntoDevice(painter, upright, toDevice, sprites)) {
        painter.setTransform(frame.transform(), true);
        painter.drawImage(covered, upright, QRectF(upright.rect()));
    }
    painter.restore();
}

void paintZuvballSceneResting(QPainter& painter, const QRectF& area)
{
    const QRectF box = zuvballSceneBox(area);
    const double scale = zuvballSceneScale(area.size());
    if (!(scale > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A grey that reads as a faint shape on light and dark grounds alike.
    painter.setBrush(QColor(128, 128, 128, 36));
    painter.translate(box.topLeft());
    painter.scale(scale, scale);
    // In design units: the globe under the arch of lights, the cabinet below it, filled as one shape so where
    // they meet is no darker.
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    shape.addEllipse(QPointF(150, 150), 100, 100);
    shape.addRoundedRect(QRectF(56, 236, 188, 132), 24, 24);
    painter.drawPath(shape);
    painter.restore();
}

void zuvballPaintFadingLight(QPainter& painter, const ZuvballSceneState& state, int index,
                             const QPointF& center,
                             const std::function<void(QPainter&, bool lit)>& paintLight)
{
    const std::vector<double>& levels = state.motion.lights;
    const double level = index >= 0 && size_t(index) < levels.size() ? levels[size_t(index)] : 0.0;
    painter.save();
    painter.translate(center);
    const double base = painter.opacity();
    for (const bool lit : {false, true}) {
        const double opacity = lit ? level : 1.0;
        if (opacity <= 0)
            continue;
        painter.setOpacity(base * opacity);
        paintLight(painter, lit);
    }
    painter.restore();
}
