#pragma once

#include "kit/FrameClock.h"
#include "kit/Motion.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTransform>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

// Lists of drawn items (magnets on a door, balls in a basin or a tray, rows) that change by key: a new item
// grows or drops in, a departing one is still drawn until its animation ends, a moved one slides to its new
// place. Under reduced motion insertions and removals only fade. The core is pure: keys and target frames go
// in with the motion of the change, and the pose of every item at a moment comes out.

// Where the list wants an item.
struct ListItem
{
    QString key;
    QRectF frame;
    qreal rotation = 0; // degrees, clockwise, about the frame's centre

    bool operator==(const ListItem&) const = default;
};

// How an item looks at the far end of its insertion (where it comes from) or removal (where it goes).
struct ItemTransition
{
    qreal scale = 1;  // about its centre
    QPointF offset{}; // points
    qreal opacity = 0;

    bool operator==(const ItemTransition&) const = default;
};

struct ListTransitionStyle
{
    ItemTransition insertion;
    ItemTransition removal;

    bool operator==(const ListTransitionStyle&) const = default;
};

namespace list_transition_styles {
inline constexpr ItemTransition fade{};
inline constexpr ListTransitionStyle fading{fade, fade};
// Magnets come and go growing from, and shrinking to, 0.4 of their size.
inline constexpr ListTransitionStyle magnets{{0.4, {}, 0}, {0.4, {}, 0}};
// Sealed balls drop in from 140 points above and pop (grow to 1.25) as they leave.
inline constexpr ListTransitionStyle basinBalls{{1, {0, -140}, 0}, {1.25, {}, 0}};
// Loaded balls grow from and shrink to 0.3.
inline constexpr ListTransitionStyle launcherBalls{{0.3, {}, 0}, {0.3, {}, 0}};
} // namespace list_transition_styles

// One item as drawn at a moment.
struct ListItemPose
{
    QString key;
    QRectF frame; // before the scale
    qreal rotation = 0;
    qreal scale = 1;
    qreal opacity = 1;
    bool leaving = false; // drawn, but no longer in the list: it takes no clicks

    bool operator==(const ListItemPose&) const = default;

    // Maps the item's drawing at `frame` to its pose: scaled and turned about the frame's centre.
    QTransform transform() const;
};

class ListTransitions
{
public:
    explicit ListTransitions(ListTransitionStyle style = list_transition_styles::fading);

    // The list as it is now, at time `now` (seconds). With a motion, what changed animates with it (under
    // reduced motion a spring becomes the short fade); without one, new items are there at once, removed ones
    // gone at once and moved ones jump (a relayout), while insertions and removals under way go on.
    void update(const std::vector<ListItem>& items, double now, const std::optional<Motion>& motion,
                bool reduceMotion = false);

    // Every item drawn at `now`, back to front: the list's items in its order, then the departing ones.
    std::vector<ListItemPose> poses(double now) const;
    // The topmost item of the list (not a departing one) whose drawn frame holds the point.
    std::optional<QString> keyAt(const QPointF& point, double now) const;

    bool isAnimating(double now) const;
    // Forgets departed items whose animation has ended.
    void prune(double now);
    // Forgets these items at once, without a departure: they are still there, only no longer drawn (a ball
    // gone under the pile).
    void forget(const QSet<QString>& keys);

    void setStyle(const ListTransitionStyle& style) { m_style = style; }
    const ListTransitionStyle& style() const { return m_style; }
    int trackedCount() const { return int(m_items.size()); }

private:
    enum Geometry { centerX, centerY, width, height, turn, geometryCount };

    struct Tracked
    {
        QString key;
        bool leaving = false;
        ItemTransition edge;    // the far end the presence moves from or to
        MotionSegment presence; // 1 in the list, 0 gone
        std::array<MotionSegment, geometryCount> geometry;
    };

    static std::array<double, geometryCount> geometryOf(const ListItem& item);
    bool hasLeft(const Tracked& item, double now) const;
    ListItemPose poseOf(const Tracked& item, double now) const;

    ListTransitionStyle m_style;
    std::vector<Tracked> m_items;
};

// Runs a widget's list transitions on the frame clock: the widget hands over its list whenever the list or
// its layout changes, and paints poses(); while anything moves, the owner is repainted every frame (and told
// through onChange, for child widgets that follow the poses). The clock stops when nothing moves or the owner
// is hidden; the poses depend only on the time, so a hidden list shows its end state when it comes back.
//
//     m_balls.setItems(ballItems(sealed, size()), RorAzodov::arrivalSpring);   // on a model change
//     m_balls.setItems(ballItems(sealed, size()), std::nullopt);               // on a resize
//     for (const ListItemPose& pose : m_balls.poses()) {                       // in paintEvent
//         painter.save();
//         painter.setTransform(pose.transform(), true);
//         painter.setOpacity(pose.opacity);
//         paintBall(painter, pose.frame, pose.key);
//         painter.restore();
//     }
class ListTransitionAnimator
{
public:
    ListTransitionAnimator(QWidget* owner, ListTransitionStyle style = list_transition_styles::fading,
                           FrameClock* clock = nullptr);
    ~ListTransitionAnimator();
    ListTransitionAnimator(const ListTransitionAnimator&) = delete;
    ListTransitionAnimator& operator=(const ListTransitionAnimator&) = delete;

    // Reduced motion is read from the kit's environment. A list that changed a moment ago (its owner lays out
    // once per turn) says when: what it starts runs from then.
    void setItems(const std::vector<ListItem>& items, const std::optional<Motion>& motion,
                  std::optional<double> changedAt = std::nullopt);
    // Called after each frame, besides the owner's update().
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    // ListTransitions::forget, before the next setItems().
    void forget(const QSet<QString>& keys) { m_transitions.forget(keys); }

    std::vector<ListItemPose> poses() const;
    std::optional<QString> keyAt(const QPointF& point) const;
    bool isAnimating() const;
    const ListTransitions& transitions() const { return m_transitions; }
    // The time on the animator's clock.
    double now() const;

private:
    bool tick(double time);

    QPointer<QWidget> m_owner;
    QPointer<FrameClock> m_clock;
    ListTransitions m_transitions;
    std::function<void()> m_onChange;
    int m_clockId = 0;
};
