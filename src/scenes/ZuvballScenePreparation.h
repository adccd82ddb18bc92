#pragma once

#include "machine/ZuvballMachineStyle.h"
#include "scenes/ZuvballSceneFrame.h"
#include "scenes/ZuvballSceneSprites.h"

#include <QSize>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A scene's kept images made ahead of its first frame, on a worker thread: drawn cold, a machine costs tens
// of milliseconds more than a frame has, almost all of it in the images it then keeps. The worker draws the
// scene once, as its view will first draw it, and keeps what that frame kept; the view's first paint after
// that takes them over and copies instead of drawing (a view painted before draws its frames afresh, keeping
// nothing, until they are ready).
//
// One preparation at a time, on threads of its own that end with it (the scene on one, the drawings around it
// on another): a thread's font engines and glyph caches go with it, so a preparation leaves nothing behind
// once its images are let go. What is prepared is dropped with every other kept image (ImageCache::clearAll,
// as the closed popover gives back its memory), and a preparation under way across that is dropped when it
// ends. Main thread only.
class ZuvballScenePreparation
{
public:
    // What a view draws: its style, its size in points and the device pixels per point of its painter.
    struct Target
    {
        ZuvballMachineStyle style = defaultZuvballMachineStyle;
        QSize size;
        qreal ratio = 1;

        bool operator==(const Target&) const = default;
    };

    ZuvballScenePreparation();
    ~ZuvballScenePreparation();
    ZuvballScenePreparation(const ZuvballScenePreparation&) = delete;
    ZuvballScenePreparation& operator=(const ZuvballScenePreparation&) = delete;

    // The one the views take from; it ends its preparation before the application's fonts go.
    static ZuvballScenePreparation& shared();

    // What else the screen around the scene keeps in the kit's shared cache (its cards, emoji, symbols and
    // glows), drawn on a worker beside the scene's: whatever it puts in sharedImageCache() there is kept apart
    // until taken.
    using Drawings = std::function<void()>;

    // Starts preparing the target's images for its first inputs (already made safe at entry or not), and the
    // drawings around it. The same target prepared or under way is kept; anything else is stopped and let go.
    void prepare(const Target& target, const ZuvballSceneInputs& inputs, Drawings drawings = {});

    // Moves the drawings around the scene into `cache` (the shared one), first waiting for their worker if it
    // is still drawing; the scene's images stay for its view. False when there are none: nothing
    // prepared, already taken, or let go meanwhile.
    bool takeDrawingsInto(ImageCache& cache);

    // Whether taking waits for a preparation of the target still drawing.
    enum class Wait { no, yes };

    // Moves the images prepared for exactly this target into `sprites`, waiting for its workers if they are
    // still drawing and `wait` says so, and lets the preparation go. False, moving nothing, when nothing was
    // prepared for it or it is still drawing and not waited for (it then goes on, for a later frame); a
    // preparation for another target is then stopped (the view on screen draws something else).
    bool takeInto(ZuvballSceneSprites& sprites, const Target& target, Wait wait = Wait::yes);

    // Stops and lets go of whatever is prepared or under way; waits for the scene's worker to reach its next
    // kept image and for the drawings around it to end.
    void cancel();

    // A preparation was started and not yet taken or let go.
    bool hasPreparation() const { return m_job != nullptr; }
    // Whether its workers are still drawing.
    bool isPreparing() const;
    // Pixels of the prepared images held.
    qint64 pixels() const;

private:
    struct Job;

    // Tells the job's workers to stop, waits for them and lets the job go.
    void end();

    std::unique_ptr<Job> m_job;
};

// Draws the scene once as its view's first paint would, into an image of the target's size thrown away, so
// that `sprites` holds every image that frame keeps. Any thread.
void zuvballPrepareScene(const ZuvballScenePreparation::Target& target, const ZuvballSceneInputs& inputs,
                         ZuvballSceneSprites& sprites);
