#pragma once

#include "kit/FrameClock.h"
#include "model/ModelValues.h"
#include "platform/SystemAppearance.h"

#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QPainter;

// One toast: the kind's symbol and up to two lines of text on a capsule of the kind's colour, with a soft
// shadow.
namespace ToastLayout {

inline constexpr qreal spacing = 8;
inline constexpr qreal horizontalPadding = 13;
inline constexpr qreal verticalPadding = 9;
inline constexpr int maximumLines = 2;

struct KindStyle
{
    const char* symbol;
};
KindStyle kindStyle(ToastMessage::Kind kind);

// A text laid out once for both sizing and painting, so the capsule always holds exactly the lines it paints.
struct TextLayout
{
    QStringList lines; // at most `maximumLines`, the last one elided when the text is longer
    QSizeF capsuleSize;
};
TextLayout layoutText(const QString& text, qreal availableWidth);

// The capsule's size for a text within `availableWidth`.
QSizeF sizeFor(const QString& text, qreal availableWidth);

// A toast enters and leaves by sliding from the popover's bottom edge while it fades, with a 0.2 s ease-out.
inline constexpr TimedMotion transitionMotion{TimingCurve::easeOut, 0.2};

struct TransitionPose
{
    qreal offset = 0; // downwards from the resting place, in points
    qreal opacity = 1;
    bool operator==(const TransitionPose&) const = default;
};
// The pose at `presence` (0: gone, 1: in place) for a toast that rests `travel` points above the point where
// it has left through the bottom edge.
TransitionPose transitionPose(double presence, qreal travel);

} // namespace ToastLayout

// Paints `toast` in `capsule` with its text's `lines` as `ToastLayout::layoutText` gave them.
void paintToast(QPainter& painter, const QRectF& capsule, const ToastMessage& toast, const QStringList& lines,
                ColorScheme scheme);

// The toast's widget: sized to its capsule plus room for the shadow; it takes no input.
class ToastView : public QWidget
{
    Q_OBJECT

public:
    // `clock`: the frame clock the transition runs on; the shared one unless given (tests give their own).
    explicit ToastView(QWidget* parent = nullptr, FrameClock* clock = nullptr);

    // Shows `toast`: it slides in when none was showing, and replaces the shown one in place otherwise.
    void enter(const ToastMessage& toast);
    // Slides the toast out; the view hides once it has left.
    void leave();
    const ToastMessage& toast() const { return m_toast; }
    // 0 while gone, 1 while in place, in between while moving.
    double presence() const { return m_presence.value(); }

    // Places the capsule centred horizontally in `container`, its bottom `bottomInset` above the bottom edge,
    // with `sideInset` free on either side.
    void place(const QRect& container, int sideInset, int bottomInset);
    // Where the view rests when fully in place.
    QRect restingGeometry() const { return m_resting; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyPose();

    ToastMessage m_toast;
    QStringList m_lines;
    QRectF m_capsule;
    QRect m_resting;
    qreal m_travel = 0;
    AnimatedValue m_presence;
};
