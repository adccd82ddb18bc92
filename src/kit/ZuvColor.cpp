/*
 * Turns a light and dark colour pair into the QColor for a given look, and maps moods to fixed
 * colours.
 */
#include "kit/ZuvColor.h"

#include "domain/records/PlayRecords.h"

QColor AdaptiveColor::resolve(ColorScheme scheme) const
{
    QColor color = QColor::fromRgba(scheme == ColorScheme::dark ? dark : light);
    // The alpha in the value and the opacity multiply.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor ZuvColor::mood(MoodKind kind)
{
    switch (kind) {
    case MoodKind::happy:
        return QColor(0xF2B01E);
    case MoodKind::content:
        return QColor(0x3FA97A);
    case MoodKind::excited:
        return QColor(0xFF3D8F);
    case MoodKind::nervous:
        return QColor(0x9AAE2E);
    case MoodKind::sad:
        return QColor(0x4A7FD4);
    case MoodKind::angry:
        return QColor(0xC93518);
    case MoodKind::chill:
        return QColor(0x2BB8C4);
    }
    // Reached only by a value outside the listed moods.
    return QColor(0xF2B01E);
}
