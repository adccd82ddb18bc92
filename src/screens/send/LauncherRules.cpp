/*
 * Plain functions decide what the send section shows and how its moving parts sit; no state is
 * kept between calls. Loading works on lists passed by value out: a click yields a new loaded list
 * plus the kind of change, and that change selects the tray's motion. A pull is clamped, turned
 * into a pose, and the pose into rectangles for coil, knob, grip and hit area. Firing turns the
 * loaded list into sends and timed balls, whose poses are then worked out from the clock alone.
 */
#include "screens/send/LauncherRules.h"

#include "kit/Motion.h"

#include <QHash>

#include <algorithm>
#include <cmath>

using namespace launcher_rules;

QString SendTile::id() const
{
    return definition ? definition->id : QStringLiteral("create-tile");
}

QList<QList<SendTile>> sendTileRows(const QList<RorazodovDefinition>& definitions)
{
    QList<SendTile> tiles;
    tiles.reserve(definitions.size() + 1);
    for (const RorazodovDefinition& definition : definitions)
        tiles.append(SendTile::of(definition));
    tiles.append(SendTile::create());

    QList<QList<SendTile>> rows;
    // Counting the create tile, three definitions give rows of 2 and 2, four give 2, 2 and 1;
    // mid() cuts the last row short by itself.
    for (qsizetype start = 0; start < tiles.size(); start += tilesPerRow)
        rows.append(tiles.mid(start, tilesPerRow));
    return rows;
}

bool isLoaded(const QList<RorazodovDefinition>& loaded, const QString& definitionID)
{
    return std::any_of(loaded.begin(), loaded.end(),
                       [&](const RorazodovDefinition& entry) { return entry.id == definitionID; });
}

LoadOutcome toggleLoaded(const QList<RorazodovDefinition>& loaded, const RorazodovDefinition& definition)
{
    const auto found = std::find_if(loaded.begin(), loaded.end(), [&](const RorazodovDefinition& entry) {
        return entry.id == definition.id;
    });
    if (found != loaded.end()) {
        QList<RorazodovDefinition> remaining = loaded;
        remaining.removeAt(found - loaded.begin());
        return {remaining, LoadChange::unloaded};
    }
    // Checked only after the search for a loaded entry, so a full launcher can still unload one of
    // its own.
    if (loaded.size() >= maxLoaded)
        return {loaded, LoadChange::refused};
    QList<RorazodovDefinition> grown = loaded;
    grown.append(definition);
    return {grown, LoadChange::loaded};
}

QList<RorazodovDefinition> keepOffered(const QList<RorazodovDefinition>& loaded,
                                       const QList<RorazodovDefinition>& definitions)
{
    QHash<QString, qsizetype> offered;
    for (qsizetype i = 0; i < definitions.size(); ++i)
        offered.insert(definitions.at(i).id, i);
    QList<RorazodovDefinition> kept;
    for (const RorazodovDefinition& entry : loaded) {
        const auto found = offered.constFind(entry.id);
        // Takes the entry from definitions, not from loaded, so an edited definition replaces the
        // stale copy while load order stays.
        if (found != offered.constEnd())
            kept.append(definitions.at(*found));
    }
    return kept;
}

std::optional<Motion> trayMotion(LoadChange change, bool reduceMotion)
{
    switch (change) {
    case LoadChange::loaded:
        return RorAzodov::opening(reduceMotion);
    case LoadChange::unloaded:
        return Motion(RorAzodov::reducedFade);
    case LoadChange::refused:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> creatorLabel(const RorazodovDefinition& definition,
                                    const std::optional<QString>& selfMemberID, const QString& partnerName)
{
    if (!definition.creatorID)
        return std::nullopt;
    // With no selfMemberID, a definition that has a creator falls through to the partner's name.
    if (selfMemberID && *definition.creatorID == *selfMemberID)
        return QStringLiteral("you");
    return partnerName.toLower();
}

QString definitionTileAccessibleName(const RorazodovDefinition& definition, bool loaded)
{
    return loaded ? definition.displayText() + QStringLiteral(", loaded")
                  : QStringLiteral("Load ") + definition.displayText();
}

QString dockAccessibleName(int loadedCount)
{
    if (loadedCount <= 0)
        return QStringLiteral("Launcher. Nothing loaded.");
    return QStringLiteral("Launcher. ") + QString::number(loadedCount) +
           QStringLiteral(" loaded. Pull the plunger or press to send.");
}

qreal plunger_rules::pullForTravel(qreal travel)
{
    return std::clamp(travel, qreal(0), maxPull);
}

bool plunger_rules::dragHasStarted(const QPointF& travel)
{
    // Vertical travel counts here although the pull uses only the horizontal part, so a press can
    // become a drag with a pull of 0.
    return std::hypot(travel.x(), travel.y()) >= dragMinimumDistance;
}

bool plunger_rules::releaseFires(qreal pull)
{
    return pull >= firePullThreshold;
}

PlungerPose PlungerPose::forPull(qreal pull, qreal reach)
{
    using namespace plunger_metrics;
    const qreal held = plunger_rules::pullForTravel(pull);
    // A short reach slows the slide over the whole pull instead of stopping it early: reach 14
    // gives 14 / 56 = 0.25 per point. Compression, coil width and tray shift don't depend on
    // reach.
    const qreal travelPerPoint = std::clamp(reach / maxPull, qreal(0), plungerTravelPerPoint);
    return {held / maxPull, coilRestWidth - coilNarrowingPerPoint * held, travelPerPoint * held,
            trayTravelPerPoint * held};
}

QPainterPath springCoilPath(const QRectF& rect, qreal compression)
{
    using namespace plunger_metrics;
    // For a height of 22 the teeth rise 11 from the middle at rest and 11 * 0.55 = 6.05 at full
    // compression.
    const qreal amplitude = 0.5 * rect.height() * (1 - coilFlattening * compression);
    const qreal middle = rect.center().y();
    QPainterPath path(QPointF(rect.left(), middle));
    for (int i = 0; i < coilTeeth; ++i) {
        const qreal x0 = rect.left() + rect.width() * i / coilTeeth;
        const qreal x1 = rect.left() + rect.width() * (i + 1) / coilTeeth;
        path.lineTo((x0 + x1) / 2, i % 2 == 0 ? middle - amplitude : middle + amplitude);
        path.lineTo(x1, middle);
    }
    return path;
}

PlungerGeometry plungerGeometry(const QRectF& restingFrame, const PlungerPose& pose)
{
    using namespace plunger_metrics;
    const QRectF frame = restingFrame.translated(pose.plungerShift, 0);
    const qreal middle = frame.center().y();
    // Placed from right to left: the knob ends at the shifted frame's right edge and the coil ends
    // just before the knob, so narrowing moves the coil's left edge.
    const QRectF knobRect(frame.right() - knob.width(), middle - knob.height() / 2, knob.width(),
                          knob.height());
    const QRectF coil(knobRect.left() - coilKnobSpacing - pose.coilWidth, middle - coilHeight / 2,
                      pose.coilWidth, coilHeight);
    const QRectF gripRect(knobRect.center() - QPointF(grip.width(), grip.height()) / 2, grip);
    return {coil, knobRect, gripRect, frame.adjusted(-hitOutset, -hitOutset, hitOutset, hitOutset)};
}

FirePlan planFire(const QList<RorazodovDefinition>& loaded, bool reduceMotion, double now,
                  quint64& nextBallID)
{
    FirePlan plan;
    plan.sends = loaded;
    // The sends are already filled in, so reduced motion drops only the balls and leaves
    // nextBallID unchanged.
    if (reduceMotion)
        return plan;
    for (qsizetype i = 0; i < loaded.size(); ++i)
        plan.balls.append(
            FlyingBall{nextBallID++, loaded.at(i), now + double(i) * flight_metrics::launchInterval});
    return plan;
}

QList<FlyingBall> ballsInFlight(const QList<FlyingBall>& balls, double now)
{
    QList<FlyingBall> remaining;
    for (const FlyingBall& ball : balls)
        if (now < ball.removeAt())
            remaining.append(ball);
    return remaining;
}

double flightProgress(double sinceLaunch)
{
    // A waiting ball rests at the start point, at full size and opacity.
    if (sinceLaunch <= 0)
        return 0;
    // Advances from rest over the whole elapsed time, so skipped or uneven frames don't alter the
    // path.
    return springAdvance(SpringState{0, 0}, 1, RorAzodov::sendSpring, sinceLaunch).value;
}

FlightPose flightPoseForProgress(const QSizeF& layer, double progress)
{
    using namespace flight_metrics;
    const QPointF start(startAcross * layer.width(), layer.height() - startAboveBottom);
    const QPointF end(layer.width() - endInFromRight, endBelowTop);
    // In a 400 by 600 layer the ball goes from (168, 552) to (356, 26); at progress 0.5 its scale
    // is 0.675 and its opacity 0.5. Overshoot past 1 carries position and scale beyond the end
    // values, while opacity is held at 0.
    return {start + (end - start) * progress, 1 + (endScale - 1) * progress,
            std::clamp(1 - progress, 0.0, 1.0)};
}

FlightPose flightPose(const QSizeF& layer, const FlyingBall& ball, double now)
{
    return flightPoseForProgress(layer, flightProgress(now - ball.launchAt));
}
