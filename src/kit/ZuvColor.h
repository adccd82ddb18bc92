#pragma once

#include "platform/SystemAppearance.h"

#include <QColor>
#include <QRgb>

enum class MoodKind;

// A colour that can differ between the light and the dark look, with an opacity on top.
// Fixed colours carry the same value twice. Values are 0xAARRGGBB (sRGB).
struct AdaptiveColor
{
    QRgb light = 0xFF000000;
    QRgb dark = 0xFF000000;
    qreal opacity = 1.0;

    bool operator==(const AdaptiveColor&) const = default;

    // Two opaque 0xRRGGBB values, light first.
    static constexpr AdaptiveColor rgb(quint32 lightRgb, quint32 darkRgb)
    {
        return {0xFF000000u | lightRgb, 0xFF000000u | darkRgb, 1.0};
    }
    static constexpr AdaptiveColor fixed(QRgb argb) { return {argb, argb, 1.0}; }
    static AdaptiveColor fixed(const QColor& color) { return fixed(color.rgba()); }
    // An opaque fixed colour from components in 0...1, each rounded to the nearest byte.
    static constexpr AdaptiveColor fromUnit(double red, double green, double blue)
    {
        return fixed(0xFF000000u | (unitByte(red) << 16) | (unitByte(green) << 8) | unitByte(blue));
    }

    constexpr AdaptiveColor withOpacity(qreal factor) const { return {light, dark, opacity * factor}; }
    // The light value mixed with black by `lightShade` (0 keeps it, 1 is black) and the dark value mixed with
    // white by `darkTint`: the same hue, darker in the light look and lighter in the dark one. Each channel
    // is rounded to the nearest byte; the alpha stays.
    constexpr AdaptiveColor shadedAndTinted(double lightShade, double darkTint) const
    {
        return {mixed(light, 0x00, lightShade), mixed(dark, 0xFF, darkTint), opacity};
    }

    QColor resolve(ColorScheme scheme) const;
    // The colour of a fixed value (its light one).
    QColor color() const { return resolve(ColorScheme::light); }

private:
    static constexpr quint32 unitByte(double unit) { return quint32(unit * 255.0 + 0.5); }
    static constexpr quint32 mixedByte(quint32 byte, quint32 toward, double share)
    {
        return quint32(double(byte) + (double(toward) - double(byte)) * share + 0.5);
    }
    static constexpr QRgb mixed(QRgb argb, quint32 toward, double share)
    {
        return (argb & 0xFF000000u) | (mixedByte((argb >> 16) & 0xFF, toward, share) << 16) |
               (mixedByte((argb >> 8) & 0xFF, toward, share) << 8) | mixedByte(argb & 0xFF, toward, share);
    }
};

// The sixteen semantic tokens of every screen.
namespace ZuvColor {
inline constexpr AdaptiveColor you = AdaptiveColor::rgb(0xD8425C, 0xFF8B9E);
inline constexpr AdaptiveColor youWash = AdaptiveColor::rgb(0xFBE4E8, 0x3A1B23);
inline constexpr AdaptiveColor them = AdaptiveColor::rgb(0x5250C9, 0x9C9AFF);
inline constexpr AdaptiveColor themWash = AdaptiveColor::rgb(0xE6E5F8, 0x1E1D42);
inline constexpr AdaptiveColor together = AdaptiveColor::rgb(0xA9761A, 0xF0C765);
inline constexpr AdaptiveColor togetherWash = AdaptiveColor::rgb(0xFBF0D8, 0x362B12);
inline constexpr AdaptiveColor ok = AdaptiveColor::rgb(0x1F8A5F, 0x4FD9A0);
inline constexpr AdaptiveColor attention = AdaptiveColor::rgb(0xB4442E, 0xFF8A6E);
inline constexpr AdaptiveColor ground = AdaptiveColor::rgb(0xFBF7F8, 0x17111A);
inline constexpr AdaptiveColor card = AdaptiveColor::rgb(0xFFFFFF, 0x221A26);
inline constexpr AdaptiveColor cardRaised = AdaptiveColor::rgb(0xFFFFFF, 0x2B2130);
inline constexpr AdaptiveColor line = AdaptiveColor::rgb(0xE8DFE4, 0x382B3E);
inline constexpr AdaptiveColor ink = AdaptiveColor::rgb(0x241B26, 0xF4EEF6);
inline constexpr AdaptiveColor inkSecondary = AdaptiveColor::rgb(0x6A5E70, 0xAC9EB2);
inline constexpr AdaptiveColor inkTertiary = AdaptiveColor::rgb(0x9A8DA0, 0x7D6F84);
inline constexpr AdaptiveColor inkOnColor = AdaptiveColor::rgb(0xFFFFFF, 0x17111A);

// One colour a mood, the same in both looks.
QColor mood(MoodKind kind);
} // namespace ZuvColor

// The desktop's own colours that the screens name (text hierarchy, window and control surfaces).
// These follow the look like the tokens do; the text levels are translucent over whatever is below.
namespace SystemColor {
inline constexpr AdaptiveColor primary = {0xD9000000, 0xD9FFFFFF, 1.0};
// The secondary label: the desktop's usual half black reads at 4:1 on white, so 54 % black, which reads at
// 4.5:1 as small text must; the dark look's 55 % white reads already.
inline constexpr AdaptiveColor secondary = {0x8A000000, 0x8CFFFFFF, 1.0};
inline constexpr AdaptiveColor tertiary = {0x42000000, 0x40FFFFFF, 1.0};
// The plain foreground without the label translucency, for "primary colour at opacity x" fills.
inline constexpr AdaptiveColor foreground = AdaptiveColor::rgb(0x000000, 0xFFFFFF);
inline constexpr AdaptiveColor windowBackground = AdaptiveColor::rgb(0xECECEC, 0x323232);
inline constexpr AdaptiveColor controlBackground = AdaptiveColor::rgb(0xFFFFFF, 0x1E1E1E);
// The neutral grey of controls that are out of reach.
inline constexpr AdaptiveColor gray = AdaptiveColor::rgb(0x8E8E93, 0x98989D);
inline constexpr AdaptiveColor white = AdaptiveColor::fixed(0xFFFFFFFF);
inline constexpr AdaptiveColor black = AdaptiveColor::fixed(0xFF000000);
inline constexpr AdaptiveColor clear = AdaptiveColor::fixed(0x00000000);
} // namespace SystemColor

// The five brand colours, the same in both looks (the menu-bar drawing uses them as they are).
namespace ZuvPalette {
inline constexpr AdaptiveColor coral = AdaptiveColor::fromUnit(0.95, 0.34, 0.43);
inline constexpr AdaptiveColor coralSoft = AdaptiveColor::fromUnit(1.0, 0.79, 0.80);
inline constexpr AdaptiveColor plum = AdaptiveColor::fromUnit(0.38, 0.16, 0.34);
inline constexpr AdaptiveColor mint = AdaptiveColor::fromUnit(0.20, 0.72, 0.53);
inline constexpr AdaptiveColor amber = AdaptiveColor::fromUnit(0.93, 0.62, 0.14);
} // namespace ZuvPalette

// The colours small text takes where the token it stands for does not read at 4.5:1 on the surfaces text is
// drawn on (the card, the raised card, the ground, the soft card and, for plum, the unfilled milestone chip),
// in both looks. Each is its token darkened in the light look or lightened in the dark look by just enough to
// read there, or the token's own value where that reads already. The tokens keep their values for fills,
// strokes, dots and symbols; only text takes these.
namespace readable_text {
// Positive state, as text: the light green darkened by 6 %.
inline constexpr AdaptiveColor ok = ZuvColor::ok.shadedAndTinted(0.06, 0);
// The own member's rose, as text: the light value darkened by 6 %.
inline constexpr AdaptiveColor you = ZuvColor::you.shadedAndTinted(0.06, 0);
// Tertiary text: 22 % darker in the light look, 17 % lighter in the dark one.
inline constexpr AdaptiveColor inkTertiary = ZuvColor::inkTertiary.shadedAndTinted(0.22, 0.17);
// The brand coral, as text: darkened by 19 % in the light look; it reads as it is on the dark surfaces.
inline constexpr AdaptiveColor coral = ZuvPalette::coral.shadedAndTinted(0.19, 0);
// The brand amber and mint, as text: darkened by 35 % and 30 % in the light look; they read as they are on
// the dark surfaces.
inline constexpr AdaptiveColor amber = ZuvPalette::amber.shadedAndTinted(0.35, 0);
inline constexpr AdaptiveColor mint = ZuvPalette::mint.shadedAndTinted(0.30, 0);
// The brand plum is near-black: on a dark card it reads at 1.6:1. In the dark look the soft coral of the same
// palette, lightened by 74 % so it reads on the milestone chip, whose fill is that soft coral itself.
inline constexpr AdaptiveColor plum =
    AdaptiveColor{ZuvPalette::plum.light, ZuvPalette::coralSoft.dark, 1.0}.shadedAndTinted(0, 0.74);
} // namespace readable_text
