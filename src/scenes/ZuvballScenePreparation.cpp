#include "scenes/ZuvballScenePreparation.h"

#include "platform/Background.h"
#include "scenes/ZuvballMachineScene.h"
#include "scenes/ZuvballScene.h"
#include "scenes/ZuvballSceneMotion.h"

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cmath>

void zuvballPrepareScene(const ZuvballScenePreparation::Target& target, const ZuvballSceneInputs& inputs,
                         ZuvballSceneSprites& sprites)
{
    const std::unique_ptr<ZuvballScenePainter> scene = makeZuvballScenePainter(target.style);
    if (!scene || target.size.isEmpty() || !(target.ratio > 0))
        return;
    const ZuvballSceneInputs entered = zuvballSceneInputsAtEntry(inputs);
    // The first frame of a view: everything settled at its first inputs.
    ZuvballSceneAnimator animator;
    animator.reset(scene->lightTargets(entered), entered);
    const ZuvballSceneMotion motion = animator.at(entered, 0);
    QImage canvas(QSize(int(std::ceil(target.size.width() * target.ratio)),
                        int(std::ceil(target.size.height() * target.ratio))),
                  QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(target.ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    paintZuvballScene(painter, QRectF(QPointF(0, 0), QSizeF(target.size)), *scene, entered, motion, sprites);
}

ZuvballScenePreparation::ZuvballScenePreparation() = default;

ZuvballScenePreparation::~ZuvballScenePreparation()
{
    stopUnderWay();
}

ZuvballScenePreparation& ZuvballScenePreparation::shared()
{
    static ZuvballScenePreparation preparation;
    // The application's end cancels it while its fonts are there (shell/main.cpp). A program that does not
    // still lets go here of what answers were to come, before the exit handlers: a task still drawing stops
    // at its next cached image.
    static const bool stopsWithTheApplication = [] {
        qAddPostRoutine([] { shared().cancel(); });
        return true;
    }();
    Q_UNUSED(stopsWithTheApplication);
    return preparation;
}

void ZuvballScenePreparation::prepare(const Target& target, const ZuvballSceneInputs& inputs,
                                      QWidget* waiting, std::function<void()> alongside)
{
    if (m_underWay && m_underWay->target == target) {
        if (waiting)
            m_underWay->waiting = waiting;
        return;
    }
    if ((m_prepared && m_prepared->target == target) || hasCachedImagesFor(target))
        return;
    stopUnderWay();
    m_prepared.reset();
    m_kept.reset();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_underWay = UnderWay{target, stop, waiting};
    if (!m_answers)
        m_answers = std::make_unique<QObject>();
    runInBackground(
        m_answers.get(),
        [target, inputs, stop, alongside = std::move(alongside)] {
            // What belongs with the machine around it comes first: it is small, and the page's first frame
            // may come before the machine is done.
            if (alongside && !stop->load())
                alongside();
            auto sprites = std::make_shared<ZuvballSceneSprites>();
            sprites->setStop(stop.get());
            zuvballPrepareScene(target, inputs, *sprites);
            sprites->setStop(nullptr);
            // A thread of the pool keeps the font engines it loaded for as long as it lives: they go now.
            QFont::cleanup();
            return sprites;
        },
        [this, stop](std::shared_ptr<ZuvballSceneSprites> sprites) {
            // An answer to a question no longer asked is dropped.
            if (!m_underWay || m_underWay->stop != stop)
                return;
            m_prepared = Prepared{m_underWay->target, std::move(sprites)};
            if (m_underWay->waiting)
                m_underWay->waiting->update();
            m_underWay.reset();
        });
}

bool ZuvballScenePreparation::takeInto(ZuvballSceneSprites& sprites, const Target& target)
{
    // What a task prepared comes first, a gone view's images otherwise (an image either lacks is drawn by the
    // frame).
    const std::optional<Prepared>& held = m_prepared && m_prepared->target == target ? m_prepared : m_kept;
    const bool ready = held && held->target == target && held->sprites->count() > 0;
    if (ready)
        sprites.takeFrom(*held->sprites);
    // Either way nothing more is held: what is there for another target is not what the view on screen draws.
    m_prepared.reset();
    m_kept.reset();
    // A task is needed only for a target still without its images.
    if (m_underWay && (m_underWay->target == target) == ready)
        stopUnderWay();
    return ready;
}

void ZuvballScenePreparation::keep(const Target& target, ZuvballSceneSprites& sprites)
{
    if (sprites.count() == 0)
        return;
    auto held = std::make_shared<ZuvballSceneSprites>();
    held->takeFrom(sprites);
    m_kept = Prepared{target, std::move(held)};
}

bool ZuvballScenePreparation::hasCachedImagesFor(const Target& target) const
{
    return m_kept && m_kept->target == target && m_kept->sprites->count() > 0;
}

void ZuvballScenePreparation::cancel()
{
    stopUnderWay();
    m_prepared.reset();
    m_kept.reset();
    // The watchers of the answers to come, with the results they would hold.
    m_answers.reset();
}

void ZuvballScenePreparation::keepOnlyFor(const Target& target)
{
    if (m_underWay && m_underWay->target != target)
        stopUnderWay();
    if (m_prepared && m_prepared->target != target)
        m_prepared.reset();
    if (m_kept && m_kept->target != target)
        m_kept.reset();
}

void ZuvballScenePreparation::stopUnderWay()
{
    if (!m_underWay)
        return;
    *m_underWay->stop = true;
    m_underWay.reset();
}
