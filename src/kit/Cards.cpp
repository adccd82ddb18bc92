#include "kit/Cards.h"

#include "kit/CachedDrawing.h"
#include "kit/KitEnvironment.h"
#include "kit/Layer.h"
#include "kit/Shapes.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

CardLook ZuvCardStyle::look() const
{
    CardLook look;
    look.fill = fill.value_or(raised ? ZuvColor::cardRaised : ZuvColor::card);
    look.stroke = ZuvColor::line;
    look.shadow = raised ? card_shadows::raised : card_shadows::flat;
    return look;
}

CardLook SoftCard::look() const
{
    CardLook look;
    look.fill = fill.value_or(soft_card_colors::fill);
    look.stroke = soft_card_colors::stroke;
    look.shadow = card_shadows::soft;
    return look;
}

QPainterPath cardShape(const QRectF& rect, const CardLook& look)
{
    return continuousRoundedRect(rect, look.cornerRadius);
}

void paintCard(QPainter& painter, const QRectF& rect, const CardLook& look, ColorScheme scheme)
{
    paintRoundedRectShadow(painter, rect, look.cornerRadius, look.shadow, scheme);
    paintCardSurface(painter, rect, look, scheme);
}

namespace {

ImageCacheKey cardKey(const CardLook& look, ColorScheme scheme)
{
    ImageCacheKey key("card");
    key.add(look.fill.resolve(scheme))
        .add(look.stroke.resolve(scheme))
        .add(look.strokeWidth)
        .add(look.cornerRadius)
        .add(look.shadow.color.resolve(scheme))
        .add(look.shadow.radius)
        .add(look.shadow.offset.x())
        .add(look.shadow.offset.y());
    return key;
}

} // namespace

void paintCachedCard(QPainter& painter, const QRectF& rect, const CardLook& look, ColorScheme scheme)
{
    // Along its edges a card changes only within its corner's curve, as far again as its shadow reaches
    // beyond the card (its blur and its offset), and its outline's width.
    const QMarginsF bleed = shadowBleed(look.shadow);
    const qreal cornerReach = look.cornerRadius * continuous_corner::extent +
                              std::max({bleed.left(), bleed.top(), bleed.right(), bleed.bottom()}) +
                              look.strokeWidth;
    const auto draw = [&](QPainter& p, const QRectF& shape) { paintCard(p, shape, look, scheme); };
    const ImageCacheKey key = cardKey(look, scheme);
    if (!paintCachedSliced(painter, key, rect, bleed, cornerReach, draw))
        draw(painter, rect);
}

namespace {

void paintCardFill(QPainter& painter, const QRectF& rect, const CardLook& look, ColorScheme scheme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(cardShape(rect, look), look.fill.resolve(scheme));
    painter.restore();
}

void paintCardOutline(QPainter& painter, const QRectF& rect, const CardLook& look, ColorScheme scheme)
{
    if (look.strokeWidth <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = look.strokeWidth / 2;
    CardLook inner = look;
    inner.cornerRadius = std::max(qreal(0), look.cornerRadius - inset);
    painter.strokePath(cardShape(rect.adjusted(inset, inset, -inset, -inset), inner),
                       QPen(look.stroke.resolve(scheme), look.strokeWidth));
    painter.restore();
}

// Whether a rectangle lies on whole device pixels under the painter.
bool onWholeDevicePixels(const QPainter& painter, const QRectF& rect)
{
    const QRectF onDevice = painter.deviceTransform().mapRect(rect);
    const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    return whole(onDevice.left()) && whole(onDevice.top()) && whole(onDevice.right()) &&
           whole(onDevice.bottom());
}

} // namespace

void paintCachedRoundedRectFill(QPainter& painter, const QRectF& rect, qreal cornerRadius,
                                const QColor& color)
{
    const auto draw = [&](QPainter& p, const QRectF& shape) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(continuousRoundedRect(shape, cornerRadius), color);
        p.restore();
    };
    // Along its edges the fill changes only within its corner's curve. A shape between device pixels (at a
    // fractional pixel ratio) is filled where it is, not moved onto them.
    ImageCacheKey key("rounded-fill");
    key.add(color).add(cornerRadius);
    if (!onWholeDevicePixels(painter, rect) ||
        !paintCachedSliced(painter, key, rect, QMarginsF(), cornerRadius * continuous_corner::extent, draw))
        draw(painter, rect);
}

void paintCachedCardSurface(QPainter& painter, const QRectF& rect, const CardLook& look, ColorScheme scheme)
{
    // The fill and the outline are kept apart: each copied over the page blends as its own drawing there
    // would, which one picture of the outline over the fill would not (its rounding differs).
    if (!onWholeDevicePixels(painter, rect)) {
        paintCardSurface(painter, rect, look, scheme);
        return;
    }
    paintCachedRoundedRectFill(painter, rect, look.cornerRadius, look.fill.resolve(scheme));
    if (look.strokeWidth <= 0)
        return;
    // Along its edges the outline changes only within its corner's curve and its width.
    const qreal cornerReach = look.cornerRadius * continuous_corner::extent + look.strokeWidth;
    ImageCacheKey outlineKey("card-outline");
    outlineKey.add(look.stroke.resolve(scheme)).add(look.strokeWidth).add(look.cornerRadius);
    const bool sliced = paintCachedSliced(
        painter, outlineKey, rect, QMarginsF(), cornerReach,
        [&](QPainter& p, const QRectF& shape) { paintCardOutline(p, shape, look, scheme); },
        SlicedMiddle::leftOut);
    if (!sliced)
        paintCardOutline(painter, rect, look, scheme);
}

void paintCardSurface(QPainter& painter, const QRectF& rect, const CardLook& look, ColorScheme scheme)
{
    paintCardFill(painter, rect, look, scheme);
    paintCardOutline(painter, rect, look, scheme);
}

CardFrame::CardFrame(const CardLook& look, qreal padding, QWidget* parent) : QWidget(parent), m_look(look)
{
    const int margin = int(std::lround(padding));
    setContentsMargins(margin, margin, margin, margin);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
    ensureUnderlay();
}

CardFrame::CardFrame(const ZuvCardStyle& style, QWidget* parent)
    : CardFrame(style.look(), style.padding, parent)
{}

CardFrame::CardFrame(const SoftCard& style, QWidget* parent) : CardFrame(style.look(), style.padding, parent)
{}

void CardFrame::setLook(const CardLook& look)
{
    if (look == m_look)
        return;
    m_look = look;
    if (m_underlay) {
        m_underlay->setStyle(look.shadow);
        m_underlay->setCornerRadius(look.cornerRadius);
    }
    update();
}

void CardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCachedCardSurface(painter, rect(), m_look, KitEnvironment::shared().colorScheme());
}

bool CardFrame::event(QEvent* event)
{
    // The underlay must be our sibling, so it can only exist once we have a parent.
    if (event->type() == QEvent::ParentChange)
        ensureUnderlay();
    return QWidget::event(event);
}

void CardFrame::ensureUnderlay()
{
    if (m_underlay || !parentWidget())
        return;
    // Owned by our parent, deleted with us (see ShadowUnderlay).
    m_underlay = new ShadowUnderlay(this, m_look.shadow, m_look.cornerRadius);
}
