// The popover at the pixel ratios desktops run at: each section drawn at 1, 1.5 and 2 device pixels a point
// looks like the same popover drawn at twice those pixels and averaged down (text is hinted to each grid, so
// a little differs everywhere; a layer drawn at the wrong size differs by a whole shape). Pictures of every
// section at each ratio, of the play page in each machine style, of the reveal card's first frames and of the
// mood ring arriving, light and dark, are kept with the ratio in their names.
#include "FullRoom.h"
#include "PictureComparison.h"
#include "PlayTestKit.h"

#include "kit/chrome/ZuvTabBar.h"
#include "screens/home/FridgeHomeView.h"
#include "screens/home/HomeRules.h"
#include "screens/home/HomeSection.h"
#include "screens/inbox/BasinInboxView.h"

#include <QTest>

#include <cmath>

using namespace playtest;
using namespace fullroom;

Q_DECLARE_METATYPE(ZuvballMachineStyle)
Q_DECLARE_METATYPE(ColorScheme)

namespace {

QString sectionName(AppSection section)
{
    return json::rawValue(section);
}

QString ratioName(qreal ratio)
{
    return QString::number(ratio) + QLatin1Char('x');
}

QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

void schemeRows()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::newRow("light") << ColorScheme::light;
    QTest::newRow("dark") << ColorScheme::dark;
}

bool save(const QImage& image, const QString& name)
{
    return image.save(artifactDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class ScreenRatioTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Computer> computer;
    std::unique_ptr<PlayScreen> screen;
    FrameTime time;

    // Shows the section with the tab bar come to rest on its tab, so a picture shows the bar as it stays.
    void showSection(AppSection section)
    {
        computer->model->setSelectedSection(section);
        QCoreApplication::processEvents();
        auto* bar = screen->root->findChild<ZuvTabBar*>();
        QVERIFY(bar);
        QTRY_COMPARE(bar->pose(), TabBarPose::resting(bar->selection(), bar->content()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        setLook(ColorScheme::light);
        computer = startedWithFullRoom();
        screen = std::make_unique<PlayScreen>(*computer->model, *computer);
        // The home and inbox sections on a clock of the test's, so their overlays' first frames can be held.
        screen->root.reset();
        PopoverRoot::Parts parts = standardPopoverParts();
        parts.context.timers = &computer->timers;
        parts.context.clock = &computer->clock;
        parts.sections[AppSection::play] = [this](const SectionContext& context,
                                                  QWidget* parent) -> SectionView* {
            return new PlayView(context, parent,
                                PlayMachineServices{&screen->scheduler, &screen->sound, &screen->frames});
        };
        parts.sections[AppSection::home] = [this](const SectionContext& context,
                                                  QWidget* parent) -> SectionView* {
            return new HomeSection(context, parent, &time.clock);
        };
        parts.sections[AppSection::inbox] = [this](const SectionContext& context,
                                                   QWidget* parent) -> SectionView* {
            return new BasinInboxView(context, parent, &time.clock);
        };
        screen->root = std::make_unique<PopoverRoot>(*computer->model, std::move(parts));
        screen->root->resize(popoverSize);
        screen->root->show();
        screen->root->popoverShown();
        QVERIFY(QTest::qWaitForWindowExposed(screen->root.get()));
        QVERIFY(QDir().mkpath(artifactDir()));
    }

    void cleanupTestCase()
    {
        screen.reset();
        computer.reset();
    }

    void cleanup() { setLook(ColorScheme::light); }

    void eachSectionMatchesAFinerPicture_data()
    {
        QTest::addColumn<AppSection>("section");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<ColorScheme>("scheme");
        for (const AppSection section : {AppSection::home, AppSection::play, AppSection::send,
                                         AppSection::inbox, AppSection::create, AppSection::pair})
            for (const qreal ratio : {1.0, 1.5, 2.0})
                for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
                    QTest::newRow(
                        qPrintable(QStringLiteral("%1 %2 %3")
                                       .arg(sectionName(section), ratioName(ratio), schemeName(scheme))))
                        << section << ratio << scheme;
    }

    void eachSectionMatchesAFinerPicture()
    {
        QFETCH(AppSection, section);
        QFETCH(qreal, ratio);
        QFETCH(ColorScheme, scheme);
        setLook(scheme);
        showSection(section);
        QWidget* root = screen->root.get();
        const QImage picture = pictureAt(root, ratio);
        const QImage finer = picturetest::averagedDown(pictureAt(root, 2 * ratio), 2);
        QVERIFY(save(picture, QStringLiteral("ratio-%1-%2-%3")
                                  .arg(sectionName(section), ratioName(ratio), schemeName(scheme))));
        QCOMPARE(finer.size(), picture.size());
        const double share = picturetest::difference(picture, finer, 96).share;
        QVERIFY2(share < 0.01, qPrintable(QStringLiteral("%1% of the pixels differ").arg(share * 100)));
    }

    void thePlayPageInEachStyle_data()
    {
        QTest::addColumn<ZuvballMachineStyle>("style");
        QTest::addColumn<ColorScheme>("scheme");
        for (const ZuvballMachineStyle style :
             {ZuvballMachineStyle::stickerPet, ZuvballMachineStyle::toyRender,
              ZuvballMachineStyle::neonJackpot})
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
                QTest::newRow(qPrintable(json::rawValue(style) + QLatin1Char(' ') + schemeName(scheme)))
                    << style << scheme;
    }

    // At one device pixel a point the machine is painted at 0.86 of a pixel a unit: it matches itself drawn
    // at twice the pixels, its layers and all.
    void thePlayPageInEachStyle()
    {
        QFETCH(ZuvballMachineStyle, style);
        QFETCH(ColorScheme, scheme);
        setLook(scheme);
        showSection(AppSection::play);
        PlayView* view = screen->view();
        QVERIFY(view);
        view->setMachineStyle(style);
        QCoreApplication::processEvents();
        QVERIFY(showsItsStyle(view->stage(), style));
        screen->scrollTo(view->stage());
        QCoreApplication::processEvents();
        const QImage picture = pictureAt(view->stage(), 1);
        QVERIFY(save(pictureAt(screen->root.get(), 1),
                     QStringLiteral("play-style-%1-1x-%2").arg(json::rawValue(style), schemeName(scheme))));
        const QImage finer = picturetest::averagedDown(pictureAt(view->stage(), 2), 2);
        // Edges may sit half a device pixel apart (each drawing snaps the scene to its own pixel grid).
        const double unmatched = double(picturetest::pixelsUnmatchedWithinOnePixel(picture, finer, 48)) /
                                 (double(picture.width()) * picture.height());
        QVERIFY2(unmatched < 0.0015,
                 qPrintable(QStringLiteral("%1% of the pixels match none near them").arg(unmatched * 100)));
    }

    void theRevealCardsFirstFrames_data() { schemeRows(); }

    // Growing from 0.7 of its size, the card shows itself and its shadow over the dimmed inbox, nothing
    // square behind it.
    void theRevealCardsFirstFrames()
    {
        QFETCH(ColorScheme, scheme);
        setLook(scheme);
        setFullMotion();
        showSection(AppSection::inbox);
        auto* inbox = visible<BasinInboxView>(screen->root.get(), QStringLiteral("inboxView"));
        QVERIFY(inbox);
        const QList<RorazodovMessage> sealed = computer->model->unreadMessages();
        QVERIFY(!sealed.isEmpty());
        inbox->crack(sealed.first(), QPointF(inbox->width() / 2.0, inbox->height() / 2.0));
        RevealCard* card = inbox->revealCard();
        QVERIFY(card);
        for (int frame = 0; frame < 3; ++frame)
            time.run(1.0 / 60);
        QVERIFY(!inbox->overlays()->isSettled(card));
        const QImage picture = pictureAt(inbox, 1);
        QVERIFY(save(pictureAt(screen->root.get(), 1),
                     QStringLiteral("reveal-first-frames-1x-") + schemeName(scheme)));
        // Inside the card's widget near its corner (the room it keeps for its shadow), where the growing card
        // does not reach yet: the same as beside the widget.
        const QRect box = card->geometry();
        const QPoint corner = box.topLeft() + QPoint(3, 3);
        const QPoint beside = box.topLeft() - QPoint(3, 3);
        QVERIFY2(std::abs(picture.pixelColor(corner).lightness() - picture.pixelColor(beside).lightness()) <=
                     3,
                 qPrintable(picture.pixelColor(corner).name() + QLatin1Char(' ') +
                            picture.pixelColor(beside).name()));
        inbox->closeReveal();
        time.run(1.0);
    }

    void theMoodRingArriving_data() { schemeRows(); }

    void theMoodRingArriving()
    {
        QFETCH(ColorScheme, scheme);
        setLook(scheme);
        setFullMotion();
        showSection(AppSection::home);
        auto* fridge = visible<FridgeHomeView>(screen->root.get(), QStringLiteral("fridgeHome"));
        QVERIFY(fridge);
        QVERIFY(screen->click(QStringLiteral("ownCreature")));
        MoodRingOverlay* ring = fridge->moodRing();
        QVERIFY(ring);
        for (int frame = 0; frame < 4; ++frame)
            time.run(1.0 / 60);
        const QImage arriving = pictureAt(fridge, 1);
        QVERIFY(save(pictureAt(screen->root.get(), 1),
                     QStringLiteral("mood-ring-arriving-1x-") + schemeName(scheme)));
        time.run(1.0);
        QVERIFY(save(pictureAt(screen->root.get(), 1), QStringLiteral("mood-ring-1x-") + schemeName(scheme)));
        // The ring's shadow fades out around the round disc: no edge where the square about the disc ends.
        const QPointF centre =
            QRectF(ring->picker()->geometry().translated(ring->geometry().topLeft())).center();
        const qreal radius = mood_ring::homeDiameter / 2;
        for (const QPointF& side : {QPointF(-1, 1), QPointF(1, 1)}) {
            const QPoint inside = (centre + QPointF(side.x() * radius / 2, radius - 1)).toPoint();
            const QPoint outside = (centre + QPointF(side.x() * radius / 2, radius + 2)).toPoint();
            QVERIFY2(std::abs(arriving.pixelColor(inside).lightness() -
                              arriving.pixelColor(outside).lightness()) <= 3,
                     qPrintable(arriving.pixelColor(inside).name() + QLatin1Char(' ') +
                                arriving.pixelColor(outside).name()));
        }
        fridge->overlays()->dismiss(ring);
        time.run(1.0);
    }
};

QTEST_MAIN(ScreenRatioTest)
#include "tst_screen_ratio.moc"
