#include "kit/ZuvType.h"

#include "kit/KitEnvironment.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

namespace families {
const QString standard = QStringLiteral("Inter");
// Comfortaa rather than Quicksand: its geometric, fully round terminals read as the rounded design even at
// 11 pt, and it ships bold, which the rounded labels of the pair and create screens use.
const QString rounded = QStringLiteral("Comfortaa");
const QString serif = QStringLiteral("DejaVu Serif");
const QString monospaced = QStringLiteral("DejaVu Sans Mono");
// Emoji inside any text come from the colour font rather than a monochrome fallback.
const QString emoji = QStringLiteral("Noto Color Emoji");
} // namespace families

// A fractional size travels with its font as the last of the font's families: a name no font has, so Qt
// skips it when it looks for a glyph, and QFont, which compares and copies its families, keeps it.
const QString exactSizePrefix = QStringLiteral("twinkell-exact-size:");
// Sizes closer than this to a whole pixel draw at the whole pixel.
constexpr qreal wholeSizeTolerance = 1e-3;

std::optional<qreal> exactSize(const QFont& font)
{
    const QStringList families = font.families();
    if (families.isEmpty() || !families.last().startsWith(exactSizePrefix))
        return std::nullopt;
    bool ok = false;
    const qreal size = families.last().mid(exactSizePrefix.size()).toDouble(&ok);
    return ok && size > 0 ? std::optional<qreal>(size) : std::nullopt;
}

// Sets `font`'s families and size: whole pixels for Qt, and the exact size after the families when it is not
// whole.
void setFamiliesAndSize(QFont& font, QStringList families, qreal size)
{
    const int whole = std::max(1, int(std::lround(size)));
    if (std::abs(size - whole) > wholeSizeTolerance && size > 0)
        families.append(exactSizePrefix + QString::number(size, 'g', 6));
    font.setFamilies(families);
    font.setPixelSize(whole);
}

// The size the font draws at where Qt draws it: its pixel size, or its point size for a font made in points.
qreal wholeSize(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

// How much heavier each 100 units of missing weight draw, as a share of the font's size: black over bold
// thickens a stem by about a tenth of the stem of the bold.
constexpr qreal strokePerHundredWeight = 0.022;

// The heaviest weight each design's family ships, read once from the font database.
int heaviestWeight(const QString& family)
{
    static const QHash<QString, int> heaviest = [] {
        QHash<QString, int> result;
        for (const FontDesign design :
             {FontDesign::standard, FontDesign::rounded, FontDesign::serif, FontDesign::monospaced}) {
            const QString family = fontFamily(design);
            int weight = 0;
            for (const QString& style : QFontDatabase::styles(family))
                weight = std::max(weight, QFontDatabase::weight(family, style));
            result.insert(family, weight);
        }
        return result;
    }();
    // A family outside the designs (or one not installed) is taken as having every weight.
    return heaviest.value(family, QFont::Black);
}

} // namespace

qreal currentTextScale()
{
    return KitEnvironment::currentTextScale();
}

qreal textScaled(qreal length)
{
    return length * std::max<qreal>(1.0, currentTextScale());
}

int textScaled(int length)
{
    return int(std::ceil(textScaled(qreal(length))));
}

int textScaledLineCount(int lines)
{
    return int(std::ceil(lines * std::max<qreal>(1.0, currentTextScale()) - 1e-9));
}

qreal scaledTypeSize(ZuvType step, qreal textScale)
{
    const qreal scaled = type_scale::baseSizes[size_t(step)] * textScale;
    return std::max(scaled, type_scale::minimumSize);
}

FontDesign defaultDesign(ZuvType step)
{
    return step == ZuvType::title ? FontDesign::rounded : FontDesign::standard;
}

QString fontFamily(FontDesign design)
{
    switch (design) {
    case FontDesign::standard:
        return families::standard;
    case FontDesign::rounded:
        return families::rounded;
    case FontDesign::serif:
        return families::serif;
    case FontDesign::monospaced:
        return families::monospaced;
    }
    return families::standard;
}

QFont::Weight qtWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::ultraLight:
        return QFont::Thin;
    case FontWeight::thin:
        return QFont::ExtraLight;
    case FontWeight::light:
        return QFont::Light;
    case FontWeight::regular:
        return QFont::Normal;
    case FontWeight::medium:
        return QFont::Medium;
    case FontWeight::semibold:
        return QFont::DemiBold;
    case FontWeight::bold:
        return QFont::Bold;
    case FontWeight::heavy:
        return QFont::ExtraBold;
    case FontWeight::black:
        return QFont::Black;
    }
    return QFont::Normal;
}

ZuvTypeStyle ZuvTypeStyle::of(ZuvType step, std::optional<FontWeight> weight,
                              std::optional<FontDesign> design, std::optional<qreal> textScale)
{
    return ZuvTypeStyle{step,
                        weight.value_or(FontWeight::regular),
                        design.value_or(defaultDesign(step)),
                        scaledTypeSize(step, textScale.value_or(currentTextScale())),
                        0,
                        !textScale.has_value()};
}

qreal ZuvTypeStyle::renderSize() const
{
    return followsTextScale ? scaledTypeSize(step, currentTextScale()) : size;
}

ZuvTypeStyle ZuvTypeStyle::withTracking(qreal points) const
{
    ZuvTypeStyle copy = *this;
    copy.tracking = points;
    return copy;
}

QFont ZuvTypeStyle::font() const
{
    QFont result = zuvFont(renderSize(), weight, design);
    if (tracking != 0)
        // In the whole-pixel font's units, which the kit's routines scale to the asked size.
        result.setLetterSpacing(QFont::AbsoluteSpacing, tracking / fontSizeScale(result));
    return result;
}

QString ZuvTypeStyle::displayText(const QString& text) const
{
    return step == ZuvType::micro ? text.toUpper() : text;
}

QFont zuvFont(qreal size, FontWeight weight, FontDesign design)
{
    QFont font;
    setFamiliesAndSize(font, {fontFamily(design), families::emoji}, size);
    font.setWeight(qtWeight(weight));
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

qreal fontSize(const QFont& font)
{
    return exactSize(font).value_or(wholeSize(font));
}

qreal fontSizeScale(const QFont& font)
{
    const std::optional<qreal> exact = exactSize(font);
    const qreal whole = wholeSize(font);
    return exact && whole > 0 ? *exact / whole : 1.0;
}

QFont resizedFont(const QFont& font, qreal size)
{
    QFont result = font;
    QStringList families = font.families();
    if (exactSize(font))
        families.removeLast();
    setFamiliesAndSize(result, families, size);
    // An absolute letter spacing is in the whole-pixel font's units: kept as drawn.
    if (font.letterSpacingType() == QFont::AbsoluteSpacing && font.letterSpacing() != 0)
        result.setLetterSpacing(QFont::AbsoluteSpacing,
                                font.letterSpacing() * fontSizeScale(font) / fontSizeScale(result));
    return result;
}

TextMetrics::TextMetrics(const QFont& font) : m_metrics(font), m_scale(fontSizeScale(font)) {}

QString TextMetrics::elidedText(const QString& text, Qt::TextElideMode mode, qreal width, int flags) const
{
    return m_metrics.elidedText(text, mode, width / m_scale, flags);
}

QRectF TextMetrics::boundingRect(const QString& text) const
{
    const QRectF whole = m_metrics.boundingRect(text);
    return {whole.topLeft() * m_scale, whole.size() * m_scale};
}

QRectF TextMetrics::tightBoundingRect(const QString& text) const
{
    const QRectF ink = m_metrics.tightBoundingRect(text);
    return {ink.topLeft() * m_scale, ink.size() * m_scale};
}

QRectF TextMetrics::boundingRect(const QRectF& rect, int flags, const QString& text) const
{
    const QRectF whole = m_metrics.boundingRect(QRectF(QPointF(), rect.size() / m_scale), flags, text);
    return {rect.topLeft() + whole.topLeft() * m_scale, whole.size() * m_scale};
}

void paintText(QPainter& painter, const QPointF& baseline, const QString& text)
{
    const qreal scale = fontSizeScale(painter.font());
    if (scale == 1) {
        painter.drawText(baseline, text);
        return;
    }
    // The whole-pixel font under a painter scaled to the asked size: the glyphs are rendered at the scaled
    // size, where a font of that size would be rounded.
    painter.save();
    painter.translate(baseline);
    painter.scale(scale, scale);
    painter.drawText(QPointF(), text);
    painter.restore();
}

void paintText(QPainter& painter, const QRectF& rect, int flags, const QString& text)
{
    const qreal scale = fontSizeScale(painter.font());
    if (scale == 1) {
        painter.drawText(rect, flags, text);
        return;
    }
    painter.save();
    painter.translate(rect.topLeft());
    painter.scale(scale, scale);
    painter.drawText(QRectF(QPointF(), rect.size() / scale), flags, text);
    painter.restore();
}

QPainterPath textPath(const QFont& font, const QPointF& baseline, const QString& text)
{
    QPainterPath whole;
    whole.addText(QPointF(), font, text);
    const qreal scale = fontSizeScale(font);
    return QTransform::fromTranslate(baseline.x(), baseline.y()).scale(scale, scale).map(whole);
}

qreal missingWeightStroke(const QFont& font)
{
    const QStringList families = font.families();
    const QString family = families.isEmpty() ? font.family() : families.first();
    const int heaviest = heaviestWeight(family);
    if (heaviest <= 0 || font.weight() <= heaviest)
        return 0;
    return fontSize(font) * strokePerHundredWeight * (font.weight() - heaviest) / 100.0;
}

void drawWeightedText(QPainter& painter, const QPointF& baseline, const QString& text)
{
    const qreal stroke = missingWeightStroke(painter.font());
    if (stroke <= 0) {
        paintText(painter, baseline, text);
        return;
    }
    const QPainterPath glyphs = textPath(painter.font(), baseline, text);
    QPainterPathStroker outline;
    outline.setWidth(stroke);
    outline.setJoinStyle(Qt::RoundJoin);
    outline.setCapStyle(Qt::RoundCap);
    // One filled shape, so a translucent colour covers the glyph and its outline once.
    painter.fillPath(outline.createStroke(glyphs).united(glyphs).simplified(), painter.pen().color());
}

void drawWeightedText(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text)
{
    const TextMetrics metrics(painter.font());
    const qreal width = metrics.horizontalAdvance(text);
    qreal x = rect.left();
    if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - width / 2;
    else if (alignment & Qt::AlignRight)
        x = rect.right() - width;
    qreal top = rect.top();
    if (alignment & Qt::AlignVCenter)
        top = rect.center().y() - metrics.height() / 2;
    else if (alignment & Qt::AlignBottom)
        top = rect.bottom() - metrics.height();
    drawWeightedText(painter, QPointF(x, top + metrics.ascent()), text);
}
