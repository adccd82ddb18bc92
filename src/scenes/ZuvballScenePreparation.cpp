#include "scenes/ZuvballScenePreparation.h"

#include "kit/ImageCache.h"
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
    std::atomic<bool> finished = false;
    ZuvballSceneSprites sprites;
    // What the drawings around the scene kept, and whether they were taken.
    ImageCache drawings;
    bool drawingsTaken = false;
    std::thread worker;
};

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
    job->worker = std::thread([job, inputs, drawings = std::move(drawings)] {
        if (drawings) {
            const SharedImageCacheScope apart(job->drawings);
            drawings();
        }
        zuvballPrepareScene(job->target, inputs, job->sprites);
        // The thread ends here: its font engines go now rather than as it exits.
        QFont::cleanup();
        // Kept images let go while it drew (the popover closed and gave its memory back): nothing it drew
        // is held on for nobody, and the heap it drew on is given back as the closing gave back the rest.
        if (ImageCache::generation() != job->generation) {
            job->drawings.clear();
            job->sprites.clear();
            ::malloc_trim(0);
        }
        job->finished = true;
    });
}

bool ZuvballScenePreparation::takeDrawingsInto(ImageCache& cache)
{
    if (!m_job || m_job->drawingsTaken)
        return false;
    m_job->drawingsTaken = true;
    if (!finish())
        return false;
    cache.takeFrom(m_job->drawings);
    return true;
}

bool ZuvballScenePreparation::finish()
{
    if (m_job->worker.joinable())
        m_job->worker.join();
    return !m_job->stop && m_job->generation == ImageCache::generation();
}

bool ZuvballScenePreparation::takeInto(ZuvballSceneSprites& sprites, const Target& target)
{
    if (!m_job)
        return false;
    if (m_job->target != target) {
        m_job->stop = true;
        return false;
    }
    const bool whole = finish();
    if (whole)
        sprites.takeFrom(m_job->sprites);
    m_job.reset();
    return whole;
}

void ZuvballScenePreparation::cancel()
{
    end();
}

bool ZuvballScenePreparation::isPreparing() const
{
    return m_job && !m_job->finished;
}

qint64 ZuvballScenePreparation::pixels() const
{
    // Read only once the worker is done with them.
    return m_job && m_job->finished ? m_job->sprites.pixels() : 0;
}

void ZuvballScenePreparation::end()
{
    if (!m_job)
        return;
    m_job->stop = true;
    if (m_job->worker.joinable())
        m_job->worker.join();
    m_job.reset();
}
