/*
 * Turns the launcher's state into pictures, and clicks, pulls and keys into signals. The section
 * hands tiles, faces, loaded definitions and balls down through setters, which store them and ask
 * for a repaint; the drawing itself is left to paint functions. Signals go back up: a tile click
 * or a fire request changes the section's state, which then returns through the setters. The
 * plunger's pose takes the same route, from its signal through the section to the dock, so the
 * tray follows the pull without the two widgets knowing each other. Dock and flight share one
 * artwork shelf, which keeps a loader per image.
 */
#include "screens/send/LauncherWidgets.h"

#include "kit/Emoji.h"
#include "kit/KitEnvironment.h"
#include "kit/Shapes.h"
#include "model/ZuvCoupleModel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace {

// The plunger follows every change of the pull with this short ease.
constexpr TimedMotion plungerFollow{TimingCurve::easeOut, 0.05};
// After a fire the tray slides back with this ease.
constexpr TimedMotion fireReturn{TimingCurve::easeOut, 0.12};

ColorScheme currentScheme()
{
    return KitEnvironment::shared().colorScheme();
}

bool reduceMotion()
{
    return KitEnvironment::shared().reduceMotion();
}

// Rounds each margin up, so a fractional shadow bleed is never cut: 7.2 becomes 8, where plain
// truncation would give 7.
QMargins wholeMargins(const QMarginsF& margins)
{
    const auto whole = [](qreal points) { return int(std::ceil(points)); };
    return {whole(margins.left()), whole(margins.top()), whole(margins.right()), whole(margins.bottom())};
}

} // namespace

// Artwork.

ArtworkShelf::ArtworkShelf(ZuvCoupleModel& model, QObject* parent) : QObject(parent), m_model(&model) {}

// Each image id gets one loader, made on first request and reused by every later call with that
// id, so painting can ask for faces repeatedly without starting the load again.
RorazodovArtworkFace ArtworkShelf::face(const QString& text, const std::optional<RorazodovImage>& image)
{
    // The emoji came from the partner's computer or the server: drawn as a few whole emoji on one line at
    // most.
    const QString emoji = sanitizedEmojiText(text);
    if (!image)
        return {emoji, false, true, {}};
    auto found = m_loaders.find(image->id);
    if (found == m_loaders.end()) {
        // Without a model no loader can be made. Nothing is stored for the id.
        if (!m_model)
            return {emoji, true, true, {}};
        auto* loader = new RorazodovArtworkLoader(*m_model, this);
        found = m_loaders.emplace(image->id, loader).first;
        // Queued: a loader reports while it starts, which is inside a caller that is reading faces.
        connect(loader, &RorazodovArtworkLoader::changed, this, &ArtworkShelf::changed, Qt::QueuedConnection);
        // Starts last: the loader is already in the map, so a nested face() call for this image
        // finds it instead of making a second one, and the connection already catches whatever it
        // reports while starting.
        loader->load(image);
    }
    return found->second->face(emoji);
}

// Tiles.

SendTileButton::SendTileButton(QWidget* parent, FrameClock* clock) : PressButton(parent, clock)
{
    setCursor(Qt::PointingHandCursor);
}

void SendTileButton::keyPressEvent(QKeyEvent* event)
{
    // Key repeats are left to the base class. Since a click toggles a definition, a held key would
    // otherwise load and unload it in turn.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    PressButton::keyPressEvent(event);
}

DefinitionTileButton::DefinitionTileButton(const RorazodovDefinition& definition, QWidget* parent,
                                           FrameClock* clock)
    : SendTileButton(parent, clock), m_definition(definition)
{
    setObjectName(QStringLiteral("tile-") + definition.id);
    // A tile disabled for a moment after its send is drawn at the just-sent opacity only, not dimmed twice.
    setDimsWhenDisabled(false);
    // The painter reads m_face when it runs, so setTile() needs only an update() to show a new
    // face.
    setLabelPainter([this](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        paintDefinitionTile(painter, rect, m_face, scheme);
    });
}

void DefinitionTileButton::setTile(const RorazodovDefinition& definition, const DefinitionTileFace& face)
{
    // Stored before the comparison below: the definition can change while its face stays equal,
    // and a click sends out whatever definition() returns at that time.
    m_definition = definition;
    setAccessibleName(definitionTileAccessibleName(definition, face.loaded));
    // A definition sent a moment ago cannot be loaded until the model lets it go again.
    setEnabled(!face.recent);
    if (face == m_face)
        return;
    m_face = face;
    update();
}

CreateTileButton::CreateTileButton(QWidget* parent, FrameClock* clock) : SendTileButton(parent, clock)
{
    setObjectName(QStringLiteral("createTile"));
    setAccessibleName(launcher_text::createAccessibleName);
    setLabelPainter([](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        paintCreateTile(painter, rect, scheme);
    });
}

TileScrollBar::TileScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
{
    setObjectName(QStringLiteral("tileScrollBar"));
    // QScrollBar promises to fill its whole area. This one paints just a thumb, so the promise is
    // withdrawn and what lies behind is redrawn first; otherwise old thumb positions would stay
    // visible.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

QSize TileScrollBar::sizeHint() const
{
    return {int(std::ceil(launcher_metrics::scrollBarWidth)), QScrollBar::sizeHint().height()};
}

// Takes position and length from the style's own slider, so the drawn thumb stays where the base
// class handles dragging. Only the thickness is replaced, centred on the slider, and it changes
// while the bar is hovered or dragged.
QRectF TileScrollBar::thumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRectF slider =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const qreal thickness = isSliderDown() || underMouse() ? launcher_metrics::scrollThumbActiveWidth
                                                           : launcher_metrics::scrollThumbWidth;
    return {slider.center().x() - thickness / 2, slider.top(), thickness, slider.height()};
}

void TileScrollBar::paintEvent(QPaintEvent*)
{
    // An empty range means that the content fits, so there is nothing to scroll and no thumb.
    if (maximum() <= minimum())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(
        capsulePath(thumbRect()),
        ZuvColor::inkTertiary.withOpacity(launcher_metrics::scrollThumbOpacity).resolve(currentScheme()));
}

TileGrid::TileGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tileGrid"));
}

// Matches buttons to definitions by id. A button found in the old map moves to the kept one, a
// missing one is made, and what remains in the old map has left the list. Reuse lets a tile keep
// its focus and press state across refreshes. Ids must be unique across the rows, since the map
// holds one button per id.
void TileGrid::setTiles(const QList<QList<SendTile>>& rows,
                        const std::map<QString, DefinitionTileFace>& faces, FrameClock* clock)
{
    // Stored first: buttons() and fitWidth() walk these rows to find order and heights.
    m_rows = rows;
    std::map<QString, DefinitionTileButton*> kept;
    for (const QList<SendTile>& row : rows) {
        for (const SendTile& tile : row) {
            if (tile.isCreate()) {
                if (!m_create) {
                    m_create = new CreateTileButton(this, clock);
                    connect(m_create, &QAbstractButton::clicked, this, &TileGrid::createClicked);
                    m_create->show();
                }
                continue;
            }
            const RorazodovDefinition& definition = *tile.definition;
            DefinitionTileButton* button = nullptr;
            if (const auto found = m_definitionTiles.find(definition.id); found != m_definitionTiles.end()) {
                button = found->second;
                m_definitionTiles.erase(found);
            } else {
                button = new DefinitionTileButton(definition, this, clock);
                // The definition is read from the button at click time, not captured here, so a
                // reused button sends its latest one.
                connect(button, &QAbstractButton::clicked, this,
                        [this, button] { Q_EMIT definitionClicked(button->definition()); });
                // Qt does not show a child by itself when it is added to a parent that is already
                // visible.
                button->show();
            }
            const auto face = faces.find(definition.id);
            button->setTile(definition, face != faces.end() ? face->second : DefinitionTileFace{});
            kept.emplace(definition.id, button);
        }
    }
    // Tiles of definitions that left the list; a click may still be on its way to one of them.
    for (const auto& [id, button] : m_definitionTiles) {
        // Deletion waits for the event loop, so the tile is hidden now to keep it from lingering
        // in the grid. Deleting at once would be dangerous, because a refresh can run inside a
        // tile's own click.
        button->hide();
        button->deleteLater();
    }
    // Must precede fitWidth(), which looks the buttons up in this map.
    m_definitionTiles = std::move(kept);
    fitWidth(width());
}

DefinitionTileButton* TileGrid::definitionTile(const QString& definitionID) const
{
    const auto found = m_definitionTiles.find(definitionID);
    return found != m_definitionTiles.end() ? found->second : nullptr;
}

// Lists the buttons in reading order, row by row, which serves both the keyboard order and the
// pairing with rectangles in fitWidth(). The create button exists whenever a row names it, because
// setTiles() made it.
QList<QAbstractButton*> TileGrid::buttons() const
{
    QList<QAbstractButton*> ordered;
    for (const QList<SendTile>& row : m_rows)
        for (const SendTile& tile : row) {
            if (tile.isCreate())
                ordered.append(m_create);
            else if (DefinitionTileButton* button = definitionTile(tile.id()))
                ordered.append(button);
        }
    return ordered;
}

// Works in two passes: the tile width follows from the grid width and gives each tile's height,
// then the heights give the rectangles and the total height. It has to run again after any change
// of rows, faces or width.
void TileGrid::fitWidth(int width)
{
    const qreal tile = tileWidth(width);
    QList<QList<qreal>> heights;
    for (const QList<SendTile>& row : m_rows) {
        QList<qreal> rowHeights;
        for (const SendTile& sendTile : row) {
            if (sendTile.isCreate()) {
                rowHeights.append(createTileHeight(tile));
            } else {
                const DefinitionTileButton* button = definitionTile(sendTile.id());
                rowHeights.append(definitionTileHeight(tile, button ? button->face() : DefinitionTileFace{}));
            }
        }
        heights.append(rowHeights);
    }
    qreal gridHeight = 0;
    const QList<QRectF> rects = tileRects(width, heights, &gridHeight);
    const QList<QAbstractButton*> ordered = buttons();
    // Button and rectangle are paired by index, so buttons() and the heights above must walk
    // m_rows in the same order.
    for (qsizetype i = 0; i < ordered.size() && i < rects.size(); ++i)
        ordered.at(i)->setGeometry(rects.at(i).toRect());
    // The scroll area does not resize its page, so the grid sets its own size. The height is
    // rounded up to keep the last row whole: 310.4 becomes 311.
    resize(width, int(std::ceil(gridHeight)));
}

// Header and receipt.

LauncherHeaderView::LauncherHeaderView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("launcherHeader"));
    setAccessibleName(launcher_text::title);
    setAccessibleDescription(launcher_text::subtitle);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

void LauncherHeaderView::setContent(const LauncherHeaderContent& content)
{
    // The section refreshes on every model change, often with the same content, and then no
    // repaint is needed.
    if (content == m_content)
        return;
    m_content = content;
    update();
}

QSize LauncherHeaderView::sizeHint() const
{
    // Only the height is a real wish; the width just repeats the current one.
    return {width(), int(launcherHeaderHeight())};
}

void LauncherHeaderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintLauncherHeader(painter, rect(), m_content, currentScheme());
}

ReceiptStrip::ReceiptStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("receiptStrip"));
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

void ReceiptStrip::setContent(const ReceiptContent& content)
{
    // Set before the comparison, so the strip gets its name even when the first content equals the
    // default one.
    setAccessibleName(content.accessibleName());
    if (content == m_content)
        return;
    m_content = content;
    update();
}

void ReceiptStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintReceipt(painter, rect(), m_content, currentScheme());
}

// Dock.

DockView::DockView(ArtworkShelf& artwork, QWidget* parent, FrameClock* clock)
    : QWidget(parent), m_artwork(&artwork), m_balls(this, list_transition_styles::launcherBalls, clock)
{
    setObjectName(QStringLiteral("launcherDock"));
    setAccessibleName(dockAccessibleName(0));
    // The margins hold room for the card's shadow. setCard() adds them around the card and
    // cardInWidget() takes them off again, so both must use the same values.
    setContentsMargins(wholeMargins(shadowBleed(launcher_style::dockShadow)));
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
    connect(&artwork, &ArtworkShelf::changed, this, [this] { update(); });
}

// Makes the widget larger than the card so that the shadow fits inside it. With margins of 12, a
// card at x 20 and 300 wide gives a widget at x 8 and 324 wide. The balls are then placed again
// without motion, because their frames depend on the tray's size.
void DockView::setCard(const QRectF& card)
{
    setGeometry(card.toRect().marginsAdded(contentsMargins()));
    setLoaded(m_loaded, std::nullopt);
}

QRectF DockView::cardInWidget() const
{
    return QRectF(rect()).marginsRemoved(QMarginsF(contentsMargins()));
}

// Gives the balls their slots in load order and lets the transition list move them. A departing
// ball is no longer in the loaded list but is still drawn, so its definition must outlive it in
// m_drawn.
void DockView::setLoaded(const QList<RorazodovDefinition>& loaded, const std::optional<Motion>& motion)
{
    m_loaded = loaded;
    setAccessibleName(dockAccessibleName(int(loaded.size())));
    // The balls' places in the tray's own coordinates, so the pull can carry the tray without moving them in
    // it.
    const QRectF tray(QPointF(), dockLayout(cardInWidget()).tray.size());
    // Keep the definitions of the balls still drawn (departing ones among them) and forget the rest.
    QSet<QString> drawn;
    for (const ListItemPose& pose : m_balls.poses())
        drawn.insert(pose.key);
    // Example: A and B are loaded and A is unloaded. A still has a pose, so its definition stays
    // for content() to draw while B takes slot 0. A later call drops A once its pose is gone.
    m_drawn.removeIf([&drawn](const auto& entry) { return !drawn.contains(entry.key()); });
    std::vector<ListItem> items;
    for (qsizetype slot = 0; slot < loaded.size(); ++slot) {
        items.push_back(ListItem{loaded.at(slot).id, trayBallFrame(tray, int(slot))});
        m_drawn.insert(loaded.at(slot).id, loaded.at(slot));
    }
    m_balls.setItems(items, motion);
}

void DockView::setPose(const PlungerPose& pose)
{
    // The dock moves with the tray shift alone, so changes of the knob cause no repaint. The other
    // fields of m_pose may therefore lag behind the plunger's.
    if (pose.trayShift == m_pose.trayShift)
        return;
    m_pose = pose;
    update();
}

// The count comes from the loaded list and the balls from the current poses, so they can differ:
// while one of two balls departs, the count is 1 and two balls are drawn.
DockContent DockView::content() const
{
    DockContent content;
    content.loadedCount = int(m_loaded.size());
    for (const ListItemPose& pose : m_balls.poses()) {
        const auto definition = m_drawn.constFind(pose.key);
        if (definition == m_drawn.constEnd() || !m_artwork)
            continue;
        content.balls.append(TrayBall{pose.key, m_artwork->face(definition->emoji, definition->image),
                                      pose.frame, pose.scale, pose.opacity});
    }
    return content;
}

void DockView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintDock(painter, cardInWidget(), content(), m_pose, currentScheme());
}

// Plunger.

PlungerButton::PlungerButton(QWidget* parent, FrameClock* clock)
    : QAbstractButton(parent), m_shownPull(0, clock), m_trayPull(0, clock)
{
    setObjectName(QStringLiteral("plunger"));
    setAccessibleName(launcher_text::plungerName);
    setAccessibleDescription(launcher_text::plungerHint);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    // The knob's pull repaints the plunger and also reports a pose. The tray's pull only reports,
    // since the tray is drawn by the dock.
    m_shownPull.setOnChange(this, [this] {
        update();
        Q_EMIT poseChanged();
    });
    m_trayPull.setOnChange(this, [this] { Q_EMIT poseChanged(); });
    // Space, Enter and the accessibility press click the button; a click fires.
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT fireRequested(); });
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

void PlungerButton::setRestingFrame(const QRectF& frame)
{
    m_restingFrame = frame;
    update();
}

// No pose is reported: pose() works out the tray shift without the reach, so the dock is not
// affected.
void PlungerButton::setReach(qreal reach)
{
    m_reach = reach;
    update();
}

void PlungerButton::setLoaded(bool loaded)
{
    if (loaded == m_loaded)
        return;
    m_loaded = loaded;
    update();
}

// Combines two separately animated pulls: the knob and coil follow m_shownPull, the tray shift
// follows m_trayPull. That lets the tray return at its own pace after the knob.
PlungerPose PlungerButton::pose() const
{
    PlungerPose pose = PlungerPose::forPull(m_shownPull.value(), m_reach);
    pose.trayShift = PlungerPose::forPull(m_trayPull.value()).trayShift;
    return pose;
}

QRectF PlungerButton::hitArea() const
{
    return plungerGeometry(m_restingFrame, pose()).hitArea;
}

void PlungerButton::easeBack()
{
    m_pull = 0;
    m_shownPull.animateTo(0, plungerFollow);
    m_trayPull.animateTo(0, fireReturn);
}

// Jumps to rest without easing. Clearing m_pressed also ends a pull in progress: later moves and
// the release are ignored until a new press.
void PlungerButton::reset()
{
    m_pressed = false;
    m_dragging = false;
    m_pull = 0;
    m_shownPull.setValue(0);
    m_trayPull.setValue(0);
}

void PlungerButton::setPull(qreal pull)
{
    // The exact pull is kept apart from the eased one, which may still trail the pointer. The
    // release is judged by this value.
    m_pull = pull;
    m_shownPull.animateTo(pull, plungerFollow);
    // The tray follows the pointer without an ease of its own.
    m_trayPull.setValue(pull);
}

bool PlungerButton::hitButton(const QPoint& pos) const
{
    return hitArea().contains(QPointF(pos));
}

// The base class is not called, so a plain mouse click never becomes clicked() and does not fire.
// With the mouse it takes a pull or a double click.
void PlungerButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !hitButton(event->position().toPoint())) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPoint = event->globalPosition();
    event->accept();
}

void PlungerButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    // The travel since the press, on the screen: the knob moves under the pointer, the screen does not.
    const QPointF travel = event->globalPosition() - m_pressPoint;
    // Once started, a drag stays one until release, even if the pointer returns to the press
    // point.
    if (!m_dragging && plunger_rules::dragHasStarted(travel))
        m_dragging = true;
    // An empty launcher accepts the drag but the plunger does not move. Only the horizontal travel
    // counts.
    if (m_dragging && m_loaded)
        setPull(plunger_rules::pullForTravel(travel.x()));
    event->accept();
}

void PlungerButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // Copied because the state is cleared before any signal goes out, so a handler finds the
    // plunger no longer pressed.
    const bool dragged = m_dragging;
    m_pressed = false;
    m_dragging = false;
    if (!dragged)
        return;
    // Must be asked before easeBack(), which sets m_pull to 0.
    if (plunger_rules::releaseFires(m_pull)) {
        easeBack();
        // Last: firing may take this section away.
        Q_EMIT fireRequested();
        return;
    }
    // Pulled too little to fire: the knob returns with its short ease, while the tray uses a
    // motion that respects the reduced motion setting.
    m_pull = 0;
    m_shownPull.animateTo(0, plungerFollow);
    m_trayPull.animateTo(0, RorAzodov::opening(reduceMotion()));
}

// Does not set m_pressed, so the second press of a double click cannot begin a pull and the
// release after it is ignored.
void PlungerButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !hitButton(event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_loaded)
        Q_EMIT fireRequested();
}

void PlungerButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        // Nothing may follow the click: it fires, and that may take this section away.
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PlungerButton::focusInEvent(QFocusEvent* event)
{
    // The ring is meant for keyboard users, so focus gained by a mouse click leaves it off.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                      event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void PlungerButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void PlungerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ColorScheme scheme = currentScheme();
    const PlungerPose drawn = pose();
    paintPlunger(painter, m_restingFrame, drawn, m_loaded, scheme);
    if (hasFocus() && m_keyboardFocus) {
        const PlungerGeometry parts = plungerGeometry(m_restingFrame, drawn);
        // A pen straddles its path, so half its width is added to keep the gap clear. With a gap
        // of 2 and a width of 3 the path lies 3.5 out and the ring's inner edge exactly 2 out.
        const qreal outset = focus_ring::gap + focus_ring::width / 2;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(focus_ring::color.resolve(scheme), focus_ring::width));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(
            continuousRoundedRect(parts.coil.united(parts.knob).adjusted(-outset, -outset, outset, outset),
                                  focus_ring::cornerRadius));
    }
}

// Flight.

FlightLayer::FlightLayer(ArtworkShelf& artwork, QWidget* parent, FrameClock* clock)
    : QWidget(parent), m_artwork(&artwork), m_clock(clock ? clock : &FrameClock::shared())
{
    setObjectName(QStringLiteral("flightLayer"));
    // The section raises this layer above its other children, so clicks must pass through to them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

// New balls join those still flying, so a second fire does not cut the first flight short.
void FlightLayer::launch(const QList<FlyingBall>& balls)
{
    if (balls.isEmpty() || !m_clock)
        return;
    m_balls.append(balls);
    m_time = m_clock->now();
    const QRegion region = ballsRegion();
    update(region);
    // Added, not replaced: the areas where earlier balls were last painted still have to be erased
    // by the next tick.
    m_painted += region;
    // One clock subscription serves all balls; a second would tick the same list twice.
    if (m_clockId == 0)
        m_clockId = m_clock->start(this, [this](double now) { return tick(now); });
}

// Ends a flight at once and erases what was painted. Sending does not depend on the flight, so no
// zuvmotion is lost.
void FlightLayer::clear()
{
    if (m_clockId != 0 && m_clock)
        m_clock->stop(m_clockId);
    m_clockId = 0;
    m_balls.clear();
    update(m_painted);
    m_painted = {};
}

bool FlightLayer::tick(double now)
{
    m_time = now;
    m_balls = ballsInFlight(m_balls, now);
    const QRegion region = ballsRegion();
    // Repaints old and new places together. If a ball moves from x 100-140 to 130-170, repainting
    // just the new area would leave a trail at 100-130.
    update(m_painted + region);
    m_painted = region;
    if (m_balls.isEmpty()) {
        // Returning false ends the subscription. The id is cleared with it, so the next launch()
        // starts a new one and clear() does not stop one that has ended.
        m_clockId = 0;
        return false;
    }
    return true;
}

// Uses the same poses as paintEvent(), so the repainted area matches the drawing. Bounds grow to
// whole pixels: an edge at 20.6 reaches 21.
QRegion FlightLayer::ballsRegion() const
{
    QRegion region;
    for (const FlyingBall& ball : m_balls)
        region += flyingBallBounds(flightPose(size(), ball, m_time)).toAlignedRect();
    return region;
}

void FlightLayer::paintEvent(QPaintEvent*)
{
    if (m_balls.isEmpty() || !m_artwork)
        return;
    QPainter painter(this);
    const ColorScheme scheme = currentScheme();
    for (const FlyingBall& ball : m_balls)
        paintFlyingBall(painter, flightPose(size(), ball, m_time),
                        m_artwork->face(ball.definition.emoji, ball.definition.image), scheme);
}

// Accessibility.

namespace {

// A drawing with nothing to say: not shown to assistive technologies.
class DecorationAccessible final : public QAccessibleWidget
{
public:
    explicit DecorationAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

// Qt calls this with a class name and takes ownership of the interface returned; null lets it look
// elsewhere. The names are compared as text, so renaming one of these classes without changing it
// here silently loses its role.
QAccessibleInterface* launcherAccessible(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("LauncherHeaderView") || className == QLatin1String("ReceiptStrip"))
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    if (className == QLatin1String("DockView"))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    if (className == QLatin1String("FlightLayer"))
        return new DecorationAccessible(widget);
    return nullptr;
}

} // namespace

void installLauncherAccessibility()
{
    // The static initialiser runs once per process, however many sections are constructed.
    static const bool installed = [] {
        QAccessible::installFactory(launcherAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}
