#include "kit/Follower.h"

#include "kit/KitEnvironment.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScopedValueRollback>

#include <cmath>

namespace {

// A scrolled page: a follower over it stays inside it, so it moves and clips with its target.
bool isScrolledPage(const QWidget* widget)
{
    const QWidget* viewport = widget->parentWidget();
    const auto* area =
        viewport ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    return area && area->viewport() == viewport;
}

} // namespace

WidgetFollower::WidgetFollower(QWidget* target, Stacking stacking)
    : QWidget(target->parentWidget()), m_target(target), m_stacking(stacking)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // The target owns the follower's life; the follower's parent is only where it is drawn.
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

WidgetFollower::~WidgetFollower()
{
    watchBetween(nullptr);
}

void WidgetFollower::setMargins(const QMarginsF& margins)
{
    if (margins == m_margins)
        return;
    m_margins = margins;
    if (m_active)
        follow();
}

void WidgetFollower::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    follow();
}

QPoint WidgetFollower::targetOrigin() const
{
    if (!m_target || !parentWidget())
        return {};
    return m_target->mapTo(parentWidget(), QPoint()) - pos();
}

QWidget* WidgetFollower::hostFor() const
{
    QWidget* host = m_target->parentWidget();
    if (m_stacking == Stacking::under)
        return host;
    while (host && !host->isWindow() && !isScrolledPage(host) && host->parentWidget()) {
        const QRectF grown = QRectF(m_target->rect()).marginsAdded(m_margins);
        if (QRectF(host->rect()).contains(grown.translated(m_target->mapTo(host, QPoint()))))
            break;
        host = host->parentWidget();
    }
    return host;
}

void WidgetFollower::watchBetween(QWidget* host)
{
    for (const QPointer<QWidget>& widget : std::as_const(m_watched))
        if (widget)
            widget->removeEventFilter(this);
    m_watched.clear();
    for (QWidget* widget = host ? m_target.data() : nullptr; widget && widget != host;
         widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_watched.append(widget);
    }
}

void WidgetFollower::follow()
{
    place(false);
}

void WidgetFollower::place(bool chainChanged)
{
    if (m_following)
        return;
    // Placing and stacking the follower sends its target events of their own.
    const QScopedValueRollback<bool> guard(m_following, true);
    QWidget* host = m_target && m_active ? hostFor() : nullptr;
    if (chainChanged || host != m_host) {
        watchBetween(host);
        m_host = host;
    }
    if (!host) {
        hide();
        return;
    }
    if (parentWidget() != host)
        setParent(host);
    if (!m_target->isVisibleTo(host)) {
        hide();
        return;
    }
    const QRectF grown = QRectF(m_target->rect()).marginsAdded(m_margins);
    setGeometry(grown.translated(m_target->mapTo(host, QPoint())).toAlignedRect());
    if (m_stacking == Stacking::over) {
        raise();
    } else {
        stackUnder(m_target);
    }
    show();
    update();
}

bool WidgetFollower::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    // Shown or hidden where nothing shows (its page hidden, its window not yet on screen), the target gets no
    // Show or Hide: without these the follower would show, or stay away, when its page shows.
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
        follow();
        break;
    case QEvent::ParentChange:
        // Another place in the window: the follower finds its host, and what lies between, again.
        place(true);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
