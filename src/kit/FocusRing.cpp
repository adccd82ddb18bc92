#include "kit/FocusRing.h"

#include "kit/Accessibility.h"
#include "kit/KitEnvironment.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace {

// A scrolled page: the ring stays inside it, so it moves and clips with what it goes round.
bool isScrolledPage(const QWidget* widget)
{
    const QWidget* viewport = widget->parentWidget();
    const auto* area =
        viewport ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    return area && area->viewport() == viewport;
}

} // namespace

FocusRingFrame::FocusRingFrame(QWidget* control, qreal outset)
    : QWidget(control->parentWidget()), m_control(control), m_outset(outset)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Only a picture of where the focus is: assistive technology follows the focus itself.
    kit_accessibility::hideAsDecoration(this);
    hide();
    // The control owns the frame's life; the frame's parent is only where it is drawn.
    connect(control, &QObject::destroyed, this, &QObject::deleteLater);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

void FocusRingFrame::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void FocusRingFrame::setOutset(qreal outset)
{
    m_outset = outset;
    if (m_shown)
        follow();
}

QRectF FocusRingFrame::ringRect() const
{
    if (!m_control)
        return {};
    const qreal r = reach();
    return QRectF(m_control->rect()).adjusted(-r, -r, r, r);
}

qreal FocusRingFrame::reach() const
{
    // Outside, the ring keeps its gap from the control's edge as it does from a label inside.
    return m_outset > 0 ? m_outset + focus_ring::gap : 0;
}

void FocusRingFrame::setRingShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    watchAncestors(false);
    if (shown && m_control) {
        if (QWidget* host = hostFor(); host != parentWidget())
            setParent(host);
        watchAncestors(true);
    }
    follow();
}

QWidget* FocusRingFrame::hostFor() const
{
    QWidget* host = m_control->parentWidget();
    while (host && !host->isWindow() && !isScrolledPage(host) && host->parentWidget()) {
        const QRectF ring = ringRect().translated(m_control->mapTo(host, QPoint()));
        if (QRectF(host->rect()).contains(ring))
            break;
        host = host->parentWidget();
    }
    return host;
}

void FocusRingFrame::watchAncestors(bool watch)
{
    for (const QPointer<QWidget>& widget : std::as_const(m_watched))
        if (widget)
            widget->removeEventFilter(this);
    m_watched.clear();
    if (!watch || !m_control)
        return;
    for (QWidget* widget = m_control; widget && widget != parentWidget(); widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_watched.append(widget);
    }
}

void FocusRingFrame::follow()
{
    const bool visible = m_shown && m_control && parentWidget() && m_control->isVisibleTo(parentWidget());
    if (visible) {
        setGeometry(ringRect().translated(m_control->mapTo(parentWidget(), QPoint())).toAlignedRect());
        raise();
    }
    setVisible(visible);
    update();
}

bool FocusRingFrame::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        follow();
        break;
    case QEvent::ParentChange:
        // Another place in the window: the ring finds its host again.
        if (m_shown) {
            m_shown = false;
            setRingShown(true);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRingFrame::paintEvent(QPaintEvent*)
{
    // Outside the control the ring's line runs round its corners at their own curve, wider by its distance.
    const qreal lineOutside = reach() - (focus_ring::gap + focus_ring::haloWidth + focus_ring::width / 2);
    QPainter painter(this);
    paintFocusRing(painter, rect(), KitEnvironment::shared().colorScheme(),
                   m_radius + std::max(lineOutside, 0.0));
}
