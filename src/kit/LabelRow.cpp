/*
 * Measures and paints a row of mixed items held as a variant. One helper measures an item, and the
 * widths, the total size and the painting are all built on it, so the space a caller reserves
 * matches the steps the painter takes. Nothing is cached: each call measures again, so a changed
 * item needs no refresh.
 */
#include "kit/LabelRow.h"

#include "kit/Spinner.h"
#include "kit/TextMeasures.h"

#include <QPainter>

#include <algorithm>

namespace {

struct ItemMeasure
{
    qreal width = 0;
    qreal height = 0;
};

ItemMeasure measure(const RowItem& item)
{
    if (const auto* symbol = std::get_if<RowSymbol>(&item)) {
        const qreal width =
            symbol->frameWidth > 0
                ? symbol->frameWidth
                : Symbols::rowWidth(symbol->name, symbol->style.renderSize(), symbol->style.weight);
        return {width, Symbols::boxSize(symbol->style.renderSize())};
    }
    if (const auto* text = std::get_if<RowText>(&item)) {
        const QFont font = text->style.font();
        return {text_measures::advance(font, text->style.displayText(text->text)),
                text_measures::lineMetrics(font).height};
    }
    // Neither symbol nor text, so std::get cannot throw; a new kind in RowItem would need its own
    // branch above this line.
    const auto& spinner = std::get<RowSpinner>(item);
    return {spinner.diameter, spinner.diameter};
}

} // namespace

std::vector<qreal> LabelRow::itemWidths() const
{
    std::vector<qreal> widths;
    widths.reserve(items.size());
    for (const RowItem& item : items)
        widths.push_back(measure(item).width);
    return widths;
}

QSizeF LabelRow::size() const
{
    qreal width = 0;
    qreal height = 0;
    for (const RowItem& item : items) {
        const ItemMeasure m = measure(item);
        width += m.width;
        height = std::max(height, m.height);
    }
    // Gaps lie only between items. The size is unsigned, so without the check an empty row would
    // wrap round to a huge width instead of 0.
    if (!items.empty())
        width += spacing * qreal(items.size() - 1);
    return {width, height};
}

void LabelRow::paint(QPainter& painter, const QRectF& rect, ColorScheme scheme, double time) const
{
    const QSizeF total = size();
    // The left edge of the first item. Widths 20 and 50 with spacing 8 total 78, so in a rectangle
    // from 0 to 100 they start at 11 and 39. A row wider than the rectangle sticks out equally on
    // both sides, as nothing here clips it.
    qreal x = rect.center().x() - total.width() / 2;
    const qreal midY = rect.center().y();
    for (const RowItem& item : items) {
        const ItemMeasure m = measure(item);
        if (const auto* symbol = std::get_if<RowSymbol>(&item)) {
            const QColor primary = symbol->color.value_or(color).resolve(scheme);
            const SymbolColors colors =
                symbol->secondary ? SymbolColors::palette(primary, symbol->secondary->resolve(scheme))
                                  : SymbolColors::monochrome(primary);
            Symbols::paint(painter, QPointF(x + m.width / 2, midY), symbol->name, symbol->style, colors);
        } else if (const auto* text = std::get_if<RowText>(&item)) {
            const QFont font = text->style.font();
            const TextMetrics metrics(font);
            painter.save();
            painter.setFont(font);
            painter.setPen(text->color.value_or(color).resolve(scheme));
            // Centre the text's box (ascent + descent) on the row's middle.
            paintText(painter, QPointF(x, midY - metrics.height() / 2 + metrics.ascent()),
                      text->style.displayText(text->text));
            painter.restore();
        } else {
            const auto& spinner = std::get<RowSpinner>(item);
            paintSpinner(painter, QRectF(x, midY - m.height / 2, m.width, m.height), time,
                         spinner.color.value_or(color).resolve(scheme));
        }
        x += m.width + spacing;
    }
}
