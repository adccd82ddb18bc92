/*
 * Draws and drives a row of exclusive segment buttons over a track whose thumb is placed by one
 * fractional value, m_thumb. The picker paints the track and thumb, and the buttons on top paint
 * the titles, weighting their colours by that same value, so both move in step. A click or a wheel
 * step checks a button, whose toggled handler calls select() and then emits selectionChanged.
 * setSelectedIndex() goes to select() directly, so an owner's choice emits nothing.
 */
#include "kit/controls/SegmentedPicker.h"

#include "kit/Accessibility.h"
#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"
#include "kit/Shadow.h"
#include "kit/Shapes.h"

#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The track's corner radius less the inset, so the thumb's corners run parallel to the track's.
qreal thumbRadius()
{
    return control_metrics::segmentedCornerRadius - control_metrics::segmentedThumbInset;
}

} // namespace

QRectF SegmentedPickerDrawing::segmentRect(const QRectF& track, int count, int index)
{
    const QRectF inner =
        track.adjusted(control_metrics::segmentedThumbInset, control_metrics::segmentedThumbInset,
                       -control_metrics::segmentedThumbInset, -control_metrics::segmentedThumbInset);
    // A count of 0 is treated as 1 to avoid dividing by zero. With an inset of 2, a track 204 wide
    // holding 2 segments gives each 100, the second starting at 102.
    const qreal width = inner.width() / std::max(count, 1);
    return {inner.left() + width * index, inner.top(), width, inner.height()};
}

// Shifts the first segment by whole or part widths: position 0.5 straddles segments 0 and 1. The
// position is not clamped, so a value past the last index lands beyond the last segment.
QRectF SegmentedPickerDrawing::thumbRect(const QRectF& track, int count, qreal position)
{
    const QRectF first = segmentRect(track, count, 0);
    return first.translated(first.width() * position, 0);
}

// Falls off linearly with distance from the thumb: at position 0.25, segment 0 gets 0.75, segment
// 1 gets 0.25, and segment 2 is clamped to 0.
qreal SegmentedPickerDrawing::selectionWeight(int index, qreal position)
{
    return std::clamp(1 - std::abs(position - index), 0.0, 1.0);
}

qreal SegmentedPickerDrawing::preferredWidth(const QStringList& titles)
{
    const TextMetrics metrics(segmented_style::label().font());
    qreal widest = 0;
    for (const QString& title : titles)
        widest = std::max(widest, metrics.horizontalAdvance(title));
    // Segments are equally wide, so the widest title sets the width of them all; rounding up keeps
    // a fraction of a point from being cut off.
    const qreal segment = std::ceil(widest) + 2 * control_metrics::segmentSidePadding;
    return segment * qreal(titles.size()) + 2 * control_metrics::segmentedThumbInset;
}

void SegmentedPickerDrawing::paintTrack(QPainter& painter, const QRectF& track, int count, qreal position,
                                        ColorScheme scheme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(track, control_metrics::segmentedCornerRadius),
                     control_colors::quietFill.resolve(scheme));
    if (count > 0) {
        const QRectF thumb = thumbRect(track, count, position);
        paintRoundedRectShadow(painter, thumb, thumbRadius(), segmented_style::thumbShadow, scheme);
        painter.fillPath(continuousRoundedRect(thumb, thumbRadius()),
                         segmented_style::thumbFill.resolve(scheme));
    }
    painter.restore();
}

void SegmentedPickerDrawing::paintSegment(QPainter& painter, const QRectF& segment, const QString& title,
                                          qreal weight, ColorScheme scheme)
{
    const QColor chosen = SystemColor::primary.resolve(scheme);
    const QColor other = SystemColor::secondary.resolve(scheme);
    // Blends each channel, alpha included, from the unchosen colour at weight 0 to the chosen one
    // at 1.
    const auto mix = [weight](float a, float b) { return a + (b - a) * float(weight); };
    const QColor ink =
        QColor::fromRgbF(mix(other.redF(), chosen.redF()), mix(other.greenF(), chosen.greenF()),
                         mix(other.blueF(), chosen.blueF()), mix(other.alphaF(), chosen.alphaF()));
    painter.save();
    painter.setFont(segmented_style::label().font());
    painter.setPen(ink);
    paintText(painter, segment, Qt::AlignCenter, title);
    painter.restore();
}

SegmentedPicker::SegmentedPicker(const QString& title, const QStringList& segments, QWidget* parent,
                                 FrameClock* clock)
    : QWidget(parent), m_titles(segments), m_thumb(0, clock)
{
    kit_accessibility::setRole(this, QAccessible::Grouping);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    keepTextHeight(this, control_metrics::segmentedHeight);
    // The buttons are widgets of their own whose title colours depend on the thumb, so they are
    // repainted along with the track at each change.
    m_thumb.setOnChange(this, [this] {
        update();
        for (PressButton* button : m_buttons)
            button->update();
    });
    for (int index = 0; index < segments.size(); ++index) {
        auto* button = new PressButton(this, clock);
        button->setObjectName(QStringLiteral("segment-%1").arg(index));
        button->setText(segments[index]);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setAccessibleRole(QAccessible::RadioButton);
        // Checked before toggled is connected below, so the initial choice emits no
        // selectionChanged.
        button->setChecked(index == m_selected);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusRingRadius(thumbRadius());
        button->setLabelPainter([this, index](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
            SegmentedPickerDrawing::paintSegment(
                painter, rect, m_titles[index],
                SegmentedPickerDrawing::selectionWeight(index, m_thumb.value()), scheme);
        });
        // A click, an arrow key within the row and an assistive toggle all check the segment.
        connect(button, &QAbstractButton::toggled, this, [this, index](bool checked) {
            // Skips the button being unchecked by the exclusive group, and the echo of select()
            // checking a button itself, since m_selected already holds that index by then.
            if (!checked || index == m_selected)
                return;
            select(index, true);
            Q_EMIT selectionChanged(index);
        });
        button->installEventFilter(this);
        m_buttons.push_back(button);
    }
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

void SegmentedPicker::setSelectedIndex(int index)
{
    if (index < 0 || index >= count() || index == m_selected)
        return;
    // A hidden picker takes the new place at once instead of sliding.
    select(index, isVisible());
}

void SegmentedPicker::select(int index, bool animated)
{
    // Stored before the button is checked: setChecked() fires toggled synchronously, and the
    // handler would otherwise call select() again and report an owner's choice as the user's.
    m_selected = index;
    m_buttons[size_t(index)]->setChecked(true);
    if (animated && !KitEnvironment::shared().reduceMotion())
        m_thumb.animateTo(index, RorAzodov::arrivalSpring);
    else
        m_thumb.setValue(index);
    update();
}

QSize SegmentedPicker::sizeHint() const
{
    return {int(std::ceil(SegmentedPickerDrawing::preferredWidth(m_titles))),
            textScaled(control_metrics::segmentedHeight)};
}

void SegmentedPicker::placeButtons()
{
    // Edges rounded to whole points, so neighbours meet without sharing a column of pixels.
    for (int index = 0; index < count(); ++index) {
        const QRectF segment = SegmentedPickerDrawing::segmentRect(rect(), count(), index);
        // Three segments across 2 to 202 have edges at 68.67 and 135.33, rounded to 69 and 135,
        // giving widths of 67, 66 and 67. Sizes come from the rounded edges, so no gap opens.
        const QPoint topLeft(qRound(segment.left()), qRound(segment.top()));
        const QPoint bottomRight(qRound(segment.right()), qRound(segment.bottom()));
        m_buttons[size_t(index)]->setGeometry(
            QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y())));
    }
}

void SegmentedPicker::resizeEvent(QResizeEvent*)
{
    placeButtons();
}

bool SegmentedPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SegmentedPicker::wheelEvent(QWheelEvent* event)
{
    if (!holdsFocusWithin(this)) {
        if (!passWheelToPage(this, *event))
            event->ignore();
        return;
    }
    event->accept();
    constexpr int notch = QWheelEvent::DefaultDeltasPerStep;
    // Parts of a notch add up: three deltas of 50 make 150, which is one step of 120 with 30 kept.
    // Division truncates towards zero, so turning down works the same with negative values.
    m_wheelTurn += event->angleDelta().y();
    const int steps = m_wheelTurn / notch;
    m_wheelTurn -= steps * notch;
    // A positive turn lowers the index; steps beyond either end are dropped rather than saved.
    const int index = std::clamp(m_selected - steps, 0, count() - 1);
    if (steps == 0 || index == m_selected)
        return;
    // Goes through the toggled handler, so a wheel step slides the thumb and emits
    // selectionChanged as a click does.
    m_buttons[size_t(index)]->setChecked(true);
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(disabled_look::opacity);
    SegmentedPickerDrawing::paintTrack(painter, rect(), count(), m_thumb.value(), currentScheme());
}
