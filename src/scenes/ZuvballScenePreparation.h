#pragma once

#include "domain/machine/ZuvballMachineStyle.h"
#include "scenes/ZuvballSceneFrame.h"
#include "scenes/ZuvballSceneSprites.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// A scene's cached images made ahead of its first frame, as a task of Qt's pool (runInBackground): drawn
// cold, a machine costs tens of milliseconds more than a frame has, almost all of it in the images it then
// keeps. The task draws the scene once, as its view will first draw it, and keeps what that frame kept; the
// view's first paint after the answer has come back takes them over and copies instead of drawing (a view
// painted before shows the machine's resting form until they are ready, and fades the machine in then).
// Nobody waits for the task: an answer for a target no longer wanted is dropped when it comes.
//
// A view that goes (another section built, another style chosen) leaves its cached images here, one view's at
// most and within its sprites' budget, so the next view of the same style, size and ratio takes them at its
// first frame whenever it comes, with no task to wait for: a page opened the instant its tab is pressed
// copies the machine it showed last time. Each cached image is keyed by every input it depends on; one the
// new inputs need and the last view did not (another capsule count) is drawn by that frame. Main thread only.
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

    // The one the views take from.
    static ZuvballScenePreparation& shared();

    // Starts preparing the target's images for its first inputs (already made safe at entry or not). The same
    // target prepared, under way or kept from its last view is kept; anything else is told to stop and its
    // answer dropped. `waiting`, when given, is repainted once they are ready (a view that drew its frame
    // afresh meanwhile). `alongside`, when given, runs first in the same task: the cached images of what is
    // drawn with the machine around its view (its stage's floor glow), made into the shared image cache.
    void prepare(const Target& target, const ZuvballSceneInputs& inputs, QWidget* waiting = nullptr,
                 std::function<void()> alongside = {});

    // Moves the images prepared or kept for exactly this target into `sprites` and lets them go here. False,
    // moving nothing, when none are ready for it: nothing asked, still being drawn (it then goes on, for a
    // later frame), or prepared or kept for another target, which is then let go (the view on screen draws
    // something else).
    bool takeInto(ZuvballSceneSprites& sprites, const Target& target);

    // Takes the cached images of a view that goes, which drew them for `target`, in place of any kept before.
    void keep(const Target& target, ZuvballSceneSprites& sprites);
    // Whether images are kept from a view for exactly this target.
    bool hasCachedImagesFor(const Target& target) const;

    // Lets go of what is prepared and kept, and tells a task under way to stop at its next cached image.
    // Every answer still to come is dropped, with what waits for it here: after this nothing of a task is
    // held here, so the application's end calls it before its application object goes.
    void cancel();
    // The same for everything but this target's: a machine looked at ahead (a style in the style menu) and
    // not chosen is not held.
    void keepOnlyFor(const Target& target);

    // Whether a task is drawing for the latest target asked.
    bool isPreparing() const { return m_underWay.has_value(); }

private:
    struct UnderWay
    {
        Target target;
        std::shared_ptr<std::atomic<bool>> stop;
        QPointer<QWidget> waiting;
    };
    struct Prepared
    {
        Target target;
        std::shared_ptr<ZuvballSceneSprites> sprites;
    };

    void stopUnderWay();

    // The answers' context, made with the first task after a cancel: an answer never reaches a preparation
    // that is gone or was cancelled since.
    std::unique_ptr<QObject> m_answers;
    std::optional<UnderWay> m_underWay;
    std::optional<Prepared> m_prepared;
    // A gone view's images; emptied with every image cache by ImageCache::clearAll.
    std::optional<Prepared> m_kept;
};

// Draws the scene once as its view's first paint would, into an image of the target's size thrown away, so
// that `sprites` holds every image that frame keeps. Any thread.
void zuvballPrepareScene(const ZuvballScenePreparation::Target& target, const ZuvballSceneInputs& inputs,
                         ZuvballSceneSprites& sprites);
