#include "kit/KitStyle.h"

#include "kit/Cards.h"
#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"
#include "kit/PressButton.h"
#include "kit/Shapes.h"
#include "kit/ZuvType.h"
#include "kit/controls/ControlLook.h"
#include "kit/controls/ScrollArea.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

namespace {

QColor token(const AdaptiveColor& color)
{
    return color.resolve(currentScheme());
}

QFont kitFont()
{
    return ZuvTypeStyle::of(ZuvType::label).font();
}

// Tool tips and menus are windows of their own and take nothing from the popover: they get the look here.
QPalette panelPalette()
{
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::ToolTipBase, token(kit_style::panel));
        palette.setColor(group, QPalette::ToolTipText, token(kit_style::text));
        palette.setColor(group, QPalette::Window, token(kit_style::panel));
        palette.setColor(group, QPalette::Base, token(kit_style::panel));
        palette.setColor(group, QPalette::WindowText, token(kit_style::text));
        palette.setColor(group, QPalette::Text, token(kit_style::text));
        palette.setColor(group, QPalette::ButtonText, token(kit_style::text));
        palette.setColor(group, QPalette::Highlight, token(kit_style::highlight));
        palette.setColor(group, QPalette::HighlightedText, token(kit_style::highlightedText));
        // Behind a checked row's symbol: the look's own line colour, so the symbol in the text colour reads
        // on it in either look (the toolkit's light grey left a white symbol on light grey in the dark).
        palette.setColor(group, QPalette::Button, token(kit_style::edge));
    }
    palette.setColor(QPalette::Disabled, QPalette::Text, token(SystemColor::tertiary));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, token(SystemColor::tertiary));
    return palette;
}

void applyPanelLook(QWidget* panel)
{
    panel->setPalette(panelPalette());
    panel->setFont(kitFont());
}

void applyListLook(QComboBox* combo)
{
    // The list opens in a window of its own, which takes neither the picker's colours nor its font.
    if (QAbstractItemView* list = combo->view()) {
        applyPanelLook(list->window());
        applyPanelLook(list);
    }
}

QFont toolTipFont()
{
    return ZuvTypeStyle::of(ZuvType::caption).font();
}

void applyToolTipLook()
{
    QToolTip::setPalette(panelPalette());
    QToolTip::setFont(toolTipFont());
}

// After a change of the text scale every text measures differently: each widget asks its layout for room
// again, and widgets that place their children themselves (on a resize) place them again once the layouts
// have settled.
void measureTextsAgain()
{
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        widget->updateGeometry();
        if (QLayout* layout = widget->layout())
            layout->invalidate();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (const QPointer<QWidget>& widget : QList<QPointer<QWidget>>(widgets.cbegin(), widgets.cend())) {
        if (!widget || widget->layout())
            continue;
        QResizeEvent sameSize(widget->size(), widget->size());
        QCoreApplication::sendEvent(widget, &sameSize);
        widget->update();
    }
}

void paintPanel(QPainter* painter, const QRectF& rect, qreal radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(rect, token(kit_style::panel));
    painter->setPen(QPen(token(kit_style::edge), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(continuousRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius));
    painter->restore();
}

// A scroll bar of a scroll view over a page (not of a list or a text field, whose rows it would cover).
bool standsOverItsPage(const QWidget* widget)
{
    if (!qobject_cast<const QScrollBar*>(widget))
        return false;
    for (const QWidget* above = widget->parentWidget(); above; above = above->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(above))
            return qobject_cast<const TransparentScrollArea*>(above) != nullptr;
    return false;
}

} // namespace

void kit_style::install()
{
    auto* style = new KitStyle;
    QApplication::setStyle(style);
    applyToolTipLook();
    QObject::connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, qApp, [] {
        applyToolTipLook();
        for (QWidget* widget : QApplication::allWidgets()) {
            if (qobject_cast<QMenu*>(widget))
                applyPanelLook(widget);
            else if (auto* combo = qobject_cast<QComboBox*>(widget))
                applyListLook(combo);
        }
    });
    QObject::connect(&KitEnvironment::shared(), &KitEnvironment::textScaleChanged, qApp, measureTextsAgain);
}

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return kit_style::scrollBarExtent;
    case PM_ScrollView_ScrollBarOverlap:
        // A page's bar stands over the page's right edge: the page keeps its width whether it scrolls or not.
        if (standsOverItsPage(widget))
            return kit_style::scrollBarExtent;
        return QProxyStyle::pixelMetric(metric, option, widget);
    case PM_ScrollBarSliderMin:
        return kit_style::scrollBarMinimumHandle;
    case PM_ToolTipLabelFrameWidth:
        return kit_style::toolTipPadding;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return kit_style::menuMargin;
    case PM_MenuPanelWidth:
        return 1;
    case PM_LayoutLeftMargin:
    case PM_LayoutTopMargin:
    case PM_LayoutRightMargin:
    case PM_LayoutBottomMargin:
        // A card's padding is its own contents margins: a layout laid on it adds none, whoever builds it.
        if (qobject_cast<const CardFrame*>(widget))
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    case PM_SmallIconSize:
        // A menu's symbols grow with the desktop's text beside them.
        if (qobject_cast<const QMenu*>(widget))
            return textScaled(QProxyStyle::pixelMetric(metric, option, widget));
        return QProxyStyle::pixelMetric(metric, option, widget);
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_ScrollBar_Transient:
        return 0;
    case SH_ScrollBar_ContextMenu:
        return 0;
    case SH_ToolTip_Mask:
    case SH_Menu_Mask:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QRect KitStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                               SubControl subControl, const QWidget* widget) const
{
    if (control != CC_ScrollBar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!bar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    // No arrow buttons: the whole length is the groove.
    const QRect groove = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? groove.width() : groove.height();
    const int range = bar->maximum - bar->minimum;
    int handle = length;
    if (range > 0)
        handle = std::max(kit_style::scrollBarMinimumHandle,
                          int(qint64(length) * bar->pageStep / std::max(1, range + bar->pageStep)));
    handle = std::min(handle, length);
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                              length - handle, bar->upsideDown);
    const auto along = [&](int from, int size) {
        return horizontal ? QRect(groove.left() + from, groove.top(), size, groove.height())
                          : QRect(groove.left(), groove.top() + from, groove.width(), size);
    };
    switch (subControl) {
    case SC_ScrollBarAddLine:
    case SC_ScrollBarSubLine:
        return {};
    case SC_ScrollBarGroove:
        return groove;
    case SC_ScrollBarSlider:
        return along(start, handle);
    case SC_ScrollBarSubPage:
        return along(0, start);
    case SC_ScrollBarAddPage:
        return along(start + handle, length - start - handle);
    default:
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* painter, const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        // The handle alone, a capsule in the kit's handle colour; the groove is whatever lies behind.
        const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
        if (handle.isEmpty() || !(option->state & State_Enabled))
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor color = token(scroll_bar_colors::handle);
        if (option->activeSubControls & SC_ScrollBarSlider)
            color = color.darker(option->state & State_Sunken ? 125 : 110);
        const qreal inset = kit_style::scrollBarHandleInset;
        painter->fillPath(capsulePath(QRectF(handle).adjusted(inset, inset, -inset, -inset)), color);
        painter->restore();
        return;
    }
    if (control == CC_ComboBox) {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (!combo || combo->editable)
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        // A rounded quiet fill, as the kit's fields and segmented picker have, with an up-down chevron.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->fillPath(continuousRoundedRect(box, kit_style::pickerCornerRadius),
                          token(control_colors::quietFill));
        if (option->state & State_HasFocus && option->state & State_KeyboardFocusChange) {
            // The one ring colour of every control, opaque as paintFocusRing draws it.
            QColor ring = token(focus_ring::color);
            ring.setAlphaF(1);
            painter->setPen(QPen(ring, focus_ring::width));
            painter->drawPath(
                continuousRoundedRect(box.adjusted(1, 1, -1, -1), kit_style::pickerCornerRadius));
        }
        const QRect arrow = subControlRect(control, option, SC_ComboBoxArrow, widget);
        const QPointF centre = QRectF(arrow).center();
        const qreal w = 3;
        const qreal h = 2.5;
        QPen pen(option->state & State_Enabled ? token(SystemColor::secondary) : token(SystemColor::tertiary),
                 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        painter->drawPolyline(
            QPolygonF{centre + QPointF(-w, -1.5), centre + QPointF(0, -1.5 - h), centre + QPointF(w, -1.5)});
        painter->drawPolyline(
            QPolygonF{centre + QPointF(-w, 1.5), centre + QPointF(0, 1.5 + h), centre + QPointF(w, 1.5)});
        painter->restore();
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    switch (element) {
    case PE_PanelTipLabel:
        paintPanel(painter, option->rect, kit_style::panelCornerRadius);
        return;
    case PE_PanelMenu:
    case PE_FrameMenu:
        paintPanel(painter, option->rect, kit_style::panelCornerRadius);
        return;
    case PE_PanelItemViewItem:
        if (option->state & (State_Selected | State_MouseOver)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(continuousRoundedRect(QRectF(option->rect).adjusted(2, 1, -2, -1),
                                                    kit_style::rowCornerRadius),
                              token(kit_style::highlight));
            painter->restore();
        }
        return;
    case PE_FrameFocusRect:
        // The kit draws its own focus rings; the toolkit's dotted one would sit beside them.
        if (qobject_cast<const QAbstractItemView*>(widget))
            return;
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void KitStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const
{
    if (element == CE_MenuItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (item && item->menuItemType != QStyleOptionMenuItem::Separator && (item->state & State_Selected) &&
            (item->state & State_Enabled)) {
            // The selected row as a rounded highlight inside the panel, its text in the highlighted colour.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(
                continuousRoundedRect(QRectF(item->rect).adjusted(1, 0, -1, 0), kit_style::rowCornerRadius),
                token(kit_style::highlight));
            painter->restore();
            QStyleOptionMenuItem plain = *item;
            plain.state &= ~State_Selected;
            plain.palette.setColor(QPalette::Text, token(kit_style::highlightedText));
            plain.palette.setColor(QPalette::WindowText, token(kit_style::highlightedText));
            plain.palette.setColor(QPalette::ButtonText, token(kit_style::highlightedText));
            QProxyStyle::drawControl(element, &plain, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void KitStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (qobject_cast<QMenu*>(widget)) {
        applyPanelLook(widget);
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        applyListLook(combo);
    // A wheel passing over a value control scrolls the page it is on, as on the desktop's own toolkits.
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
        (qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget)))
        wheelChangesOnlyWithFocus(widget);
    // Each tool tip takes the look itself as it is made: whatever set the tool tips' font or colours after
    // the style came (the application object's own start, when the style is installed while it is made)
    // does not show.
    if (widget->inherits("QTipLabel")) {
        widget->setPalette(panelPalette());
        widget->setFont(toolTipFont());
    }
}
