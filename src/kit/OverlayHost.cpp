#include "kit/OverlayHost.h"

#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"
#include "kit/Layer.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

OverlayPose overlayPose(qreal progress, const OverlayOptions& options, qreal contentHeight, bool reduceMotion)
{
    OverlayPose pose;
    pose.opacity = std::clamp(progress, qreal(0), qreal(1));
    pose.backdropOpacity = pose.opacity;
    if (reduceMotion)
        return pose;
    const bool sheet = options.placement == OverlayPlacement::bottom;
    if (sheet)
        pose.offsetY = (1 - progress) * contentHeight * overlay_motion::sheetTravel;
    const qreal startScale = options.startScale.value_or(sheet ? 1 : overlay_motion::dialogStartScale);
    pose.scale = startScale + (1 - startScale) * progress;
    return pose;
}

OverlayPose overlayPose(qreal progress, OverlayPlacement placement, qreal contentHeight, bool reduceMotion)
{
    return overlayPose(progress, OverlayOptions{placement}, contentHeight, reduceMotion);
}

QRect overlayGeometry(const QRect& area, const QSize& preferred, const OverlayOptions& options)
{
    const int margin = int(options.margin);
    if (options.placement == OverlayPlacement::bottom) {
        const int height = std::clamp(preferred.height(), 0, std::max(0, area.height() - margin));
        return {area.left(), area.bottom() + 1 - height, area.width(), height};
    }
    const int width = std::clamp(preferred.width(), 0, std::max(0, area.width() - 2 * margin));
    const int height = std::clamp(preferred.height(), 0, std::max(0, area.height() - 2 * margin));
    return {area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width,
            height};
}

QRect overlayGeometry(const QSize& hostSize, const QSize& preferred, const OverlayOptions& options)
{
    return overlayGeometry(QRect(QPoint(), hostSize), preferred, options);
}

namespace {

// A picture of the widget as it shows on screen: what it and its children paint, on transparency. (grab()
// would paint the window's background under it, a square behind a round or shadowed overlay.)
QPixmap snapshotOf(QWidget* content)
{
    const qreal ratio = content->devicePixelRatioF();
    QPixmap picture(content->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    content->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

} // namespace

struct OverlayHost::Entry
{
    Entry(QWidget* widget, const OverlayOptions& opts, FrameClock* clock)
        : content(widget), options(opts), progress(0, clock)
    {}

    QPointer<QWidget> content;
    OverlayOptions options;
    AnimatedValue progress;
    QPixmap snapshot;              // drawn in place of the widget while it moves
    QPointer<QWidget> returnFocus; // what held the focus as it opened
    bool leaving = false;
    bool reduceMotion = false;
};

OverlayHost::OverlayHost(QWidget* parent, FrameClock* clock)
    : QWidget(parent), m_clock(clock ? clock : &FrameClock::shared())
{
    // Never a Tab stop of its own: it holds the focus only while an overlay arrives.
    setFocusPolicy(Qt::NoFocus);
    InputModality::shared();
    hide();
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

OverlayHost::~OverlayHost() = default;

QWidget* OverlayHost::topContent() const
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (!(*it)->leaving)
            return (*it)->content;
    return nullptr;
}

bool OverlayHost::isSettled(QWidget* content) const
{
    const Entry* entry = find(content);
    return entry && !entry->leaving && !entry->progress.isRunning() && content->isVisible();
}

OverlayHost::Entry* OverlayHost::find(QWidget* content) const
{
    for (const auto& entry : m_entries)
        if (entry->content == content)
            return entry.get();
    return nullptr;
}

void OverlayHost::present(QWidget* content, const OverlayOptions& options)
{
    if (!content || find(content))
        return;
    content->setParent(this); // the host owns it from here on
    auto entry = std::make_unique<Entry>(content, options, m_clock);
    Entry& e = *entry;
    if (QWidget* focused = window()->focusWidget();
        focused && focused != this && focused != content && !content->isAncestorOf(focused))
        e.returnFocus = focused;
    m_entries.push_back(std::move(entry));
    // Every Tab pressed in the window passes here first while an overlay is up (watchTab).
    qApp->installEventFilter(this);
    e.reduceMotion = KitEnvironment::shared().reduceMotion();
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    watchArea(options.area);
    updateMask();
    layoutEntry(e);
    show();
    raise();
    // Until it has arrived, a picture of the widget moves in its place.
    e.snapshot = snapshotOf(content);
    content->hide();
    // Meanwhile the host holds the focus, so Escape and Tab reach it and nothing under it.
    setFocus(Qt::OtherFocusReason);
    e.progress.setOnChange(this, [this, &e] { progressChanged(e); });
    e.progress.animateTo(1, RorAzodov::opening(e.reduceMotion));
    update();
}

void OverlayHost::dismiss(QWidget* content)
{
    Entry* entry = content ? find(content) : find(topContent());
    if (!entry || entry->leaving)
        return;
    entry->leaving = true;
    if (entry->content) {
        entry->snapshot = snapshotOf(entry->content);
        // Hidden with the focus, the content would pass it on as a Tab press does, and the next button would
        // show its keyboard ring after a click: the focus goes back first.
        QWidget* focused = window()->focusWidget();
        if (focused == this || focused == entry->content || entry->content->isAncestorOf(focused))
            handFocusBack(*entry);
        entry->content->hide();
    }
    Q_EMIT dismissed(entry->content);
    entry->progress.animateTo(0, overlay_motion::dismissal);
    update();
}

void OverlayHost::focusFirst(const Entry& entry)
{
    QWidget* target = entry.options.firstFocus;
    if (target && entry.content->isAncestorOf(target) && !canHoldFocus(target)) {
        // It comes into sight later (the overlay's own entrance): the host holds the focus until then, and
        // the overlay hands it on.
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!canHoldFocus(target) || !entry.content->isAncestorOf(target)) {
        const QList<QWidget*> stops = tabStopsWithin(entry.content);
        target = stops.isEmpty() ? entry.content.data() : stops.first();
    }
    target->setFocus(InputModality::shared().focusReason());
}

void OverlayHost::handFocusBack(const Entry& leaving)
{
    const Qt::FocusReason reason = InputModality::shared().focusReason();
    if (const Entry* below = find(topContent())) {
        // Back to the control of the overlay below that opened this one, else to its first.
        if (canHoldFocus(leaving.returnFocus) && below->content->isAncestorOf(leaving.returnFocus))
            leaving.returnFocus->setFocus(reason);
        else if (below->content->isVisible())
            focusFirst(*below);
        else
            setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* back = leaving.returnFocus;
    if (canHoldFocus(back) && !isAncestorOf(back)) {
        back->setFocus(reason);
        return;
    }
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // What opened the overlay has gone meanwhile (a ball opened into the card it showed): the control nearest
    // to where it was, else the first one under the overlays.
    QList<QWidget*> stops = tabStopsWithin(parent);
    stops.removeIf([this](const QWidget* stop) { return stop == this || isAncestorOf(stop); });
    if (QWidget* near = nearestStop(stops, back && !isAncestorOf(back) ? back : nullptr))
        near->setFocus(reason);
    else
        parent->setFocus(Qt::OtherFocusReason);
}

QList<QWidget*> OverlayHost::tabStops() const
{
    const Entry* top = find(topContent());
    if (!top || !top->content || top->content->isHidden())
        return {};
    return tabStopsWithin(top->content);
}

bool OverlayHost::moveFocus(bool next)
{
    if (!topContent())
        return false;
    const QList<QWidget*> stops = tabStops();
    QWidget* focused = window()->focusWidget();
    if (stops.isEmpty()) {
        // Still arriving: nothing under it may take the focus meanwhile.
        if (focused != this)
            setFocus(Qt::OtherFocusReason);
        return true;
    }
    stepFocus(stops, focused, this, next);
    return true;
}

bool OverlayHost::focusNextPrevChild(bool next)
{
    return moveFocus(next) || QWidget::focusNextPrevChild(next);
}

void OverlayHost::layoutEntry(Entry& entry)
{
    if (!entry.content)
        return;
    if (QLayout* layout = entry.content->layout())
        layout->activate();
    entry.content->ensurePolished();
    QSize preferred = entry.content->sizeHint()
                          .expandedTo(entry.content->minimumSizeHint())
                          .expandedTo(entry.content->minimumSize());
    const QRect area = coveredArea(entry);
    if (entry.options.placement == OverlayPlacement::bottom)
        preferred.setWidth(area.width());
    entry.content->setGeometry(overlayGeometry(area, preferred, entry.options));
}

QRect OverlayHost::coveredArea(const Entry& entry) const
{
    QWidget* area = entry.options.area;
    QWidget* parent = parentWidget();
    if (!area || !parent || area == parent || !parent->isAncestorOf(area))
        return rect();
    // The host lies exactly over its parent, so the parent's coordinates are the host's.
    return QRect(area->mapTo(parent, QPoint()), area->size()) & rect();
}

void OverlayHost::watchArea(QWidget* area)
{
    if (area && area != parentWidget())
        area->installEventFilter(this);
}

void OverlayHost::updateMask()
{
    // Outside every covered area the window below stays live: the host takes no clicks there.
    QRegion covered;
    for (const auto& entry : m_entries)
        covered += coveredArea(*entry);
    if (m_entries.empty() || (QRegion(rect()) - covered).isEmpty())
        clearMask();
    else
        setMask(covered);
}

void OverlayHost::relayout()
{
    for (const auto& entry : m_entries)
        layoutEntry(*entry);
    updateMask();
    update();
}

void OverlayHost::progressChanged(Entry& entry)
{
    const bool arrived = !entry.leaving && !entry.progress.isRunning();
    if (arrived && entry.content && entry.content->isHidden()) {
        entry.snapshot = QPixmap();
        entry.content->show();
        entry.content->raise();
        if (entry.content == topContent())
            focusFirst(entry);
    }
    if (entry.leaving && !entry.progress.isRunning()) {
        removeEntry(&entry);
        return;
    }
    update();
}

void OverlayHost::removeEntry(Entry* entry)
{
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [entry](const auto& e) { return e.get() == entry; });
    if (found == m_entries.end())
        return;
    QWidget* content = (*found)->content;
    // The entry may be removing itself from inside its own animation's callback: let that return first.
    std::unique_ptr<Entry> owned = std::move(*found);
    m_entries.erase(found);
    owned->progress.setOnChange(nullptr, {});
    QMetaObject::invokeMethod(
        this, [holder = std::make_shared<std::unique_ptr<Entry>>(std::move(owned))] {}, Qt::QueuedConnection);
    if (content)
        content->deleteLater();
    if (m_entries.empty()) {
        qApp->removeEventFilter(this);
        hide();
    }
    updateMask();
    update();
}

bool OverlayHost::tabEscapes(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isPresenting() || !isVisible())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!tab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // A Tab for a widget of this window that is no part of the overlays: the window itself (when nothing
    // holds the focus, say after the focused widget went away) or a control under the overlay. Qt would walk
    // the window's focus chain from there, behind the overlay.
    const auto* widget = qobject_cast<QWidget*>(watched);
    return widget && widget->window() == window() && widget != this && !isAncestorOf(widget);
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    if (tabEscapes(watched, event)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        moveFocus(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
    }
    const bool moved = event->type() == QEvent::Resize || event->type() == QEvent::Move;
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        relayout();
    } else if (moved && watched != parentWidget()) {
        for (const auto& entry : m_entries) {
            if (entry->options.area == watched) {
                relayout();
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayHost::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    for (const auto& entry : m_entries) {
        if (!entry->content)
            continue;
        const QRectF geometry = entry->content->geometry();
        const OverlayPose pose =
            overlayPose(entry->progress.value(), entry->options, geometry.height(), entry->reduceMotion);
        QColor backdrop = entry->options.backdrop.resolve(scheme);
        backdrop.setAlphaF(float(backdrop.alphaF() * entry->options.backdropOpacity * pose.backdropOpacity));
        painter.fillRect(coveredArea(*entry), backdrop);
        if (entry->snapshot.isNull())
            continue;
        painter.save();
        painter.setOpacity(pose.opacity);
        painter.translate(geometry.center() + QPointF(0, pose.offsetY));
        painter.scale(pose.scale, pose.scale);
        painter.translate(-geometry.center());
        painter.drawPixmap(geometry, entry->snapshot, QRectF(entry->snapshot.rect()));
        painter.restore();
    }
}

void OverlayHost::mousePressEvent(QMouseEvent* event)
{
    // Clicks that reach the host itself missed every overlay: they land on the backdrop.
    Entry* top = find(topContent());
    if (top && top->options.dismissOnBackdropClick &&
        !top->content->geometry().contains(event->position().toPoint()))
        dismiss(top->content);
    event->accept();
}

void OverlayHost::keyPressEvent(QKeyEvent* event)
{
    Entry* top = find(topContent());
    if (event->key() == Qt::Key_Escape && top && top->options.dismissOnEscape) {
        dismiss(top->content);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
