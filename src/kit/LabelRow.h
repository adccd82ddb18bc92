#pragma once

#include "kit/Symbols.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

class QPainter;

// A painted row of symbols, texts and spinners, the way button labels, toasts and settings rows are built:
// items side by side, centred vertically, with one spacing between them.

struct RowSymbol
{
    QString name;
    ZuvTypeStyle style;
    std::optional<AdaptiveColor> color{};     // absent: the row's colour
    std::optional<AdaptiveColor> secondary{}; // two-colour symbols
    qreal frameWidth = 0;                     // a fixed column width (0: the symbol's own width)

    bool operator==(const RowSymbol&) const = default;
};

struct RowText
{
    QString text;
    ZuvTypeStyle style;
    std::optional<AdaptiveColor> color{};

    bool operator==(const RowText&) const = default;
};

struct RowSpinner
{
    qreal diameter = 16;
    std::optional<AdaptiveColor> color{};

    bool operator==(const RowSpinner&) const = default;
};

using RowItem = std::variant<RowSymbol, RowText, RowSpinner>;

namespace label_row {
// The spacing a row has when none is given.
inline constexpr qreal defaultSpacing = 8;
} // namespace label_row

struct LabelRow
{
    std::vector<RowItem> items;
    qreal spacing = label_row::defaultSpacing;
    AdaptiveColor color = ZuvColor::ink;

    bool operator==(const LabelRow&) const = default;

    // Widths of the items, in order.
    std::vector<qreal> itemWidths() const;
    QSizeF size() const;
    // Draws the row centred in the rectangle; `time` drives the spinners.
    void paint(QPainter& painter, const QRectF& rect, ColorScheme scheme, double time = 0) const;
};
