#pragma once

#include "kit/Cards.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"

#include <QLabel>
#include <QSizeF>
#include <QWidget>

#include <functional>

// What the form controls of every section share: their measures, named once, the quiet fill they sit on, and
// the helpers that keep a widget in the current look.

namespace control_metrics {
inline constexpr qreal cornerRadius = card_metrics::controlCornerRadius;
// Widths a stretching control asks for before the layout gives it its own.
inline constexpr int preferredRowWidth = 300;
inline constexpr int preferredButtonWidth = 200;
// The narrowest a wrapped detail line is laid out in.
inline constexpr qreal minimumDetailWidth = 40;
// Between a title and the detail line under it.
inline constexpr int titleStackSpacing = 2;
// Choice rows.
inline constexpr int choicePadding = 16;
inline constexpr int choiceSpacing = 12;
inline constexpr qreal choiceSymbolColumn = 26;
// The main button of a form.
inline constexpr int primaryButtonHeight = 43;
// Fields and their captions.
inline constexpr int fieldHeight = 38;
inline constexpr int fieldSidePadding = 12;
inline constexpr qreal fieldCaptionTracking = 0.7;
// Settings rows (a button) and control rows (a title with a control at the trailing edge).
inline constexpr int settingsRowHeight = 38;
inline constexpr int settingsRowSidePadding = 7;
inline constexpr int settingsRowSpacing = 11;
inline constexpr qreal settingsSymbolColumn = 18;
inline constexpr int controlRowHeight = 36;
inline constexpr int controlSidePadding = 8;
// A divider between the rows of a settings list starts under the titles, not under the symbols.
inline constexpr int settingsDividerInset = 39;
inline constexpr int dividerThickness = 1;
// The switch.
inline constexpr QSizeF switchSize{32, 18};
inline constexpr qreal switchKnobInset = 2;
inline constexpr qreal switchOffTrackOpacity = 0.15;
// Bordered buttons.
inline constexpr int borderedSidePadding = 12;
inline constexpr int borderedHeight = 28;
inline constexpr qreal borderedCornerRadius = 7;
// The segmented picker.
inline constexpr int segmentedHeight = 28;
inline constexpr qreal segmentedCornerRadius = 8;
inline constexpr qreal segmentedThumbInset = 2;
inline constexpr int segmentSidePadding = 14;
} // namespace control_metrics

namespace control_colors {
// The primary colour, faintly, behind choice rows, fields, the back button and the segmented picker.
inline constexpr qreal quietFillOpacity = 0.055;
inline constexpr AdaptiveColor quietFill = SystemColor::foreground.withOpacity(quietFillOpacity);
} // namespace control_colors

namespace control_styles {
inline ZuvTypeStyle rowTitle()
{
    return ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
}
inline ZuvTypeStyle chevron()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold);
}
inline ZuvTypeStyle primaryLabel()
{
    return ZuvTypeStyle::of(ZuvType::label, FontWeight::bold, FontDesign::rounded);
}
} // namespace control_styles

// The look the controls draw in now.
ColorScheme currentScheme();

// Runs `apply` now and again whenever the look changes, for as long as the widget lives.
void followLook(QWidget* widget, const std::function<void()>& apply);

// Keeps the widget `height` points high at the normal text size, and higher in proportion at a larger one
// (a row or button that holds a line of text).
void keepTextHeight(QWidget* widget, int height);

// Gives a platform control (a menu picker, a scroll bar) the kit's colours of the current look, now and on
// every change of look.
void followLookInControl(QWidget* control);

// A plain-text label that draws and measures its font at the font's asked size, fractions kept (paintText,
// TextMetrics), where a QLabel draws at whole pixels; otherwise a QLabel, read as one by assistive tools.
class ZuvLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ZuvLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A size the label measures in its whole-pixel font, scaled to its asked size.
    QSize scaled(QSize wholeSize) const;
};

// A label (ZuvLabel) in a type step and colour; `wraps` lets it break lines.
QLabel* makeText(const QString& text, const ZuvTypeStyle& style, const AdaptiveColor& color, QWidget* parent,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, bool wraps = false);
void styleText(QLabel* label, const ZuvTypeStyle& style, const AdaptiveColor& color);

// A symbol drawn as a label, beside the text that names what it shows.
class SymbolView : public QWidget
{
    Q_OBJECT

public:
    // In a type step, in a column of a fixed width (0: the symbol's own box).
    SymbolView(const QString& name, const ZuvTypeStyle& style, const AdaptiveColor& color, qreal width,
               QWidget* parent = nullptr);
    // At a point size of its own, regular weight.
    SymbolView(const QString& name, qreal pointSize, const AdaptiveColor& color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    // A style of its own size (the second constructor) stays at that size.
    ZuvTypeStyle m_style;
    AdaptiveColor m_color;
    qreal m_width;
};
