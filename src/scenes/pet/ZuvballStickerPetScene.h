#pragma once

#include "scenes/ZuvballScene.h"
#include "scenes/families/ZuvballCapsule.h"
#include "scenes/families/ZuvballCelebration.h"
#include "scenes/families/ZuvballCrank.h"
#include "scenes/families/ZuvballGumballs.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>

#include <array>

// The sticker-pet machine: a plump pink pet printed on a white die-cut sticker, its glass dome of gumballs
// for a head-top under a cream crown of eight beads with a heart charm, a face that cheers up with the
// crank's speed, a cheek window where the next capsule waits, a front pouch for a tray, a counter tag and
// the crank with its dotted wind ring. Layers, back to front: ground shadow, sticker, feet, body, tummy,
// collar with bow, pouch, counter tag, face, dome, crown, cheek window, crank, falling capsule, reveal
// sparkles, celebration.
class ZuvballStickerPetScene final : public ZuvballScenePainter
{
public:
    ZuvballMachineStyle style() const override { return ZuvballMachineStyle::stickerPet; }
    // The eight crown beads by the shared bulb rule, then the heart charm.
    std::vector<bool> lightTargets(const ZuvballSceneInputs& inputs) const override;
    void paint(QPainter& painter, const ZuvballSceneState& state) const override;
    // The canvas and the ground shadow just below it; a celebration's confetti and capsule halves fly
    // further.
    QRectF drawnBounds(const ZuvballSceneInputs& inputs) const override;
};

// The style's looks of the shared families.
const ZuvballGumballLook& zuvballPetGumballLook();
const ZuvballCapsuleLook& zuvballPetCapsuleLook();
const ZuvballCapsule3DLook& zuvballPetCapsule3DLook();
const ZuvballCelebrationLook& zuvballPetCelebrationLook();
const ZuvballCrankLook& zuvballPetCrankLook();

// The rules of the pet's layers, in design units.
namespace zuvball_pet {

inline constexpr QPointF domeCenter{150, 118};
inline constexpr double domeRadius = 84;
inline constexpr QPointF windowCenter{104, 262};
inline constexpr double windowRadius = 30;
inline constexpr double windowCapsule = 15;
inline constexpr QPointF pouchAnchor{150, 318};
inline constexpr QPointF pocketCenter{150, 328};
inline constexpr QPointF tagCenter{78, 317};
inline constexpr double tagTurn = -7;
inline constexpr QPointF charmCenter{150, 33};
// The crown's beads lie on this circle, 20 degrees apart from 200 to 340 degrees.
inline constexpr QPointF beadCircleCenter{150, 154};
inline constexpr double beadCircleRadius = 116;
inline constexpr double beadDiameter = 12.5;
// The eyes' and the blushes' centres across, and the mouth's centre.
inline constexpr double leftEyeX = 128;
inline constexpr double rightEyeX = 172;
inline constexpr double leftBlushX = 134;
inline constexpr double rightBlushX = 166;
inline constexpr double blushY = 247;
inline constexpr QPointF mouthCenter{150, 246};

// How excited the pet is, 0 to 1: full through a celebration that has begun, else min(|crank speed| / 520,
// 1).
double happyEnergy(const ZuvballSceneInputs& inputs);

// The face at a happiness h: the eyes squash and sink, their catch-lights fade and slide to the middle, the
// blush deepens and grows, and the closed smile gives way to an open mouth with a tongue.
struct Face
{
    QSizeF eye;
    double eyeCenterY = 0;
    // 1 - h: how far the catch-lights and the sheen still sit from the eye's middle line.
    double catchShift = 1;
    double largeCatchOpacity = 0;
    double smallCatchOpacity = 0;
    double blushOpacity = 0;
    double blushScale = 1;
    // The mouth's openness m = max((h - 0.3) / 0.7, 0).
    double openness = 0;
    double smileOpacity = 1;
    // The open mouth exists only while m > 0.05.
    bool mouthOpen = false;
    QSizeF mouth;
    double mouthOpacity = 0;

    bool operator==(const Face&) const = default;
};
Face face(double happy);

// Centre of crown bead i (its index clamped to 0...7).
QPointF beadCenter(int index);

// The heart charm is lit on a flash, a steady glow or through a celebration; it does not follow the chase.
bool charmLit(const ZuvballSceneInputs& inputs);

// The dome's drop on a dispense: 2 × the globe jitter (0 without a dispense pose).
double domeDrop(const ZuvballStagePose& pose);

// The cheek window's capsule offset from the window's centre at a wind progress: on a circle of 15.6 units
// (0.52 r), from twelve o'clock through 162 degrees over a full wind.
QPointF windowCapsuleOffset(double windProgress);

// The pocket's scale at a tray bounce: 1 + 0.05 b.
double pocketScale(double trayBounce);

// The glint band's sideways offset from the dome's centre: from 1.25 radii left to 1.25 radii right.
double glintOffset(double glintProgress);

// The counter tag: its size, and the width its orb and count may take inside its dashed border.
inline constexpr QSizeF tagSize{38, 24};
inline constexpr double tagContentWidth = 30;
// The count on the tag: 12.5 units, smaller for a count too wide to stand beside the orb inside the border
// (a fractional size, which the kit's text routines draw as it is).
QFont counterFont(qint64 count);
// The width the orb and the count take side by side.
double counterRowWidth(const QFont& font, qint64 count);

// One reveal sparkle as drawn: a plus of two capsules, turned, grown from half size and faded in with the
// sparkle phase.
struct SparkleMark
{
    QPointF center;
    double size = 0;
    QColor color;
    double tilt = 0;
    double scale = 0;
    double opacity = 0;

    bool operator==(const SparkleMark&) const = default;
};
std::array<SparkleMark, 3> revealSparkles(double sparklePhase);

} // namespace zuvball_pet
