#pragma once

#include "kit/FrameClock.h"
#include "kit/PressButton.h"
#include "kit/controls/ControlLook.h"

#include <QStringList>

#include <vector>

// A row of mutually exclusive segments ("Emoji" | "Image") on a quiet rounded track; the chosen one sits on a
// raised thumb that slides to a new choice (it jumps under reduced motion). Each segment is a button:
// reachable with Tab, pressed with Space, and seen by assistive technology as a radio button that is checked
// when chosen; the picker itself is named by its title.

namespace segmented_style {
inline constexpr AdaptiveColor thumbFill = ZuvColor::cardRaised;
inline constexpr ShadowStyle thumbShadow{SystemColor::black.withOpacity(0.12), 3, {0, 1}};
inline ZuvTypeStyle label()
{
    return ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
}
} // namespace segmented_style

namespace SegmentedPickerDrawing {
// The segments of a track, left to right, equally wide.
QRectF segmentRect(const QRectF& track, int count, int index);
// The thumb at a (fractional, while it slides) segment position.
QRectF thumbRect(const QRectF& track, int count, qreal position);
// How much of the chosen colour a segment's title takes with the thumb at a position.
qreal selectionWeight(int index, qreal position);
// The width the picker asks for to show every title.
qreal preferredWidth(const QStringList& titles);
// The track with its thumb.
void paintTrack(QPainter& painter, const QRectF& track, int count, qreal position, ColorScheme scheme);
// One segment's title.
void paintSegment(QPainter& painter, const QRectF& segment, const QString& title, qreal weight,
                  ColorScheme scheme);
} // namespace SegmentedPickerDrawing

class SegmentedPicker : public QWidget
{
    Q_OBJECT

public:
    SegmentedPicker(const QString& title, const QStringList& segments, QWidget* parent = nullptr,
                    FrameClock* clock = nullptr);

    int selectedIndex() const { return m_selected; }
    // The owner's choice; the thumb slides to it.
    void setSelectedIndex(int index);
    PressButton* segmentButton(int index) const { return m_buttons.at(size_t(index)); }
    int count() const { return int(m_buttons.size()); }
    // Where the thumb is now, as a segment position.
    qreal thumbPosition() const { return m_thumb.value(); }

    QSize sizeHint() const override;

Q_SIGNALS:
    // A segment was pressed; the picker has moved to it already.
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // With the focus on one of its segments, a wheel moves the choice one segment a notch (up: towards the
    // first); without it, the wheel goes on to the page around the picker.
    void wheelEvent(QWheelEvent* event) override;
    // A wheel over a segment is the picker's.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeButtons();
    void select(int index, bool animated);

    QStringList m_titles;
    std::vector<PressButton*> m_buttons;
    AnimatedValue m_thumb;
    int m_selected = 0;
    // A wheel's turn not yet a whole notch (fine-grained wheels and touch pads send parts of one).
    int m_wheelTurn = 0;
};
