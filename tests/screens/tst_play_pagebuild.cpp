// The play page built again as the popover reopens on it: everything drawing keeps was given back when the
// popover closed, yet building the page loads no font and builds no symbol (what an earlier build measured is
// remembered), its style menu waits until it is asked for, and its first frame is the same picture as the
// first build's, at 1x and 2x.
#include "../scenes/PaintedByHand.h"
#include "FontFiles.h"
#include "FullRoom.h"
#include "PlayTestKit.h"

#include "kit/DrawingCaches.h"
#include "kit/ImageCache.h"
#include "kit/Shadow.h"
#include "kit/Symbols.h"
#include "kit/TextMeasures.h"
#include "scenes/ZuvballScenePreparation.h"
#include "scenes/ZuvballSceneView.h"
#include "screens/play/DailyCard.h"
#include "screens/play/PlayRules.h"
#include "screens/play/ZuvballMachineStage.h"

#include <QMenu>
#include <QThreadPool>

using namespace playtest;

class PlayPageBuildTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Computer> computer;
    ZuvballManualScheduler scheduler{100'000};
    RecordingSound sound;
    FrameClock frames;

    // The page as the popover builds it when it opens on play, drawn only at the ratio each picture names (as
    // on a screen of that ratio).
    std::unique_ptr<PlayView> buildPage()
    {
        SectionContext context{computer->model.get(), &computer->timers, &computer->clock, {}, {}};
        auto view =
            std::make_unique<PlayView>(context, nullptr, PlayMachineServices{&scheduler, &sound, &frames});
        view->resize(popoverSize);
        PaintedByHand::install(view.get());
        view->show();
        view->notifyPopoverShown();
        // Laid out as the event loop lays it out before the first frame.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return view;
    }

    static QList<QImage> firstFrames(PlayView* view) { return {pictureAt(view, 1), pictureAt(view, 2)}; }

private Q_SLOTS:
    void initTestCase()
    {
        setLook(ColorScheme::light);
        frames.setManual(true);
        frames.setTimeSource([this] { return scheduler.nowSeconds(); });
        computer = fullroom::startedWithFullRoom();
    }

    void aPageBuiltAgainMeasuresNothingAgainAndLooksTheSame()
    {
        text_measures::forget();
        releaseDrawingCaches();
        QList<QImage> first;
        {
            const std::unique_ptr<PlayView> view = buildPage();
            // The first build of the run measures its texts: it loads their fonts.
            QVERIFY(mappedFontFiles() > 0);
            QVERIFY(view->dailyCard()->showsRevealedTag());
            QCOMPARE(view->dailyCard()->chips().size(), 2);
            for (const AnswerChip* chip : view->dailyCard()->chips())
                QVERIFY(chip->isVisible() && chip->height() >= chip->sizeHint().height());
            first = firstFrames(view.get());
        }
        for (const QImage& picture : first)
            QVERIFY(picture.save(
                artifactDir() + QStringLiteral("/play-built-first-%1x.png").arg(picture.devicePixelRatio())));

        // Every drawing cache given back, as at the start of a run: the machine's preparation that the first
        // frames started has ended too (its worker holds the fonts it loaded until then).
        ZuvballScenePreparation::shared().cancel();
        QThreadPool::globalInstance()->waitForDone();
        releaseDrawingCaches();
        QCOMPARE(mappedFontFiles(), 0);
        // The toolkit's scroll area bounds its hint by lines of the application's default font, which the
        // page never draws in: loaded first, so that the count shows only what the page itself loads.
        QVERIFY(QFontMetrics(QApplication::font()).height() > 0);
        const int defaultFontFiles = mappedFontFiles();
        const std::unique_ptr<PlayView> view = buildPage();
        QCOMPARE(mappedFontFiles(), defaultFontFiles);
        // The symbols went with the rest: measuring its rows builds them again, so that its first frame only
        // draws them.
        QVERIFY(Symbols::cachedShapeCount() > 0);
        QVERIFY(!view->findChild<QMenu*>());
        const QList<QImage> again = firstFrames(view.get());
        for (const QImage& picture : again)
            QVERIFY(picture.save(
                artifactDir() + QStringLiteral("/play-built-again-%1x.png").arg(picture.devicePixelRatio())));
        QCOMPARE(again, first);
    }

    // The page opened again after the popover closed on another section: what the rest of the page drew
    // through the kit (cards, emoji, symbols, the floor glow) and its fonts stayed from its last visit, and
    // its machine's cached images are either those its last view left, taken at once (the tab pressed the
    // instant the pointer reached it, nothing drawn ahead), or, when none were left, made by a pool task as
    // the pointer comes to the tab. The page's first frame then draws no cached image and loads no font
    // itself, and is the same picture as the last visit's.
    void anOpenedPageDrawsItsFirstFrameFromWhatWasKept_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("leftByTheLastView");
        for (const qreal ratio : {1.0, 2.0}) {
            QTest::addRow("pressed at once, %gx", ratio) << ratio << true;
            QTest::addRow("approached, nothing left, %gx", ratio) << ratio << false;
        }
    }

    void anOpenedPageDrawsItsFirstFrameFromWhatWasKept()
    {
        QFETCH(qreal, ratio);
        QFETCH(bool, leftByTheLastView);
        ZuvballScenePreparation& preparation = ZuvballScenePreparation::shared();
        preparation.cancel();
        QImage visited;
        int keptImages = 0;
        {
            // The page's frames once its machine's cached images, made after its first frame, are taken.
            const std::unique_ptr<PlayView> view = buildPage();
            pictureAt(view.get(), ratio);
            QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), 20'000);
            visited = pictureAt(view.get(), ratio);
            keptImages = view->stage()->sceneView()->sprites().count();
            QVERIFY(keptImages > 0);
        }
        const QString row =
            QStringLiteral("%1-%2x").arg(leftByTheLastView ? "pressed" : "approached").arg(ratio);
        QVERIFY(visited.save(artifactDir() + QStringLiteral("/play-opened-visited-%1.png").arg(row)));
        QVERIFY(QFontMetrics(QApplication::font()).height() > 0);
        if (!leftByTheLastView)
            preparation.cancel();
        PlayView::prepareMachine(*computer->model, ratio);
        // Only a machine nobody left is drawn ahead.
        QCOMPARE(preparation.isPreparing(), !leftByTheLastView);
        QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), 20'000);
        const int fontFilesBefore = mappedFontFiles();

        const std::unique_ptr<PlayView> view = buildPage();
        const quint64 rendersBefore = sharedImageCache().renders();
        const QImage first = pictureAt(view.get(), ratio);
        QCOMPARE(sharedImageCache().renders(), rendersBefore);
        QCOMPARE(mappedFontFiles(), fontFilesBefore);
        const int taken = view->stage()->sceneView()->sprites().count();
        QVERIFY(taken > 0);
        // The images the last view left, every one, and none made anew.
        if (leftByTheLastView)
            QCOMPARE(taken, keptImages);
        QVERIFY(first.save(artifactDir() + QStringLiteral("/play-opened-first-%1.png").arg(row)));
        QCOMPARE(first, visited);
    }

    // The machine made ahead from nothing (every drawing cache given back, as after the launch) brings the
    // stage's floor glow under it: made in the same task, it is the picture the glow's first paint would
    // make, and the page's first frame copies it instead of blurring it.
    void theMachineMadeAheadBringsItsFloorGlow_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }

    void theMachineMadeAheadBringsItsFloorGlow()
    {
        QFETCH(qreal, ratio);
        ZuvballScenePreparation& preparation = ZuvballScenePreparation::shared();
        preparation.cancel();
        releaseDrawingCaches();
        PlayView::prepareMachine(*computer->model, ratio);
        QVERIFY(preparation.isPreparing());
        QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), 20'000);

        const std::unique_ptr<PlayView> view = buildPage();
        // The stage's own underlay: the machine card's only one (the card's lies beside the card).
        const QList<ShadowUnderlay*> underlays =
            view->stage()->parentWidget()->findChildren<ShadowUnderlay*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(underlays.size(), 1);
        ShadowUnderlay* glow = underlays.first();
        const quint64 rendersBefore = sharedImageCache().renders();
        const QImage prepared = pictureAt(glow, ratio);
        QCOMPARE(sharedImageCache().renders(), rendersBefore);
        // The same picture as the glow drawn by its own first paint, and a glow it is.
        releaseDrawingCaches();
        const QImage drawnByItself = pictureAt(glow, ratio);
        QVERIFY(sharedImageCache().renders() > rendersBefore);
        QCOMPARE(prepared, drawnByItself);
        QVERIFY(qAlpha(prepared.pixel(prepared.width() / 2, prepared.height() - int(40 * ratio))) > 0);
    }

    // A style pointed at in the style menu is made ahead while the pointer rests on it: picked once it is
    // ready, the machine shows at once in it, with no resting form; the menu closed without a pick lets it
    // go, so nothing of a style not shown is held. Pointing at the style shown makes nothing (its images are
    // the view's own).
    void aStylePointedAtInTheMenuIsReadyWhenPicked_data()
    {
        QTest::addColumn<bool>("picked");
        QTest::newRow("picked") << true;
        QTest::newRow("closed without a pick") << false;
    }
    void aStylePointedAtInTheMenuIsReadyWhenPicked()
    {
        QFETCH(bool, picked);
        constexpr qreal ratio = 2;
        ZuvballScenePreparation& preparation = ZuvballScenePreparation::shared();
        preparation.cancel();
        const std::unique_ptr<PlayView> view = buildPage();
        view->setMachineStyle(ZuvballMachineStyle::neonJackpot);
        pictureAt(view.get(), ratio);
        QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), 20'000);
        pictureAt(view.get(), ratio);
        QVERIFY(view->stage()->sceneView()->sprites().count() > 0);
        const QSize sceneSize = view->stage()->sceneView()->size();

        QMenu* menu = view->styleMenu();
        menu->popup(view->styleButton()->mapToGlobal(QPoint()));
        QTRY_VERIFY(menu->isVisible());
        menu->findChild<QAction*>(QStringLiteral("machineStyle-neon-jackpot"))->hover();
        QVERIFY(!preparation.isPreparing());
        QAction* toy = menu->findChild<QAction*>(QStringLiteral("machineStyle-toy-render"));
        toy->hover();
        QVERIFY(preparation.isPreparing());
        QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), 20'000);
        if (picked) {
            toy->trigger();
            menu->hide();
            const QImage first = pictureAt(view.get(), ratio);
            ZuvballSceneView* scene = view->stage()->sceneView();
            QCOMPARE(scene->scene().style(), ZuvballMachineStyle::toyRender);
            QVERIFY(!scene->isShowingRestingForm());
            QVERIFY(!scene->isFadingIn());
            QVERIFY(scene->sprites().count() > 0);
            QVERIFY(first.save(artifactDir() + QStringLiteral("/play-style-picked-when-ready-2x.png")));
        } else {
            menu->hide();
            QTRY_VERIFY(!menu->isVisible());
            QCoreApplication::processEvents();
            ZuvballSceneSprites sprites;
            QVERIFY(!preparation.takeInto(sprites, {ZuvballMachineStyle::toyRender, sceneSize, ratio}));
            QCOMPARE(sprites.count(), 0);
            QCOMPARE(view->machineStyle(), ZuvballMachineStyle::neonJackpot);
        }
    }

    // The menu made when first asked for is the menu as it was: the three styles, the current one checked.
    void theStyleMenuIsMadeWhenAskedFor()
    {
        const std::unique_ptr<PlayView> view = buildPage();
        QVERIFY(!view->findChild<QMenu*>());
        view->setMachineStyle(ZuvballMachineStyle::toyRender);
        QMenu* menu = view->styleMenu();
        QCOMPARE(view->findChild<QMenu*>(), menu);
        QCOMPARE(view->styleMenu(), menu);
        QStringList checked;
        for (QAction* action : menu->actions())
            if (action->isChecked())
                checked << action->text();
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(checked, QStringList{play_rules::styleTitle(ZuvballMachineStyle::toyRender)});
        view->setMachineStyle(ZuvballMachineStyle::neonJackpot);
        QVERIFY(menu->findChild<QAction*>(QStringLiteral("machineStyle-neon-jackpot"))->isChecked());
    }

    // Opened by a click on a page that has not made it yet, the menu draws its rows' symbols in the text
    // colour of the application's menu look (not the toolkit's default black).
    void aMenuMadeAsItOpensDrawsItsSymbolsInItsOwnTextColour()
    {
        const std::unique_ptr<PlayView> view = buildPage();
        QVERIFY(!view->findChild<QMenu*>());
        QTest::mouseClick(view->styleButton(), Qt::LeftButton, {}, view->styleButton()->rect().center());
        QMenu* menu = view->findChild<QMenu*>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        const QColor text = menu->palette().color(QPalette::Text);
        for (QAction* action : menu->actions()) {
            const QImage symbol = action->icon().pixmap(QSize(16, 16)).toImage();
            int ink = 0;
            for (int y = 0; y < symbol.height(); ++y)
                for (int x = 0; x < symbol.width(); ++x) {
                    const QColor pixel = symbol.pixelColor(x, y);
                    if (pixel.alpha() < 250)
                        continue;
                    ++ink;
                    QVERIFY2(std::abs(pixel.red() - text.red()) <= 2 &&
                                 std::abs(pixel.green() - text.green()) <= 2 &&
                                 std::abs(pixel.blue() - text.blue()) <= 2,
                             qPrintable(pixel.name() + QStringLiteral(" against ") + text.name()));
                }
            QVERIFY2(ink > 4, qPrintable(action->text()));
        }
        menu->hide();
    }
};

QTEST_MAIN(PlayPageBuildTest)
#include "tst_play_pagebuild.moc"
