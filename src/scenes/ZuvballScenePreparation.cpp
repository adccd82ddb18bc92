#include "scenes/ZuvballScenePreparation.h"

#include "kit/ImageCache.h"
#include "kit/Layer.h"
#include "scenes/ZuvballMachineScene.h"
#include "scenes/ZuvballScene.h"
#include "scenes/ZuvballSceneMotion.h"

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cmath>

#include <malloc.h>

struct ZuvballScenePreparation::Job
{
    Target target;
    // Of the kept images when it started: a change means they were all let go meanwhile.
    quint64 generation = 0;
    std::atomic<bool> stop = false;
    ZuvballSceneSprites sprites;
    std::atomic<bool> sceneFinished = false;
    // What the drawings around the scene kept, and whether they were taken.
    ImageCache drawings;
    std::atomic<bool> drawingsFinished = false;
    bool drawingsTaken = false;
    // The scene and the drawings around it are drawn side by side, each on a thread of its own.
    std::thread sceneWorker;
    std::thread drawingsWorker;

    bool isStale() const { return stop || generation != ImageCache::generation(); }
};

namespace {

// What a worker does once it has drawn: its thread ends here, so its font engines go now rather than as it
// exits; and if the kept images were let go while it drew (the popover closed and gave its memory back),
// nothing it drew is held on for nobody, and the heap it drew on is given back as the closing gave back the
// rest.
void endWorker(quint64 generation, const std::function<void()>& clear, std::atomic<bool>& finished)
{
    QFont::cleanup();
    if (ImageCache::generation() != generation) {
        clear();
        ::malloc_trim(0);
    }
    finished = true;
}

void join(std::thread& worker)
{
    if (worker.joinable())
        worker.join();
}

} // namespace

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
    // On a thread of Qt's pool, whose fills are not handed on to the pool and waited for; its fonts go after.
    paintWithFillsInPlace(
        painter,
        [&](QPainter& p) {
            paintZuvballScene(p, QRectF(QPointF(0, 0), QSizeF(target.size)), *scene, entered, motion,
                              sprites);
        },
        true);
}

ZuvballScenePreparation::ZuvballScenePreparation() = default;

ZuvballScenePreparation::~ZuvballScenePreparation()
{
    end();
}

ZuvballScenePreparation& ZuvballScenePreparation::shared()
{
    static ZuvballScenePreparation preparation;
    // A worker still drawing text must be done before the application takes its fonts away.
    static const bool endsWithTheApplication = [] {
        qAddPostRoutine([] { shared().cancel(); });
        return true;
    }();
    Q_UNUSED(endsWithTheApplication);
    return preparation;
}

void ZuvballScenePreparation::prepare(const Target& target, const ZuvballSceneInputs& inputs,
                                      Drawings drawings)
{
    if (m_job && m_job->target == target && !m_job->stop && m_job->generation == ImageCache::generation())
        return;
    end();
    m_job = std::make_unique<Job>();
    m_job->target = target;
    m_job->generation = ImageCache::generation();
    m_job->sprites.setStop(&m_job->stop);
    Job* job = m_job.get();
    job->sceneWorker = std::thread([job, inputs] {
        zuvballPrepareScene(job->target, inputs, job->sprites);
        endWorker(
            job->generation, [job] { job->sprites.clear(); }, job->sceneFinished);
    });
    if (!drawings) {
        job->drawingsFinished = true;
        return;
    }
    job->drawingsWorker = std::thread([job, drawings = std::move(drawings)] {
        {
            const SharedImageCacheScope apart(job->drawings);
            drawings();
        }
        endWorker(
            job->generation, [job] { job->drawings.clear(); }, job->drawingsFinished);
    });
}

bool ZuvballScenePreparation::takeDrawingsInto(ImageCache& cache)
{
    if (!m_job || m_job->drawingsTaken)
        return false;
    m_job->drawingsTaken = true;
    join(m_job->drawingsWorker);
    if (m_job->isStale())
        return false;
    cache.takeFrom(m_job->drawings);
    return true;
}

bool ZuvballScenePreparation::takeInto(ZuvballSceneSprites& sprites, const Target& target, Wait wait)
{
    if (!m_job)
        return false;
    if (m_job->target != target) {
        m_job->stop = true;
        return false;
    }
    if (wait == Wait::no && !m_job->sceneFinished)
        return false;
    join(m_job->sceneWorker);
    const bool whole = !m_job->isStale();
    if (whole)
        sprites.takeFrom(m_job->sprites);
    end();
    return whole;
}

void ZuvballScenePreparation::cancel()
{
    end();
}

bool ZuvballScenePreparation::isPreparing() const
{
    return m_job && !(m_job->sceneFinished && m_job->drawingsFinished);
}

qint64 ZuvballScenePreparation::pixels() const
{
    // Read only once the workers are done with them.
    return isPreparing() || !m_job ? 0 : m_job->sprites.pixels() + m_job->drawings.pixels();
}

void ZuvballScenePreparation::end()
{
    if (!m_job)
        return;
    m_job->stop = true;
    join(m_job->sceneWorker);
    join(m_job->drawingsWorker);
    m_job.reset();
}
