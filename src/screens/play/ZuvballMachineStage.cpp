/*
 * Presents the machine as one focusable button and connects input, the machine model, the idle
 * beats and the scene view. Mouse, keyboard and assistive presses go to the model, which answers
 * through its dispense, quiesce and wake callbacks. The stage is either live, with a frame clock
 * evaluating the model's pose on every frame, or still, with the model's static pose eased in by
 * m_settle. Both ways end in pushScene, which hands the pose, inputs, idle state and celebration
 * to the scene. While the press scale differs from 1, the stage draws a scaled picture of the
 * scene in its place.
 */
#include "screens/play/ZuvballMachineStage.h"

#include "kit/Accessibility.h"
#include "kit/Announcements.h"
#include "kit/KitEnvironment.h"
#include "kit/Layer.h"
#include "kit/PressButton.h"
#include "kit/Shadow.h"
#include "scenes/ZuvballMachineScene.h"
#include "scenes/ZuvballSceneSprites.h"
#include "scenes/ZuvballSceneView.h"
#include "screens/play/PlayRules.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>

#include <cmath>

namespace {

constexpr int designWidth = 300;
constexpr int designHeight = 380;

// The soft coral glow the machine stands on: a blurred ellipse at the bottom of the machine's box, moved
// down, reaching below the stage (drawn by a sibling underneath, as a widget cannot paint outside itself).
namespace floor_glow {
constexpr QSizeF size{220, 42};
constexpr ShadowStyle style{ZuvPalette::coral.withOpacity(0.16), 16, {0, 10}};

QPainterPath shape(const QSizeF& stageSize)
{
    const QRectF box = machine_stage::machineRect(QRectF(QPointF(), stageSize));
    QPainterPath ellipse;
    // The ellipse has a fixed size, whatever the stage's. In a box 300 wide ending at y = 380 it
    // spans x 40 to 260 and y 338 to 380, before the shadow style's offset moves it 10 down.
    ellipse.addEllipse(QRectF(box.center().x() - size.width() / 2, box.bottom() - size.height(), size.width(),
                              size.height()));
    return ellipse;
}

// Shared by the constructor's underlay and floorGlowMaking, so a glow prepared ahead carries the
// name the underlay uses.
QString name()
{
    return QStringLiteral("machine-floor-glow");
}
} // namespace floor_glow

// The whole machine is one button to assistive technologies: its name, the capsules as its value, the hint
// as its description, and a press action that plays the scripted turn.
class StageAccessible final : public QAccessibleWidget
{
public:
    explicit StageAccessible(ZuvballMachineStage* stage) : QAccessibleWidget(stage, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return QStringLiteral("Zuvball crank");
        case QAccessible::Value:
            return stage()->accessibleValue();
        case QAccessible::Description:
        case QAccessible::Help:
            return stage()->accessibleHint();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = stage()->isPressed();
        return s;
    }
    // The scene view is a child widget, which QAccessibleWidget would otherwise list as a separate
    // element inside the button.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction())
            stage()->accessibleActivate();
    }
    QStringList keyBindingsForAction(const QString& actionName) const override
    {
        if (actionName == pressAction())
            return {QStringLiteral("Space")};
        return {};
    }

private:
    // The cast relies on stageFactory, which creates this interface for a ZuvballMachineStage and
    // nothing else.
    ZuvballMachineStage* stage() const { return static_cast<ZuvballMachineStage*>(widget()); }
};

QAccessibleInterface* stageFactory(const QString&, QObject* object)
{
    if (auto* stage = qobject_cast<ZuvballMachineStage*>(object))
        return new StageAccessible(stage);
    // Null passes the object on, so Qt can try its other factories and its own default.
    return nullptr;
}

void installStageFactory()
{
    // The initialiser of a function's static runs once per process, so later stages do not install
    // the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(stageFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// The scene's inputs for the stage's inputs at a pose.
ZuvballSceneInputs sceneInputs(const ZuvballStageInputs& stage, const ZuvballStagePose& pose,
                               const ZuvballAttractState& attract,
                               const std::optional<ZuvballCelebration>& celebration)
{
    ZuvballSceneInputs inputs;
    inputs.pose = pose;
    inputs.attract = attract;
    inputs.capsules = stage.capsules;
    inputs.mascotEmoji = stage.mascotEmoji;
    inputs.showWindRing = zuvballShowsWindRing(stage.canDispense, pose);
    inputs.celebration = celebration;
    inputs.reduceMotion = stage.reduceMotion;
    return inputs;
}

} // namespace

namespace machine_stage {

// Finds the largest rectangle of the machine's aspect that fits the area, then scales it about the
// area's centre. If the aspect were 0.75, an area of 300 by 380 would first give 300 by 400, which
// is too tall, and so end as 285 by 380. An empty area gives an empty rectangle, which contains no
// press.
QRectF machineRect(const QRectF& area, qreal scale)
{
    if (area.width() <= 0 || area.height() <= 0)
        return {};
    qreal width = area.width();
    qreal height = width / aspect;
    if (height > area.height()) {
        height = area.height();
        width = height * aspect;
    }
    width *= scale;
    height *= scale;
    return QRectF(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
}

QSize sceneSize(const QSize& stage)
{
    // As the stage lays its scene out.
    return machineRect(QRectF(QPointF(0, 0), QSizeF(stage))).toAlignedRect().size();
}

QRectF scaledAbout(const QRectF& full, const QPointF& centre, qreal scale)
{
    // The centre stays where it is and the rest moves towards or away from it. A square of 100 at
    // (10, 10), scaled by 0.9 about (60, 60), starts at (15, 15) and is 90 wide.
    return QRectF(centre + (full.topLeft() - centre) * scale, full.size() * scale);
}

} // namespace machine_stage

// The animated values are built with m_frames, so the class has to declare m_frames before them:
// members are initialised in declaration order, not in the order of this list.
ZuvballMachineStage::ZuvballMachineStage(ZuvballScheduler& scheduler, ZuvballSoundPlaying& sound,
                                         QWidget* parent, FrameClock* frames)
    : QWidget(parent), m_scheduler(scheduler), m_frames(frames ? frames : &FrameClock::shared()),
      m_model(std::make_unique<ZuvballMachineModel>(scheduler, sound)), m_pressScale(1, m_frames),
      m_glint(0, m_frames), m_wiggle(0, m_frames), m_settle(1, m_frames)
{
    installStageFactory();
    setObjectName(QStringLiteral("machineStage"));
    setAccessibleName(QStringLiteral("Zuvball crank"));
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_attract = new ZuvballAttractRunner(scheduler, this);
    // The runner asks through these functions at the moment of a beat, so changes of m_live and of
    // the inputs need not be passed on to it.
    m_attract->isLive = [this] { return m_live; };
    m_attract->isLowPower = [this] { return m_inputs.lowPower; };
    connect(m_attract, &ZuvballAttractRunner::stateChanged, this, &ZuvballMachineStage::attractChanged);

    m_pressScale.setOnChange(this, [this] { pressScaleChanged(); });
    m_glint.setOnChange(this, [this] { pushScene(); });
    m_wiggle.setOnChange(this, [this] { pushScene(); });
    m_settle.setOnChange(this, [this] { pushScene(); });

    // The model lives as long as the stage; its calls come back on later turns, guarded by the stage.
    QPointer<ZuvballMachineStage> self(this);
    m_model->onDispense = [self] {
        if (self)
            Q_EMIT self->dispenseRequested();
    };
    m_model->onQuiesce = [self] {
        if (self)
            self->setLive(false);
    };
    m_model->onWake = [self] {
        if (self)
            self->setLive(true);
    };
    connect(m_model.get(), &ZuvballMachineModel::staticPoseChanged, this,
            &ZuvballMachineStage::staticPoseChanged);
    m_pose = m_model->staticPose();
    sound.prepare();
    // Owned by the stage's parent and gone with the stage.
    new ShadowUnderlay(this, floor_glow::style, floor_glow::shape, floor_glow::name());
    // m_sceneStyle is still empty here, so a scene for the default inputs is built at once;
    // setInputs replaces it if the style turns out different.
    rebuildScene();
}

std::function<void()> ZuvballMachineStage::floorGlowMaking(QSize size, qreal ratio)
{
    // Read now, on the caller's thread, and captured by value: the returned function may run as a
    // pool task and does not touch the shared environment itself.
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    return [size, ratio, scheme] {
        ShadowUnderlay::prepareShapeShadow(floor_glow::name(), floor_glow::shape, QSizeF(size),
                                           floor_glow::style, scheme, ratio);
    };
}

ZuvballMachineStage::~ZuvballMachineStage()
{
    if (m_frames && m_frameId != 0)
        m_frames->stop(m_frameId);
    // The QPointer inside these callbacks is still set while this destructor's body runs, so it
    // would not hold back a call made during teardown. Emptying them first does.
    m_model->onDispense = {};
    m_model->onQuiesce = {};
    m_model->onWake = {};
    // The pose the teardown publishes has no stage left to show it.
    disconnect(m_model.get(), nullptr, this, nullptr);
    m_model->teardown();
}

void ZuvballMachineStage::setInputs(const ZuvballStageInputs& inputs)
{
    // The comparisons need the previous inputs, so they come before m_inputs is overwritten. The
    // accessibility event further down needs the new ones, as accessibleValue reads m_inputs.
    const bool styleChanged = inputs.style != m_inputs.style;
    // The first inputs load the count, and a new style's scene starts at it: neither rolls the counter.
    const bool countLoads = !m_hasInputs || styleChanged;
    m_hasInputs = true;
    const bool accessibleChanged =
        inputs.capsules != m_inputs.capsules || inputs.canDispense != m_inputs.canDispense;
    m_inputs = inputs;
    m_model->setCanDispense(inputs.canDispense);
    m_model->setReduceMotion(inputs.reduceMotion);
    m_attract->configure(inputs.hostActive, inputs.reduceMotion, inputs.capsules);
    if (styleChanged || !m_sceneStyle)
        rebuildScene();
    pushScene(!countLoads);
    if (accessibleChanged) {
        QAccessibleValueChangeEvent event(this, accessibleValue());
        QAccessible::updateAccessibility(&event);
    }
}

void ZuvballMachineStage::setCelebration(const std::optional<ZuvballCelebration>& celebration)
{
    // An empty value does not end a running celebration, as the model decides when it is over.
    // Passing the same one again with a later refresh does not replay or announce it twice.
    if (!celebration || celebration == m_celebration)
        return;
    m_celebration = celebration;
    // The model receives the celebration before the stage goes live, so the first frame evaluated
    // already includes it.
    m_model->celebrate(*celebration, now());
    setLive(true);
    announce(play_rules::arrivalAnnouncement(*celebration));
}

// Ends a press without a throw: the model forgets where the wind began and is not told of a
// release.
void ZuvballMachineStage::clearPress()
{
    m_spaceHeld = false;
    m_model->clearWindStart();
    setPressed(false);
}

ZuvballAttractState ZuvballMachineStage::drawnAttract() const
{
    // The runner's state holds targets, so the glint and the crank angle are replaced by their
    // animated values. The glint is replaced only while the runner has one, as an empty
    // glintProgress means no glint at all. The remaining fields pass through unchanged.
    ZuvballAttractState drawn = m_attract->state();
    if (drawn.glintProgress)
        drawn.glintProgress = m_glint.value();
    drawn.crankWiggle = m_wiggle.value();
    return drawn;
}

QRectF ZuvballMachineStage::machineRect() const
{
    return machine_stage::machineRect(QRectF(rect()));
}

bool ZuvballMachineStage::isScenePictured() const
{
    // This also holds while the scale springs back after a release. The comparison is exact, so
    // the scene paints itself again only once the scale has landed on 1.0.
    return m_scene && m_pressScale.value() != 1.0;
}

QString ZuvballMachineStage::accessibleValue() const
{
    return play_rules::stageValue(m_inputs.capsules);
}

QString ZuvballMachineStage::accessibleHint() const
{
    return play_rules::stageHint(m_inputs.canDispense);
}

void ZuvballMachineStage::accessibleActivate()
{
    // Frames have to be running for the scripted turn to be seen. Its text may arrive after the
    // stage is gone, hence the guarded pointer.
    setLive(true);
    QPointer<ZuvballMachineStage> self(this);
    m_model->accessibleTurn([self](const QString& text) {
        if (self)
            self->announce(text);
    });
}

int ZuvballMachineStage::heightForWidth(int width) const
{
    return machine_stage::stageHeight(width);
}

QSize ZuvballMachineStage::sizeHint() const
{
    return QSize(designWidth, designHeight);
}

bool ZuvballMachineStage::eventFilter(QObject* watched, QEvent* event)
{
    // While pressed the stage draws the scene's picture, scaled; the scene paints only into that picture.
    if (watched == m_scene && event->type() == QEvent::Paint && isScenePictured() && !m_picturing)
        return true;
    return QWidget::eventFilter(watched, event);
}

void ZuvballMachineStage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    if (m_keyboardFocus && hasFocus())
        paintFocusRing(painter, machineRect(), scheme, focus_ring::cornerRadius * 2);
    if (isScenePictured() && m_scene->isVisibleTo(this))
        paintScenePicture(painter);
}

void ZuvballMachineStage::paintScenePicture(QPainter& painter)
{
    // At the resolution the scene paints itself at, so it copies the layers it keeps for that resolution.
    const qreal ratio = paintScale(painter);
    // Rounded up so that the last partial pixel has room: a scene 285 wide at a ratio of 1.5 needs
    // 427.5 pixels and gets 428.
    const QSize pixels(int(std::ceil(m_scene->width() * ratio)), int(std::ceil(m_scene->height() * ratio)));
    if (m_scenePicture.size() != pixels || m_scenePicture.devicePixelRatio() != ratio) {
        m_scenePicture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_scenePicture.setDevicePixelRatio(ratio);
    }
    // The image is reused while size and ratio stay the same, so the previous picture has to be
    // wiped before the scene is drawn again.
    m_scenePicture.fill(Qt::transparent);
    {
        const QScopedValueRollback<bool> picturing(m_picturing, true);
        // DrawChildren is passed without DrawWindowBackground, which leaves the area around the
        // machine transparent.
        m_scene->render(&m_scenePicture, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    const QRectF target =
        machine_stage::scaledAbout(QRectF(m_scene->geometry()), machineRect().center(), m_pressScale.value());
    // Resampled in bands on this thread: the painter would hand one large scaled blend to its workers.
    zuvballDrawImageThrough(painter, target, m_scenePicture);
}

void ZuvballMachineStage::resizeEvent(QResizeEvent*)
{
    layoutScene();
}

void ZuvballMachineStage::mousePressEvent(QMouseEvent* event)
{
    // Presses beside the machine are ignored, so Qt offers them to the parent widget.
    if (event->button() != Qt::LeftButton || !machineRect().contains(event->position())) {
        event->ignore();
        return;
    }
    event->accept();
    press();
}

void ZuvballMachineStage::mouseReleaseEvent(QMouseEvent* event)
{
    // A press begun with Space ends with Space, so letting go of a mouse button in the meantime
    // does not release the crank.
    if (event->button() != Qt::LeftButton || !m_pressed || m_spaceHeld) {
        event->ignore();
        return;
    }
    event->accept();
    release(machineRect().contains(event->position()));
}

void ZuvballMachineStage::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        // A held key sends repeated presses. Acting on them would begin the wind again and again,
        // and the time already wound would be lost; they are still accepted so that no parent
        // handles them.
        if (!event->isAutoRepeat() && !m_pressed) {
            m_spaceHeld = true;
            press();
        }
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is a tap: press and let go at once.
        if (!event->isAutoRepeat() && !m_pressed) {
            press();
            release(true);
        }
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ZuvballMachineStage::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        // If the press was already cleared, for example by losing the focus, the late key release
        // does nothing and throws no turn.
        if (m_spaceHeld && m_pressed) {
            m_spaceHeld = false;
            release(true);
        }
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ZuvballMachineStage::focusInEvent(QFocusEvent* event)
{
    // The focus ring is drawn only for focus that came by keyboard, so a click on the machine
    // shows none.
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    update();
    QWidget::focusInEvent(event);
}

void ZuvballMachineStage::focusOutEvent(QFocusEvent* event)
{
    // A press held with Space ends without a throw when the focus goes elsewhere.
    if (m_spaceHeld)
        clearPress();
    m_keyboardFocus = false;
    update();
    QWidget::focusOutEvent(event);
}

void ZuvballMachineStage::putAway()
{
    clearPress();
    // The teardown comes before setLive(false), which then shows the static pose left by it. While
    // the stage is still live, staticPoseChanged ignores a pose published here, so a hidden
    // machine does not start to ease.
    m_model->teardown();
    setLive(false);
}

void ZuvballMachineStage::hideEvent(QHideEvent* event)
{
    putAway();
    m_scenePicture = QImage();
    QWidget::hideEvent(event);
}

void ZuvballMachineStage::press()
{
    setPressed(true);
    setLive(true);
    // beginWind, releaseWind and evaluate all take now(), so a wind and the frames that draw it
    // are measured on the same clock.
    m_model->beginWind(now());
}

void ZuvballMachineStage::release(bool inside)
{
    setPressed(false);
    // Letting go outside the machine cancels the wind, as dragging off a button does.
    if (inside)
        m_model->releaseWind(now());
    else
        m_model->clearWindStart();
}

void ZuvballMachineStage::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    const qreal target = pressed ? machine_stage::pressedScale : 1.0;
    if (m_inputs.reduceMotion)
        m_pressScale.setValue(target);
    else
        m_pressScale.animateTo(target, machine_stage::pressSpring);
    // These flags say which states changed, not their new values. Assistive technologies read the
    // value from StageAccessible::state, so m_pressed has to be updated before the event is sent.
    QAccessible::State changed;
    changed.pressed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ZuvballMachineStage::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    if (live) {
        // The frames take over from wherever a settling machine stands.
        m_settle.setValue(1);
        m_attract->machineWentLive();
        // The id check keeps a single registration with the frame clock; 0 means none.
        if (m_frames && m_frameId == 0)
            m_frameId = m_frames->start(this, [this](double) { return frame(); });
    } else {
        if (m_frames && m_frameId != 0)
            m_frames->stop(m_frameId);
        m_frameId = 0;
        m_pose = m_model->staticPose();
        pushScene();
    }
}

bool ZuvballMachineStage::frame()
{
    if (!m_live) {
        // Clearing the id lets a later setLive(true) register again.
        m_frameId = 0;
        return false;
    }
    m_pose = m_model->evaluate(now());
    pushScene();
    return true;
}

void ZuvballMachineStage::rebuildScene()
{
    if (m_sceneStyle == m_inputs.style)
        return;
    // Recorded before the painter is made, so a style without a painter is not tried again on each
    // call. The stage then has no scene, which the other methods check for.
    m_sceneStyle = m_inputs.style;
    if (m_scene) {
        // Hidden at once so that the old and new scenes are not shown together; deleteLater leaves
        // the object alive until control is back in the event loop, in case one of its own events
        // led here.
        m_scene->hide();
        m_scene->deleteLater();
        m_scene = nullptr;
    }
    std::unique_ptr<ZuvballScenePainter> painter = makeZuvballScenePainter(m_inputs.style);
    if (!painter)
        return;
    m_scene = new ZuvballSceneView(std::move(painter), this, m_frames);
    m_scene->installEventFilter(this);
    layoutScene();
    m_scene->show();
    pushScene();
}

// Rounds outward just as machine_stage::sceneSize does; the two have to agree for a size computed
// ahead to match the real scene.
void ZuvballMachineStage::layoutScene()
{
    if (m_scene)
        m_scene->setGeometry(machineRect().toAlignedRect());
}

void ZuvballMachineStage::pressScaleChanged()
{
    // Back at full size the scene paints itself again and its picture is let go.
    if (!isScenePictured())
        m_scenePicture = QImage();
    update();
}

void ZuvballMachineStage::staticPoseChanged()
{
    // A live stage takes its pose from the frames; the static pose is picked up when
    // setLive(false) runs.
    if (m_live)
        return;
    const double seconds = m_model->staticPoseTransition().easeOutSeconds;
    if (seconds > 0) {
        // From the pose on screen now, even one still settling from an earlier change.
        m_settleFrom = m_pose;
        // Started from 0 because the value usually rests at 1 and would have no distance to cover.
        // m_settleFrom is saved first, since a change of m_settle runs pushScene, which overwrites
        // m_pose.
        m_settle.setValue(0);
        m_settle.animateTo(1, TimedMotion{machine_stage::settleCurve, seconds});
    } else {
        m_settle.setValue(1);
    }
    pushScene();
}

void ZuvballMachineStage::pushScene(bool animated)
{
    // While still, the pose is worked out anew on every push, so a step of m_settle needs no
    // handling of its own.
    if (!m_live)
        m_pose = play_rules::settlingPose(m_settleFrom, m_model->staticPose(), m_settle.value());
    if (!m_scene)
        return;
    // The model's celebration, not the latest arrival: the model drops it when its celebration ends.
    m_scene->setInputs(sceneInputs(m_inputs, m_pose, drawnAttract(), m_model->celebration()), animated);
}

// Describes a machine at rest: default pose, no idle beat and no celebration. It goes through the
// same mapping as a shown stage, so the two cannot drift apart field by field.
ZuvballSceneInputs ZuvballMachineStage::restingSceneInputs(const ZuvballStageInputs& inputs)
{
    return sceneInputs(inputs, ZuvballStagePose{}, ZuvballAttractState{}, std::nullopt);
}

void ZuvballMachineStage::attractChanged()
{
    const ZuvballAttractState& state = m_attract->state();
    // Compared with the previous state because other fields can change while a glint is still set,
    // and that must not restart its sweep. m_lastAttract is therefore updated only after the
    // comparison.
    const bool glintStarts = state.glintProgress && !m_lastAttract.glintProgress;
    m_lastAttract = state;
    if (glintStarts) {
        m_glint.setValue(0);
        m_glint.animateTo(1, machine_stage::glintMotion);
    } else if (!state.glintProgress) {
        m_glint.setValue(0);
    }
    // A change the runner does not mark as animated jumps, as does any change under reduced
    // motion; otherwise the crank springs to the new angle.
    if (m_attract->isWiggleAnimated() && !m_inputs.reduceMotion)
        m_wiggle.animateTo(state.crankWiggle, machine_stage::wiggleSpring);
    else
        m_wiggle.setValue(state.crankWiggle);
    pushScene();
}

void ZuvballMachineStage::announce(const QString& text)
{
    // Stored before the signal goes out, so a listener that reads the last announcement finds this
    // text.
    m_lastAnnouncement = text;
    kit_announcements::announce(this, text);
    Q_EMIT announced(text);
}
