#include "kit/FocusRing.h"

#include "kit/Accessibility.h"
#include "kit/KitEnvironment.h"

#include <QPainter>

#include <algorithm>

FocusRingFrame::FocusRingFrame(QWidget* control, qreal outset)
    : WidgetFollower(control, Stacking::over), m_outset(outset)
{
    // Only a picture of where the focus is: assistive technology follows the focus itself.
    kit_accessibility::hideAsDecoration(this);
    const qreal r = reach();
    setMargins(QMarginsF(r, r, r, r));
}

void FocusRingFrame::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void FocusRingFrame::setOutset(qreal outset)
{
    m_outset = outset;
    const qreal r = reach();
    setMargins(QMarginsF(r, r, r, r));
}

QRectF FocusRingFrame::ringRect() const
{
    if (!target())
        return {};
    return QRectF(target()->rect()).marginsAdded(margins());
}

qreal FocusRingFrame::reach() const
{
    // Outside, the ring keeps its gap from the control's edge as it does from a label inside.
    return m_outset > 0 ? m_outset + focus_ring::gap : 0;
}

void FocusRingFrame::paintEvent(QPaintEvent*)
{
    // Outside the control the ring's line runs round its corners at their own curve, wider by its distance.
    const qreal lineOutside = reach() - (focus_ring::gap + focus_ring::haloWidth + focus_ring::width / 2);
    QPainter painter(this);
    paintFocusRing(painter, rect(), KitEnvironment::shared().colorScheme(),
                   m_radius + std::max(lineOutside, 0.0));
}
