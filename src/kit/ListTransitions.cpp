/*
 * Matches each new list against the tracked items by key and turns the differences into motion
 * segments: one for an item's presence, the others for its geometry. Drawing and hit testing
 * evaluate those segments at a given time and change nothing, so the same moment gives the same
 * poses. The animator adds the time, the repaints and a single clock callback, which runs while a
 * segment is unsettled.
 */
#include "kit/ListTransitions.h"

#include "kit/KitEnvironment.h"

#include <QWidget>

#include <algorithm>
#include <unordered_map>

namespace {

// Geometry settles to a hundredth of a point; presence, a fraction, to the spring's own tolerance.
constexpr double pointsSettleUnit = 20;

} // namespace

// A point goes through these calls from last to first: centre to the origin, scale, turn, back. At
// scale 0.4 the corner (0, 0) of a 100 by 100 frame lands on (30, 30).
QTransform ListItemPose::transform() const
{
    const QPointF center = frame.center();
    QTransform t;
    t.translate(center.x(), center.y());
    t.rotate(rotation);
    t.scale(scale, scale);
    t.translate(-center.x(), -center.y());
    return t;
}

ListTransitions::ListTransitions(ListTransitionStyle style) : m_style(style) {}

// The order must match the Geometry enum, whose values index this array.
std::array<double, ListTransitions::geometryCount> ListTransitions::geometryOf(const ListItem& item)
{
    const QPointF center = item.frame.center();
    return {center.x(), center.y(), item.frame.width(), item.frame.height(), item.rotation};
}

// An item at rest in the list has a settled presence too, so the leaving flag has to be checked as
// well.
bool ListTransitions::hasLeft(const Tracked& item, double now) const
{
    return item.leaving && item.presence.settledAt(now);
}

void ListTransitions::update(const std::vector<ListItem>& items, double now,
                             const std::optional<Motion>& requestedMotion, bool reduceMotion)
{
    // Departures that have ended go first, so a key that returns after its exit counts as new and
    // plays the insertion.
    prune(now);
    // Under reduced motion nothing springs: the short fade runs instead.
    std::optional<Motion> motion = requestedMotion;
    if (reduceMotion && motion && std::holds_alternative<SpringMotion>(*motion))
        motion = RorAzodov::reducedFade;
    std::vector<Tracked> next;
    next.reserve(items.size() + m_items.size());
    std::vector<bool> kept(m_items.size(), false);
    // Where each key was, hashed once: the first item of a key is the one it keeps, as a scan would find.
    std::unordered_map<QString, size_t> tracked;
    tracked.reserve(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i)
        tracked.try_emplace(m_items[i].key, i);
    for (const ListItem& item : items) {
        const auto targets = geometryOf(item);
        const auto found = tracked.find(item.key);
        if (found == tracked.end()) {
            Tracked added;
            added.key = item.key;
            added.edge = reduceMotion ? list_transition_styles::fade : m_style.insertion;
            // The geometry starts at its target, so a new item does not slide in from elsewhere;
            // only its presence moves.
            for (int g = 0; g < geometryCount; ++g)
                added.geometry[g] = MotionSegment::resting(targets[g], pointsSettleUnit);
            added.presence = MotionSegment::resting(motion ? 0 : 1);
            if (motion)
                added.presence = added.presence.retargeted(1, now, *motion);
            next.push_back(added);
            continue;
        }
        kept[found->second] = true;
        Tracked moved = m_items[found->second];
        for (int g = 0; g < geometryCount; ++g) {
            // The comparison is with the target, not the current value: an update that repeats the
            // same place leaves a slide under way alone instead of restarting it.
            if (!motion)
                moved.geometry[g] = MotionSegment::resting(targets[g], pointsSettleUnit);
            else if (moved.geometry[g].target != targets[g])
                moved.geometry[g] = moved.geometry[g].retargeted(targets[g], now, *motion);
        }
        if (moved.leaving) {
            // Back before it had gone: it returns the way it was leaving, without a jump.
            moved.leaving = false;
            moved.presence = motion ? moved.presence.retargeted(1, now, *motion) : MotionSegment::resting(1);
        }
        next.push_back(moved);
    }
    std::vector<Tracked> departing;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (kept[i])
            continue;
        Tracked item = m_items[i];
        // One already leaving is carried over untouched, so further updates neither restart nor
        // cut short its exit.
        if (!item.leaving) {
            if (!motion)
                continue;
            // One that had finished arriving leaves by the removal; one still arriving turns back the way it
            // came.
            if (item.presence.settledAt(now))
                item.edge = reduceMotion ? list_transition_styles::fade : m_style.removal;
            item.leaving = true;
            item.presence = item.presence.retargeted(0, now, *motion);
        }
        departing.push_back(item);
    }
    next.insert(next.end(), departing.begin(), departing.end());
    m_items = std::move(next);
}

// Blends from the edge at presence 0 to the item's own look at 1. With an edge scale of 0.4,
// presence 0.5 gives scale 0.7; an overshoot to 1.1 gives 1.06, while the opacity is held at 1.
ListItemPose ListTransitions::poseOf(const Tracked& item, double now) const
{
    std::array<double, geometryCount> g{};
    for (int i = 0; i < geometryCount; ++i)
        g[i] = item.geometry[i].valueAt(now);
    const double presence = item.presence.valueAt(now);
    const ItemTransition& edge = item.edge;
    ListItemPose pose;
    pose.key = item.key;
    pose.frame = QRectF(g[centerX] - g[width] / 2, g[centerY] - g[height] / 2, g[width], g[height])
                     .translated(edge.offset * (1 - presence));
    pose.rotation = g[turn];
    // A spring may carry the scale past its size and back; the opacity stops at the full.
    pose.scale = edge.scale + (1 - edge.scale) * presence;
    pose.opacity = std::clamp(edge.opacity + (1 - edge.opacity) * presence, 0.0, 1.0);
    pose.leaving = item.leaving;
    return pose;
}

std::vector<ListItemPose> ListTransitions::poses(double now) const
{
    std::vector<ListItemPose> poses;
    poses.reserve(m_items.size());
    for (const Tracked& item : m_items)
        if (!hasLeft(item, now))
            poses.push_back(poseOf(item, now));
    return poses;
}

std::optional<QString> ListTransitions::keyAt(const QPointF& point, double now) const
{
    // Backwards, because the item drawn last lies on top.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (it->leaving)
            continue;
        const ListItemPose pose = poseOf(*it, now);
        // The frame is mapped as it is drawn, so a turned or still growing item is hit only where
        // it shows.
        if (pose.transform().map(QPolygonF(pose.frame)).containsPoint(point, Qt::OddEvenFill))
            return pose.key;
    }
    return std::nullopt;
}

// Geometry counts for departing items too, so one that has faded out can still report movement
// until it is pruned.
bool ListTransitions::isAnimating(double now) const
{
    for (const Tracked& item : m_items) {
        if (!item.presence.settledAt(now))
            return true;
        for (const MotionSegment& segment : item.geometry)
            if (!segment.settledAt(now))
                return true;
    }
    return false;
}

void ListTransitions::prune(double now)
{
    std::erase_if(m_items, [&](const Tracked& item) { return hasLeft(item, now); });
}

void ListTransitions::forget(const QSet<QString>& keys)
{
    if (!keys.isEmpty())
        std::erase_if(m_items, [&](const Tracked& item) { return keys.contains(item.key); });
}

ListTransitionAnimator::ListTransitionAnimator(QWidget* owner, ListTransitionStyle style, FrameClock* clock)
    : m_owner(owner), m_clock(clock ? clock : &FrameClock::shared()), m_transitions(style)
{}

// The clock's callback captures this object, so it must not outlive it. The clock itself may
// already be gone, which the guarded pointer shows as null.
ListTransitionAnimator::~ListTransitionAnimator()
{
    if (m_clockId != 0 && m_clock)
        m_clock->stop(m_clockId);
}

double ListTransitionAnimator::now() const
{
    return m_clock ? m_clock->now() : 0;
}

void ListTransitionAnimator::setItems(const std::vector<ListItem>& items, const std::optional<Motion>& motion,
                                      std::optional<double> changedAt)
{
    const double time = now();
    // A change time in the future is capped at the present. A change at 9.98 handled at 10.00 is
    // already 0.02 seconds into its motion.
    m_transitions.update(items, std::min(changedAt.value_or(time), time), motion,
                         KitEnvironment::shared().reduceMotion());
    // A nonzero id means a callback is already registered; it picks up the new motion, so a second
    // is not started.
    if (m_clockId == 0 && m_clock && m_transitions.isAnimating(time))
        m_clockId = m_clock->start(m_owner, [this](double t) { return tick(t); });
    // Needed even when nothing animates, since a change without a motion takes effect at once.
    if (m_owner)
        m_owner->update();
    if (m_onChange)
        m_onChange();
}

bool ListTransitionAnimator::tick(double time)
{
    // Prune before asking, so that items already gone cannot keep the clock running.
    m_transitions.prune(time);
    const bool running = m_transitions.isAnimating(time);
    // Cleared before onChange runs: a setItems() made from there then registers a new callback
    // instead of relying on this one, which is about to return false.
    if (!running)
        m_clockId = 0;
    if (m_owner)
        m_owner->update();
    if (m_onChange)
        m_onChange();
    return running;
}

std::vector<ListItemPose> ListTransitionAnimator::poses() const
{
    return m_transitions.poses(now());
}

std::optional<QString> ListTransitionAnimator::keyAt(const QPointF& point) const
{
    return m_transitions.keyAt(point, now());
}

bool ListTransitionAnimator::isAnimating() const
{
    return m_transitions.isAnimating(now());
}
