#pragma once

// The desktop's display preferences that change how the application looks and moves.

enum class ColorScheme { light, dark };

struct SystemAppearance
{
    ColorScheme colorScheme = ColorScheme::light;
    bool reduceMotion = false;
    bool increaseContrast = false;
    bool lowPower = false;
    // How much larger than normal the person wants text, beyond what the toolkit already applied to the
    // whole interface (1 = as drawn).
    double textScale = 1.0;

    bool operator==(const SystemAppearance&) const = default;
};
