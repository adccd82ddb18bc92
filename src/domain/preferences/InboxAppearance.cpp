/*
 * Turns the inbox colouring into labels, row tints and stored preferences. A custom palette is
 * saved as JSON bytes through the codecs here and read back the same way, with clamping applied on
 * load. The scheme is stored separately as text, so saving one leaves the other untouched.
 */
#include "InboxAppearance.h"

#include "StoredEnum.h"

#include <algorithm>
#include <cmath>

namespace {

// The custom scheme's tints are slightly stronger on the first colour so neighbouring rows stay apart.
constexpr double firstBandOpacity = 0.22;
constexpr double secondBandOpacity = 0.2;

// Copies the components without clamping, so a palette must already be in range for its tints to
// be.
InboxPaletteBand band(const InboxCustomColor& color, double opacity)
{
    return {color.red, color.green, color.blue, opacity};
}

} // namespace

QString inboxColorSchemeTitle(InboxColorScheme scheme)
{
    switch (scheme) {
    case InboxColorScheme::zuvClassic:
        return QStringLiteral("Zuv Classic");
    case InboxColorScheme::sunset:
        return QStringLiteral("Sunset");
    case InboxColorScheme::ocean:
        return QStringLiteral("Ocean");
    case InboxColorScheme::meadow:
        return QStringLiteral("Meadow");
    case InboxColorScheme::transparent:
        return QStringLiteral("Transparent");
    case InboxColorScheme::custom:
        return QStringLiteral("Custom");
    }
    // Reached only by a value outside the enumeration, which gets an empty label.
    return {};
}

double clampedColorComponent(double value)
{
    // This test has to come before the clamp: `std::clamp` would hand NaN back unchanged, and
    // would turn positive infinity into 1 instead of 0.
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

InboxCustomColor InboxCustomColor::clamped(double red, double green, double blue)
{
    return {clampedColorComponent(red), clampedColorComponent(green), clampedColorComponent(blue)};
}

InboxCustomPalette InboxCustomPalette::defaultPalette()
{
    return {{0.95, 0.36, 0.43}, {0.30, 0.69, 0.49}};
}

InboxCustomPalette InboxCustomPalette::clamped() const
{
    // Each component is pinned on its own, so a red of 1.4 becomes 1 while the green and blue
    // beside it keep their values.
    return {InboxCustomColor::clamped(first.red, first.green, first.blue),
            InboxCustomColor::clamped(second.red, second.green, second.blue)};
}

bool InboxCustomPalette::isFinite() const
{
    for (const InboxCustomColor& color : {first, second})
        for (const double component : {color.red, color.green, color.blue})
            if (!std::isfinite(component))
                return false;
    return true;
}

std::array<InboxPaletteBand, 2> InboxCustomPalette::bands() const
{
    // The array position carries meaning: index 0 is the even rows' tint at 0.22, index 1 the odd
    // rows' at 0.2.
    return {band(first, firstBandOpacity), band(second, secondBandOpacity)};
}

namespace json {

InboxCustomColor Codec<InboxCustomColor>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .red = in.required<double>(u"red"),
        .green = in.required<double>(u"green"),
        .blue = in.required<double>(u"blue"),
    };
}

void Codec<InboxCustomColor>::write(Writer& out, const InboxCustomColor& color)
{
    // These names must stay the same as the ones `read` asks for, since palettes already stored
    // are found by them.
    out.beginObject();
    out.field("red", color.red);
    out.field("green", color.green);
    out.field("blue", color.blue);
    out.endObject();
}

InboxCustomPalette Codec<InboxCustomPalette>::read(const Value& value)
{
    const ObjectReader in(value);
    return {
        .first = in.required<InboxCustomColor>(u"first"),
        .second = in.required<InboxCustomColor>(u"second"),
    };
}

void Codec<InboxCustomPalette>::write(Writer& out, const InboxCustomPalette& palette)
{
    // Each colour is written as a nested object by its own codec, so the palette's layout follows
    // any change made there.
    out.beginObject();
    out.field("first", palette.first);
    out.field("second", palette.second);
    out.endObject();
}

} // namespace json

namespace InboxAppearancePreferences {

InboxColorScheme loadColorScheme(const KeyValueStore& store)
{
    return loadStoredEnum(store, QString::fromUtf16(colorSchemeKey), defaultInboxColorScheme);
}

void saveColorScheme(InboxColorScheme scheme, KeyValueStore& store)
{
    saveStoredEnum(store, QString::fromUtf16(colorSchemeKey), scheme);
}

InboxCustomPalette loadCustomPalette(const KeyValueStore& store)
{
    const auto bytes = store.data(QString::fromUtf16(customPaletteKey));
    // Nothing stored and a value of another type both end here, because the store answers only for
    // bytes.
    if (!bytes)
        return InboxCustomPalette::defaultPalette();
    const Decoded<InboxCustomPalette> palette = json::decode<InboxCustomPalette>(*bytes);
    if (!palette)
        return InboxCustomPalette::defaultPalette();
    // Decoding accepts numbers outside the range, so they are pinned here: a stored 1.2 loads as 1
    // and -0.3 as 0.
    return palette->clamped();
}

void saveCustomPalette(const InboxCustomPalette& palette, KeyValueStore& store)
{
    // Checked before the store is touched, so a refused palette cannot replace a good one. Finite
    // numbers outside 0...1 pass and are written as they are; the next load pins them.
    if (!palette.isFinite())
        return;
    store.setData(QString::fromUtf16(customPaletteKey), json::encode(palette));
}

} // namespace InboxAppearancePreferences
