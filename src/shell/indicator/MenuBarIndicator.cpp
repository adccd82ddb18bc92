#include "MenuBarIndicator.h"

#include "TrayIconEngine.h"

#include <QElapsedTimer>
#include <QPointer>

#include <cmath>

MenuBarIndicator::MenuBarIndicator(QObject* parent) : QObject(parent)
{
    // Woken at the moment a breath's step changes, not a little before it, which would cost a second wake-up.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MenuBarIndicator::tick);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    m_timeSource = [clock] { return double(clock->nsecsElapsed()) / 1e9; };
}

void MenuBarIndicator::setTimeSource(TimeSource source)
{
    m_timeSource = std::move(source);
    m_manualTime = true;
    m_timer.stop();
}

void MenuBarIndicator::setDevicePixelRatio(qreal ratio)
{
    if (qFuzzyCompare(ratio, m_devicePixelRatio))
        return;
    m_devicePixelRatio = ratio;
    m_lastFrame.reset();
    tick();
}

void MenuBarIndicator::setBreathingSteps(int steps)
{
    if (steps == m_breathingSteps || steps < 1)
        return;
    m_breathingSteps = steps;
    tick();
}

double MenuBarIndicator::now() const
{
    return m_timeSource();
}

void MenuBarIndicator::apply(const MenuBarIndicatorState& state, MenuBarIndicatorTransition transition,
                             bool animationsEnabled)
{
    m_state = state;
    m_animationsEnabled = animationsEnabled;
    // Drawn at the very moment the animation takes the state: a celebration started again by each of a
    // burst of messages then shows the same first frame, which is not drawn again.
    const double time = now();
    m_animation.apply(state.unreadCount >= 1, transition == MenuBarIndicatorTransition::unreadIncreased,
                      animationsEnabled, time);
    drawAt(time);
    updateTimer();
}

void MenuBarIndicator::setAppearance(const SystemAppearance& appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    if (m_state)
        tick();
}

QImage MenuBarIndicator::currentFrame() const
{
    return m_lastFrame ? renderIndicator(*m_lastFrame, m_devicePixelRatio) : QImage();
}

void MenuBarIndicator::tick()
{
    drawAt(now());
}

void MenuBarIndicator::drawAt(double time)
{
    if (!m_state)
        return;
    m_animation.advance(time);
    // Only a change in what is drawn is drawn: a higher unread count or another status line is not one.
    const IndicatorFrame frame = drawnLook(
        {*m_state, IndicatorFramePacing::shownPose(m_animation, time, m_breathingSteps), m_appearance});
    updateTimer();
    if (m_lastFrame && *m_lastFrame == frame)
        return;
    m_lastFrame = frame;
    m_trayIcon = TrayIconEngine::icon(frame, [self = QPointer<MenuBarIndicator>(this)] {
        if (self)
            Q_EMIT self->trayPictureDrawn();
    });
    Q_EMIT frameChanged();
}

void MenuBarIndicator::updateTimer()
{
    const std::optional<double> next =
        IndicatorFramePacing::nextFrameIn(m_animation, now(), m_breathingSteps);
    if (!next || m_manualTime) {
        m_timer.stop();
        return;
    }
    // Sleeps until the picture changes instead of waking up to draw the same one.
    m_timer.start(std::max(1, int(std::ceil(*next * 1000))));
}
