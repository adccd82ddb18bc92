#include "kit/KeyboardFocus.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <limits>
#include <numeric>

QList<QWidget*> tabStopsWithin(const QWidget* part)
{
    QList<QWidget*> stops;
    if (!part)
        return stops;
    QWidget* const start = part->window();
    QWidget* candidate = start;
    do {
        if ((candidate == part || part->isAncestorOf(candidate)) && candidate->isVisibleTo(start) &&
            candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus) && !candidate->focusProxy())
            stops.append(candidate);
        candidate = candidate->nextInFocusChain();
    } while (candidate && candidate != start);
    return stops;
}

bool canHoldFocus(const QWidget* widget)
{
    return widget && widget->isVisible() && widget->isEnabled();
}

QWidget* nearestStop(const QList<QWidget*>& stops, const QWidget* from)
{
    if (stops.isEmpty())
        return nullptr;
    if (!from)
        return stops.first();
    for (const QWidget* part = from; part; part = part->parentWidget()) {
        QList<QWidget*> inside;
        for (QWidget* stop : stops)
            if (stop != from && part->isAncestorOf(stop))
                inside.append(stop);
        if (inside.isEmpty())
            continue;
        // The chain is a ring through every widget of the window; `from` is on it even when hidden.
        for (QWidget* next = from->nextInFocusChain(); next && next != from; next = next->nextInFocusChain())
            if (inside.contains(next))
                return next;
        return inside.first();
    }
    return stops.first();
}

void stepFocus(const QList<QWidget*>& stops, QWidget* focused, const QWidget* part, bool next)
{
    if (stops.isEmpty())
        return;
    const Qt::FocusReason tab = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const qsizetype at = stops.indexOf(focused);
    const bool inside = focused && focused != part && part->isAncestorOf(focused);
    if (at >= 0) {
        stops.at((at + (next ? 1 : stops.size() - 1)) % stops.size())->setFocus(tab);
    } else if (inside && !canHoldFocus(focused)) {
        // Not a person's Tab: the focus stays beside the control that went away.
        nearestStop(stops, focused)->setFocus(InputModality::shared().focusReason());
    } else if (inside) {
        QWidget* after = nearestStop(stops, focused);
        if (!next)
            after = stops.at((stops.indexOf(after) + stops.size() - 1) % stops.size());
        after->setFocus(tab);
    } else {
        (next ? stops.first() : stops.last())->setFocus(tab);
    }
}

void moveFocusOnTo(QWidget* next, QWidget* page)
{
    const InputModality& modality = InputModality::shared();
    const bool takesText = next && next->testAttribute(Qt::WA_InputMethodEnabled);
    if (canHoldFocus(next) && (takesText || modality.lastInputWasKeyboard())) {
        next->setFocus(modality.focusReason());
        return;
    }
    if (canHoldFocus(page))
        page->setFocus(Qt::OtherFocusReason);
    else if (canHoldFocus(next))
        next->setFocus(modality.focusReason());
}

QList<int> readingOrder(const QList<QRectF>& boxes)
{
    QList<int> byTop(boxes.size());
    std::iota(byTop.begin(), byTop.end(), 0);
    std::stable_sort(byTop.begin(), byTop.end(),
                     [&boxes](int a, int b) { return boxes.at(a).center().y() < boxes.at(b).center().y(); });
    const auto sameLine = [](const QRectF& first, const QRectF& box) {
        const qreal overlap = std::min(first.bottom(), box.bottom()) - std::max(first.top(), box.top());
        return overlap >= std::min(first.height(), box.height()) / 2;
    };
    QList<int> order;
    order.reserve(boxes.size());
    qsizetype lineStart = 0;
    const auto endLine = [&] {
        std::stable_sort(order.begin() + lineStart, order.end(),
                         [&boxes](int a, int b) { return boxes.at(a).left() < boxes.at(b).left(); });
        lineStart = order.size();
    };
    for (const int index : byTop) {
        if (order.size() > lineStart && !sameLine(boxes.at(order.at(lineStart)), boxes.at(index)))
            endLine();
        order.append(index);
    }
    endLine();
    return order;
}

QList<int> readingOrderWithGroup(const QList<QRectF>& boxes, const QList<int>& group)
{
    QList<QRectF> others;
    QList<int> otherIndices;
    qreal groupTop = std::numeric_limits<qreal>::max();
    for (int index = 0; index < boxes.size(); ++index) {
        if (group.contains(index)) {
            groupTop = std::min(groupTop, boxes.at(index).top());
            continue;
        }
        others.append(boxes.at(index));
        otherIndices.append(index);
    }
    QList<int> order;
    bool groupPlaced = group.isEmpty();
    for (const int other : readingOrder(others)) {
        if (!groupPlaced && others.at(other).center().y() > groupTop) {
            order.append(group);
            groupPlaced = true;
        }
        order.append(otherIndices.at(other));
    }
    if (!groupPlaced)
        order.append(group);
    return order;
}

void chainTabOrder(const QList<QWidget*>& widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (!widget)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

bool isContextMenuKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
           (event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

bool holdsFocusWithin(const QWidget* widget)
{
    const QWidget* focused = QApplication::focusWidget();
    return widget && focused && (focused == widget || widget->isAncestorOf(focused));
}

bool passWheelToPage(const QWidget* from, const QWheelEvent& event)
{
    for (QWidget* around = from->parentWidget(); around; around = around->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(around);
        if (!area || !area->viewport()->isAncestorOf(from))
            continue;
        QWidget* viewport = area->viewport();
        QWheelEvent onPage(viewport->mapFromGlobal(event.globalPosition()), event.globalPosition(),
                           event.pixelDelta(), event.angleDelta(), event.buttons(), event.modifiers(),
                           event.phase(), event.inverted(), event.source());
        QCoreApplication::sendEvent(viewport, &onPage);
        return true;
    }
    return false;
}

namespace {

// Passes a wheel on past a value control that does not have the focus.
class WheelNeedsFocus : public QObject
{
public:
    static WheelNeedsFocus& shared()
    {
        static WheelNeedsFocus* filter = new WheelNeedsFocus; // lives as long as the application
        return *filter;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* control = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Wheel && control && !holdsFocusWithin(control)) {
            // Taken from the control: the page scrolls, or else (on no page) the application hands it on to
            // the control's parents.
            if (!passWheelToPage(control, *static_cast<QWheelEvent*>(event)))
                event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void wheelChangesOnlyWithFocus(QWidget* control)
{
    if (control->focusPolicy() == Qt::WheelFocus)
        control->setFocusPolicy(Qt::StrongFocus);
    control->removeEventFilter(&WheelNeedsFocus::shared());
    control->installEventFilter(&WheelNeedsFocus::shared());
}

InputModality& InputModality::shared()
{
    static InputModality* modality = new InputModality; // lives as long as the application
    return *modality;
}

InputModality::InputModality()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

Qt::FocusReason InputModality::focusReason() const
{
    // A focus moved for a key press counts as one given by the keyboard, as a shortcut's is.
    return m_keyboard ? Qt::ShortcutFocusReason : Qt::OtherFocusReason;
}

bool InputModality::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // A modifier alone is often half of a click (Ctrl+click) or a shortcut's start: it says nothing.
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
            m_keyboard = true;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        m_keyboard = false;
        m_pointerDown = true;
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletRelease:
        m_pointerDown = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
