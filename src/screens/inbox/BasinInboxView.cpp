#include "screens/inbox/BasinInboxView.h"

#include "screens/inbox/BasinView.h"
#include "screens/inbox/InboxWidgets.h"

#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"
#include "kit/OverlayHost.h"
#include "kit/ZuvReceipt.h"
#include "kit/controls/ScrollArea.h"
#include "kit/creatures/CreatureSpecies.h"
#include "model/Clock.h"
#include "model/SectionModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <chrono>
#include <limits>
#include <utility>

InboxContent InboxContent::of(const ZuvCoupleModel& model, const QDateTime& now, const QTimeZone& zone)
{
    InboxContent content;
    content.header = InboxHeaderContent::of(model);
    const QList<RorazodovMessage> inbox = model.recentInbox();
    const QList<RorazodovMessage> sent = model.recentSent();
    content.emptyDay = InboxRules::showsEmptyDay(inbox, sent);
    content.listed = inbox.size() + sent.size();
    content.sealed = InboxRules::sealedMessages(inbox);
    content.creature = CreatureLook{selfSpecies(model), model.currentMood(), std::nullopt};
    content.empty = EmptyDayContent::of(model);
    const InboxColorScheme scheme = model.inboxColorScheme();
    const InboxCustomPalette palette = model.inboxCustomPalette();
    int index = 0;
    for (const RorazodovMessage& message : InboxRules::openedToday(inbox)) {
        content.opened.push_back(InboxRowContent::opened(message,
                                                         InboxRules::openedRowTime(message.sentAt, now),
                                                         InboxRules::rowTint(scheme, index++, palette)));
        content.openedSentAt.append(message.sentAt);
    }
    index = 0;
    for (const RorazodovMessage& message : InboxRules::launchedToday(sent))
        content.launched.push_back(InboxRowContent::launched(
            message, ZuvReceipt::line(message, content.header.partnerName, QLocale(), zone),
            InboxRules::rowTint(scheme, index++, palette)));
    return content;
}

BasinInboxView::BasinInboxView(const SectionContext& context, QWidget* parent, FrameClock* clock)
    : SectionView(context, parent), m_clock(clock ? clock : &FrameClock::shared()),
      m_pacedRefresh(this, [this] { refresh(); })
{
    setObjectName(QStringLiteral("inboxView"));

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(int(inbox_metrics::sectionSpacing));

    // Above the lists, or scrolled with them in a short section (placeHeaderRow).
    m_headerRow = new QWidget(this);
    auto* headerRow = new QHBoxLayout(m_headerRow);
    m_header = new InboxHeaderView(m_headerRow);
    headerRow->addWidget(m_header);
    m_column->addWidget(m_headerRow);
    connect(m_header, &InboxHeaderView::openAllRequested, this, [this] { model().markAllRead(); });

    m_scroll = new TransparentScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("inboxContent"));
    // Tab goes from control to control; the column itself takes no focus (the wheel and the bar scroll it).
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget;
    m_pageColumn = new QVBoxLayout(page);
    const int contentInset = int(inbox_metrics::contentSideInset);
    m_pageColumn->setContentsMargins(contentInset, 0, contentInset, int(inbox_metrics::contentBottomInset));
    // The lists keep their own space above them: the basin's creature reaches into the first one's.
    m_pageColumn->setSpacing(0);
    m_basin = new BasinView(page, m_clock);
    m_opened = new TodayListView(TodayList::opened, model(), page, m_clock);
    m_launched = new TodayListView(TodayList::launched, model(), page, m_clock);
    m_pageColumn->addWidget(m_basin);
    m_pageColumn->addWidget(m_opened);
    m_pageColumn->addWidget(m_launched);
    m_pageColumn->addStretch(1);
    m_scroll->setPage(page);
    m_column->addWidget(m_scroll, 1);
    connect(m_basin, &BasinView::crackRequested, this, &BasinInboxView::crack);

    m_empty = new EmptyDayView(this, m_clock);
    m_empty->hide();
    m_column->addWidget(m_empty, 1);

    m_overlays = new OverlayHost(this, m_clock);
    m_overlays->setObjectName(QStringLiteral("inboxOverlays"));
    connect(m_overlays, &OverlayHost::dismissed, this, [this](QWidget* content) {
        if (content && content == m_card) {
            m_card = nullptr;
            m_openedMessage.reset();
            // Once it has gone: until then it keeps the keyboard, and Tab with it.
            connect(content, &QObject::destroyed, this, &BasinInboxView::keepFocusInSight,
                    Qt::QueuedConnection);
        }
    });

    // What it reads from the model grows with the day: a day of many messages (a burst of them) is worked
    // out at most once a frame, however many changes come.
    connect(&model(), &ZuvCoupleModel::changed, this, [this] { m_pacedRefresh.request(m_content.listed); });
    refresh();
}

BasinInboxView::~BasinInboxView() = default;

void BasinInboxView::resizeEvent(QResizeEvent* event)
{
    SectionView::resizeEvent(event);
    placeHeaderRow(m_content.emptyDay);
}

void BasinInboxView::placeHeaderRow(bool emptyDay)
{
    // The empty day shows no scrolled page: its header stays above it.
    const bool scrolls = !emptyDay && scrolled_page::headRowScrolls(height(), m_header->sizeHint().height());
    scrolled_page::placeHeadRow(m_headerRow, m_column, m_pageColumn, scrolls);
    // Where it is, it keeps its own inset from the section's sides and its space above the lists.
    const int headerInset = int(inbox_metrics::headerSideInset);
    const int pageInset = int(inbox_metrics::contentSideInset);
    m_headerRow->layout()->setContentsMargins(scrolls ? QMargins(headerInset - pageInset, 0,
                                                                 headerInset - pageInset,
                                                                 int(inbox_metrics::sectionSpacing))
                                                      : QMargins(headerInset, 0, headerInset, 0));
}

bool BasinInboxView::animates() const
{
    return isActive() && isVisible();
}

void BasinInboxView::refresh()
{
    m_pacedRefresh.ran();
    const InboxContent content =
        InboxContent::of(model(), context().clock->now(), context().clock->timeZone());
    if (!m_shown || content != m_content) {
        const bool animated = m_shown && animates();
        m_header->setContent(content.header);
        m_scroll->setVisible(!content.emptyDay);
        m_empty->setVisible(content.emptyDay);
        placeHeaderRow(content.emptyDay);
        m_empty->setContent(content.empty);
        m_basin->setPartnerName(content.header.partnerName);
        m_basin->setCreature(content.creature);
        m_basin->setSealed(content.sealed, animated);
        const int overhang = int(BasinDrawing::overhangBelow());
        const int spacing = int(inbox_metrics::sectionSpacing);
        m_opened->setTopInset(spacing - overhang);
        m_opened->setRows(content.opened);
        m_launched->setTopInset(content.opened.empty() ? spacing - overhang : spacing);
        m_launched->setRows(content.launched);
        m_content = content;
        m_shown = true;
        if (m_card && m_openedMessage)
            m_card->setContent(revealContent(*m_openedMessage));
    }
    scheduleElapsedTimes();
}

void BasinInboxView::scheduleElapsedTimes()
{
    m_elapsedTick.reset();
    if (!isActive() || m_content.opened.empty())
        return;
    const QDateTime now = context().clock->now();
    qint64 soonest = std::numeric_limits<qint64>::max();
    for (const QDateTime& sentAt : std::as_const(m_content.openedSentAt))
        soonest = std::min(soonest, InboxRules::openedRowTimeRefreshMs(sentAt, now));
    if (soonest == std::numeric_limits<qint64>::max())
        return;
    m_elapsedTick =
        context().timers->schedule(std::chrono::milliseconds(soonest), this, [this] { refresh(); });
}

RevealContent BasinInboxView::revealContent(const RorazodovMessage& message) const
{
    return {message.text, message.emoji, message.image,
            InboxRules::revealByline(model().partnerName(), message.sentAt, context().clock->timeZone())};
}

void BasinInboxView::crack(const RorazodovMessage& message, const QPointF& at)
{
    if (!KitEnvironment::shared().reduceMotion())
        m_basin->addCrackBurst(at);
    showReveal(message);
    // The model records the read time and queues the receipt now; the ball leaves when it reports the change.
    model().markRead(message);
}

void BasinInboxView::showReveal(const RorazodovMessage& message)
{
    m_openedMessage = message;
    if (m_card && m_overlays->topContent() == m_card) {
        m_card->setContent(revealContent(message));
        return;
    }
    const qreal maximumWidth = width() - 2 * reveal_card::sideInset;
    auto* card = new RevealCard(model(), revealContent(message), maximumWidth, nullptr, m_clock);
    OverlayOptions options;
    options.placement = OverlayPlacement::center;
    options.backdrop = SystemColor::black;
    options.backdropOpacity = reveal_card::backdropOpacity;
    options.startScale = reveal_card::startScale;
    // The card keeps 32 pt free on each side; its widget already holds the room its shadow takes.
    options.margin = reveal_card::sideInset - RevealCard::sideShadowRoom();
    m_card = card;
    m_overlays->present(card, options);
}

void BasinInboxView::keepFocusInSight()
{
    // The card hands the focus back to the ball that opened it, which is leaving as its message was read
    // (or has gone, leaving the focus on this view, which shows no ring). A keyboard user goes on from the
    // next sealed ball, else from the section's first control, else from the control after the section.
    if (!InputModality::shared().lastInputWasKeyboard())
        return;
    QList<QWidget*> sealed;
    for (const QString& id : m_basin->sealedIDs())
        if (PressButton* ball = m_basin->ballButton(id); ball && canHoldFocus(ball))
            sealed.append(ball);
    QWidget* focused = QApplication::focusWidget();
    const bool onLeavingBall = focused && m_basin->isAncestorOf(focused) && !sealed.contains(focused);
    if (focused != this && !onLeavingBall)
        return;
    QList<QWidget*> stops = tabStopsWithin(this);
    stops.removeIf([&](QWidget* stop) { return m_basin->isAncestorOf(stop) && !sealed.contains(stop); });
    if (QWidget* next = !sealed.isEmpty() ? sealed.first() : (stops.isEmpty() ? nullptr : stops.first())) {
        next->setFocus(InputModality::shared().focusReason());
        return;
    }
    // Nothing left to press in the section: on to what follows it, as Tab goes.
    setFocus(Qt::OtherFocusReason);
    focusNextChild();
}

void BasinInboxView::closeReveal()
{
    if (m_card)
        m_overlays->dismiss(m_card);
}

void BasinInboxView::resetTransientState()
{
    closeReveal();
    m_basin->settle();
}

void BasinInboxView::activeStateChanged(bool active)
{
    if (!active) {
        m_elapsedTick.reset();
        return;
    }
    refresh();
}
