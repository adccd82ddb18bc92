#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QLineEdit;

// A compact colour picker that fits in the popover: a grid of swatches and a field for any colour as
// "#RRGGBB". It only reports picks; the owner stores them.
namespace color_panel {
// Hues of the swatch columns, in degrees.
inline constexpr int hues[] = {0, 25, 45, 120, 165, 200, 230, 275, 320};
// The rows: saturation and value pairs, from pale to deep, then one row of greys.
struct Tone
{
    double saturation;
    double value;
};
inline constexpr Tone tones[] = {{0.25, 1.0}, {0.5, 0.97}, {0.75, 0.9}, {0.8, 0.7}};
inline constexpr double greyValues[] = {1.0, 0.88, 0.75, 0.6, 0.48, 0.36, 0.25, 0.14, 0.0};
inline constexpr int swatchSide = 26;
inline constexpr int swatchSpacing = 4;
inline constexpr qreal swatchRadius = 6;
} // namespace color_panel

// The swatches row by row, left to right.
QList<QColor> colorPanelSwatches();

class ColorPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ColorPanel(const QColor& current, QWidget* parent = nullptr);

    QColor current() const { return m_current; }
    // Picks a colour as a click on a swatch or a typed value would.
    void pick(const QColor& color);

Q_SIGNALS:
    void colorPicked(const QColor& color);
    void doneRequested();

private:
    QColor m_current;
    QLineEdit* m_hex = nullptr;
};
