#pragma once

#include "domain/machine/ZuvballMachineModel.h"
#include "domain/machine/ZuvballMachineStyle.h"
#include "domain/machine/ZuvballStagePose.h"
#include "kit/FrameClock.h"
#include "platform/SystemAppearance.h"
#include "screens/play/ZuvballAttractRunner.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ZuvballSceneView;

// What the play section hands the stage.
struct ZuvballStageInputs
{
    // Capsules ready to dispense.
    qint64 capsules = 0;
    std::optional<QString> mascotEmoji;
    // A dispense may start now.
    bool canDispense = false;
    ZuvballMachineStyle style = defaultZuvballMachineStyle;
    // The popover shows the machine.
    bool hostActive = false;
    bool reduceMotion = false;
    bool lowPower = false;

    bool operator==(const ZuvballStageInputs&) const = default;
};

namespace machine_stage {
// Width to height of the machine's box, as the scenes' design canvas.
inline constexpr qreal aspect = 300.0 / 380.0;
inline constexpr qreal pressedScale = 0.975;
inline constexpr SpringMotion pressSpring{0.28, 0.7, 0};
inline constexpr SpringMotion wiggleSpring{0.3, 0.5, 0};
inline constexpr TimedMotion glintMotion{TimingCurve::easeInOut, ZuvballAttractRunner::glintSeconds};
// How the machine moves to a resting pose the model publishes with an ease-out (the wind left after a throw
// draining away): over the seconds the model gives, on this curve.
inline constexpr TimingCurve settleCurve = TimingCurve::easeOut;

// The largest 300 : 380 box centred in `area`, scaled about its centre.
QRectF machineRect(const QRectF& area, qreal scale = 1);
// The stage's height for a width: the machine's box fills it.
inline int stageHeight(int width)
{
    return qRound(width / aspect);
}
// The size the scene is laid out at on a stage of this size.
QSize sceneSize(const QSize& stage);
// Where a picture of `full` lands when scaled by `scale` about `centre`.
QRectF scaledAbout(const QRectF& full, const QPointF& centre, qreal scale);
} // namespace machine_stage

// The sticker machine on screen: one control made of the whole drawn machine. It owns the machine model while
// it lives and turns a press, hold and release of the machine (mouse or Space) into the model's wind and
// throw; it asks the model for a pose every frame only while the machine is live and shows the model's
// static pose otherwise; it runs the idle attract beats; it is one accessible button ("Zuvball crank") whose
// press action plays a scripted turn; and it celebrates each new sticker arrival. The drawing itself is the
// style's scene; while a style has none, nothing of the machine is drawn.
class ZuvballMachineStage : public QWidget
{
    Q_OBJECT

public:
    ZuvballMachineStage(ZuvballScheduler& scheduler, ZuvballSoundPlaying& sound, QWidget* parent = nullptr,
                        FrameClock* frames = nullptr);
    ~ZuvballMachineStage() override;

    void setInputs(const ZuvballStageInputs& inputs);
    const ZuvballStageInputs& inputs() const { return m_inputs; }
    // The latest arrival; a new one (a new id) starts its celebration and is announced.
    void setCelebration(const std::optional<ZuvballCelebration>& celebration);

    // A held press is dropped without a throw.
    void clearPress();
    // Out of sight (the popover closed, the section left, the stage hidden): nothing of the machine goes on
    // unseen. A held press is dropped, a turn under way stops where it is with its sound, a dispense not
    // yet handed on pulls nothing, and the frames stop.
    void putAway();

    bool isLive() const { return m_live; }
    bool isPressed() const { return m_pressed; }
    // Easing towards a resting pose the model published.
    bool isSettling() const { return m_settle.isRunning(); }
    // The pose the scene is given this frame.
    const ZuvballStagePose& drawnPose() const { return m_pose; }
    qreal pressScale() const { return m_pressScale.value(); }
    ZuvballMachineModel& model() { return *m_model; }
    ZuvballAttractRunner& attract() { return *m_attract; }
    // The style's scene, none while the style has no drawing. It is always laid out at the machine's full
    // size: the press only scales the picture of it.
    ZuvballSceneView* sceneView() const { return m_scene; }
    // Whether the scene is drawn as a scaled picture (the press scale is not 1) rather than painting itself.
    bool isScenePictured() const;
    // The attract inputs as drawn this frame (the glint and the wiggle eased).
    ZuvballAttractState drawnAttract() const;
    // What the scene is given for these inputs before anything moves: the resting pose, no attract beat and
    // no celebration (a new stage's first frame).
    static ZuvballSceneInputs restingSceneInputs(const ZuvballStageInputs& inputs);
    // Makes the floor glow a stage of `size` shows at `ratio` device pixels a point into the shared image
    // cache, in the look shown now; the work runs on any thread (beside the machine made ahead).
    static std::function<void()> floorGlowMaking(QSize size, qreal ratio);
    QRectF machineRect() const;

    // What assistive technologies are told.
    QString accessibleValue() const;
    QString accessibleHint() const;
    // The press action: a whole scripted turn.
    void accessibleActivate();
    QString lastAnnouncement() const { return m_lastAnnouncement; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // A wound turn dispensed: the section pulls a sticker.
    void dispenseRequested();
    // Text spoken to the person (an arrival, the scripted turn).
    void announced(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double now() const { return m_scheduler.nowSeconds(); }
    void press();
    void release(bool inside);
    void setPressed(bool pressed);
    void setLive(bool live);
    bool frame();
    void rebuildScene();
    void layoutScene();
    void pressScaleChanged();
    void paintScenePicture(QPainter& painter);
    // `animated`: a change of the capsule count may roll the counter (not for a count that merely loads).
    void pushScene(bool animated = true);
    void attractChanged();
    void staticPoseChanged();
    void announce(const QString& text);

    ZuvballScheduler& m_scheduler;
    QPointer<FrameClock> m_frames;
    std::unique_ptr<ZuvballMachineModel> m_model;
    ZuvballAttractRunner* m_attract = nullptr;
    // A child while the style has a drawing; replaced when the style changes.
    ZuvballSceneView* m_scene = nullptr;
    std::optional<ZuvballMachineStyle> m_sceneStyle;
    ZuvballStageInputs m_inputs;
    bool m_hasInputs = false;
    std::optional<ZuvballCelebration> m_celebration;
    ZuvballStagePose m_pose;
    ZuvballAttractState m_lastAttract;
    AnimatedValue m_pressScale;
    // The scene painted at its full size, then drawn scaled by the press: kept between frames while the
    // press scale is not 1, so a spring's frames reuse the scene's kept layers instead of laying the scene
    // out anew at every size it passes through.
    QImage m_scenePicture;
    // The scene is painting into the picture: its paint event goes through.
    bool m_picturing = false;
    AnimatedValue m_glint;
    AnimatedValue m_wiggle;
    // 0 to 1 of the way from `m_settleFrom` to the model's static pose.
    AnimatedValue m_settle;
    ZuvballStagePose m_settleFrom;
    bool m_live = false;
    bool m_pressed = false;
    bool m_spaceHeld = false;
    bool m_keyboardFocus = false;
    int m_frameId = 0;
    QString m_lastAnnouncement;
};
