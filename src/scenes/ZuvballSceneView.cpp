#include "scenes/ZuvballSceneView.h"

#include "kit/Accessibility.h"
#include "kit/FrameClock.h"
#include "kit/Layer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

ZuvballSceneView::ZuvballSceneView(std::unique_ptr<ZuvballScenePainter> scene, QWidget* parent,
                                   FrameClock* clock)
    : QWidget(parent), m_scene(std::move(scene)), m_clock(clock ? clock : &FrameClock::shared())
{
    // Decoration to assistive technologies: a screen reader passes over it to the stage that describes the
    // machine.
    kit_accessibility::hideAsDecoration(this);
    setObjectName(QStringLiteral("machineScene"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_animator.reset(m_scene->lightTargets(m_inputs), m_inputs);
}

ZuvballSceneView::~ZuvballSceneView()
{
    if (m_clock && m_clockId != 0)
        m_clock->stop(m_clockId);
    // The next view of this scene starts from them.
    if (m_spritesTarget)
        ZuvballScenePreparation::shared().keep(*m_spritesTarget, m_sprites);
}

void ZuvballSceneView::setInputs(const ZuvballSceneInputs& inputs, bool animated)
{
    ZuvballSceneInputs next = zuvballSceneInputsAtEntry(inputs);
    if (!m_started) {
        // The first inputs are where the scene starts: nothing rolls or fades in to them.
        m_started = true;
        m_inputs = std::move(next);
        m_animator.reset(m_scene->lightTargets(m_inputs), m_inputs);
        update();
        return;
    }
    if (next == m_inputs)
        return;
    m_animator.retarget(m_scene->lightTargets(next), m_inputs, next, animated, now());
    m_inputs = std::move(next);
    if (!m_animator.isSettled(now()))
        startAnimating();
    update();
}

QSize ZuvballSceneView::sizeHint() const
{
    return QSize(int(zuvball_canvas::width), int(zuvball_canvas::height));
}

void ZuvballSceneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ZuvballSceneMotion motion = m_animator.at(m_inputs, now());
    if (m_sprites.mode() != ZuvballSceneSprites::Mode::cached) {
        paintZuvballScene(painter, QRectF(rect()), *m_scene, m_inputs, motion, m_sprites);
        return;
    }
    const ZuvballScenePreparation::Target target{m_scene->style(), size(), paintScale(painter)};
    if (m_sprites.count() == 0) {
        // The first frame since the view was shown copies what was prepared or left by the last view for it,
        // if that is ready. Otherwise the machine shows in its resting form (drawn afresh it would cost
        // several frames, most of it in memory touched for the first time), and the images are made by a pool
        // task meanwhile, which repaints the view once they are ready.
        ZuvballScenePreparation& preparation = ZuvballScenePreparation::shared();
        if (!preparation.takeInto(m_sprites, target)) {
            paintZuvballSceneResting(painter, QRectF(rect()));
            m_showsRestingForm = true;
            preparation.prepare(target, m_inputs, this);
            return;
        }
        // What was on screen was the resting form: the machine comes in over it.
        if (std::exchange(m_showsRestingForm, false) && !m_inputs.reduceMotion && m_clock) {
            m_fadeInStart = now();
            startAnimating();
        }
    }
    m_spritesTarget = target;
    if (const double level = fadeInLevel(); level < 1) {
        paintFadingIn(painter, motion, level);
        return;
    }
    paintZuvballScene(painter, QRectF(rect()), *m_scene, m_inputs, motion, m_sprites);
}

bool ZuvballSceneView::isFadingIn() const
{
    return fadeInLevel() < 1;
}

double ZuvballSceneView::fadeInLevel() const
{
    if (!m_fadeInStart)
        return 1;
    return std::clamp((now() - *m_fadeInStart) / fadeInSeconds, 0.0, 1.0);
}

void ZuvballSceneView::paintFadingIn(QPainter& painter, const ZuvballSceneMotion& motion, double level)
{
    paintZuvballSceneResting(painter, QRectF(rect()));
    if (level <= 0)
        return;
    // The machine's layers overlap: drawn as one picture, so the fade shows no layer through another.
    const qreal scale = paintScale(painter);
    QImage picture(QSize(int(std::ceil(width() * scale)), int(std::ceil(height() * scale))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    {
        QPainter onPicture(&picture);
        paintZuvballScene(onPicture, QRectF(rect()), *m_scene, m_inputs, motion, m_sprites);
    }
    painter.save();
    painter.setOpacity(level);
    painter.drawImage(QRectF(rect()), picture);
    painter.restore();
}

double ZuvballSceneView::now() const
{
    return m_clock ? m_clock->now() : 0;
}

void ZuvballSceneView::startAnimating()
{
    if (!m_clock || (m_clockId != 0 && m_clock->isRegistered(m_clockId)))
        return;
    m_clockId = m_clock->start(this, [this](double) { return tick(); });
}

bool ZuvballSceneView::tick()
{
    update();
    if (m_fadeInStart && fadeInLevel() >= 1)
        m_fadeInStart.reset();
    if (m_animator.isSettled(now()) && !m_fadeInStart) {
        m_clockId = 0;
        return false;
    }
    return true;
}
