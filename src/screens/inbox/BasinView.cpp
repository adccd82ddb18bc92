#include "screens/inbox/BasinView.h"

#include "screens/inbox/InboxWidgets.h"

#include "kit/KitEnvironment.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

bool reduceMotion()
{
    return KitEnvironment::shared().reduceMotion();
}

} // namespace

// One ball: its message, where it is drawn (sliding to its place) and how present it is (0 → 1 arriving,
// 1 → 0 leaving). A leaving ball has no button any more.
struct BasinView::Ball
{
    Ball(const RorazodovMessage& m, FrameClock* clock)
        : message(m), x(0, clock), y(0, clock), presence(1, clock)
    {}

    RorazodovMessage message;
    AnimatedValue x;
    AnimatedValue y;
    AnimatedValue presence;
    bool arriving = false;
    bool leaving = false;
    bool reduced = false; // the motion setting it moves under
    QPointer<PressButton> button;
};

BasinView::BasinView(QWidget* parent, FrameClock* clock)
    : QWidget(parent), m_clock(clock ? clock : &FrameClock::shared())
{
    setObjectName(QStringLiteral("catchBasin"));
    installInboxAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(InboxRules::basinAccessibilityLabel(0));
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

BasinView::~BasinView()
{
    if (m_clock && m_burstClockId != 0)
        m_clock->stop(m_burstClockId);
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

BasinView::Ball* BasinView::find(const QString& messageID) const
{
    for (const auto& ball : m_balls)
        if (!ball->leaving && ball->message.id == messageID)
            return ball.get();
    return nullptr;
}

void BasinView::setSealed(const QList<RorazodovMessage>& sealed, bool animated)
{
    QStringList ids;
    for (const RorazodovMessage& message : sealed)
        ids.append(message.id);
    if (ids == sealedIDs())
        return;
    const bool reduce = reduceMotion();
    std::vector<std::unique_ptr<Ball>> ordered;
    ordered.reserve(size_t(sealed.size()) + m_balls.size());
    for (const RorazodovMessage& message : sealed) {
        auto current = std::find_if(m_balls.begin(), m_balls.end(), [&](const auto& ball) {
            return ball && !ball->leaving && ball->message.id == message.id;
        });
        if (current != m_balls.end()) {
            (*current)->message = message;
            ordered.push_back(std::move(*current));
            continue;
        }
        auto ball = std::make_unique<Ball>(message, m_clock);
        Ball& added = *ball;
        for (AnimatedValue* value : {&added.x, &added.y})
            value->setOnChange(this, [this] { update(); });
        added.presence.setOnChange(this, [this, &added] {
            update();
            if (added.leaving && added.presence.value() <= 0 && !m_removalQueued) {
                // The ball's own animation is calling: remove it once that call has returned.
                m_removalQueued = true;
                QMetaObject::invokeMethod(this, &BasinView::removeFinished, Qt::QueuedConnection);
            }
        });
        auto* button = new InboxButton(this, m_clock, true);
        button->setObjectName(QStringLiteral("sealedBall"));
        button->setAccessibleName(InboxRules::sealedBallAccessibilityLabel(m_partnerName));
        const QString id = message.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            Ball* pressed = find(id);
            if (!pressed)
                return;
            Q_EMIT crackRequested(pressed->message, InboxRules::sealedBallCenter(int(sealedIDs().indexOf(id)),
                                                                                 id, basinRect().size()));
        });
        button->show();
        added.button = button;
        added.arriving = animated;
        added.reduced = reduce;
        added.presence.setValue(animated ? 0 : 1);
        ordered.push_back(std::move(ball));
    }
    // What is no longer sealed leaves: it pops where it lies (or fades), without a button.
    for (auto& ball : m_balls) {
        if (!ball || ball->leaving) {
            if (ball)
                ordered.push_back(std::move(ball));
            continue;
        }
        ball->leaving = true;
        ball->arriving = false;
        ball->reduced = reduce;
        if (ball->button) {
            ball->button->hide();
            ball->button->deleteLater();
        }
        if (animated)
            ball->presence.animateTo(0, RorAzodov::opening(reduce));
        else
            ball->presence.setValue(0);
        ordered.push_back(std::move(ball));
    }
    m_balls = std::move(ordered);
    placeAll(animated);
    // The keyboard visits the balls in their order.
    QWidget* previous = nullptr;
    for (const auto& ball : m_balls)
        if (ball->button) {
            if (previous)
                setTabOrder(previous, ball->button);
            previous = ball->button;
        }
    updateAccessibleName();
    removeFinished();
    update();
}

void BasinView::place(Ball& ball, bool animated, bool reduce)
{
    const QStringList ids = sealedIDs();
    const int index = int(ids.indexOf(ball.message.id));
    const QPointF target = InboxRules::sealedBallCenter(index, ball.message.id, basinRect().size());
    const bool isNew = ball.arriving && ball.presence.value() == 0 && !ball.presence.isRunning();
    if (animated && !isNew) {
        if (ball.x.target() != target.x())
            ball.x.animateTo(target.x(), RorAzodov::opening(reduce));
        if (ball.y.target() != target.y())
            ball.y.animateTo(target.y(), RorAzodov::opening(reduce));
    } else {
        ball.x.setValue(target.x());
        ball.y.setValue(target.y());
    }
    if (isNew && animated)
        ball.presence.animateTo(1, RorAzodov::opening(reduce));
    if (ball.button)
        ball.button->setGeometry(BasinDrawing::ballFrame(target).toAlignedRect());
}

void BasinView::placeAll(bool animated)
{
    const bool reduce = reduceMotion();
    for (const auto& ball : m_balls)
        if (!ball->leaving)
            place(*ball, animated, reduce);
}

void BasinView::removeFinished()
{
    m_removalQueued = false;
    const auto gone = [](const std::unique_ptr<Ball>& ball) {
        return ball->leaving && ball->presence.value() <= 0;
    };
    const size_t before = m_balls.size();
    m_balls.erase(std::remove_if(m_balls.begin(), m_balls.end(), gone), m_balls.end());
    if (m_balls.size() != before)
        update();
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
    for (const auto& ball : m_balls)
        if (ball->button)
            ball->button->setAccessibleName(InboxRules::sealedBallAccessibilityLabel(partnerName));
}

void BasinView::updateAccessibleName()
{
    setAccessibleName(InboxRules::basinAccessibilityLabel(int(sealedIDs().size())));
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
    for (const auto& ball : m_balls) {
        ball->presence.setValue(ball->leaving ? 0 : 1);
        ball->arriving = false;
    }
    removeFinished();
    placeAll(false);
    update();
}

QStringList BasinView::sealedIDs() const
{
    QStringList ids;
    for (const auto& ball : m_balls)
        if (!ball->leaving)
            ids.append(ball->message.id);
    return ids;
}

PressButton* BasinView::ballButton(const QString& messageID) const
{
    const Ball* ball = find(messageID);
    return ball ? ball->button.data() : nullptr;
}

bool BasinView::isMoving() const
{
    if (!m_bursts.empty())
        return true;
    return std::any_of(m_balls.begin(), m_balls.end(), [](const auto& ball) {
        return ball->leaving || ball->presence.isRunning() || ball->x.isRunning() || ball->y.isRunning();
    });
}

BasinScene BasinView::scene() const
{
    BasinScene scene;
    scene.creature = m_creature;
    for (const auto& ball : m_balls) {
        const qreal presence = ball->presence.value();
        SealedBallPaint paint;
        paint.center = QPointF(ball->x.value(), ball->y.value());
        if (ball->leaving)
            paint.pose = InboxRules::leavingBallPose(presence, ball->reduced);
        else if (presence != 1)
            paint.pose = InboxRules::arrivingBallPose(presence, ball->reduced);
        if (ball->button)
            paint.pressScale = ball->button->labelScale();
        scene.balls.push_back(paint);
        if (!ball->leaving)
            scene.anythingSealed = true;
    }
    const double now = m_clock ? m_clock->now() : 0;
    for (const Burst& burst : m_bursts)
        scene.puffs.push_back({burst.center, now - burst.start});
    return scene;
}

void BasinView::resizeEvent(QResizeEvent*)
{
    placeAll(false);
}

void BasinView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    BasinDrawing::paint(painter, basinRect(), scene(), KitEnvironment::shared().colorScheme());
}
