#include "kit/Contrast.h"

#include <algorithm>
#include <cmath>

namespace contrast {

namespace {

// The sRGB transfer function undone: a channel's share of light.
qreal linear(qreal channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

qreal relativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

qreal ratio(const QColor& first, const QColor& second)
{
    const qreal a = relativeLuminance(first);
    const qreal b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor over(const QColor& top, const QColor& under)
{
    const qreal alpha = top.alphaF();
    const qreal underAlpha = under.alphaF() * (1 - alpha);
    const qreal total = alpha + underAlpha;
    if (total <= 0)
        return QColor(0, 0, 0, 0);
    const auto mix = [&](qreal a, qreal b) { return (a * alpha + b * underAlpha) / total; };
    return QColor::fromRgbF(float(mix(top.redF(), under.redF())), float(mix(top.greenF(), under.greenF())),
                            float(mix(top.blueF(), under.blueF())), float(total));
}

} // namespace contrast
