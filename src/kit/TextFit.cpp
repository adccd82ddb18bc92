#include "kit/TextFit.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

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
    const QFontMetricsF metrics(font);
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
    const QFontMetricsF metrics(font);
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
    painter.drawText(QPointF(0, metrics.ascent()), line.text);
    painter.restore();
}

QStringList wrapLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            // The last allowed line takes the rest of the text, elided.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

qreal wrappedHeight(const QStringList& lines, const QFont& font)
{
    return QFontMetricsF(font).lineSpacing() * lines.size();
}

void paintWrappedLines(QPainter& painter, const QRectF& rect, const QStringList& lines, const QFont& font,
                       const QColor& color, Qt::Alignment alignment)
{
    const QFontMetricsF metrics(font);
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
        painter.drawText(QPointF(x, y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
    painter.restore();
}
