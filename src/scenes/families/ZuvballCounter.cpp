#include "scenes/families/ZuvballCounter.h"

#include "kit/ZuvType.h"

namespace {

// The advance of the character at a place counted from the right, taken from the count that has one there.
double placeAdvance(const TextMetrics& metrics, const QString& to, const QString& from, int place)
{
    const QString& text = place < to.size() ? to : from;
    if (place >= text.size())
        return 0;
    return metrics.horizontalAdvance(text[text.size() - 1 - place]);
}

void paintGlyphs(QPainter& painter, const ZuvballCounterStyle& style, const ZuvballSceneMotion& motion,
                 const QRectF& box)
{
    const TextMetrics metrics(style.font);
    const QString to = QString::number(motion.counterTo);
    const QString from = QString::number(motion.counterFrom);
    painter.setFont(style.font);
    painter.setPen(style.color);
    for (const ZuvballCounterGlyph& glyph :
         zuvballCounterGlyphs(motion.counterFrom, motion.counterTo, motion.counterProgress)) {
        double right = box.right();
        for (int place = 0; place < glyph.place; ++place)
            right -= placeAdvance(metrics, to, from, place);
        const double advance = metrics.horizontalAdvance(glyph.character);
        painter.save();
        painter.setOpacity(painter.opacity() * glyph.opacity);
        drawWeightedText(
            painter, QPointF(right - advance, box.top() + metrics.ascent() + glyph.rise * metrics.height()),
            QString(glyph.character));
        painter.restore();
    }
}

} // namespace

QSizeF zuvballCounterSize(const QFont& font, qint64 count)
{
    return zuvballTextSize(font, QString::number(count));
}

void paintZuvballCounter(QPainter& painter, const ZuvballCounterStyle& style, const ZuvballSceneState& state,
                         const QPointF& center)
{
    const ZuvballSceneMotion& motion = state.motion;
    const QSizeF size = zuvballCounterSize(style.font, motion.counterTo);
    const QRectF box(center - QPointF(size.width() / 2, size.height() / 2), size);
    const double reach = style.glow ? zuvballShadowReach(*style.glow) : 0;
    const QRectF bounds = box.adjusted(-reach, -size.height() - reach, reach, size.height() + reach);
    const auto draw = [&](QPainter& p) {
        if (style.glow)
            zuvballPaintShadowed(p, box.adjusted(0, -size.height(), 0, size.height()), {*style.glow},
                                 [&](QPainter& text) { paintGlyphs(text, style, motion, box); });
        else
            paintGlyphs(p, style, motion, box);
    };
    if (motion.counterProgress < 1 || painter.deviceTransform().type() > QTransform::TxScale) {
        draw(painter);
        return;
    }
    ImageCacheKey key("counter");
    key.add(QString::number(motion.counterTo))
        .add(style.font.toString())
        .add(fontSize(style.font))
        .add(style.color)
        .add(style.glow ? style.glow->color : QColor(Qt::transparent))
        .add(style.glow ? style.glow->radius : 0.0);
    state.sprites.paint(painter, key, bounds, state.deviceScale, draw);
}
