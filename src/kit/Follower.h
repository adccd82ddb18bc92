#pragma once

#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

// A see-through widget that draws something belonging to another widget (its target) beyond the target's own
// rectangle, which the target cannot paint: a shadow under it, a focus ring round it. It lives in an ancestor
// of the target (its host), covers the target's rectangle grown by its margins (outwards to whole pixels),
// shows while it is active and the target shows, and keeps all that as the target, or any widget between it
// and the host, moves, resizes, shows, hides, restacks or changes parent. It takes no input and no focus, and
// goes away with its target.
class WidgetFollower : public QWidget
{
    Q_OBJECT

public:
    // Where it stacks: just under the target among the target's siblings (a shadow: the host is the target's
    // parent, whatever it clips), or over everything in the nearest ancestor that has room for it (a ring:
    // never above a scrolled page, so it scrolls and clips with the target).
    enum class Stacking { under, over };

    WidgetFollower(QWidget* target, Stacking stacking);
    ~WidgetFollower() override;

    QWidget* target() const { return m_target; }
    // How far beyond each edge of the target it reaches, in points.
    void setMargins(const QMarginsF& margins);
    QMarginsF margins() const { return m_margins; }
    // Shown with the target, or not at all. An inactive follower watches nothing.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // The target's top-left in the follower's own coordinates.
    QPoint targetOrigin() const;
    // Takes the target's place again (as any change the follower watches does).
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes the target's place; `chainChanged`: a widget between the target and the host changed parent.
    void place(bool chainChanged);
    QWidget* hostFor() const;
    // Watches the target and every ancestor of it below the host (none for no host).
    void watchBetween(QWidget* host);

    QPointer<QWidget> m_target;
    Stacking m_stacking;
    QMarginsF m_margins;
    bool m_active = false;
    bool m_following = false;
    QPointer<QWidget> m_host; // where the watched widgets lead to
    QList<QPointer<QWidget>> m_watched;
};
