// A machine's cached images prepared by a pool task ahead of its first frame: they draw what the main thread
// draws, a frame that takes them over keeps nothing new, and what is prepared for something no longer shown
// (another style chosen, the preparation let go) is never taken. A view painted before its images are ready
// draws its frame afresh, keeping nothing, and is repainted from them once they are ready.
#include "SceneTestSupport.h"

#include "kit/CachedDrawing.h"
#include "kit/ImageCache.h"
#include "scenes/ZuvballMachineScene.h"
#include "scenes/ZuvballScenePreparation.h"
#include "scenes/ZuvballSceneView.h"

#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace scenetest;

Q_DECLARE_METATYPE(ZuvballMachineStyle)

namespace {

// Long enough for a worker to draw a machine on a loaded machine under a sanitizer.
constexpr int workerWaitMs = 60'000;

// The play stage's scene: 258 points wide.
constexpr QSize sceneSize{258, 327};

ZuvballSceneInputs firstInputs()
{
    ZuvballSceneInputs inputs;
    inputs.capsules = 3;
    inputs.mascotEmoji = QStringLiteral("🦄");
    inputs.showWindRing = true;
    return inputs;
}

QImage drawn(ZuvballMachineStyle style, ZuvballSceneSprites& sprites, qreal ratio)
{
    return renderScene(*makeZuvballScenePainter(style), firstInputs(), sprites, ColorScheme::light, sceneSize,
                       ratio);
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

// The view's first frame drawn afresh stands for the kept frame: the same machine (keptFrameDiffers), not
// another style's.
QString freshFirstFrameDiffers(const QImage& first, ZuvballMachineStyle style, qreal ratio)
{
    ZuvballSceneSprites kept;
    return keptFrameDiffers(drawn(style, kept, ratio), first);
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

std::unique_ptr<ZuvballSceneView> sceneView(ZuvballMachineStyle style)
{
    auto view = std::make_unique<ZuvballSceneView>(makeZuvballScenePainter(style));
    view->resize(sceneSize);
    view->setInputs(firstInputs(), false);
    return view;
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
        auto view = sceneView(style);
        const QImage first = firstFrame(*view, ratio);
        QCOMPARE(view->sprites().count(), fresh.count());
        ZuvballSceneSprites again;
        QVERIFY(!preparation.takeInto(again, {style, sceneSize, ratio}));
        QVERIFY(sameWithinALevel(first, expected));
    }

    void aViewPaintedBeforeItsImagesAreReadyDrawsAfreshAndItsNextFrameTakesThem_data()
    {
        everyStyleAtBothRatios();
    }
    void aViewPaintedBeforeItsImagesAreReadyDrawsAfreshAndItsNextFrameTakesThem()
    {
        QFETCH(ZuvballMachineStyle, style);
        QFETCH(qreal, ratio);
        ImageCache::clearAll();
        ZuvballScenePreparation& preparation = ZuvballScenePreparation::shared();
        QVERIFY(!preparation.isPreparing());
        auto view = sceneView(style);
        // Nothing prepared: the whole machine is drawn, and nothing kept.
        const QImage first = firstFrame(*view, ratio);
        QCOMPARE(view->sprites().count(), 0);
        const QString differs = freshFirstFrameDiffers(first, style, ratio);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
        QVERIFY(
            saveArtifact(first, QStringLiteral("first-afresh-%1-%2x.png").arg(styleName(style)).arg(ratio)));
        // Its cached images are being made meanwhile; the frame after they are ready takes them and keeps
        // nothing more.
        QVERIFY(preparation.isPreparing());
        ZuvballSceneSprites fresh;
        const QImage expected = drawn(style, fresh, ratio);
        QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), workerWaitMs);
        const QImage second = firstFrame(*view, ratio);
        QCOMPARE(view->sprites().count(), fresh.count());
        QVERIFY(sameWithinALevel(second, expected));
        QVERIFY(firstFrame(*view, ratio) == second);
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
        // The person chose the toy while the pet was being prepared.
        auto view = sceneView(ZuvballMachineStyle::toyRender);
        const QImage first = firstFrame(*view, ratio);
        QVERIFY(freshFirstFrameDiffers(first, ZuvballMachineStyle::toyRender, ratio).isEmpty());
        QVERIFY(!freshFirstFrameDiffers(first, ZuvballMachineStyle::stickerPet, ratio).isEmpty());
        // The frame after they are ready takes the toy's cached images, never the pet's.
        QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), workerWaitMs);
        const QImage second = firstFrame(*view, ratio);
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

    // A view that goes leaves its cached images for the next view of its scene: one of the same style, size and
    // ratio takes every one at its first frame, with no task started, and draws what the gone view drew; a view
    // of another style or ratio takes none (and they are let go), nor does one after every image cache was
    // emptied.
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
        {
            auto view = sceneView(style);
            firstFrame(*view, ratio);
            QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), workerWaitMs);
            shown = firstFrame(*view, ratio);
            keptImages = view->sprites().count();
            QVERIFY(keptImages > 0);
        }
        QVERIFY(preparation.hasCachedImagesFor({style, sceneSize, ratio}));
        if (cachesEmptied)
            ImageCache::clearAll();
        // Asked for ahead, as the pointer comes to the tab: only a scene nobody left is drawn.
        preparation.prepare({nextStyle, sceneSize, nextRatio}, firstInputs());
        QCOMPARE(preparation.isPreparing(), !taken);
        auto next = sceneView(nextStyle);
        const QImage first = firstFrame(*next, nextRatio);
        QCOMPARE(next->sprites().count(), taken ? keptImages : 0);
        QVERIFY(!preparation.hasCachedImagesFor({style, sceneSize, ratio}));
        if (taken)
            QCOMPARE(first, shown);
        else
            QVERIFY(freshFirstFrameDiffers(first, nextStyle, nextRatio).isEmpty());
        QVERIFY(saveArtifact(first, QStringLiteral("left-by-gone-view-%1.png")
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
};

QTEST_MAIN(TestScenePrepare)
#include "tst_scene_prepare.moc"
