#pragma once

#include "domain/machine/ZuvballDispenseChoreography.h"
#include "domain/machine/ZuvballMachineStyle.h"

#include <QString>
#include <QUuid>

#include <optional>

// What the three machine scenes draw from: one pose per frame, the idle attract inputs and the sticker being
// celebrated. Plain values compared field by field (a NaN anywhere makes a value unequal even to itself).

struct ZuvballStagePose
{
    // Physics angle modulo 360, minus 34 degrees times `windCharge` (the crank leans back while wound).
    double crankAngle = 0;
    // Degrees per second, positive forward.
    double crankSpeed = 0;
    // Turns of gumball stirring, 0 to 1000.
    double stirPhase = 0;
    // Forward travel towards the next dispense, 0 to 1.
    double windProgress = 0;
    // How long the crank button has been held, 0 to 1 (0.9 s is full).
    double windCharge = 0;
    // Absent when no dispense, no wait for the result and no empty-gate wobble runs.
    std::optional<ZuvballDispenseChoreography::Pose> dispense;
    // Seconds since the celebration began over 1.5, capped at 1; 0 when none plays.
    double celebrationPhase = 0;

    bool operator==(const ZuvballStagePose&) const = default;
};

struct ZuvballAttractState
{
    // 0 to 15 while a marquee chase runs: the bulb `chaseStep` modulo 8 is lit.
    std::optional<int> chaseStep;
    // 0 to 1 while a glint sweeps the globe's glass.
    std::optional<double> glintProgress;
    // Degrees added to the crank's drawn angle.
    double crankWiggle = 0;
    // Index (0 to 15) of the gumball lifted out of its slot.
    std::optional<int> hoppingBall;
    // Every bulb lit steadily: the still stand-in for the chase under reduced motion with capsules waiting.
    bool steadyGlow = false;

    bool operator==(const ZuvballAttractState&) const = default;
};

struct ZuvballCelebration
{
    // Fresh for every pull, so two pulls of the same sticker are two celebrations.
    QUuid id;
    QString emoji;
    QString title;
    bool isNew = false;
    bool isRare = false;

    // Field by field; the texts compare as canonically equivalent, so a title typed with a combining accent
    // equals the same title with the accented letter.
    bool operator==(const ZuvballCelebration& other) const;
};

// The seven inputs every machine scene draws from, handed on unchanged by the style picker.
struct ZuvballSceneInputs
{
    ZuvballStagePose pose;
    ZuvballAttractState attract;
    // As the collection counts them.
    qint64 capsules = 0;
    std::optional<QString> mascotEmoji;
    bool showWindRing = false;
    std::optional<ZuvballCelebration> celebration;
    bool reduceMotion = false;

    bool operator==(const ZuvballSceneInputs&) const = default;
};

// The marquee has eight bulbs in every style.
inline constexpr int zuvballMarqueeBulbCount = 8;

// The two pose values every style's lights are driven by: the dispense's flash (0 without a dispense pose)
// and whether a celebration runs (its phase has started; a celebration the model holds back while the capsule
// is still falling does not count).
double zuvballMarqueeFlash(const ZuvballStagePose& pose);
bool zuvballCelebrating(const ZuvballStagePose& pose);

// Whether light `index` is lit, the first rule that applies deciding: every light during a flash or a steady
// glow; while celebrating, even and odd lights swap 14 times over the celebration's phase; otherwise only the
// attract chase's light (none without a chase, none for a negative step).
bool zuvballBulbLit(int index, double flash, bool celebrating, double celebrationPhase,
                    const ZuvballAttractState& attract);

// The rule above with the flash and the celebration taken from the inputs' pose, as the marquee bulbs (and
// every other style's eight lights) use it.
bool zuvballMarqueeBulbLit(int index, const ZuvballSceneInputs& inputs);

// How far the hopping gumball is lifted out of its slot in each style, in design units.
double zuvballHoppingBallLift(ZuvballMachineStyle style);

// The wind ring shows while a dispense may start or while the crank carries wind.
bool zuvballShowsWindRing(bool canDispense, const ZuvballStagePose& pose);
