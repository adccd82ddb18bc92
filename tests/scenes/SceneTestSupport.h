#pragma once

#include "KitTestSupport.h"
#include "PictureComparison.h"

#include "domain/machine/ZuvballDispenseChoreography.h"
#include "kit/ZuvColor.h"
#include "scenes/ZuvballScene.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

// What the scene tests share: a scene drawn offscreen at fixed inputs, with its animations settled, on the
// ground of the light or the dark look.
Q_DECLARE_METATYPE(ZuvballSceneInputs)

namespace scenetest {

using picturetest::Difference;
using picturetest::difference;
using picturetest::pixelsUnmatchedWithinOnePixel;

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

// With the cached images of every earlier drawing in this test (they depend on no input, so any frame may use
// them; that they draw what a fresh drawing draws is a test of its own).
inline QImage renderScene(const ZuvballScenePainter& scene, const ZuvballSceneInputs& inputs,
                          ColorScheme scheme = ColorScheme::light)
{
    static ZuvballSceneSprites sprites;
    return renderScene(scene, inputs, sprites, scheme);
}

// A style's short name, for test rows and picture names.
inline QString styleName(ZuvballMachineStyle style)
{
    switch (style) {
    case ZuvballMachineStyle::stickerPet:
        return QStringLiteral("pet");
    case ZuvballMachineStyle::toyRender:
        return QStringLiteral("toy");
    case ZuvballMachineStyle::neonJackpot:
        return QStringLiteral("neon");
    }
    return {};
}

// Whether two points lie within `tolerance` of each other on both axes.
inline bool close(const QPointF& a, const QPointF& b, double tolerance)
{
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance;
}

inline QString describePoint(const QPointF& p)
{
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

inline QPainterPath box(const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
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

// How many pixels differ by more than a tolerance in a region, and outside it.
struct RegionDifference
{
    int inside = 0;
    int outside = 0;
};

inline RegionDifference differenceAround(const QImage& a, const QImage& b, const QPainterPath& region,
                                         int tolerance)
{
    RegionDifference result;
    const qreal ratio = a.devicePixelRatio();
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor ca = a.pixelColor(x, y);
            const QColor cb = b.pixelColor(x, y);
            if (kittest::near(ca, cb, tolerance))
                continue;
            (region.contains(QPointF((x + 0.5) / ratio, (y + 0.5) / ratio)) ? result.inside
                                                                            : result.outside)++;
        }
    return result;
}

// The poses every style is drawn at.
inline ZuvballCelebration sticker(bool isNew, bool isRare)
{
    return {QUuid(QStringLiteral("{6f1c1d2e-98a4-4c77-9a57-3b0f6cb1d2a4}")), QStringLiteral("🦊"),
            QStringLiteral("Fox"), isNew, isRare};
}

// The machine at rest with capsules waiting and a mascot, the wind ring shown (a dispense may start).
inline ZuvballSceneInputs resting()
{
    ZuvballSceneInputs inputs;
    inputs.capsules = 3;
    inputs.mascotEmoji = QStringLiteral("🦄");
    inputs.showWindRing = true;
    return inputs;
}

inline ZuvballSceneInputs chasing(int step)
{
    ZuvballSceneInputs inputs = resting();
    inputs.attract.chaseStep = step;
    return inputs;
}

inline ZuvballSceneInputs wound()
{
    ZuvballSceneInputs inputs = resting();
    inputs.pose.windProgress = 0.8;
    inputs.pose.crankAngle = 150;
    inputs.pose.stirPhase = 0.2;
    return inputs;
}

// After a dispense, a celebration's phase running but no sticker to celebrate.
inline ZuvballSceneInputs afterDispense(double phase)
{
    ZuvballSceneInputs inputs = dispensing(resting(), ZuvballDispenseChoreography::fullDuration);
    inputs.capsules = 2;
    inputs.pose.celebrationPhase = phase;
    return inputs;
}

inline ZuvballSceneInputs celebrating(bool isNew, bool isRare, double phase = 0.4)
{
    ZuvballSceneInputs inputs = afterDispense(phase);
    inputs.celebration = sticker(isNew, isRare);
    return inputs;
}

inline ZuvballSceneInputs empty()
{
    ZuvballSceneInputs inputs;
    return inputs;
}

inline ZuvballSceneInputs fullSpeed()
{
    ZuvballSceneInputs inputs = resting();
    inputs.pose.crankSpeed = 1600;
    inputs.pose.crankAngle = 210;
    inputs.pose.stirPhase = 0.37;
    inputs.pose.windProgress = 0.45;
    return inputs;
}

inline ZuvballSceneInputs reduced()
{
    ZuvballSceneInputs inputs = dispensing(resting(), 0.2);
    inputs.reduceMotion = true;
    inputs.pose.dispense = ZuvballDispenseChoreography::pose(0.2, true);
    inputs.pose.crankSpeed = 900;
    inputs.attract.steadyGlow = true;
    return inputs;
}

// What goes wrong when a frame drawn from the cached images stands for the same frame with every layer drawn
// afresh, or an empty text: it matches the fresh drawing here or one device pixel away, but for a few pixels
// along the edges of a cached image drawn enlarged (a lip on its bounce, a squashed capsule), where
// resampling softens an edge: at most one pixel in a thousand.
inline QString keptFrameDiffers(const QImage& kept, const QImage& fresh)
{
    if (kept.size() != fresh.size())
        return QStringLiteral("sizes differ");
    const Difference d = difference(kept, fresh, 24);
    if (d.mean >= 1.0)
        return QStringLiteral("mean difference %1").arg(d.mean);
    const int unmatched = pixelsUnmatchedWithinOnePixel(kept, fresh, 24);
    if (unmatched >= kept.width() * kept.height() / 1000)
        return QStringLiteral("%1 pixels unmatched").arg(unmatched);
    return {};
}

// What goes wrong when the cached images stand in for drawing every layer afresh: the same frame drawn twice
// with the cached images is the same, and matches the fresh drawing (keptFrameDiffers). With a name, the kept
// and the fresh frame are saved as <name>-kept.png and <name>-fresh.png when they differ.
inline QString keptImagesDiffer(const ZuvballScenePainter& scene, const ZuvballSceneInputs& inputs,
                                QSize canvasSize = stageSize, qreal ratio = stageRatio,
                                const QString& name = QString())
{
    ZuvballSceneSprites fresh;
    fresh.setMode(ZuvballSceneSprites::Mode::direct);
    ZuvballSceneSprites kept;
    const QImage reference = renderScene(scene, inputs, fresh, ColorScheme::light, canvasSize, ratio);
    const QImage first = renderScene(scene, inputs, kept, ColorScheme::light, canvasSize, ratio);
    const int keptCount = kept.count();
    const QImage second = renderScene(scene, inputs, kept, ColorScheme::light, canvasSize, ratio);
    if (keptCount <= 10)
        return QStringLiteral("only %1 cached images").arg(keptCount);
    if (kept.count() != keptCount)
        return QStringLiteral("a second frame kept %1 more images").arg(kept.count() - keptCount);
    if (difference(first, second, 0).largest != 0)
        return QStringLiteral("the second frame differs from the first");
    const QString problem = keptFrameDiffers(first, reference);
    if (!problem.isEmpty() && !name.isEmpty()) {
        saveArtifact(first, name + QStringLiteral("-kept.png"));
        saveArtifact(reference, name + QStringLiteral("-fresh.png"));
    }
    return problem;
}

// The inputs at rest with every number broken (not finite): the scene must draw them as `resting` with an
// empty dispense pose and the same celebration.
inline ZuvballSceneInputs brokenInputs()
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    ZuvballSceneInputs broken = resting();
    broken.pose.crankAngle = nan;
    broken.pose.crankSpeed = infinity;
    broken.pose.stirPhase = nan;
    broken.pose.windProgress = -infinity;
    broken.pose.celebrationPhase = nan;
    broken.pose.dispense = ZuvballDispenseChoreography::Pose{};
    broken.pose.dispense->cabinetSquash = nan;
    broken.pose.dispense->trayBounce = nan;
    broken.pose.dispense->globeJitter = -infinity;
    broken.pose.dispense->flapAngle = infinity;
    broken.pose.dispense->sparklePhase = nan;
    broken.attract.glintProgress = nan;
    broken.celebration = sticker(true, true);
    return broken;
}
inline ZuvballSceneInputs restingAsBrokenReads()
{
    ZuvballSceneInputs rest = resting();
    rest.pose.dispense = ZuvballDispenseChoreography::Pose{};
    rest.celebration = sticker(true, true);
    return rest;
}

// The poses every style's pictures are drawn at, as rows of an `inputs` column.
inline void addPictureRows()
{
    QTest::addColumn<ZuvballSceneInputs>("inputs");
    QTest::newRow("rest") << resting();
    QTest::newRow("chase-step") << chasing(2);
    QTest::newRow("wound") << wound();
    QTest::newRow("dispense-falling") << dispensing(resting(), 0.4);
    QTest::newRow("dispense-landing") << dispensing(resting(), 0.78);
    QTest::newRow("celebration") << celebrating(true, true);
    QTest::newRow("reduce-motion") << reduced();
    QTest::newRow("empty") << empty();
    QTest::newRow("full-speed") << fullSpeed();
}

// The checks every style makes with its own scene.

// Draws the row's `inputs` in the light and the dark look at the stage's size, saves each picture as
// <style>-<row>-<look>.png and hands it to the style's own probes; stops at the first failure.
inline void checkPictures(const ZuvballScenePainter& scene, const QString& style,
                          const std::function<void(const QImage&, ColorScheme)>& probes)
{
    QFETCH(ZuvballSceneInputs, inputs);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QImage image = renderScene(scene, inputs, scheme);
        QCOMPARE(image.size(), stageSize * 2);
        QVERIFY(saveArtifact(image, QStringLiteral("%1-%2-%3.png")
                                        .arg(style, QString::fromLatin1(QTest::currentDataTag()),
                                             kittest::schemeName(scheme))));
        probes(image, scheme);
        if (QTest::currentTestFailed())
            return;
    }
}

// Inputs with every number broken draw exactly the resting machine they stand for.
inline void checkNonFiniteInputsDrawResting(const ZuvballScenePainter& scene)
{
    QCOMPARE(
        difference(renderScene(scene, brokenInputs()), renderScene(scene, restingAsBrokenReads()), 0).largest,
        0);
}

// The pixel ratios the cached images are checked at: a screen's 1, a fractional 1.5 and the stage's 2. An
// image kept for one ratio must land where the fresh drawing does at each (half a unit off at 1x is a whole
// device pixel; at 2x the same fault can hide within the tolerance).
inline constexpr qreal keptImageRatios[] = {1.0, 1.5, stageRatio};

// The row's `inputs` drawn with the cached images match a fresh drawing at every ratio (see
// keptImagesDiffer); a frame that differs is saved as <style>-kept-<row>-<ratio>x-kept.png and -fresh.png.
inline void checkKeptImagesDrawWhatAFreshDrawDraws(const ZuvballScenePainter& scene, const QString& style)
{
    QFETCH(ZuvballSceneInputs, inputs);
    for (const qreal ratio : keptImageRatios) {
        const QString name = QStringLiteral("%1-kept-%2-%3x")
                                 .arg(style, QString::fromLatin1(QTest::currentDataTag()))
                                 .arg(ratio);
        const QString problem = keptImagesDiffer(scene, inputs, stageSize, ratio, name);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("at %1x: %2").arg(ratio).arg(problem)));
    }
}

} // namespace scenetest
