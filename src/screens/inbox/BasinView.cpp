#include "screens/inbox/BasinView.h"

#include "kit/Accessibility.h"
#include "kit/FocusRing.h"
#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A sealed ball's button: it takes clicks only inside its circle.
// Room the button keeps around its ball: the focus ring goes round the ball, on the basin, where it stands
// out, not over the ball's own colours.
constexpr qreal ballRingRoom = focus_ring::room;

class SealedBallButton final : public PressButton
{
public:
    using PressButton::PressButton;

protected:
    bool hitButton(const QPoint& pos) const override
    {
        const QPointF offset = QPointF(pos) - QRectF(rect()).center();
        return std::hypot(offset.x(), offset.y()) <= width() / 2.0 - ballRingRoom;
    }
};

} // namespace

BasinView::BasinView(QWidget* parent, FrameClock* clock)
    : QWidget(parent), m_clock(clock ? clock : &FrameClock::shared())
{
    setObjectName(QStringLiteral("catchBasin"));
    kit_accessibility::setRole(this, QAccessible::Grouping);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(InboxRules::basinAccessibilityLabel(0));
    makeTransitions();
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

BasinView::~BasinView()
{
    if (m_clock && m_burstClockId != 0)
        m_clock->stop(m_burstClockId);
}

void BasinView::makeTransitions()
{
    m_transitions =
        std::make_unique<ListTransitionAnimator>(this, list_transition_styles::basinBalls, m_clock);
}

QRectF BasinView::basinRect() const
{
    return {0, 0, qreal(width()), basin_metrics::height};
}

QSize BasinView::sizeHint() const
{
    return {int(basin_metrics::columnWidth),
            int(std::ceil(basin_metrics::height + BasinDrawing::overhangBelow()))};
}

QSize BasinView::minimumSizeHint() const
{
    return sizeHint();
}

QStringList BasinView::sealedIDs() const
{
    QStringList ids;
    ids.reserve(m_sealed.size());
    for (const RorazodovMessage& message : m_sealed)
        ids.append(message.id);
    return ids;
}

int BasinView::shownCount() const
{
    return int(std::min<qsizetype>(m_sealed.size(), InboxRules::shownSealedBalls(basinRect().size())));
}

PressButton* BasinView::ballButton(const QString& messageID) const
{
    layOutPending();
    return m_buttons.value(messageID);
}

void BasinView::setSealed(const QList<RorazodovMessage>& sealed, bool animated)
{
    // Nothing to lay out when the balls shown and the count are the same: only the first few are compared.
    bool same = sealed.size() == m_sealed.size();
    const qsizetype shown =
        std::min<qsizetype>(sealed.size(), InboxRules::shownSealedBalls(basinRect().size()));
    for (qsizetype i = 0; same && i < shown; ++i)
        same = sealed.at(i).id == m_sealed.at(i).id;
    if (same) {
        m_sealed = sealed;
        return;
    }
    // Lists of the same kind in one turn make one change; one placed at once and one animated after it are
    // two, the second moving from the first.
    if (m_layoutPending && m_pendingAnimated != animated)
        layOutPending();
    m_sealed = sealed;
    syncButtons();
    setAccessibleName(InboxRules::basinAccessibilityLabel(int(sealed.size())));
    if (!m_layoutPending)
        m_pendingSince = m_transitions->now();
    m_layoutPending = true;
    m_pendingAnimated = m_pendingAnimated || animated;
    if (!std::exchange(m_layoutPosted, true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_layoutPosted = false;
                layOutPending();
            },
            Qt::QueuedConnection);
}

void BasinView::syncButtons()
{
    const int shown = shownCount();
    QSet<QString> ids;
    ids.reserve(shown);
    for (int i = 0; i < shown; ++i)
        ids.insert(m_sealed.at(i).id);
    // What is no longer sealed (or no longer shown) can no longer be pressed; it pops (or fades) without a
    // button.
    for (auto it = m_buttons.begin(); it != m_buttons.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        if (PressButton* gone = it.value()) {
            gone->hide();
            gone->deleteLater();
        }
        it = m_buttons.erase(it);
    }
    QList<QWidget*> balls;
    balls.reserve(shown);
    for (int i = 0; i < shown; ++i) {
        const QString& id = m_sealed.at(i).id;
        PressButton* button = m_buttons.value(id);
        if (!button) {
            button = new SealedBallButton(this, m_clock);
            button->setCursor(Qt::PointingHandCursor);
            // The ring follows the ball's circle.
            button->setFocusRingRadius(basin_metrics::ballSize / 2 + ballRingRoom);
            button->setFocusRingOutset(0);
            button->setObjectName(QStringLiteral("sealedBall"));
            button->setAccessibleName(InboxRules::sealedBallAccessibilityLabel(m_partnerName));
            connect(button, &QAbstractButton::clicked, this, [this, id] { ballPressed(id); });
            button->show();
            m_buttons.insert(id, button);
        }
        balls.append(button);
    }
    // The keyboard visits the balls in their order.
    chainTabOrder(balls);
}

void BasinView::ballPressed(const QString& id)
{
    layOutPending();
    const int shown = shownCount();
    for (int index = 0; index < shown; ++index) {
        if (m_sealed.at(index).id != id)
            continue;
        // A copy: whoever hears the press may change the list.
        const RorazodovMessage message = m_sealed.at(index);
        Q_EMIT crackRequested(message, InboxRules::sealedBallCenter(index, id, basinRect().size()));
        return;
    }
}

void BasinView::layOutPending() const
{
    if (m_layoutPending)
        const_cast<BasinView*>(this)->layOut(
            m_pendingAnimated ? std::optional<Motion>(RorAzodov::arrivalSpring) : std::nullopt);
}

void BasinView::layOut(const std::optional<Motion>& motion)
{
    m_layoutPending = false;
    m_pendingAnimated = false;
    const int shown = shownCount();
    const QSizeF layer = basinRect().size();
    QStringList ids;
    ids.reserve(shown);
    std::vector<ListItem> items;
    items.reserve(size_t(shown));
    for (int i = 0; i < shown; ++i) {
        const QString& id = m_sealed.at(i).id;
        const QRectF frame = BasinDrawing::ballFrame(InboxRules::sealedBallCenter(i, id, layer));
        items.push_back({id, frame, 0});
        ids.append(id);
        // A button is where its ball comes to rest.
        if (PressButton* button = m_buttons.value(id))
            button->setGeometry(
                frame.adjusted(-ballRingRoom, -ballRingRoom, ballRingRoom, ballRingRoom).toAlignedRect());
    }
    // Balls shown before and not now: those still sealed went under the pile, and go without a pop. They lie
    // just past the shown ones, pushed on by the newer; only a ball that was read makes the search go on to
    // the end.
    const QSet<QString> showing(ids.cbegin(), ids.cend());
    QSet<QString> hidden;
    for (const QString& id : std::as_const(m_shown))
        if (!showing.contains(id))
            hidden.insert(id);
    QSet<QString> buried;
    for (qsizetype i = shown; i < m_sealed.size() && buried.size() < hidden.size(); ++i)
        if (hidden.contains(m_sealed.at(i).id))
            buried.insert(m_sealed.at(i).id);
    m_transitions->forget(buried);
    m_transitions->setItems(items, motion, std::exchange(m_pendingSince, std::nullopt));
    m_shown = std::move(ids);
}

void BasinView::setCreature(const CreatureLook& look)
{
    if (look == m_creature)
        return;
    m_creature = look;
    update(BasinDrawing::creatureRect(basinRect()).toAlignedRect());
}

void BasinView::setPartnerName(const QString& partnerName)
{
    if (partnerName == m_partnerName)
        return;
    m_partnerName = partnerName;
    for (const QPointer<PressButton>& button : m_buttons)
        if (button)
            button->setAccessibleName(InboxRules::sealedBallAccessibilityLabel(partnerName));
}

void BasinView::addCrackBurst(const QPointF& center)
{
    if (!m_clock)
        return;
    m_bursts.push_back({QUuid::createUuid(), center, m_clock->now()});
    if (!m_clock->isRegistered(m_burstClockId))
        m_burstClockId = m_clock->start(this, [this](double now) { return tickBursts(now); });
    update();
}

bool BasinView::tickBursts(double now)
{
    // Each burst goes by itself 0.6 s after its own crack.
    std::erase_if(m_bursts,
                  [now](const Burst& burst) { return !InboxRules::crackBurstAlive(now - burst.start); });
    update();
    if (m_bursts.empty())
        m_burstClockId = 0;
    return !m_bursts.empty();
}

void BasinView::settle()
{
    m_bursts.clear();
    if (m_clock && m_burstClockId != 0)
        m_clock->stop(m_burstClockId);
    m_burstClockId = 0;
    // Fresh transitions know only the resting list.
    makeTransitions();
    m_shown.clear();
    layOut(std::nullopt);
}

bool BasinView::isMoving() const
{
    layOutPending();
    return !m_bursts.empty() || m_transitions->isAnimating();
}

BasinScene BasinView::scene() const
{
    layOutPending();
    BasinScene scene;
    scene.creature = m_creature;
    scene.anythingSealed = !m_sealed.isEmpty();
    for (const ListItemPose& pose : m_transitions->poses()) {
        SealedBallPaint ball{pose.frame.center(), pose.scale, pose.opacity, 1};
        if (!pose.leaving)
            if (const PressButton* button = m_buttons.value(pose.key))
                ball.pressScale = button->labelScale();
        scene.balls.push_back(ball);
    }
    const double now = m_clock ? m_clock->now() : 0;
    for (const Burst& burst : m_bursts)
        scene.puffs.push_back({burst.center, now - burst.start});
    return scene;
}

void BasinView::resizeEvent(QResizeEvent*)
{
    // Another width may show more or fewer balls; what moves with a list not laid out yet still moves.
    syncButtons();
    layOut(m_pendingAnimated ? std::optional<Motion>(RorAzodov::arrivalSpring) : std::nullopt);
}

void BasinView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    BasinDrawing::paint(painter, basinRect(), scene(), KitEnvironment::shared().colorScheme());
}
