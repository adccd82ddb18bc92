#pragma once

// The desktop's display preferences that change how the application looks and moves.

enum class ColorScheme { light, dark };

struct SystemAppearance
{
    ColorScheme colorScheme = ColorScheme::light;
    bool reduceMotion = false;
    bool increaseContrast = false;
    bool lowPower = false;

    bool operator==(const SystemAppearance&) const = default;
};
