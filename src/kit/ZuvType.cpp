#include "kit/ZuvType.h"

#include "kit/KitEnvironment.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QStringList>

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
        result.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return result;
}

QString ZuvTypeStyle::displayText(const QString& text) const
{
    return step == ZuvType::micro ? text.toUpper() : text;
}

QFont zuvFont(qreal size, FontWeight weight, FontDesign design)
{
    QFont font;
    font.setFamilies({fontFamily(design), families::emoji});
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(qtWeight(weight));
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

qreal missingWeightStroke(const QFont& font)
{
    const QStringList families = font.families();
    const QString family = families.isEmpty() ? font.family() : families.first();
    const int heaviest = heaviestWeight(family);
    if (heaviest <= 0 || font.weight() <= heaviest)
        return 0;
    const qreal size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    return size * strokePerHundredWeight * (font.weight() - heaviest) / 100.0;
}

void drawWeightedText(QPainter& painter, const QPointF& baseline, const QString& text)
{
    const qreal stroke = missingWeightStroke(painter.font());
    if (stroke <= 0) {
        painter.drawText(baseline, text);
        return;
    }
    QPainterPath glyphs;
    glyphs.addText(baseline, painter.font(), text);
    QPainterPathStroker outline;
    outline.setWidth(stroke);
    outline.setJoinStyle(Qt::RoundJoin);
    outline.setCapStyle(Qt::RoundCap);
    // One filled shape, so a translucent colour covers the glyph and its outline once.
    painter.fillPath(outline.createStroke(glyphs).united(glyphs).simplified(), painter.pen().color());
}

void drawWeightedText(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text)
{
    const QFontMetricsF metrics(painter.font());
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
