#pragma once

#include "kit/ZuvType.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QPainter;

// The system symbols the screens name ("heart.fill", "gearshape.fill", ...), drawn as our own vector icons:
// rounded line icons whose strokes thicken with the font weight, and filled variants with cut-out details.

enum class SymbolRole { primary, secondary };

// How a layer of a symbol is drawn:
// fill: painted in its role's colour;
// hole: always cut out of what is below (a gear's centre);
// inlay: cut out of what is below, then painted in its role's colour when the colours tell roles apart
//        (the tick of a filled check circle: a hole in one colour, white on a coloured disc in two).
enum class SymbolLayerKind { fill, hole, inlay };

struct SymbolLayer
{
    QPainterPath area; // in grid units
    SymbolRole role = SymbolRole::primary;
    SymbolLayerKind kind = SymbolLayerKind::fill;
};

struct SymbolShape
{
    std::vector<SymbolLayer> layers;

    bool isEmpty() const { return layers.empty(); }
    QRectF bounds() const; // of the painted layers, in grid units
};

// The colours of a symbol: one colour for all (monochrome), or one per role.
struct SymbolColors
{
    QColor primary;
    std::optional<QColor> secondary{}; // absent: monochrome

    bool operator==(const SymbolColors&) const = default;

    static SymbolColors monochrome(const QColor& color) { return {color, std::nullopt}; }
    static SymbolColors palette(const QColor& primary, const QColor& secondary)
    {
        return {primary, secondary};
    }
    // Secondary parts in the same colour, fainter.
    static SymbolColors hierarchical(const QColor& color);
    QColor colorFor(SymbolRole role) const;
};

namespace symbol_metrics {
// Symbols are designed on a square grid of this many units.
inline constexpr qreal grid = 24;
// The grid's side in points, per point of font size: a symbol at 15 pt takes an 18 pt square, its ink about
// 15 pt.
inline constexpr qreal boxPerPoint = 1.2;
// Space kept on each side of a symbol's ink when it sits in a row, in grid units.
inline constexpr qreal sideBearing = 1;
// The opacity of secondary parts in hierarchical colouring.
inline constexpr qreal hierarchicalSecondaryOpacity = 0.5;
} // namespace symbol_metrics

namespace Symbols {

// Every name the catalogue draws, sorted.
QStringList names();
bool contains(const QString& name);

// Stroke width in grid units for a weight.
qreal strokeWidth(FontWeight weight);

// The symbol's layers in grid units; empty for a name the catalogue does not know. Each symbol is built once
// and kept, with its ink's width, until releaseShapes() gives them all back.
SymbolShape shape(const QString& name, FontWeight weight);
void releaseShapes();
qsizetype cachedShapeCount();

// The side of the square a symbol takes at a font size, in points.
qreal boxSize(qreal pointSize);
// The width a symbol takes in a row of text at a font size: its ink plus a little space each side.
qreal rowWidth(const QString& name, qreal pointSize, FontWeight weight);

// The symbol drawn into an image of its square box at a device pixel ratio (cached by every input).
QImage render(const QString& name, qreal pointSize, FontWeight weight, const SymbolColors& colors,
              qreal scale);

// The symbol as an icon for a menu row or a native control: drawn at 1x and 2x, in the row's text colour
// and, while the row is highlighted, in the highlighted text colour. Empty for a name the catalogue lacks.
QIcon icon(const QString& name, qreal pointSize, FontWeight weight, const QColor& text,
           const QColor& highlightedText);

// Draws the symbol centred on a point.
void paint(QPainter& painter, const QPointF& center, const QString& name, qreal pointSize, FontWeight weight,
           const SymbolColors& colors);
// Draws the symbol at a type step's size and weight.
void paint(QPainter& painter, const QPointF& center, const QString& name, const ZuvTypeStyle& style,
           const SymbolColors& colors);

} // namespace Symbols
