#pragma once

#include "kit/ZuvColor.h"

#include <QColor>
#include <QImage>

#include <cstdlib>

// Pixels of the filled, unread tray heart: close to the kit's coral. A few tones of slack for the tray's
// scaling and the heart's edge.
inline int coralPixels(const QImage& image)
{
    const QColor coral = ZuvPalette::coral.color();
    constexpr int slack = 24;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - coral.red()) <= slack &&
                std::abs(pixel.green() - coral.green()) <= slack &&
                std::abs(pixel.blue() - coral.blue()) <= slack)
                ++count;
        }
    return count;
}

// Enough coral to be a heart, not a stray pixel.
inline constexpr int filledHeartPixels = 20;
