#pragma once

#include "kit/FrameClock.h"
#include "kit/ZuvColor.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

// Sheets and dialogs shown inside a window rather than as windows of their own (a popup closes when another
// window takes focus). The host covers its parent, dims what is below, and stacks overlays: the newest is on
// top and takes the input. An overlay may cover only a part of the parent (a card over one panel): the rest
// of the window stays live under it.
//
// While an overlay is up it keeps the keyboard: it takes the focus as it opens (first the host itself, while
// the overlay arrives, then its first control), Tab and Shift+Tab go round its own controls only, and Escape
// closes it alone. As it leaves, the focus goes back to where it was before it opened.

enum class OverlayPlacement { center, bottom };

namespace overlay_motion {
inline constexpr qreal sheetTravel = 1.0; // a sheet starts its own height below its place
inline constexpr qreal dialogStartScale = 0.94;
inline constexpr qreal backdropOpacity = 0.28;
// Dismissals fade, whatever the motion setting.
inline constexpr TimedMotion dismissal{TimingCurve::easeInOut, 0.12};
} // namespace overlay_motion

struct OverlayOptions
{
    OverlayPlacement placement = OverlayPlacement::center;
    AdaptiveColor backdrop = SystemColor::black;
    qreal backdropOpacity = overlay_motion::backdropOpacity; // of the backdrop colour, once arrived
    // The scale the overlay grows from as it arrives (and shrinks back to as it leaves); unset: a centred
    // overlay grows from dialogStartScale, a sheet only slides. 1 makes a centred overlay only fade. Under
    // reduced motion every overlay only fades.
    std::optional<qreal> startScale = std::nullopt;
    // The widget whose area the overlay covers (its backdrop, where it is placed, where clicks dismiss it);
    // unset, or gone: the host's whole parent. Must lie inside the host's parent.
    QPointer<QWidget> area = nullptr;
    bool dismissOnBackdropClick = true;
    bool dismissOnEscape = true;
    qreal margin = 16; // kept free around a centred overlay; above a bottom sheet
    // The control inside the overlay that takes the focus once it has arrived; unset: its first Tab stop.
    // One still hidden then (it appears with the overlay's own entrance) is for the overlay to focus.
    QPointer<QWidget> firstFocus = nullptr;

    bool operator==(const OverlayOptions&) const = default;
};

// How an overlay looks at a point of its arrival (0 = gone, 1 = in place; a spring may pass 1 briefly).
struct OverlayPose
{
    qreal opacity = 1;
    qreal offsetY = 0; // points below its resting place
    qreal scale = 1;
    qreal backdropOpacity = 1; // a fraction of the backdrop's opacity once arrived

    bool operator==(const OverlayPose&) const = default;
};

OverlayPose overlayPose(qreal progress, const OverlayOptions& options, qreal contentHeight,
                        bool reduceMotion);
// The same with the other options at their defaults.
OverlayPose overlayPose(qreal progress, OverlayPlacement placement, qreal contentHeight, bool reduceMotion);

// Where an overlay of a preferred size sits in the area it covers (in the host's coordinates).
QRect overlayGeometry(const QRect& area, const QSize& preferred, const OverlayOptions& options);
// The same over a whole host of a size.
QRect overlayGeometry(const QSize& hostSize, const QSize& preferred, const OverlayOptions& options);

class OverlayHost : public QWidget
{
    Q_OBJECT

public:
    // Covers `parent` and follows its size. Hidden while it presents nothing.
    explicit OverlayHost(QWidget* parent, FrameClock* clock = nullptr);
    ~OverlayHost() override;

    // Shows `content` on top, taking ownership of it (it is deleted after it has been dismissed).
    void present(QWidget* content, const OverlayOptions& options = {});
    // Dismisses the given overlay, or the top one.
    void dismiss(QWidget* content = nullptr);

    int depth() const { return int(m_entries.size()); }
    QWidget* topContent() const;
    bool isPresenting() const { return !m_entries.empty(); }
    // Whether the overlay has finished arriving and shows its real widget.
    bool isSettled(QWidget* content) const;

    // Where Tab stops while an overlay is up: the top overlay's controls, in their focus order; none while it
    // is still arriving (the host holds the focus meanwhile).
    QList<QWidget*> tabStops() const;
    // Tab (next) or Shift+Tab within the top overlay; false when nothing is presented. The window's own focus
    // handling calls it for a focus held outside the host.
    bool moveFocus(bool next);

Q_SIGNALS:
    // Emitted when an overlay starts leaving; the widget is deleted once it has gone.
    void dismissed(QWidget* content);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Entry;

    Entry* find(QWidget* content) const;
    // Whether `event` is a Tab that would take the focus behind the overlays.
    bool tabEscapes(QObject* watched, QEvent* event);
    // The rectangle of the host an entry covers.
    QRect coveredArea(const Entry& entry) const;
    void watchArea(QWidget* area);
    void updateMask();
    void layoutEntry(Entry& entry);
    void relayout();
    void progressChanged(Entry& entry);
    void removeEntry(Entry* entry);
    // Gives the focus to the control an arrived overlay starts on.
    void focusFirst(const Entry& entry);
    // Moves the focus out of a leaving overlay: to the overlay now on top, else where it was before.
    void handFocusBack(const Entry& leaving);

    QPointer<FrameClock> m_clock;
    std::vector<std::unique_ptr<Entry>> m_entries;
};
