#include "screens/send/LauncherSendView.h"

#include "screens/send/LauncherWidgets.h"

#include "kit/FrameClock.h"
#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"
#include "kit/controls/ScrollArea.h"
#include "model/Clock.h"
#include "model/SectionModel.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

LauncherSendView::LauncherSendView(const SectionContext& context, QWidget* parent, FrameClock* clock)
    : SectionView(context, parent), m_clock(clock ? clock : &FrameClock::shared())
{
    installLauncherAccessibility();
    setObjectName(QStringLiteral("launcherSendView"));
    ZuvCoupleModel& couple = coupleModel();
    m_shelf = new ArtworkShelf(couple, this);

    m_header = new LauncherHeaderView(this);
    m_receipt = new ReceiptStrip(this);
    m_receipt->hide();

    auto* scroll = new TransparentScrollArea(this);
    m_scroll = scroll;
    m_scroll->setObjectName(QStringLiteral("sendTiles"));
    // The grid takes the height its rows need at the viewport's width (fitted on every resize).
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBar(new TileScrollBar);
    // The tiles take the focus, not the area around them.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_grid = new TileGrid;
    scroll->setPage(m_grid);
    m_scroll->viewport()->installEventFilter(this);

    m_dock = new DockView(*m_shelf, this, m_clock);
    m_plunger = new PlungerButton(this, m_clock);
    m_flight = new FlightLayer(*m_shelf, this, m_clock);

    connect(m_grid, &TileGrid::definitionClicked, this, &LauncherSendView::load);
    connect(m_grid, &TileGrid::createClicked, this,
            [this] { model().setSelectedSection(AppSection::create); });
    connect(m_plunger, &PlungerButton::fireRequested, this, &LauncherSendView::fire);
    connect(m_plunger, &PlungerButton::poseChanged, this, &LauncherSendView::refreshDock);
    connect(m_shelf, &ArtworkShelf::changed, this, &LauncherSendView::refresh);
    connect(&couple, &ZuvCoupleModel::changed, this, &LauncherSendView::refresh);

    refresh();
    layoutChildren();
}

LauncherSendView::~LauncherSendView() = default;

ZuvCoupleModel& LauncherSendView::coupleModel() const
{
    return model();
}

void LauncherSendView::load(const RorazodovDefinition& definition)
{
    if (coupleModel().recentlySentDefinitionIDs().contains(definition.id))
        return;
    const LoadOutcome outcome = toggleLoaded(m_loaded, definition);
    if (outcome.change == LoadChange::refused)
        return;
    setLoaded(outcome.loaded, trayMotion(outcome.change, KitEnvironment::shared().reduceMotion()));
}

void LauncherSendView::fire()
{
    if (m_loaded.isEmpty())
        return;
    const FirePlan plan = planFire(m_loaded, KitEnvironment::shared().reduceMotion(),
                                   m_clock ? m_clock->now() : 0, m_nextBallID);
    m_plunger->easeBack();
    setLoaded({}, std::nullopt);
    m_flight->launch(plan.balls);
    // Every definition goes now, in load order: the flight is only a picture of it. Nothing of this section
    // is touched after the first send, which may move the popover to another section (no room) and so replace
    // this one.
    ZuvCoupleModel* couple = &coupleModel();
    const QList<RorazodovDefinition> sends = plan.sends;
    for (const RorazodovDefinition& definition : sends)
        couple->send(definition);
}

void LauncherSendView::setLoaded(const QList<RorazodovDefinition>& loaded,
                                 const std::optional<Motion>& motion)
{
    m_loaded = loaded;
    m_dock->setLoaded(m_loaded, motion);
    m_plunger->setLoaded(!m_loaded.isEmpty());
    refreshTiles();
    refreshDock();
}

void LauncherSendView::refresh()
{
    ZuvCoupleModel& couple = coupleModel();
    // A loaded definition deleted on the other computer has no tile left to unload it and could only fail
    // when fired: it leaves the launcher with the list.
    const QList<RorazodovDefinition> offered = keepOffered(m_loaded, couple.definitions());
    if (offered != m_loaded)
        setLoaded(offered, Motion(RorAzodov::reducedFade));

    m_header->setContent(LauncherHeaderContent::of(couple));
    const std::optional<RorazodovMessage> latest = couple.latestSentMessage();
    const bool receiptWasShown = !m_receipt->isHidden();
    if (latest) {
        const QTimeZone zone = context().clock ? context().clock->timeZone() : QTimeZone::systemTimeZone();
        m_receipt->setContent(ReceiptContent::of(
            *latest, couple.partnerName(), m_shelf->face(latest->emoji, latest->image), QLocale(), zone));
    }
    m_receipt->setVisible(latest.has_value());
    refreshTiles();
    refreshDock();
    if (receiptWasShown != latest.has_value())
        layoutChildren();
}

void LauncherSendView::refreshTiles()
{
    ZuvCoupleModel& couple = coupleModel();
    const QList<RorazodovDefinition> definitions = couple.definitions();
    const QSet<QString> recent = couple.recentlySentDefinitionIDs();
    const std::optional<QString> self = couple.selfMemberID();
    const QString partner = couple.partnerName();
    std::map<QString, DefinitionTileFace> faces;
    for (const RorazodovDefinition& definition : definitions)
        faces.emplace(definition.id,
                      DefinitionTileFace{definition.text, creatorLabel(definition, self, partner),
                                         isLoaded(m_loaded, definition.id), recent.contains(definition.id),
                                         m_shelf->face(definition.emoji, definition.image)});
    m_grid->setTiles(sendTileRows(definitions), faces, m_clock);

    // Keyboard order: the tiles as shown, then the plunger.
    QList<QWidget*> stops;
    for (QAbstractButton* button : m_grid->buttons())
        stops.append(button);
    if (!stops.isEmpty())
        stops.append(m_plunger);
    chainTabOrder(stops);
}

void LauncherSendView::refreshDock()
{
    m_dock->setPose(m_plunger->pose());
}

void LauncherSendView::resetTransientState()
{
    // What is loaded stays for when the popover opens again; a half-done pull and a flight do not.
    m_plunger->reset();
    m_flight->clear();
    refreshDock();
}

void LauncherSendView::activeStateChanged(bool active)
{
    if (!active)
        m_flight->clear();
}

void LauncherSendView::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

bool LauncherSendView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitGrid();
    return SectionView::eventFilter(watched, event);
}

void LauncherSendView::fitGrid()
{
    m_grid->fitWidth(m_scroll->viewport()->width());
}

void LauncherSendView::layoutChildren()
{
    const LauncherLayout layout =
        launcherLayout(size(), m_header->sizeHint().height(), !m_receipt->isHidden());
    m_header->setGeometry(layout.header.toRect());
    if (layout.receipt)
        m_receipt->setGeometry(layout.receipt->toRect());
    m_scroll->setGeometry(layout.grid.toRect());
    fitGrid();
    m_dock->setCard(layout.dock);

    // The plunger covers every place its knob can reach and the grab margin around it; it never moves.
    const DockLayout dock = dockLayout(layout.dock);
    const QRectF resting = dock.plungerFrame;
    const qreal reach = dock.plungerReach;
    const QRect area = resting
                           .adjusted(-plunger_metrics::hitOutset, -plunger_metrics::hitOutset,
                                     plunger_metrics::hitOutset + reach, plunger_metrics::hitOutset)
                           .toAlignedRect();
    m_plunger->setGeometry(area);
    m_plunger->setReach(reach);
    m_plunger->setRestingFrame(resting.translated(-QPointF(area.topLeft())));
    m_plunger->raise();

    m_flight->setGeometry(layout.flight.toRect());
    m_flight->raise();
}
