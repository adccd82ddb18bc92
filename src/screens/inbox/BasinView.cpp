#include "screens/inbox/BasinView.h"

#include "kit/Accessibility.h"
#include "kit/FocusRing.h"
#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"

#include <QPainter>

#include <cmath>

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
    for (const RorazodovMessage& message : m_sealed)
        ids.append(message.id);
    return ids;
}

void BasinView::setSealed(const QList<RorazodovMessage>& sealed, bool animated)
{
    QStringList ids;
    for (const RorazodovMessage& message : sealed)
        ids.append(message.id);
    if (ids == sealedIDs())
        return;
    m_sealed = sealed;
    // What is no longer sealed can no longer be pressed; it pops (or fades) without a button.
    for (const QString& id : m_buttons.keys())
        if (!ids.contains(id)) {
            if (PressButton* gone = m_buttons.take(id)) {
                gone->hide();
                gone->deleteLater();
            }
        }
    for (const RorazodovMessage& message : sealed) {
        if (m_buttons.contains(message.id))
            continue;
        auto* button = new SealedBallButton(this, m_clock);
        button->setCursor(Qt::PointingHandCursor);
        // The ring follows the ball's circle.
        button->setFocusRingRadius(basin_metrics::ballSize / 2 + ballRingRoom);
        button->setFocusRingOutset(0);
        button->setObjectName(QStringLiteral("sealedBall"));
        button->setAccessibleName(InboxRules::sealedBallAccessibilityLabel(m_partnerName));
        const QString id = message.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            const int index = int(sealedIDs().indexOf(id));
            if (index < 0)
                return;
            Q_EMIT crackRequested(m_sealed.at(index),
                                  InboxRules::sealedBallCenter(index, id, basinRect().size()));
        });
        button->show();
        m_buttons.insert(id, button);
    }
    layOut(animated ? std::optional<Motion>(RorAzodov::arrivalSpring) : std::nullopt);
    // The keyboard visits the balls in their order.
    QList<QWidget*> balls;
    for (const QString& ballID : ids)
        balls.append(m_buttons.value(ballID));
    chainTabOrder(balls);
    setAccessibleName(InboxRules::basinAccessibilityLabel(int(ids.size())));
}

void BasinView::layOut(const std::optional<Motion>& motion)
{
    std::vector<ListItem> items;
    items.reserve(size_t(m_sealed.size()));
    for (int i = 0; i < m_sealed.size(); ++i) {
        const QString& id = m_sealed.at(i).id;
        const QRectF frame = BasinDrawing::ballFrame(InboxRules::sealedBallCenter(i, id, basinRect().size()));
        items.push_back({id, frame, 0});
        // A button is where its ball comes to rest.
        if (PressButton* button = m_buttons.value(id))
            button->setGeometry(
                frame.adjusted(-ballRingRoom, -ballRingRoom, ballRingRoom, ballRingRoom).toAlignedRect());
    }
    m_transitions->setItems(items, motion);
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
    layOut(std::nullopt);
}

bool BasinView::isMoving() const
{
    return !m_bursts.empty() || m_transitions->isAnimating();
}

BasinScene BasinView::scene() const
{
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
    layOut(std::nullopt);
}

void BasinView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    BasinDrawing::paint(painter, basinRect(), scene(), KitEnvironment::shared().colorScheme());
}
