/*
 * Shows a toast as a coloured capsule with a symbol and wrapped text, sliding up from below its
 * parent's bottom edge while fading in, and back down on leaving. A single presence value between
 * 0 and 1 drives both movements: each change runs applyPose(), which moves the widget, and the
 * next paint takes its opacity from the same value. enter() stores the message but does not
 * measure it, so place() has to follow to wrap the text and set the capsule, resting frame and
 * travel. Measuring and painting share the same type style, paddings and symbol size, which keeps
 * the text inside the capsule.
 */
#include "ToastView.h"

#include "kit/Accessibility.h"
#include "kit/Announcements.h"
#include "kit/KitEnvironment.h"
#include "kit/Shadow.h"
#include "kit/Shapes.h"
#include "kit/Symbols.h"
#include "kit/TextFit.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"

#include <QPainter>
#include <algorithm>

namespace {

// Also sets the margin place() leaves around the capsule, so a wider blur or offset enlarges the
// widget along with it.
const ShadowStyle toastShadow{SystemColor::black.withOpacity(0.18), 10, QPointF(0, 5)};

ZuvTypeStyle toastType()
{
    return ZuvTypeStyle::of(ZuvType::caption, FontWeight::semibold);
}

AdaptiveColor kindColor(ToastMessage::Kind kind)
{
    switch (kind) {
    case ToastMessage::Kind::success:
        return ZuvColor::ok;
    case ToastMessage::Kind::queued:
        return ZuvColor::ink;
    case ToastMessage::Kind::error:
        break;
    }
    return ZuvColor::attention;
}

qreal symbolWidth()
{
    return Symbols::boxSize(toastType().renderSize());
}

// The text laid out in at most two lines of `width`; the last line is elided when the text is longer.
QStringList wrappedLines(const QString& text, qreal width)
{
    return wrapLines(text, toastType().font(), width, ToastLayout::maximumLines);
}

} // namespace

namespace ToastLayout {

KindStyle kindStyle(ToastMessage::Kind kind)
{
    switch (kind) {
    case ToastMessage::Kind::success:
        return {"checkmark.circle.fill"};
    case ToastMessage::Kind::queued:
        return {"clock.fill"};
    case ToastMessage::Kind::error:
        break;
    }
    return {"exclamationmark.circle.fill"};
}

TextLayout layoutText(const QString& text, qreal availableWidth)
{
    // The capsule hugs the longest line and never exceeds the available width. The text gets at
    // least 1 point of room however narrow the container, and an empty text still takes the height
    // of one line.
    const TextMetrics metrics(toastType().font());
    const qreal chrome = 2 * horizontalPadding + symbolWidth() + spacing;
    const qreal textRoom = std::max<qreal>(1, availableWidth - chrome);
    TextLayout layout{wrappedLines(text, textRoom), {}};
    qreal textWidth = 0;
    for (const QString& line : std::as_const(layout.lines))
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const qreal textHeight = metrics.lineSpacing() * std::max<qsizetype>(1, layout.lines.size());
    const qreal contentHeight = std::max(textHeight, symbolWidth());
    layout.capsuleSize = {std::min(availableWidth, chrome + std::ceil(textWidth)),
                          contentHeight + 2 * verticalPadding};
    return layout;
}

QSizeF sizeFor(const QString& text, qreal availableWidth)
{
    return layoutText(text, availableWidth).capsuleSize;
}

TransitionPose transitionPose(double presence, qreal travel)
{
    // Clamped so that a value beyond the ends neither lifts the toast above its resting place nor
    // gives an invalid opacity. With a travel of 100, a presence of 0.25 gives an offset of 75 and
    // an opacity of 0.25.
    const double p = std::clamp(presence, 0.0, 1.0);
    return {(1 - p) * travel, p};
}

} // namespace ToastLayout

void paintToast(QPainter& painter, const QRectF& capsule, const ToastMessage& toast, const QStringList& lines,
                ColorScheme scheme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = capsulePath(capsule);
    paintShadow(painter, shape, toastShadow, scheme);
    painter.fillPath(shape, kindColor(toast.kind).resolve(scheme));

    const QColor ink = ZuvColor::inkOnColor.resolve(scheme);
    const ZuvTypeStyle type = toastType();
    const qreal symbolSide = symbolWidth();
    const QRectF content = capsule.adjusted(ToastLayout::horizontalPadding, ToastLayout::verticalPadding,
                                            -ToastLayout::horizontalPadding, -ToastLayout::verticalPadding);
    Symbols::paint(painter, QPointF(content.left() + symbolSide / 2, content.center().y()),
                   QString::fromLatin1(ToastLayout::kindStyle(toast.kind).symbol), type.renderSize(),
                   type.weight, SymbolColors::monochrome(ink));

    const qreal textLeft = content.left() + symbolSide + ToastLayout::spacing;
    const QRectF textArea(textLeft, content.top(), content.right() - textLeft, content.height());
    const TextMetrics metrics(type.font());
    painter.setFont(type.font());
    painter.setPen(ink);
    const qreal blockHeight = metrics.lineSpacing() * lines.size();
    // Centres the block of lines, then steps down to the first baseline: with a centre at 30, two
    // lines spaced 16 and an ascent of 12, the baselines are 26 and 42.
    qreal baseline = textArea.center().y() - blockHeight / 2 + metrics.ascent();
    for (const QString& line : lines) {
        paintText(painter, QPointF(textArea.left(), baseline), line);
        baseline += metrics.lineSpacing();
    }
    painter.restore();
}

ToastView::ToastView(QWidget* parent, FrameClock* clock) : QWidget(parent), m_presence(0, clock)
{
    setObjectName(QStringLiteral("toast"));
    // The widget is larger than its capsule by the shadow; clicks on either go to what lies
    // beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // A toast is read where it stands as a line of text; it is said through the window's announcer as it
    // appears (an alert about it would go unheard).
    kit_accessibility::setRole(this, QAccessible::StaticText);
    m_presence.setOnChange(this, [this] { applyPose(); });
}

void ToastView::enter(const ToastMessage& toast)
{
    m_toast = toast;
    setAccessibleName(toast.text);
    // Only a hidden toast starts from 0; one still showing, or on its way out, continues from its
    // present position with the new text.
    if (isHidden()) {
        m_presence.setValue(0);
        show();
    }
    // Nothing moves where nobody can see it (the popover is closed): the toast is simply there, and nothing
    // is said. Shown, it is said as it appears or replaces another.
    if (isVisible()) {
        m_presence.animateTo(1, ToastLayout::transitionMotion);
        kit_announcements::announce(this, toast.text);
    } else {
        m_presence.setValue(1);
    }
    update();
}

void ToastView::leave()
{
    // isHidden() asks about the toast itself, isVisible() also about its parents: in a closed
    // popover both can be false, and the toast then goes without animation.
    if (isHidden())
        return;
    if (isVisible())
        m_presence.animateTo(0, ToastLayout::transitionMotion);
    else
        m_presence.setValue(0);
}

void ToastView::applyPose()
{
    // An entrance also begins at 0, so the value alone must not hide the toast: place() calls this
    // right after enter(), while the animation is already running.
    if (m_presence.value() <= 0 && !m_presence.isRunning()) {
        hide();
        return;
    }
    const ToastLayout::TransitionPose pose = ToastLayout::transitionPose(m_presence.value(), m_travel);
    move(m_resting.topLeft() + QPoint(0, qRound(pose.offset)));
    update();
}

void ToastView::place(const QRect& container, int sideInset, int bottomInset)
{
    const qreal available = container.width() - 2 * sideInset;
    const ToastLayout::TextLayout text = ToastLayout::layoutText(m_toast.text, available);
    m_lines = text.lines;
    const QSizeF capsuleSize = text.capsuleSize;
    const QMarginsF bleed = shadowBleed(toastShadow);
    // QRect::bottom() is the last row inside, hence the 1: in a container 570 high with an inset
    // of 74, the capsule ends at 496.
    const QRectF capsule(container.left() + (container.width() - capsuleSize.width()) / 2,
                         container.bottom() + 1 - bottomInset - capsuleSize.height(), capsuleSize.width(),
                         capsuleSize.height());
    // Rounded outwards to whole pixels so the shadow is not cut off; the capsule keeps its
    // fractional position within the frame.
    const QRect frame = capsule.marginsAdded(bleed).toAlignedRect();
    m_capsule = capsule.translated(-frame.topLeft());
    m_resting = frame;
    // Far enough down that the capsule and its shadow are below the container's bottom edge.
    m_travel = container.bottom() + 1 - frame.top();
    resize(frame.size());
    applyPose();
}

void ToastView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(ToastLayout::transitionPose(m_presence.value(), m_travel).opacity);
    paintToast(painter, m_capsule, m_toast, m_lines, KitEnvironment::shared().colorScheme());
}
