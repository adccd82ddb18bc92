/*
 * Paints a label scaled about its centre while the button is held, and decides when a ring marks
 * keyboard focus. Pressed and released signals animate one scale value, whose changes repaint the
 * button, and painting hands the scaled painter to the stored label painter. Focus events record
 * whether the keyboard brought the focus, then a separate frame object is created or updated to
 * match. Size hints come from a stored measuring function, and changes of value or selection are
 * stored first and then announced to assistive technologies.
 */
#include "kit/PressButton.h"

#include "kit/Accessibility.h"
#include "kit/FocusRing.h"
#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"
#include "kit/Shapes.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace {
// A line of the look's plainest surface on each side of the ring: the ring then stands apart from whatever
// it crosses (a coloured fill, a picture, the wallpaper), not only from the page.
constexpr AdaptiveColor haloColor = ZuvColor::card;
} // namespace

void paintFocusRing(QPainter& painter, const QRectF& bounds, ColorScheme scheme, qreal cornerRadius)
{
    // The inset leads to the middle of the ring's stroke. The halo's pen reaches half the ring's
    // width plus one halo width to either side of it, so its outer edge ends exactly `gap` inside
    // the bounds.
    const qreal inset = focus_ring::gap + focus_ring::haloWidth + focus_ring::width / 2;
    const QPainterPath ring =
        continuousRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), cornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    // The wide halo stroke goes down first on the same path. The narrower ring then covers its
    // middle and leaves one halo width showing on each side.
    painter.setPen(QPen(haloColor.resolve(scheme), focus_ring::width + 2 * focus_ring::haloWidth));
    painter.drawPath(ring);
    // Opaque: a see-through ring takes on what lies under it and fades on a fill of its own hue.
    QColor color = focus_ring::color.resolve(scheme);
    color.setAlphaF(1);
    painter.setPen(QPen(color, focus_ring::width));
    painter.drawPath(ring);
    painter.restore();
}

bool isKeyboardFocusReason(Qt::FocusReason reason)
{
    // Tab, Backtab and shortcuts are keyboard moves by definition. A closing popup or a window
    // becoming active does not tell which device caused it, so the last input decides. Other
    // reasons, such as a mouse click, count as not from the keyboard.
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
        return InputModality::shared().lastInputWasKeyboard();
    default:
        return false;
    }
}

PressButton::PressButton(QWidget* parent, FrameClock* clock)
    : QAbstractButton(parent), m_scale(1.0, clock), m_focusRingOutset(focus_ring::room)
{
    kit_accessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    // Each step of the press animation only asks for a repaint. The layout is left alone, because
    // the scale changes the drawing and not the button's size.
    m_scale.setOnChange(this, [this] { update(); });
    connect(this, &QAbstractButton::pressed, this, [this] { pressedChanged(true); });
    connect(this, &QAbstractButton::released, this, [this] { pressedChanged(false); });
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

void PressButton::setLabelPainter(LabelPainter painter)
{
    m_labelPainter = std::move(painter);
    update();
}

void PressButton::setLabelRow(const LabelRow& row)
{
    // Both closures hold their own copy of the row, so the caller's row may go away. Sizes are
    // rounded up so that a fraction is not cut off: a row 40.2 wide asks for 41.
    setPreferredSize([row] {
        const QSizeF size = row.size();
        return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    });
    setLabelPainter([row](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        row.paint(painter, rect, scheme);
    });
}

void PressButton::setPreferredSize(const QSize& size)
{
    // The size the current measure gives is compared, so setting an equal size again causes no new
    // layout.
    if (m_preferredSize && m_preferredSize() == size)
        return;
    setPreferredSize(SizeMeasure([size] { return size; }));
}

void PressButton::setPreferredSize(SizeMeasure measure)
{
    m_preferredSize = std::move(measure);
    updateGeometry();
}

void PressButton::setFocusRingRadius(qreal radius)
{
    m_focusRingRadius = radius;
    // The frame exists only once a ring has been needed. Until then the radius is just kept, and
    // updateFocusRing() passes it on when it creates the frame.
    if (m_ringFrame)
        m_ringFrame->setCornerRadius(radius);
}

void PressButton::setFocusRingOutset(qreal outset)
{
    m_focusRingOutset = outset;
    if (m_ringFrame)
        m_ringFrame->setOutset(outset);
}

void PressButton::updateFocusRing()
{
    // The frame is made at the first keyboard focus, so a button that never gets one carries no
    // extra object. Without a parent widget creation waits, and changeEvent() tries again when the
    // parent changes.
    if (!m_ringFrame && showsFocusRing() && parentWidget()) {
        m_ringFrame = new FocusRingFrame(this, m_focusRingOutset);
        m_ringFrame->setCornerRadius(m_focusRingRadius);
    }
    if (m_ringFrame)
        m_ringFrame->setRingShown(showsFocusRing());
}

QSize PressButton::sizeHint() const
{
    const QSize size = m_preferredSize ? m_preferredSize() : QSize();
    // Without a measure the size is a default QSize, which is invalid (-1 by -1). The hint then
    // becomes 0 by 0.
    return size.isValid() ? size : QSize(0, 0);
}

void PressButton::pressedChanged(bool pressed)
{
    m_scale.animateTo(ZuvPressButtonStyle::scaleFor(pressed), ZuvPressButtonStyle::pressMotion);
}

void PressButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    const QRectF bounds = rect();
    if (m_labelPainter) {
        painter.save();
        const qreal scale = m_scale.value();
        // Moving the centre to the origin, scaling and moving back keeps the centre fixed. In a
        // button 100 wide at scale 0.96, the left edge is drawn at 50 - 0.96 * 50 = 2 and the
        // right one at 98.
        painter.translate(bounds.center());
        painter.scale(scale, scale);
        painter.translate(-bounds.center());
        if (!isEnabled() && m_dimsWhenDisabled)
            painter.setOpacity(disabled_look::opacity);
        m_labelPainter(painter, bounds, scheme);
        painter.restore();
    }
}

void PressButton::focusInEvent(QFocusEvent* event)
{
    // This must be set before updateFocusRing() runs, since showsFocusRing() combines it with
    // hasFocus().
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    QAbstractButton::focusInEvent(event);
    // Keyboard users see where focus is; pointer users do not get a ring after a click.
    updateFocusRing();
}

void PressButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    updateFocusRing();
}

void PressButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        updateFocusRing();
}

void PressButton::keyPressEvent(QKeyEvent* event)
{
    // When nobody accepts the menu request, the key goes on to the ordinary handling below.
    if (event->key() == Qt::Key_F10 && isContextMenuKey(*event)) {
        // Shift+F10 opens the button's menu as the Menu key does (the toolkit turns only that one into a
        // menu request), below the button's middle.
        const QPoint at = rect().center();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, at, mapToGlobal(at), event->modifiers());
        QCoreApplication::sendEvent(this, &request);
        if (request.isAccepted())
            return;
    }
    const bool confirm = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Auto-repeat is left out so that holding Enter clicks once. The keypad's own Enter carries
    // KeypadModifier, which is masked away, while a combination such as Ctrl+Enter is passed to
    // the base class.
    if (confirm && !event->isAutoRepeat() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PressButton::setAccessibleValue(const QString& value)
{
    if (value == m_accessibleValue)
        return;
    // The value is stored before the event goes out, so a listener that reads it back during the
    // notification gets the new one.
    m_accessibleValue = value;
    QAccessibleValueChangeEvent event(this, value);
    QAccessible::updateAccessibility(&event);
}

void PressButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    QAccessible::State changed;
    // In a state change event the flags name which states changed, not their new values, so
    // `selected` is true here even when the button is being deselected.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    // The desktop's bridge passes on no change of the selected state but this one: choosing a tab is heard.
    QAccessibleEvent selection(this, selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&selection);
}
