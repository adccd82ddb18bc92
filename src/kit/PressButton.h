#pragma once

#include "kit/FrameClock.h"
#include "kit/LabelRow.h"
#include "kit/Motion.h"
#include "kit/ZuvColor.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QPointer>

#include <functional>

class FocusRingFrame;

// The pressed look every button of the screens shares: while held, the label shrinks a little about its
// centre, easing back when let go.
namespace ZuvPressButtonStyle {
inline constexpr qreal pressedScale = 0.96;
inline constexpr TimedMotion pressMotion{TimingCurve::easeOut, 0.1};

// The label's scale for a pressed state.
constexpr qreal scaleFor(bool pressed)
{
    return pressed ? pressedScale : 1.0;
}
} // namespace ZuvPressButtonStyle

namespace focus_ring {
inline constexpr qreal width = 2;
inline constexpr qreal gap = 1; // between the label's rectangle and the ring, inwards
inline constexpr qreal cornerRadius = 8;
inline constexpr AdaptiveColor color = ZuvColor::them.withOpacity(0.7);
} // namespace focus_ring

// Draws the keyboard focus ring just inside a control's rectangle.
void paintFocusRing(QPainter& painter, const QRectF& bounds, ColorScheme scheme,
                    qreal cornerRadius = focus_ring::cornerRadius);

// Whether a focus change came from the keyboard: only then does a control show its ring, so a pointer user
// does not get one after a click. A focus coming back as a menu or a dialog closes counts as the keyboard's
// when the keyboard closed it.
bool isKeyboardFocusReason(Qt::FocusReason reason);

namespace disabled_look {
// A disabled control draws its whole label this faint, so it reads as out of reach in either look.
inline constexpr qreal opacity = 0.42;
} // namespace disabled_look

// A button whose label is painted, not made of child widgets, so it can be scaled as a whole when pressed.
// The label painter draws into the button's rectangle in the current look; a disabled button draws it faint
// unless the painter shows the disabled state itself.
// Space and Enter press a focused button.
class PressButton : public QAbstractButton
{
    Q_OBJECT

public:
    using LabelPainter = std::function<void(QPainter& painter, const QRectF& rect, ColorScheme scheme)>;

    explicit PressButton(QWidget* parent = nullptr, FrameClock* clock = nullptr);

    void setLabelPainter(LabelPainter painter);
    // A row label: sets the painter and the size hint from the row, measured whenever the layout asks (the
    // row's texts grow with the desktop's text size).
    void setLabelRow(const LabelRow& row);
    void setPreferredSize(const QSize& size);
    // A size measured each time the layout asks for it, for labels with text in them.
    using SizeMeasure = std::function<QSize()>;
    void setPreferredSize(SizeMeasure measure);
    // The corner radius of the keyboard focus ring at the button's edge (a capsule-shaped control asks for
    // half its height).
    void setFocusRingRadius(qreal radius);
    qreal focusRingRadius() const { return m_focusRingRadius; }
    // How far outside the button the ring's rectangle reaches: the whole ring by default, so it never covers
    // the label; 0 for a button that keeps the ring's room around its label itself.
    void setFocusRingOutset(qreal outset);

    // Whether a disabled button draws its label faint (the default). A label painter that shows a disabled
    // state of its own turns it off, so the two do not multiply.
    void setDimsWhenDisabled(bool dims) { m_dimsWhenDisabled = dims; }
    bool dimsWhenDisabled() const { return m_dimsWhenDisabled; }

    // Whether the keyboard focus ring shows: the button holds the focus and got it from the keyboard.
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

    // The label's current scale (animated between 1 and the pressed scale).
    qreal labelScale() const { return m_scale.value(); }

    // What assistive technologies are told besides the name (accessibleName) and description
    // (accessibleDescription, else the tooltip): the role (a push button unless set; a tab says PageTab), a
    // value, and for a tab whether it is the selected one.
    void setAccessibleRole(QAccessible::Role role) { m_accessibleRole = role; }
    QAccessible::Role accessibleRole() const { return m_accessibleRole; }
    void setAccessibleValue(const QString& value);
    QString accessibleValue() const { return m_accessibleValue; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Space presses a button as Qt's do; Return and Enter do too.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pressedChanged(bool pressed);
    void updateFocusRing();

    QAccessible::Role m_accessibleRole = QAccessible::Button;
    QString m_accessibleValue;
    bool m_selected = false;
    AnimatedValue m_scale;
    LabelPainter m_labelPainter;
    SizeMeasure m_preferredSize;
    qreal m_focusRingRadius = focus_ring::cornerRadius;
    qreal m_focusRingOutset;
    QPointer<FocusRingFrame> m_ringFrame;
    bool m_keyboardFocus = false;
    bool m_dimsWhenDisabled = true;
};
