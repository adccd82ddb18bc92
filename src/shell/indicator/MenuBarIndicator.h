#pragma once

#include "shell/indicator/IndicatorFramePacing.h"
#include "shell/indicator/IndicatorPainter.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

// The tray icon's moving picture. It keeps the last pushed state, runs the heart's animations, and hands out
// a new frame only when the drawing changes: tray hosts copy every icon they are given (some write it to a
// file), so an unchanged frame is never pushed, and IndicatorFramePacing says when the next one is due. With
// nothing animating its timer is stopped and the process sleeps.
class MenuBarIndicator : public QObject
{
    Q_OBJECT

public:
    using TimeSource = std::function<double()>; // monotonic seconds

    explicit MenuBarIndicator(QObject* parent = nullptr);

    // For tests: a clock of their own; frames then come from tick() only.
    void setTimeSource(TimeSource source);
    void setDevicePixelRatio(qreal ratio);
    // How many steps the breath's swell is shown in (IndicatorFramePacing): fewer where each picture costs
    // the tray more.
    void setBreathingSteps(int steps);

    // A new state: the picture takes it at once; the transition and the gate choose the animation.
    void apply(const MenuBarIndicatorState& state, MenuBarIndicatorTransition transition,
               bool animationsEnabled);
    // Light or dark look and contrast changed: draw again.
    void setAppearance(const SystemAppearance& appearance);

    // The current frame drawn at the device pixel ratio, drawn when asked: only the tray's sizes are drawn
    // with each frame.
    QImage currentFrame() const;
    // What the tray is given: the current frame with its contrasting edge at each of `trayIconPixelSizes`,
    // each drawn when the tray first asks for it (TrayIconEngine).
    const QIcon& trayIcon() const { return m_trayIcon; }
    // What the current frame draws, once there is one.
    const std::optional<IndicatorFrame>& trayFrame() const { return m_lastFrame; }
    std::optional<MenuBarIndicatorState> state() const { return m_state; }
    bool isAnimating() const { return m_animation.isAnimating(); }
    IndicatorAnimation::Phase phase() const { return m_animation.phase(); }
    bool isTimerRunning() const { return m_timer.isActive(); }

    // Draws the frame for now; emits frameChanged when it differs from the last one.
    void tick();

Q_SIGNALS:
    void frameChanged();
    // The tray asked for a picture of the current frame, and it was drawn (once a frame).
    void trayPictureDrawn();

private:
    double now() const;
    void drawAt(double time);
    void updateTimer();

    TimeSource m_timeSource;
    bool m_manualTime = false;
    qreal m_devicePixelRatio = 1;
    int m_breathingSteps = IndicatorFramePacing::breathingSteps;
    std::optional<MenuBarIndicatorState> m_state;
    SystemAppearance m_appearance;
    bool m_animationsEnabled = false;
    IndicatorAnimation m_animation;
    std::optional<IndicatorFrame> m_lastFrame;
    QIcon m_trayIcon;
    QTimer m_timer;
};
