#pragma once

#include "KitTestSupport.h"

#include "kit/ZuvColor.h"
#include "machine/ZuvballDispenseChoreography.h"
#include "scenes/ZuvballScene.h"

#include <QImage>
#include <QPainter>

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

} // namespace scenetest
