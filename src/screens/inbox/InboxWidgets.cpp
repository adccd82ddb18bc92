/*
 * Turns the inbox's content values into Qt widgets: a header, lists of rows, an empty-day view and
 * a reveal card. New values come in through setContent or setRows and are compared with what is
 * stored before names, geometry and painting are renewed. Measuring and painting are left to the
 * drawing helpers, so size hints and child positions come from the same layouts that the painters
 * use. A row's picture arrives later through a loader whose signal leads back into the row, which
 * runs a spinner on the frame clock until then. Changes of look are followed too, so widgets renew
 * themselves without new content.
 */
#include "screens/inbox/InboxWidgets.h"

#include "screens/inbox/BasinView.h"

#include "kit/Accessibility.h"
#include "kit/Cards.h"
#include "kit/KitEnvironment.h"
#include "kit/OverlayHost.h"
#include "kit/RorazodovArtworkViews.h"
#include "kit/controls/Buttons.h"
#include "kit/controls/ControlLook.h"
#include "kit/creatures/CreatureView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Only asks for a new paint and measures nothing; widgets that must also be measured again, such
// as TodayListHeader and RevealCard, give followLook a callback of their own.
void repaintOnLookChange(QWidget* widget)
{
    followLook(widget, [widget] { widget->update(); });
}

// Rounds up, so a fractional measure does not lose its last partial pixel: 41.2 becomes 42, while
// 41.0 stays 41.
int whole(qreal points)
{
    return int(std::ceil(points));
}

// The shadow of the raised card reaches this far on each side; the card's widget keeps that room so the
// shadow is not cut, the same above and below so the card stays centred.
QMarginsF revealShadowMargins()
{
    const QMarginsF bleed = shadowBleed(ZuvCardStyle{reveal_card::padding, true, std::nullopt}.look().shadow);
    const qreal side = std::max(bleed.left(), bleed.right());
    // The larger bleed has to win, since the smaller would cut the shadow on the other side: 10
    // above and 18 below give 18 for both.
    const qreal vertical = std::max(bleed.top(), bleed.bottom());
    return {side, vertical, side, vertical};
}

// The list's header line.
class TodayListHeader final : public QWidget
{
public:
    TodayListHeader(TodayList list, QWidget* parent) : QWidget(parent), m_list(list)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(TodayListDrawing::title(list));
        // The header's line is as high as its text, which grows with the desktop's text size.
        followLook(this, [this] {
            setFixedHeight(whole(TodayListDrawing::headerHeight()));
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        TodayListDrawing::paintHeader(painter, rect(), m_list, currentScheme());
    }

private:
    TodayList m_list;
};

} // namespace

// ---- Header

InboxHeaderView::InboxHeaderView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("inboxHeader"));
    kit_accessibility::setRole(this, QAccessible::StaticText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_openAll = new TextButton(InboxHeaderDrawing::openAllTitle(), InboxHeaderDrawing::openAllStyle(),
                               ZuvColor::them, this);
    m_openAll->setObjectName(QStringLiteral("openAllButton"));
    // Hidden until setContent finds an unread count that calls for it.
    m_openAll->hide();
    connect(m_openAll, &QAbstractButton::clicked, this, &InboxHeaderView::openAllRequested);
    repaintOnLookChange(this);
    // Applies the default content once, so the names and the button's state are set before an
    // owner passes any.
    setContent(m_content);
}

void InboxHeaderView::setContent(const InboxHeaderContent& content)
{
    // An empty accessible name means nothing was applied yet. Without this test the constructor's
    // call would return early, because it passes m_content itself.
    const bool first = accessibleName().isEmpty();
    if (content == m_content && !first)
        return;
    m_content = content;
    setAccessibleName(InboxRules::title(content.partnerName));
    setAccessibleDescription(InboxRules::subtitle(content.unreadCount));
    m_openAll->setVisible(InboxRules::showsOpenAll(content.unreadCount));
    // The layout depends on the content as well as the width, so the button is placed again here
    // and not only on a resize.
    placeButton();
    updateGeometry();
    update();
}

QSize InboxHeaderView::sizeHint() const
{
    // The width offered is the column's, but the height is measured at the width the widget has
    // now.
    return {whole(basin_metrics::columnWidth), whole(InboxHeaderDrawing::layout(width(), m_content).height)};
}

QSize InboxHeaderView::minimumSizeHint() const
{
    // The same as the size hint, so a layout does not squeeze the header below the height its
    // texts need.
    return sizeHint();
}

void InboxHeaderView::placeButton()
{
    // A layout without a button leaves the old geometry in place; whether the button shows is
    // decided separately, in setContent.
    if (const std::optional<QRectF> button = InboxHeaderDrawing::layout(width(), m_content).openAll)
        m_openAll->setGeometry(button->toAlignedRect());
}

void InboxHeaderView::resizeEvent(QResizeEvent*)
{
    placeButton();
}

void InboxHeaderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    InboxHeaderDrawing::paintTexts(painter, rect(), m_content, currentScheme());
}

// ---- Rows

InboxRowView::InboxRowView(ZuvCoupleModel& model, const InboxRowContent& content, QWidget* parent,
                           FrameClock* clock)
    : QWidget(parent), m_content(content), m_loader(new RorazodovArtworkLoader(model, this)),
      m_clock(clock ? clock : &FrameClock::shared())
{
    setObjectName(content.list == TodayList::opened ? QStringLiteral("openedRow")
                                                    : QStringLiteral("launchedRow"));
    kit_accessibility::setRole(this, QAccessible::ListItem);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A narrower row wraps its phrase and grows, so the policy announces that the height follows
    // from the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(InboxRowDrawing::accessibleText(content));
    // Connected before the load starts, so a change reported during load itself is not missed.
    connect(m_loader, &RorazodovArtworkLoader::changed, this, &InboxRowView::artworkChanged);
    m_loader->load(content.image);
    repaintOnLookChange(this);
    // Takes up the state that load left behind even if no signal came, and starts the spinner if
    // one is due.
    artworkChanged();
}

InboxRowView::~InboxRowView()
{
    // The clock is held by a QPointer, so one destroyed before the row reads as null and is not
    // touched. An id of 0 means that no spinner was started.
    if (m_clock && m_spinnerClockId != 0)
        m_clock->stop(m_spinnerClockId);
}

RorazodovArtworkFace InboxRowView::face() const
{
    return m_loader->face(m_content.emoji);
}

void InboxRowView::artworkChanged()
{
    // The spinner turns only while the picture loads.
    const bool spinning = face().content() == ArtworkContent::spinner;
    // Asks the clock instead of testing the id for 0: a second change during one load starts no
    // second callback, and an id the clock no longer knows is replaced.
    if (spinning && m_clock && !m_clock->isRegistered(m_spinnerClockId)) {
        m_spinnerClockId = m_clock->start(this, [this](double) {
            // Reads m_layout at each tick, so the repaint stays limited to the ball wherever the
            // latest layout has put it.
            update(m_layout.ball.toAlignedRect());
            return true;
        });
    } else if (!spinning && m_clock && m_spinnerClockId != 0) {
        m_clock->stop(m_spinnerClockId);
        m_spinnerClockId = 0;
    }
    update();
}

void InboxRowView::setContent(const InboxRowContent& content)
{
    if (content == m_content)
        return;
    // Both heights are taken at the current width and before m_content is overwritten; the parent
    // has to lay out again only if they differ.
    const bool resized =
        InboxRowDrawing::height(width(), content) != InboxRowDrawing::height(width(), m_content);
    m_content = content;
    m_loader->load(content.image);
    setAccessibleName(InboxRowDrawing::accessibleText(content));
    // New content at an unchanged size brings no resizeEvent, so the layout must be renewed here
    // or the row would paint with the old one.
    m_layout = InboxRowDrawing::layout(QRectF(rect()), m_content);
    if (resized)
        updateGeometry();
    update();
}

int InboxRowView::heightForWidth(int width) const
{
    return whole(InboxRowDrawing::height(width, m_content));
}

QSize InboxRowView::sizeHint() const
{
    // Measures at no less than the column's width, because a row not yet laid out may still be
    // narrow and its phrase would wrap too early. With a column of 300, a row 100 wide is measured
    // at 300 and one 420 wide at 420.
    const int width = std::max(this->width(), whole(basin_metrics::columnWidth));
    // Remembered for resizeEvent, which compares it with the width the row really gets.
    m_hintWidth = width;
    return {width, heightForWidth(width)};
}

// Compares heights and not just widths, so a resize that leaves the phrase on the same number of
// lines starts no further layout pass. An m_hintWidth of 0 means no hint was taken yet.
void InboxRowView::resizeEvent(QResizeEvent*)
{
    m_layout = InboxRowDrawing::layout(QRectF(rect()), m_content);
    // The size hint is the height at the row's own width: a layout that took it at another width (a new
    // row's first, narrower one, where the phrase wraps) asks again.
    if (m_hintWidth > 0 && m_hintWidth != width() && heightForWidth(m_hintWidth) != heightForWidth(width()))
        updateGeometry();
}

void InboxRowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ColorScheme scheme = currentScheme();
    InboxRowDrawing::paintSurface(painter, m_layout, m_content, scheme);
    // With no clock left the time is 0, so a spinner stands still instead of failing.
    InboxRowDrawing::paintBall(painter, m_layout.ball, m_content.list, face(), scheme,
                               m_clock ? m_clock->now() : 0);
}

// ---- Lists

TodayListView::TodayListView(TodayList list, ZuvCoupleModel& model, QWidget* parent, FrameClock* clock)
    : QWidget(parent), m_list(list), m_model(model), m_clock(clock)
{
    setObjectName(list == TodayList::opened ? QStringLiteral("openedToday")
                                            : QStringLiteral("launchedToday"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(int(today_lists::listSpacing));
    m_layout->addWidget(new TodayListHeader(list, this));
    hide();
}

void TodayListView::setTopInset(int inset)
{
    // Sets the top margin outright, so a later inset replaces the earlier one and does not add to
    // it.
    m_layout->setContentsMargins(0, inset, 0, 0);
}

// Matches rows to widgets by messageID. With a and b shown and rows b and c passed in, a's widget
// goes, b's is kept and given its new content, c's is made, and the layout is filled again as b,
// c. An id passed twice shares one widget, which ends up with the later content.
void TodayListView::setRows(const std::vector<InboxRowContent>& rows)
{
    QStringList order;
    for (const InboxRowContent& content : rows)
        order.append(content.messageID);
    // keys() returns a list of its own, so entries can be taken out of m_rows while the loop runs.
    for (const QString& id : m_rows.keys())
        if (!order.contains(id)) {
            InboxRowView* gone = m_rows.take(id);
            m_layout->removeWidget(gone);
            // deleteLater waits for the event loop, so the row is hidden now and does not linger
            // on screen until then.
            gone->hide();
            gone->deleteLater();
        }
    // An added or removed id also makes the lists differ, so new rows reach the layout through the
    // same branch as moved ones.
    const bool reordered = order != m_order;
    for (const InboxRowContent& content : rows) {
        if (InboxRowView* row = m_rows.value(content.messageID)) {
            row->setContent(content);
            continue;
        }
        // The clock may be null here; the row then falls back to the shared one.
        auto* row = new InboxRowView(m_model, content, this, m_clock);
        m_rows.insert(content.messageID, row);
    }
    if (reordered) {
        // The header stays first; the rows follow in the list's order.
        for (const QString& id : order)
            m_layout->removeWidget(m_rows.value(id));
        for (const QString& id : order) {
            m_layout->addWidget(m_rows.value(id));
            m_rows.value(id)->show();
        }
        m_order = order;
    }
    setVisible(!rows.empty());
}

// ---- Empty day

EmptyDayView::EmptyDayView(QWidget* parent, FrameClock* clock) : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyDay"));
    kit_accessibility::setRole(this, QAccessible::StaticText);
    m_creature = new CreatureView(this, clock);
    m_creature->setObjectName(QStringLiteral("emptyDayCreature"));
    m_creature->setCreatureWidth(empty_inbox::creatureWidth);
    m_creature->setBreathes(true);
    repaintOnLookChange(this);
    setContent(m_content);
}

void EmptyDayView::setContent(const EmptyDayContent& content)
{
    // As in the header, an empty accessible name marks the first call, which must go through
    // although the content is equal.
    const bool first = accessibleName().isEmpty();
    if (content == m_content && !first)
        return;
    // Read before m_content is overwritten. A change of the creature alone goes to the child
    // widget through setLook and asks for no repaint here.
    const bool lineChanged = content.partnerName != m_content.partnerName;
    m_content = content;
    m_creature->setLook(content.creature);
    setAccessibleName(EmptyDayDrawing::title());
    setAccessibleDescription(InboxRules::emptyDayLine(content.partnerName));
    if (lineChanged || first)
        update();
}

void EmptyDayView::placeCreature()
{
    const QRectF rect = EmptyDayDrawing::layout(QRectF(this->rect()), m_content).creature;
    // Only the corner comes from the layout; the size is the creature's own hint.
    m_creature->setGeometry(QRect(rect.topLeft().toPoint(), m_creature->sizeHint()));
}

void EmptyDayView::resizeEvent(QResizeEvent*)
{
    placeCreature();
}

void EmptyDayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    EmptyDayDrawing::paintTexts(painter, rect(), m_content, currentScheme());
}

// ---- Reveal card

RevealCard::RevealCard(ZuvCoupleModel& model, const RevealContent& content, qreal maximumWidth,
                       QWidget* parent, FrameClock* clock)
    : QWidget(parent), m_content(content), m_maximumWidth(maximumWidth)
{
    setObjectName(QStringLiteral("revealCard"));
    kit_accessibility::setRole(this, QAccessible::Dialog);
    // It takes the focus when shown, so Escape reaches its host; it has nothing to press itself.
    setFocusPolicy(Qt::StrongFocus);
    m_artwork = new SharedRorazodovArtwork(content.emoji, content.image, model, reveal_card::artworkSize,
                                           this, clock);
    m_artwork->setObjectName(QStringLiteral("revealArtwork"));
    // Laid out again on a change of look: its texts grow with the desktop's text size.
    followLook(this, [this] { relayout(); });
}

qreal RevealCard::sideShadowRoom()
{
    // Left and right margins are equal by construction, so one value serves both sides.
    return revealShadowMargins().left();
}

void RevealCard::setContent(const RevealContent& content)
{
    if (content == m_content)
        return;
    m_content = content;
    m_artwork->setContent(content.emoji, content.image);
    relayout();
}

void RevealCard::relayout()
{
    // Has to come first: cardRect and sizeHint both read m_layout, and the steps below would
    // otherwise use the old card.
    m_layout = RevealCardDrawing::layout(m_maximumWidth, m_content);
    setAccessibleName(m_content.phrase);
    setAccessibleDescription(m_content.byline);
    // The layout counts from the card's corner, so the artwork is moved by the shadow margins to
    // reach widget coordinates.
    const QRectF artwork = m_layout.artwork.translated(cardRect().topLeft());
    const QSize size = m_artwork->sizeHint();
    // Centres the artwork's own size on the place the layout gives it: a centre of (150, 90) and a
    // hint of 120 by 120 put the corner at (90, 30).
    m_artwork->setGeometry(
        QRect((artwork.center() - QPointF(size.width() / 2.0, size.height() / 2.0)).toPoint(), size));
    updateGeometry();
    update();
}

QRectF RevealCard::cardRect() const
{
    const QMarginsF margins = revealShadowMargins();
    return {QPointF(margins.left(), margins.top()), m_layout.card};
}

QSize RevealCard::sizeHint() const
{
    // The card plus its shadow room: 300 by 200 with margins of 20 at the sides and 24 above and
    // below asks for 340 by 248.
    const QSizeF size = QRectF(QPointF(), m_layout.card).marginsAdded(revealShadowMargins()).size();
    return {whole(size.width()), whole(size.height())};
}

void RevealCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    RevealCardDrawing::paintCard(painter, cardRect().topLeft(), m_layout, currentScheme());
}

void RevealCard::mousePressEvent(QMouseEvent* event)
{
    // Accepted before the position is tested, so Qt hands neither kind of press on to the parent
    // widget.
    event->accept();
    // A click on the card stays here; one beside it, on the room kept for the shadow, is on the backdrop.
    if (cardRect().contains(event->position()))
        return;
    // The card must be a direct child of the host for this to work; under another parent the cast
    // gives null and the press does nothing.
    if (auto* host = qobject_cast<OverlayHost*>(parentWidget()))
        host->dismiss(this);
}
