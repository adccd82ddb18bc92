#include "kit/KeyboardFocus.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

#include <algorithm>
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

void setTabOrderAsRead(const QList<QWidget*>& widgets, const QList<QRectF>& places)
{
    if (widgets.size() != places.size())
        return;
    QWidget* previous = nullptr;
    for (const int index : readingOrder(places)) {
        if (previous)
            QWidget::setTabOrder(previous, widgets.at(index));
        previous = widgets.at(index);
    }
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
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
