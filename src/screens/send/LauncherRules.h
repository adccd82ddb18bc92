#pragma once

#include "domain/records/RoomRecords.h"
#include "kit/Motion.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The send section's rules as pure functions: which tiles show in which rows, what a click on a tile does to
// the launcher, how far the plunger is pulled and whether letting go fires, where every moving part is for a
// pull, and how a fired batch flies. The widgets only read these and draw.

namespace launcher_rules {
// The most definitions the launcher holds.
inline constexpr int maxLoaded = 3;
// A pull of at least this much (points) fires when let go.
inline constexpr qreal firePullThreshold = 22;
// The pull is held to this (points).
inline constexpr qreal maxPull = 56;
// The pointer must travel this far (points, in any direction) before a press on the plunger becomes a drag.
inline constexpr qreal dragMinimumDistance = 2;
// Tiles in a row.
inline constexpr int tilesPerRow = 2;
} // namespace launcher_rules

// One tile of the grid: a definition, or the last tile that opens the editor for a new zuvmotion.
struct SendTile
{
    std::optional<RorazodovDefinition> definition{}; // absent for the create tile

    bool operator==(const SendTile&) const = default;

    static SendTile of(const RorazodovDefinition& definition) { return {definition}; }
    static SendTile create() { return {}; }

    bool isCreate() const { return !definition.has_value(); }
    // The definition's id, or "create-tile".
    QString id() const;
};

// The model's definitions in its order, then the create tile, cut into rows of two (the last row may hold
// one).
QList<QList<SendTile>> sendTileRows(const QList<RorazodovDefinition>& definitions);

// What a click on a definition tile did to the launcher.
enum class LoadChange { loaded, unloaded, refused };

struct LoadOutcome
{
    QList<RorazodovDefinition> loaded;
    LoadChange change = LoadChange::refused;

    bool operator==(const LoadOutcome&) const = default;
};

// A click on a tile: unloads the definition when it is loaded (the others keep their order), else appends it,
// unless the launcher is full, which refuses it silently. Definitions are told apart by id.
LoadOutcome toggleLoaded(const QList<RorazodovDefinition>& loaded, const RorazodovDefinition& definition);

// The loaded definitions that the model still offers, each as the model has it now, in load order. One that
// left the list (deleted on the other computer) would have no tile to unload it and could only fail when
// fired.
QList<RorazodovDefinition> keepOffered(const QList<RorazodovDefinition>& loaded,
                                       const QList<RorazodovDefinition>& definitions);

bool isLoaded(const QList<RorazodovDefinition>& loaded, const QString& definitionID);

// How the tray's balls move for a change: a loaded ball arrives on the spring (a fade under reduced motion),
// an unloaded one always fades; a refused click moves nothing.
std::optional<Motion> trayMotion(LoadChange change, bool reduceMotion);

// The word after "by " on a definition tile: "you" for the own definitions, the partner's name in lower case
// for the partner's, nothing for a definition without a creator.
std::optional<QString> creatorLabel(const RorazodovDefinition& definition,
                                    const std::optional<QString>& selfMemberID, const QString& partnerName);

// What a screen reader says for a definition tile.
QString definitionTileAccessibleName(const RorazodovDefinition& definition, bool loaded);
// What a screen reader says for the dock.
QString dockAccessibleName(int loadedCount);

// The plunger.
namespace plunger_rules {

// The pull for a pointer's horizontal travel since the press, measured in a frame that does not move with
// the plunger: held to 0 ... maxPull.
qreal pullForTravel(qreal travel);
// Whether a press has become a drag: the pointer went at least the minimum distance.
bool dragHasStarted(const QPointF& travel);
// Whether letting go at this pull fires.
bool releaseFires(qreal pull);

} // namespace plunger_rules

namespace plunger_metrics {
inline constexpr qreal coilRestWidth = 26;
inline constexpr qreal coilNarrowingPerPoint = 0.22;
inline constexpr qreal coilHeight = 22;
inline constexpr qreal coilLineWidth = 2;
inline constexpr int coilTeeth = 5;
// How much the teeth flatten at full compression.
inline constexpr qreal coilFlattening = 0.45;
inline constexpr qreal coilKnobSpacing = 2;
inline constexpr QSizeF knob{16, 40};
inline constexpr qreal knobCornerRadius = 6;
inline constexpr QSizeF grip{4, 22};
inline constexpr qreal gripCornerRadius = 2;
inline constexpr qreal gripOpacity = 0.5;
// The plunger's frame; its coil and knob sit at its right edge.
inline constexpr qreal frameWidth = 56;
// How far the plunger and the tray move per point of pull.
inline constexpr qreal plungerTravelPerPoint = 0.55;
inline constexpr qreal fullReach = plungerTravelPerPoint * launcher_rules::maxPull;
inline constexpr qreal trayTravelPerPoint = -0.2;
// A press this far outside the plunger's frame still grabs it.
inline constexpr qreal hitOutset = 12;
} // namespace plunger_metrics

// Where the dock's moving parts are for a pull.
struct PlungerPose
{
    qreal compression = 0;  // 0 at rest, 1 at full pull
    qreal coilWidth = 0;    // points
    qreal plungerShift = 0; // to the right, points
    qreal trayShift = 0;    // to the right (negative: left), points

    bool operator==(const PlungerPose&) const = default;

    // `reach`: how far the knob may slide at full pull (at most 0.55 of the full pull); a shorter reach
    // scales the slide so the knob stays on the dock card.
    static PlungerPose forPull(qreal pull, qreal reach = plunger_metrics::fullReach);
};

// The coil: an open zigzag of five teeth across the rectangle, first, third and fifth up; the teeth reach the
// rectangle's top and bottom at rest and flatten as the spring is compressed.
QPainterPath springCoilPath(const QRectF& rect, qreal compression);

// Where the plunger's parts are when its frame at rest is `frame` (the frame's height is the dock row's).
struct PlungerGeometry
{
    QRectF coil;
    QRectF knob;
    QRectF grip;
    QRectF hitArea; // the shifted frame grown on every side

    bool operator==(const PlungerGeometry&) const = default;
};
PlungerGeometry plungerGeometry(const QRectF& restingFrame, const PlungerPose& pose);

// The balls a fire sends flying from the dock to the top right corner. The flight is a picture only: the
// definitions are handed to the model when the launcher fires.
namespace flight_metrics {
inline constexpr qreal ballSize = 38;
// Each ball leaves this long after the one before it.
inline constexpr double launchInterval = 0.07;
// A ball is gone this long after it left.
inline constexpr double lifetime = 0.55;
// The start point, across the layer as a fraction of its width and up from its bottom in points.
inline constexpr qreal startAcross = 0.42;
inline constexpr qreal startAboveBottom = 48;
// The end point, in from the right and down from the top.
inline constexpr qreal endInFromRight = 44;
inline constexpr qreal endBelowTop = 26;
inline constexpr qreal endScale = 0.35;
} // namespace flight_metrics

struct FlyingBall
{
    quint64 id = 0;
    RorazodovDefinition definition;
    double launchAt = 0; // seconds on the frame clock

    bool operator==(const FlyingBall&) const = default;

    double removeAt() const { return launchAt + flight_metrics::lifetime; }
};

// What firing the launcher does: every loaded definition goes to the model at once, in load order; without
// reduced motion each also becomes a ball, leaving the dock one after another from `now`.
struct FirePlan
{
    QList<RorazodovDefinition> sends;
    QList<FlyingBall> balls;

    bool operator==(const FirePlan&) const = default;
};
// `nextBallID` gives each new ball its id and is moved on.
FirePlan planFire(const QList<RorazodovDefinition>& loaded, bool reduceMotion, double now,
                  quint64& nextBallID);

// The balls still in the air at `now`.
QList<FlyingBall> ballsInFlight(const QList<FlyingBall>& balls, double now);

// How far a ball has gone, 0 at the start point to 1 at the end (the send spring may overshoot a little).
double flightProgress(double sinceLaunch);

struct FlightPose
{
    QPointF center;
    qreal scale = 1;
    qreal opacity = 1;

    bool operator==(const FlightPose&) const = default;
};
// Where a ball is in a layer of `size` (the whole section) for its progress.
FlightPose flightPoseForProgress(const QSizeF& layer, double progress);
FlightPose flightPose(const QSizeF& layer, const FlyingBall& ball, double now);
