#pragma once

#include "domain/machine/ZuvballMachineStyle.h"
#include "domain/machine/ZuvballStagePose.h"
#include "scenes/ZuvballSceneFrame.h"
#include "scenes/ZuvballSceneMotion.h"
#include "scenes/ZuvballSceneSprites.h"

#include <QPainter>
#include <QRectF>

#include <functional>
#include <vector>

// The contract of a machine scene. A scene is a pure drawing of one ZuvballSceneInputs (plus the state of the
// few implicit animations, ZuvballSceneMotion): it keeps no state, starts nothing and calls nothing back.
// Each style implements ZuvballScenePainter; the frame (fit, squash, lean and turn) is the same for all and
// is drawn by paintZuvballScene, and ZuvballSceneView puts it on screen.
//
// How a style is built (scenes/neon is the example):
// - its palette and shapes in its own folder, private to it;
// - one look per shared family, filled from that palette: ZuvballGumballLook (families/ZuvballGumballs.h),
//   ZuvballCapsuleLook and ZuvballCapsule3DLook (ZuvballCapsule.h), ZuvballCelebrationLook
//   (ZuvballCelebration.h), ZuvballCrankLook with its ZuvballWindRingLook (ZuvballCrank.h,
//   ZuvballWindRing.h), ZuvballCounterStyle (ZuvballCounter.h); each look is data, with drawing steps only
//   where the style's artwork differs in kind (the toy's prize capsule, its floor and resting heap, its rays
//   and ring);
// - paint() stacks the composition in design units: its own layers, every input-free one kept through
//   state.sprites.paint (one image per size and pixel ratio), and the families where the composition places
//   them: paintZuvballGumballs inside the globe, paintZuvballCrank, paintZuvballFallingCapsule while a
//   dispense pose is present, paintZuvballCelebration last;
// - lightTargets() lists the lights that fade (marquee bulbs, crown beads, charm, light string), lit by
//   zuvballBulbLit (machine/ZuvballStagePose.h) or the style's own rule; paint() reads their levels from
//   state.motion.lights in the same order;
// - drawnBounds() says how far the drawing reaches past the canvas.

// What one frame of a scene is drawn from.
struct ZuvballSceneState
{
    // Already made safe at entry (zuvballSceneInputsAtEntry).
    const ZuvballSceneInputs& inputs;
    const ZuvballSceneMotion& motion;
    // Where the input-free layers are kept.
    ZuvballSceneSprites& sprites;
    // Points per design unit (the frame's scale s), and device pixels per design unit of the upright canvas
    // (the resolution sprites are made at).
    double scale = 1;
    double deviceScale = 1;
};

class ZuvballScenePainter
{
public:
    virtual ~ZuvballScenePainter() = default;

    virtual ZuvballMachineStyle style() const = 0;

    // The scene's lights whose lit state fades over 0.08 s, lit or not at these inputs; the painter reads the
    // levels back in this order from ZuvballSceneMotion::lights.
    virtual std::vector<bool> lightTargets(const ZuvballSceneInputs& inputs) const = 0;

    // Draws the machine upright on the 300 x 380 design canvas: the painter's units are design units, its
    // origin the canvas's top left. Everything may be drawn outside the canvas (confetti, the capsule
    // halves).
    virtual void paint(QPainter& painter, const ZuvballSceneState& state) const = 0;

    // Where `paint` can draw at these inputs, in design units: the canvas and whatever reaches past it (a
    // floor glow, a celebration's flying pieces). A tilted frame is drawn offscreen over this much.
    virtual QRectF drawnBounds(const ZuvballSceneInputs& inputs) const = 0;
};

// The machine at rest in its cheapest form, for a view whose cached images are still being made: its globe
// and cabinet as two soft plain shapes in the fitted box, nothing blurred, no text, nothing kept. The same
// for every style, and light enough for either colour scheme.
void paintZuvballSceneResting(QPainter& painter, const QRectF& area);

// Paints light `index` of the scene (one of its lightTargets) centred on `center`: its dark look, and its lit
// look over it at the light's level in the motion. `paintLight` draws one look centred on the origin.
void zuvballPaintFadingLight(QPainter& painter, const ZuvballSceneState& state, int index,
                             const QPointF& center,
                             const std::function<void(QPainter&, bool lit)>& paintLight);

// Draws the scene framed into `area` of the painter: fitted to the largest 300 : 380 box, squashed by the
// dispense, leant and turned with the crank. An upright frame is drawn straight through the painter (its
// canvas origin on a whole device pixel); a tilted one is drawn upright offscreen and composited through the
// perspective transform.
void paintZuvballScene(QPainter& painter, const QRectF& area, const ZuvballScenePainter& scene,
                       const ZuvballSceneInputs& inputs, const ZuvballSceneMotion& motion,
                       ZuvballSceneSprites& sprites);
