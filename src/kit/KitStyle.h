#pragma once

#include "kit/ZuvColor.h"

#include <QProxyStyle>

// The toolkit's own controls in the kit's look, where the screens use them as they are: scroll bars, menu
// pickers and their lists, context menus and tool tips. The toolkit's defaults (scroll bars with arrow
// buttons, square pickers whose lists highlight in the toolkit's blue, yellow tool tips, menus in another
// font) break the look exactly where the eye goes. Everything else is drawn as the Fusion style draws it.
namespace kit_style {
// Scroll bars: a slim capsule on no groove, no arrow buttons.
inline constexpr int scrollBarExtent = 8;
inline constexpr int scrollBarMinimumHandle = 24;
inline constexpr int scrollBarHandleInset = 1;
// Pickers, menus and tool tips: rounded, on the kit's raised surface, with a hairline edge.
inline constexpr qreal pickerCornerRadius = 7;
inline constexpr qreal panelCornerRadius = 8;
inline constexpr qreal rowCornerRadius = 5;
inline constexpr int toolTipPadding = 6;
inline constexpr int menuMargin = 4;
inline constexpr int pickerArrowWidth = 18;

// The colours, from the kit's tokens.
inline constexpr AdaptiveColor panel = ZuvColor::cardRaised;
inline constexpr AdaptiveColor edge = ZuvColor::line;
inline constexpr AdaptiveColor text = ZuvColor::ink;
// The highlighted row: the brand coral, deepened as it is for text in the light look, in either look, so the
// white words on it read (4.5:1; on the brand coral itself they read at 3.3:1).
inline constexpr AdaptiveColor highlight =
    AdaptiveColor{readable_text::coral.light, readable_text::coral.light, 1.0};
inline constexpr AdaptiveColor highlightedText = SystemColor::white;

// Installs the style for the whole application, and keeps tool tips and menus in the current look. Call once,
// after the application object exists.
void install();
} // namespace kit_style

class KitStyle : public QProxyStyle
{
    Q_OBJECT

public:
    KitStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
};
