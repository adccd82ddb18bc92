#include "kit/Symbols.h"

#include "kit/CachedDrawing.h"
#include "kit/ImageCache.h"
#include "kit/Layer.h"
#include "kit/SymbolCatalogue.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

QRectF SymbolShape::bounds() const
{
    QRectF result;
    for (const SymbolLayer& layer : layers) {
        if (layer.kind != SymbolLayerKind::hole)
            result = result.united(layer.area.boundingRect());
    }
    return result;
}

SymbolColors SymbolColors::hierarchical(const QColor& color)
{
    QColor faint = color;
    faint.setAlphaF(float(color.alphaF() * symbol_metrics::hierarchicalSecondaryOpacity));
    return {color, faint};
}

QColor SymbolColors::colorFor(SymbolRole role) const
{
    return role == SymbolRole::secondary && secondary ? *secondary : primary;
}

QStringList Symbols::names()
{
    return catalogueNames();
}

bool Symbols::contains(const QString& name)
{
    const QStringList& names = catalogueNames();
    return std::binary_search(names.begin(), names.end(), name);
}

qreal Symbols::strokeWidth(FontWeight weight)
{
    // Grid units; regular is about 1.5 pt at 17 pt, as a text's stems are.
    switch (weight) {
    case FontWeight::ultraLight:
        return 0.9;
    case FontWeight::thin:
        return 1.2;
    case FontWeight::light:
        return 1.5;
    case FontWeight::regular:
        return 1.8;
    case FontWeight::medium:
        return 2.05;
    case FontWeight::semibold:
        return 2.3;
    case FontWeight::bold:
        return 2.6;
    case FontWeight::heavy:
        return 2.9;
    case FontWeight::black:
        return 3.2;
    }
    return 1.8;
}

namespace {

// The symbols built so far, each with the width of its ink. Building runs path booleans, and layouts and
// frames ask for the same few shapes over and over: each is built once in a run, by whichever asks first (a
// page's layout measuring it, as a rule, before its first frame draws it). Any thread (a pool task draws a
// machine's symbols ahead of its first frame): a shape is built outside the lock, and two threads building
// the same one keep the first.
struct BuiltSymbol
{
    SymbolShape shape;
    qreal inkWidth = 0;
};

struct CachedShapes
{
    std::mutex mutex;
    QHash<QString, BuiltSymbol> built;
};

CachedShapes& cachedShapes()
{
    static CachedShapes kept;
    return kept;
}

ImageCacheKey renderKey(const QString& name, qreal pointSize, FontWeight weight, const SymbolColors& colors,
                        qreal scale)
{
    ImageCacheKey key("symbol");
    key.add(name).add(pointSize).add(int(weight)).add(colors.primary).add(colors.secondary.has_value());
    key.add(colors.secondary.value_or(QColor())).add(scale);
    return key;
}

// The shape with paths of its own. Copies of a QPainterPath share one data, in which filling it or measuring
// its bounds builds what it needs the first time, without a lock: a kept shape is only ever read (copied)
// under the table's lock, and every caller paints and measures its own copy, on any thread.
SymbolShape ownCopy(const SymbolShape& shape)
{
    SymbolShape copy;
    copy.layers.reserve(shape.layers.size());
    for (const SymbolLayer& layer : shape.layers) {
        SymbolLayer own = layer;
        own.area = QPainterPath();
        own.area.setFillRule(layer.area.fillRule());
        own.area.addPath(layer.area);
        copy.layers.push_back(std::move(own));
    }
    return copy;
}

QString shapeKey(const QString& name, FontWeight weight)
{
    return name + QLatin1Char('/') + QString::number(int(weight));
}

} // namespace

void Symbols::releaseShapes()
{
    CachedShapes& kept = cachedShapes();
    const std::lock_guard lock(kept.mutex);
    kept.built = {};
}

qsizetype Symbols::cachedShapeCount()
{
    CachedShapes& kept = cachedShapes();
    const std::lock_guard lock(kept.mutex);
    return kept.built.size();
}

namespace {

// The symbol, built the first time it is asked for: its ink's width, and its shape when `withShape` (a copy
// of the caller's own). Nothing for a name the catalogue does not know.
std::optional<BuiltSymbol> builtSymbol(const QString& name, FontWeight weight, bool withShape)
{
    CachedShapes& kept = cachedShapes();
    const QString key = shapeKey(name, weight);
    {
        const std::lock_guard lock(kept.mutex);
        if (const auto found = kept.built.constFind(key); found != kept.built.constEnd())
            return BuiltSymbol{withShape ? ownCopy(found->shape) : SymbolShape(), found->inkWidth};
    }
    SymbolShape result = buildSymbol(name, Symbols::strokeWidth(weight));
    if (result.isEmpty())
        return std::nullopt;
    const qreal inkWidth = result.bounds().width();
    BuiltSymbol keep{ownCopy(result), inkWidth};
    const std::lock_guard lock(kept.mutex);
    if (!kept.built.contains(key))
        kept.built.insert(key, std::move(keep));
    return BuiltSymbol{std::move(result), inkWidth};
}

} // namespace

SymbolShape Symbols::shape(const QString& name, FontWeight weight)
{
    std::optional<BuiltSymbol> symbol = builtSymbol(name, weight, true);
    return symbol ? std::move(symbol->shape) : SymbolShape();
}

qreal Symbols::boxSize(qreal pointSize)
{
    return pointSize * symbol_metrics::boxPerPoint;
}

qreal Symbols::rowWidth(const QString& name, qreal pointSize, FontWeight weight)
{
    const std::optional<BuiltSymbol> symbol = builtSymbol(name, weight, false);
    if (!symbol)
        return 0;
    const qreal unit = boxSize(pointSize) / symbol_metrics::grid;
    return (symbol->inkWidth + 2 * symbol_metrics::sideBearing) * unit;
}

QImage Symbols::render(const QString& name, qreal pointSize, FontWeight weight, const SymbolColors& colors,
                       qreal scale)
{
    return sharedImageCache().image(renderKey(name, pointSize, weight, colors, scale), [&] {
        const int side = std::max(1, int(std::ceil(boxSize(pointSize) * scale)));
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const SymbolShape symbol = shape(name, weight);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(side / symbol_metrics::grid, side / symbol_metrics::grid);
        p.setPen(Qt::NoPen);
        const bool rolesDiffer = colors.secondary.has_value();
        for (const SymbolLayer& layer : symbol.layers) {
            if (layer.kind != SymbolLayerKind::fill) {
                p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                p.fillPath(layer.area, Qt::black);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
            if (layer.kind == SymbolLayerKind::fill || (layer.kind == SymbolLayerKind::inlay && rolesDiffer))
                p.fillPath(layer.area, colors.colorFor(layer.role));
        }
        p.end();
        image.setDevicePixelRatio(scale);
        return image;
    });
}

QIcon Symbols::icon(const QString& name, qreal pointSize, FontWeight weight, const QColor& text,
                    const QColor& highlightedText)
{
    QIcon result;
    if (!contains(name) || pointSize <= 0)
        return result;
    for (const qreal scale : {1.0, 2.0}) {
        result.addPixmap(
            QPixmap::fromImage(render(name, pointSize, weight, SymbolColors::monochrome(text), scale)),
            QIcon::Normal);
        const QPixmap highlighted = QPixmap::fromImage(
            render(name, pointSize, weight, SymbolColors::monochrome(highlightedText), scale));
        result.addPixmap(highlighted, QIcon::Active);
        result.addPixmap(highlighted, QIcon::Selected);
    }
    return result;
}

void Symbols::paint(QPainter& painter, const QPointF& center, const QString& name, qreal pointSize,
                    FontWeight weight, const SymbolColors& colors)
{
    if (!contains(name) || pointSize <= 0)
        return;
    // The scale every cached picture is drawn at: a symbol magnified in a scaled painter is sharp too.
    const qreal scale = cachedDrawingScale(painter);
    const QImage image = render(name, pointSize, weight, colors, scale);
    const qreal side = image.width() / scale;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(center.x() - side / 2, center.y() - side / 2, side, side), image);
    painter.restore();
}

void Symbols::paint(QPainter& painter, const QPointF& center, const QString& name, const ZuvTypeStyle& style,
                    const SymbolColors& colors)
{
    paint(painter, center, name, style.renderSize(), style.weight, colors);
}
