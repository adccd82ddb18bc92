#pragma once

#include "KitTestSupport.h"

#include "kit/ZuvColor.h"
#include "machine/ZuvballDispenseChoreography.h"
#include "scenes/ZuvballScene.h"

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>

// What the scene tests share: a scene drawn offscreen at fixed inputs, with its animations settled, on the
// ground of the light or the dark look.
namespace scenetest {

inline QString artifactDir()
{
    return artifactFolder(QStringLiteral("scenes"));
}

inline bool saveArtifact(const QImage& image, const QString& name)
{
    return image.save(artifactDir() + QLatin1Char('/') + name);
}

// The stage's size in the tests: the design canvas at scale 1, at twice the pixels.
inline constexpr QSize stageSize{300, 380};
inline constexpr qreal stageRatio = 2;

inline QColor groundColor(ColorScheme scheme)
{
    return ZuvColor::ground.resolve(scheme);
}

// The scene drawn over `area` of a canvas of `canvasSize`, everything settled at the inputs (made safe at
// entry as the view makes them).
inline QImage renderScene(const ZuvballScenePainter& scene, const ZuvballSceneInputs& rawInputs,
                          ZuvballSceneSprites& sprites, ColorScheme scheme = ColorScheme::light,
                          QSize canvasSize = stageSize, qreal ratio = stageRatio)
{
    const ZuvballSceneInputs inputs = zuvballSceneInputsAtEntry(rawInputs);
    const ZuvballSceneMotion motion = ZuvballSceneMotion::settled(scene.lightTargets(inputs), inputs);
    return kittest::render(
        canvasSize, ratio,
        [&](QPainter& p) {
            paintZuvballScene(p, QRectF(QPointF(), QSizeF(canvasSize)), scene, inputs, motion, sprites);
        },
        groundColor(scheme));
}

// With the kept images of every earlier drawing in this test (they depend on no input, so any frame may use
// them; that they draw what a fresh drawing draws is a test of its own).
inline QImage renderScene(const ZuvballScenePainter& scene, const ZuvballSceneInputs& inputs,
                          ColorScheme scheme = ColorScheme::light)
{
    static ZuvballSceneSprites sprites;
    return renderScene(scene, inputs, sprites, scheme);
}

// A dispense pose t seconds in.
inline ZuvballSceneInputs dispensing(ZuvballSceneInputs inputs, double t)
{
    inputs.pose.dispense = ZuvballDispenseChoreography::pose(t, inputs.reduceMotion);
    return inputs;
}

// How much greener, on average, the pixels of a region (outside an excluded box) are in one image than in
// another.
inline double meanGreenGain(const QImage& image, const QImage& before, const QRectF& region,
                            const QRectF& excluded)
{
    const qreal ratio = image.devicePixelRatio();
    double total = 0;
    int count = 0;
    for (int y = int(region.top() * ratio); y < int(region.bottom() * ratio); ++y)
        for (int x = int(region.left() * ratio); x < int(region.right() * ratio); ++x) {
            if (excluded.contains(QPointF((x + 0.5) / ratio, (y + 0.5) / ratio)))
                continue;
            total += image.pixelColor(x, y).green() - before.pixelColor(x, y).green();
            ++count;
        }
    return count > 0 ? total / count : 0;
}

inline bool isGoldish(const QColor& c)
{
    return c.red() > 200 && c.green() > 150 && c.blue() < 170 && c.green() - c.blue() > 50;
}

inline int countWhere(const QImage& image, const QRectF& logical,
                      const std::function<bool(const QColor&)>& test)
{
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels =
        QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect() & image.rect();
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

inline QColor probe(const QImage& image, QPointF at)
{
    return kittest::pixelAt(image, at);
}

} // namespace scenetest
