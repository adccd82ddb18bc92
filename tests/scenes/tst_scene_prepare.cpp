// A machine's cached images prepared by a pool task ahead of its first frame: they draw what the main thread
// draws, a frame that takes them over keeps nothing new, and what is prepared for something no longer shown
// (another style chosen, the preparation let go) is never taken. A view painted before its images are ready
// shows the machine's resting form, keeping nothing, and is repainted once they are ready: the machine fades
// in over the resting form, at once under reduced motion.
#include "PaintedByHand.h"
#include "SceneTestSupport.h"

#include "kit/CachedDrawing.h"
#include "kit/ImageCache.h"
#include "scenes/ZuvballMachineScene.h"
#include "scenes/ZuvballScenePreparation.h"
#include "scenes/ZuvballSceneView.h"

#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>

using namespace scenetest;

Q_DECLARE_METATYPE(ZuvballMachineStyle)

namespace {

// Long enough for a worker to draw a machine on a loaded machine under a sanitizer.
constexpr int workerWaitMs = 60'000;

// The play stage's scene: 258 points wide.
constexpr QSize sceneSize{258, 327};

ZuvballSceneInputs firstInputs(bool reduceMotion = false)
{
    ZuvballSceneInputs inputs;
    inputs.capsules = 3;
    inputs.mascotEmoji = QStringLiteral("🦄");
    inputs.showWindRing = true;
    inputs.reduceMotion = reduceMotion;
    return inputs;
}

QImage drawn(ZuvballMachineStyle style, ZuvballSceneSprites& sprites, qreal ratio,
             const ZuvballSceneInputs& inputs = firstInputs())
{
    return renderScene(*makeZuvballScenePainter(style), inputs, sprites, ColorScheme::light, sceneSize,
                       ratio);
}

// What a view shows while its machine's images are being made, on the view's ground.
QImage restingForm(qreal ratio)
{
    return kittest::render(
        sceneSize, ratio,
        [](QPainter& p) { paintZuvballSceneResting(p, QRectF(QPointF(), QSizeF(sceneSize))); },
        groundColor(ColorScheme::light));
}

// The view's first frame, rendered into an image of `ratio` as a window of that ratio paints it.
QImage firstFrame(ZuvballSceneView& view, qreal ratio)
{
    QImage image(sceneSize * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(groundColor(ColorScheme::light));
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The main thread hands Qt's raster engine a long fill to split among its pool's threads, the worker fills it
// whole on one of them: a gradient's rounding may differ by a level here and there.
bool sameWithinALevel(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && difference(a, b, 1).share == 0;
}

// A row for every style at 1x and at 2x.
void everyStyleAtBothRatios()
{
    QTest::addColumn<ZuvballMachineStyle>("style");
    QTest::addColumn<qreal>("ratio");
    for (const ZuvballMachineStyle style : allZuvballMachineStyles)
        for (const qreal ratio : {1.0, 2.0})
            QTest::addRow("%s at %gx", qPrintable(styleName(style)), ratio) << style << ratio;
}

// A view on a frame clock the test moves by hand (the machine's fade in).
std::unique_ptr<ZuvballSceneView> sceneView(ZuvballMachineStyle style, FrameClock& clock,
                                            bool reduceMotion = false)
{
    auto view = std::make_unique<ZuvballSceneView>(makeZuvballScenePainter(style), nullptr, &clock);
    view->resize(sceneSize);
    view->setInputs(firstInputs(reduceMotion), false);
    // Shown, so that the clock ticks its animations, and drawn only by the test at the ratio it names.
    PaintedByHand::install(view.get());
    view->show();
    return view;
}

// The frame once the machine has faded in over its resting form.
QImage frameFadedIn(ZuvballSceneView& view, kittest::ManualClock& time, qreal ratio)
{
    firstFrame(view, ratio);
    time.frame(ZuvballSceneView::fadeInSeconds);
    return firstFrame(view, ratio);
}

} // namespace

class TestScenePrepare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { ZuvballScenePreparation::shared().cancel(); }

    void preparedImagesDrawWhatTheMainThreadDraws_data() { everyStyleAtBothRatios(); }
    void preparedImagesDrawWhatTheMainThreadDraws()
    {
        QFETCH(ZuvballMachineStyle, style);
        QFETCH(qreal, ratio);
        ImageCache::clearAll();
        ZuvballScenePreparation preparation;
        preparation.prepare({style, sceneSize, ratio}, firstInputs());
        QVERIFY(preparation.isPreparing());
        // Meanwhile the main thread draws the same machine from nothing: both measure texts, load fonts and
        // render emoji at once.
        ZuvballSceneSprites fresh;
        const QImage onMain = drawn(style, fresh, ratio);
        QVERIFY(fresh.count() > 0);

        QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), workerWaitMs);
        ZuvballSceneSprites taken;
        QVERIFY(preparation.takeInto(taken, {style, sceneSize, ratio}));
        // Taken once.
        ZuvballSceneSprites again;
        QVERIFY(!preparation.takeInto(again, {style, sceneSize, ratio}));
        QCOMPARE(taken.count(), fresh.count());
        const QImage fromPrepared = drawn(style, taken, ratio);
        // The frame found every image it keeps prepared, and they are the main thread's.
        QCOMPARE(taken.count(), fresh.count());
        QVERIFY(sameWithinALevel(fromPrepared, onMain));
        const QString name = QStringLiteral("prepare-%1-%2x.png").arg(styleName(style)).arg(ratio);
        QVERIFY(saveArtifact(fromPrepared, name));
    }

    void aViewsFirstFrameTakesWhatWasPreparedForIt()
    {
        ImageCache::clearAll();
        constexpr qreal ratio = 2;
        const auto style = ZuvballMachineStyle::stickerPet;
        ZuvballSceneSprites fresh;
        const QImage expected = drawn(style, fresh, ratio);
        ZuvballScenePreparation& preparation = ZuvballScenePreparation::shared();
        preparation.prepare({style, sceneSize, ratio}, firstInputs());
        QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), workerWaitMs);
        kittest::ManualClock time;
        auto view = sceneView(style, time.clock);
        const QImage first = firstFrame(*view, ratio);
        QVERIFY(!view->isFadingIn());
        QCOMPARE(view->sprites().count(), fresh.count());
        ZuvballSceneSprites again;
        QVERIFY(!preparation.takeInto(again, {style, sceneSize, ratio}));
        QVERIFY(sameWithinALevel(first, expected));
    }

    void aViewPaintedBeforeItsImagesAreReadyShowsItsRestingFormThenTheMachine_data()
    {
        QTest::addColumn<ZuvballMachineStyle>("style");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("reduceMotion");
        for (const ZuvballMachineStyle style : allZuvballMachineStyles)
            for (const qreal ratio : {1.0, 2.0})
                QTest::addRow("%s at %gx", qPrintable(styleName(style)), ratio) << style << ratio << false;
        QTest::newRow("pet at 2x, reduced motion") << ZuvballMachineStyle::stickerPet << 2.0 << true;
    }
    void aViewPaintedBeforeItsImagesAreReadyShowsItsRestingFormThenTheMachine()
    {
        QFETCH(ZuvballMachineStyle, style);
        QFETCH(qreal, ratio);
        QFETCH(bool, reduceMotion);
        ImageCache::clearAll();
        ZuvballScenePreparation& preparation = ZuvballScenePreparation::shared();
        QVERIFY(!preparation.isPreparing());
        kittest::ManualClock time;
        auto view = sceneView(style, time.clock, reduceMotion);
        // Nothing prepared: the resting form, and nothing kept.
        const QImage resting = restingForm(ratio);
        const QImage first = firstFrame(*view, ratio);
        QVERIFY(view->isShowingRestingForm());
        QCOMPARE(view->sprites().count(), 0);
        QVERIFY(sameWithinALevel(first, resting));
        const QString tag = QStringLiteral("%1-%2x").arg(styleName(style)).arg(ratio);
        QVERIFY(saveArtifact(first, QStringLiteral("first-resting-%1.png").arg(tag)));
        // Its cached images are being made meanwhile; the frame after they are ready takes them and keeps
        // nothing more.
        QVERIFY(preparation.isPreparing());
        ZuvballSceneSprites fresh;
        const QImage expected = drawn(style, fresh, ratio, firstInputs(reduceMotion));
        QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), workerWaitMs);
        const QImage second = firstFrame(*view, ratio);
        QCOMPARE(view->sprites().count(), fresh.count());
        QVERIFY(!view->isShowingRestingForm());
        if (reduceMotion) {
            // No fade: the machine at once.
            QVERIFY(!view->isFadingIn());
            QVERIFY(sameWithinALevel(second, expected));
        } else {
            // The machine fades in over the resting form on the frame clock, which lets go once it is in.
            QVERIFY(view->isFadingIn());
            QVERIFY(view->isAnimating());
            QVERIFY(sameWithinALevel(second, resting));
            time.frame(ZuvballSceneView::fadeInSeconds / 2);
            const QImage halfway = firstFrame(*view, ratio);
            QVERIFY(!sameWithinALevel(halfway, resting));
            QVERIFY(!sameWithinALevel(halfway, expected));
            QVERIFY(saveArtifact(halfway, QStringLiteral("fading-in-%1.png").arg(tag)));
            time.frame(ZuvballSceneView::fadeInSeconds / 2);
            QVERIFY(!view->isFadingIn());
            QVERIFY(!view->isAnimating());
            QCOMPARE(time.clock.registeredCount(), 0);
            QVERIFY(sameWithinALevel(firstFrame(*view, ratio), expected));
        }
        QVERIFY(firstFrame(*view, ratio) == firstFrame(*view, ratio));
        QCOMPARE(view->sprites().count(), fresh.count());
    }

    void aStyleChangedMidPreparationDrawsTheNewStyle_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    void aStyleChangedMidPreparationDrawsTheNewStyle()
    {
        QFETCH(qreal, ratio);
        ImageCache::clearAll();
        ZuvballScenePreparation& preparation = ZuvballScenePreparation::shared();
        preparation.prepare({ZuvballMachineStyle::stickerPet, sceneSize, ratio}, firstInputs());
        // The person chose the toy while the pet was being prepared: the toy's resting form, never the pet.
        kittest::ManualClock time;
        auto view = sceneView(ZuvballMachineStyle::toyRender, time.clock);
        const QImage first = firstFrame(*view, ratio);
        QVERIFY(sameWithinALevel(first, restingForm(ratio)));
        // The frame after they are ready takes the toy's cached images, never the pet's.
        QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), workerWaitMs);
        const QImage second = frameFadedIn(*view, time, ratio);
        ZuvballSceneSprites fresh;
        QVERIFY(sameWithinALevel(second, drawn(ZuvballMachineStyle::toyRender, fresh, ratio)));
        QCOMPARE(view->sprites().count(), fresh.count());
        // The pet's preparation was told to stop and is never taken, even for a pet drawn later.
        ZuvballSceneSprites late;
        QVERIFY(!preparation.takeInto(late, {ZuvballMachineStyle::stickerPet, sceneSize, ratio}));
        QCOMPARE(late.count(), 0);
    }

    void aPreparationForAnotherSizeOrRatioIsNotTaken()
    {
        ZuvballScenePreparation preparation;
        const auto style = ZuvballMachineStyle::neonJackpot;
        preparation.prepare({style, sceneSize, 2}, firstInputs());
        ZuvballSceneSprites sprites;
        QVERIFY(!preparation.takeInto(sprites, {style, sceneSize, 1}));
        QVERIFY(!preparation.takeInto(sprites, {style, sceneSize + QSize(1, 0), 2}));
        QCOMPARE(sprites.count(), 0);
    }

    // A view that goes leaves its cached images for the next view of its scene: one of the same style, size
    // and ratio takes every one at its first frame, with no task started, and draws what the gone view drew;
    // a view of another style or ratio takes none (and they are let go), nor does one after every image cache
    // was emptied.
    void aGoneViewsImagesAreTakenByTheNextViewOfItsScene_data()
    {
        QTest::addColumn<ZuvballMachineStyle>("nextStyle");
        QTest::addColumn<qreal>("nextRatio");
        QTest::addColumn<bool>("cachesEmptied");
        QTest::addColumn<bool>("taken");
        const auto pet = ZuvballMachineStyle::stickerPet;
        QTest::newRow("same scene at 2x") << pet << 2.0 << false << true;
        QTest::newRow("another style") << ZuvballMachineStyle::neonJackpot << 2.0 << false << false;
        QTest::newRow("another ratio") << pet << 1.0 << false << false;
        QTest::newRow("caches emptied") << pet << 2.0 << true << false;
    }
    void aGoneViewsImagesAreTakenByTheNextViewOfItsScene()
    {
        QFETCH(ZuvballMachineStyle, nextStyle);
        QFETCH(qreal, nextRatio);
        QFETCH(bool, cachesEmptied);
        QFETCH(bool, taken);
        ImageCache::clearAll();
        ZuvballScenePreparation& preparation = ZuvballScenePreparation::shared();
        constexpr qreal ratio = 2;
        const auto style = ZuvballMachineStyle::stickerPet;
        QImage shown;
        int keptImages = 0;
        kittest::ManualClock time;
        {
            auto view = sceneView(style, time.clock);
            firstFrame(*view, ratio);
            QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), workerWaitMs);
            shown = frameFadedIn(*view, time, ratio);
            keptImages = view->sprites().count();
            QVERIFY(keptImages > 0);
        }
        QVERIFY(preparation.hasCachedImagesFor({style, sceneSize, ratio}));
        if (cachesEmptied)
            ImageCache::clearAll();
        // Asked for ahead, as the pointer comes to the tab: only a scene nobody left is drawn.
        preparation.prepare({nextStyle, sceneSize, nextRatio}, firstInputs());
        QCOMPARE(preparation.isPreparing(), !taken);
        auto next = sceneView(nextStyle, time.clock);
        const QImage first = firstFrame(*next, nextRatio);
        QCOMPARE(next->sprites().count(), taken ? keptImages : 0);
        QVERIFY(!preparation.hasCachedImagesFor({style, sceneSize, ratio}));
        // Taken, the machine at once with no fade; otherwise its resting form while it is made.
        QCOMPARE(next->isFadingIn(), false);
        if (taken)
            QCOMPARE(first, shown);
        else
            QVERIFY(sameWithinALevel(first, restingForm(nextRatio)));
        QVERIFY(
            saveArtifact(first, QStringLiteral("left-by-gone-view-%1.png")
                                    .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'))));
    }

    // An answer that comes back for a preparation let go, or for a target no longer asked, is dropped:
    // nothing waits for the task, and what it drew is never taken.
    void aStaleAnswerIsDropped()
    {
        ZuvballScenePreparation preparation;
        const ZuvballScenePreparation::Target pet{ZuvballMachineStyle::stickerPet, sceneSize, 1};
        const ZuvballScenePreparation::Target toy{ZuvballMachineStyle::toyRender, sceneSize, 1};
        preparation.prepare(pet, firstInputs());
        preparation.cancel();
        QVERIFY(!preparation.isPreparing());
        preparation.prepare(toy, firstInputs());
        preparation.prepare(pet, firstInputs());
        // Every task has ended and its answer has come back.
        QThreadPool::globalInstance()->waitForDone();
        QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), workerWaitMs);
        ZuvballSceneSprites sprites;
        QVERIFY(!preparation.takeInto(sprites, toy));
        QCOMPARE(sprites.count(), 0);
        preparation.prepare(pet, firstInputs());
        QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), workerWaitMs);
        QVERIFY(preparation.takeInto(sprites, pet));
        QVERIFY(sprites.count() > 0);
    }

    // What is given to make alongside the machine runs once, in the task, before the machine's images are
    // handed back; asking again for the same target, under way or prepared, runs it no more.
    void whatIsMadeAlongsideRunsInTheTaskOnce()
    {
        ZuvballScenePreparation preparation;
        const ZuvballScenePreparation::Target pet{ZuvballMachineStyle::stickerPet, sceneSize, 2};
        auto runs = std::make_shared<std::atomic<int>>(0);
        auto onMainThread = std::make_shared<std::atomic<bool>>(false);
        QThread* mainThread = QThread::currentThread();
        const auto alongside = [runs, onMainThread, mainThread] {
            runs->fetch_add(1);
            if (QThread::currentThread() == mainThread)
                onMainThread->store(true);
        };
        preparation.prepare(pet, firstInputs(), nullptr, alongside);
        preparation.prepare(pet, firstInputs(), nullptr, alongside);
        QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), workerWaitMs);
        QCOMPARE(runs->load(), 1);
        QVERIFY(!onMainThread->load());
        preparation.prepare(pet, firstInputs(), nullptr, alongside);
        QVERIFY(!preparation.isPreparing());
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(runs->load(), 1);
        ZuvballSceneSprites sprites;
        QVERIFY(preparation.takeInto(sprites, pet));
    }
};

QTEST_MAIN(TestScenePrepare)
#include "tst_scene_prepare.moc"
