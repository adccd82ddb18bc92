#include "kit/TextFit.h"

#include "kit/ZuvType.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

// Layout positions are in 1/64 of a point.
constexpr qreal layoutSlack = 1.0 / 32;
// Steps of the search for the largest scale that fits; the last step is under a thousandth of the range.
constexpr int scaleSearchSteps = 12;

// The lines of the text wrapped at word boundaries to a width, when it fits into maxLines lines without a
// word running past the width.
// Lays the text out in lines of a width, handing each to `take` until it returns false.
void layOutLines(const QString& text, const QFont& font, QTextOption::WrapMode mode, qreal width,
                 const std::function<bool(const QTextLine&)>& take)
{
    // Laid out in the whole-pixel font, at the width scaled to it.
    const qreal scale = fontSizeScale(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width / scale);
        if (!take(line))
            break;
    }
    layout.endLayout();
}

// The lines of the text wrapped at word boundaries to a width, when it fits into maxLines lines without a
// word running past the width.
std::optional<QStringList> wrapWithin(const QString& text, const QFont& font, qreal width, int maxLines)
{
    QStringList lines;
    bool fits = true;
    const qreal scale = fontSizeScale(font);
    layOutLines(text, font, QTextOption::WordWrap, width, [&](const QTextLine& line) {
        fits = lines.size() < maxLines && line.naturalTextWidth() * scale <= width + layoutSlack;
        if (fits)
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        return fits;
    });
    if (!fits)
        return std::nullopt;
    return lines;
}

} // namespace

qreal fittingScale(qreal naturalWidth, qreal availableWidth, qreal minimumScale)
{
    const qreal floor = std::clamp(minimumScale, qreal(0.01), qreal(1));
    if (naturalWidth <= availableWidth || naturalWidth <= 0)
        return 1;
    if (availableWidth <= 0)
        return floor;
    return std::max(floor, availableWidth / naturalWidth);
}

FittedLine fitLine(const QString& text, const QFont& font, qreal availableWidth, qreal minimumScale)
{
    const TextMetrics metrics(font);
    const qreal natural = metrics.horizontalAdvance(text);
    const qreal scale = fittingScale(natural, availableWidth, minimumScale);
    if (natural * scale <= availableWidth + 1e-6)
        return {text, scale, natural * scale};
    // Still too wide at the smallest scale: cut it, measuring in unscaled units.
    const QString elided = metrics.elidedText(text, Qt::ElideRight, availableWidth / scale);
    return {elided, scale, metrics.horizontalAdvance(elided) * scale};
}

void paintFittedLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                     const QColor& color, Qt::Alignment alignment, qreal minimumScale)
{
    const FittedLine line = fitLine(text, font, rect.width(), minimumScale);
    const TextMetrics metrics(font);
    const qreal height = metrics.height() * line.scale;
    qreal x = rect.left();
    if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - line.width / 2;
    else if (alignment & Qt::AlignRight)
        x = rect.right() - line.width;
    qreal y = rect.center().y() - height / 2;
    if (alignment & Qt::AlignTop)
        y = rect.top();
    else if (alignment & Qt::AlignBottom)
        y = rect.bottom() - height;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // A scale on the painter keeps fractional sizes exact, where a font's pixel size is whole.
    painter.translate(x, y);
    painter.scale(line.scale, line.scale);
    paintText(painter, QPointF(0, metrics.ascent()), line.text);
    painter.restore();
}

QStringList wrapLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    QStringList lines;
    layOutLines(text, font, QTextOption::WrapAtWordBoundaryOrAnywhere, width, [&](const QTextLine& line) {
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            // The last allowed line takes the rest of the text, elided.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(TextMetrics(font).elidedText(rest, Qt::ElideRight, width));
            return false;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        return true;
    });
    return lines;
}

qreal wrappedHeight(const QStringList& lines, const QFont& font)
{
    return TextMetrics(font).lineSpacing() * lines.size();
}

void paintWrappedLines(QPainter& painter, const QRectF& rect, const QStringList& lines, const QFont& font,
                       const QColor& color, Qt::Alignment alignment)
{
    const TextMetrics metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    qreal y = rect.top();
    for (const QString& line : lines) {
        const qreal w = metrics.horizontalAdvance(line);
        qreal x = rect.left();
        if (alignment & Qt::AlignHCenter)
            x = rect.center().x() - w / 2;
        else if (alignment & Qt::AlignRight)
            x = rect.right() - w;
        paintText(painter, QPointF(x, y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
    painter.restore();
}

FittedLines fitLines(const QString& text, const QFont& font, qreal width, int maxLines, qreal minimumScale)
{
    const int limit = std::max(1, maxLines);
    const qreal floor = std::clamp(minimumScale, qreal(0.01), qreal(1));
    if (width <= 0)
        return {wrapLines(text, font, 0, limit), floor, true};
    if (std::optional<QStringList> whole = wrapWithin(text, font, width, limit))
        return {*whole, 1, false};
    // A smaller font is the same text wrapped at a wider width in unscaled units.
    std::optional<QStringList> smallest = wrapWithin(text, font, width / floor, limit);
    if (!smallest)
        return {wrapLines(text, font, width / floor, limit), floor, true};
    // The largest scale that fits: fitting only gets easier as the scale goes down.
    qreal fits = floor;
    qreal tooLarge = 1;
    for (int step = 0; step < scaleSearchSteps; ++step) {
        const qreal middle = (fits + tooLarge) / 2;
        if (std::optional<QStringList> lines = wrapWithin(text, font, width / middle, limit)) {
            fits = middle;
            smallest = std::move(lines);
        } else {
            tooLarge = middle;
        }
    }
    return {*smallest, fits, false};
}

qreal fittedLinesHeight(const FittedLines& lines, const QFont& font)
{
    return wrappedHeight(lines.lines, font) * lines.scale;
}

void paintFittedLines(QPainter& painter, const QRectF& rect, const FittedLines& lines, const QFont& font,
                      const QColor& color, Qt::Alignment alignment)
{
    const qreal height = fittedLinesHeight(lines, font);
    qreal top = rect.top();
    if (alignment & Qt::AlignVCenter)
        top = rect.center().y() - height / 2;
    else if (alignment & Qt::AlignBottom)
        top = rect.bottom() - height;
    const qreal scale = lines.scale > 0 ? lines.scale : 1;
    painter.save();
    // A scale on the painter keeps fractional sizes exact, where a font's pixel size is whole.
    painter.translate(rect.left(), top);
    painter.scale(scale, scale);
    paintWrappedLines(painter, QRectF(0, 0, rect.width() / scale, height / scale), lines.lines, font, color,
                      alignment & Qt::AlignHorizontal_Mask);
    painter.restore();
}
