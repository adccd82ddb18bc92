#pragma once

#include "kit/Shadow.h"
#include "kit/ZuvColor.h"

#include <QRectF>
#include <QWidget>

#include <optional>

class QPainter;

// The two card looks of the screens, as data, and the painters of a card look: the whole card (paintCard) or
// its fill and outline alone (paintCardSurface, its shadow drawn by an underlay), each also copied from small
// kept pictures (paintCachedCard, paintCachedCardSurface); and a plain rounded fill kept the same way
// (paintCachedRoundedRectFill), which the kept surface copies its fill with.

namespace card_metrics {
inline constexpr qreal cornerRadius = 20;
inline constexpr qreal strokeWidth = 1;
// Corner radius of the smaller controls that sit on cards (primary and choice buttons, previews).
inline constexpr qreal controlCornerRadius = 12;
} // namespace card_metrics

// Everything a card's drawing needs: its rounded shape's fill, outline and shadow.
struct CardLook
{
    qreal cornerRadius = card_metrics::cornerRadius;
    AdaptiveColor fill;
    AdaptiveColor stroke;
    qreal strokeWidth = card_metrics::strokeWidth;
    ShadowStyle shadow;

    bool operator==(const CardLook&) const = default;
};

// The card of content blocks: a raised or flat surface with a soft shadow and a hairline.
struct ZuvCardStyle
{
    qreal padding = 0;
    bool raised = false;
    std::optional<AdaptiveColor> fill{}; // overrides the surface colour; the shadow still follows `raised`

    bool operator==(const ZuvCardStyle&) const = default;
    CardLook look() const;
};

// The softer card of forms: the control surface, slightly see-through, with a faint outline.
struct SoftCard
{
    qreal padding = 0;
    std::optional<AdaptiveColor> fill{};

    bool operator==(const SoftCard&) const = default;
    CardLook look() const;
};

namespace card_shadows {
inline constexpr ShadowStyle raised{SystemColor::black.withOpacity(0.1), 18, {0, 8}};
inline constexpr ShadowStyle flat{SystemColor::black.withOpacity(0.05), 10, {0, 4}};
inline constexpr ShadowStyle soft{SystemColor::black.withOpacity(0.05), 12, {0, 4}};
} // namespace card_shadows

namespace soft_card_colors {
inline constexpr AdaptiveColor fill = SystemColor::controlBackground.withOpacity(0.82);
inline constexpr AdaptiveColor stroke = SystemColor::foreground.withOpacity(0.055);
} // namespace soft_card_colors

// The card's shape for a rectangle.
QPainterPath cardShape(const QRectF& rect, const CardLook& look);

// Shadow, fill and outline. The outline lies just inside the shape, so a card drawn by a widget filling its
// rectangle keeps its whole hairline.
void paintCard(QPainter& painter, const QRectF& rect, const CardLook& look, ColorScheme scheme);
// The same card from one small picture kept per look and resolution, copied as nine slices (see
// paintCachedSliced): a card of any size costs no large image, and a repaint copies instead of filling and
// outlining the shape; a card between device pixels is drawn on the nearest ones. Drawn afresh under a
// painter that turns or stretches it.
void paintCachedCard(QPainter& painter, const QRectF& rect, const CardLook& look, ColorScheme scheme);
// Fill and outline only (the shadow drawn elsewhere, as by CardFrame's underlay).
void paintCardSurface(QPainter& painter, const QRectF& rect, const CardLook& look, ColorScheme scheme);
// The same from small pictures kept per look and resolution, copied as nine slices as paintCachedCard copies
// a whole card: a large card's fill and outline cost no filling of its whole shape, which Qt's raster engine
// would hand to its thread pool and wait for. A card between device pixels is drawn afresh where it is.
void paintCachedCardSurface(QPainter& painter, const QRectF& rect, const CardLook& look, ColorScheme scheme);
// A continuous-cornered rectangle filled in one colour the same way (a plate under a control or a choice).
void paintCachedRoundedRectFill(QPainter& painter, const QRectF& rect, qreal cornerRadius,
                                const QColor& color);

// A container widget drawn as a card: lay children out inside it as usual; its contents margins are the
// padding. Its shadow is drawn by a sibling underlay, as a widget cannot paint beyond its own rectangle.
class CardFrame : public QWidget
{
    Q_OBJECT

public:
    CardFrame(const CardLook& look, qreal padding, QWidget* parent = nullptr);
    explicit CardFrame(const ZuvCardStyle& style, QWidget* parent = nullptr);
    explicit CardFrame(const SoftCard& style, QWidget* parent = nullptr);

    CardLook look() const { return m_look; }
    void setLook(const CardLook& look);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void ensureUnderlay();

    CardLook m_look;
    QPointer<ShadowUnderlay> m_underlay;
};
