#include "kit/ZuvType.h"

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

} // namespace

qreal scaledTypeSize(ZuvType step, qreal textScale)
{
    const qreal scaled = type_scale::baseSizes[size_t(step)] * textScale;
    return std::max(scaled, type_scale::minimumSize);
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
                              std::optional<FontDesign> design, qreal textScale)
{
    return ZuvTypeStyle{step, weight.value_or(FontWeight::regular), design.value_or(FontDesign::standard),
                        scaledTypeSize(step, textScale), 0};
}

ZuvTypeStyle ZuvTypeStyle::withTracking(qreal points) const
{
    ZuvTypeStyle copy = *this;
    copy.tracking = points;
    return copy;
}

QFont ZuvTypeStyle::font() const
{
    QFont result = zuvFont(size, weight, design);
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
