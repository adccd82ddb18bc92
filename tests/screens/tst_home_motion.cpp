// The home section's motion, frame by frame on a frame clock the test moves: the door is made with its
// magnets in place, and a new zuvmotion moves them to their new places with the spring; the magnet card
// arrives with the arrival spring (a fade with reduced motion) and leaves with the spring when its magnet is
// pressed again, with the fade when the card itself is; the partner's mood time fades in and out in either
// setting; and the own creature shrinks about its centre while pressed, as every pressed button's picture
// does.
#include "HomeTestKit.h"
#include "ScreenTestKit.h"

#include "kit/FocusRing.h"
#include "kit/KitEnvironment.h"
#include "kit/Motion.h"
#include "kit/PressButton.h"
#include "kit/creatures/CreatureView.h"
#include "model/Clock.h"
#include "screens/home/FridgeHomeView.h"
#include "screens/home/HomeParts.h"

#include <QTest>

using namespace hometest;
using screentest::FrameTime;

namespace {

class UtcClock final : public Clock
{
public:
    QDateTime now() const override { return at(16, 0); }
    QTimeZone timeZone() const override { return QTimeZone::utc(); }
};

void setReduceMotion(bool reduce)
{
    SystemAppearance appearance = KitEnvironment::shared().appearance();
    appearance.reduceMotion = reduce;
    appearance.colorScheme = ColorScheme::light;
    KitEnvironment::shared().setAppearance(appearance);
}

// The lowest and highest a value reaches over some frames.
struct Extent
{
    double lowest = std::numeric_limits<double>::max();
    double highest = std::numeric_limits<double>::lowest();
    void see(double value)
    {
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
};

} // namespace

class HomeMotionTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<HomeModel> model;
    std::unique_ptr<FrameTime> frames;
    std::unique_ptr<FridgeHomeView> view;
    UtcClock clock;

    void build()
    {
        view = std::make_unique<FridgeHomeView>(
            *model, [] {}, [] {}, nullptr, &clock, &frames->clock);
        view->resize(390, 470);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // The magnets' own arrival ends first.
        frames->run(2);
    }
    template <class T = QWidget> T* find(const QString& name) const
    {
        for (T* widget : view->findChildren<T*>(name))
            if (widget->isVisibleTo(view.get()))
                return widget;
        return nullptr;
    }
    void click(const QString& name)
    {
        auto* button = find<QAbstractButton>(name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // Runs frames for a while, watching a value.
    template <class F> Extent watch(double seconds, F value)
    {
        Extent extent;
        const double end = frames->time + seconds;
        while (frames->time + 1e-9 < end) {
            frames->run(1.0 / 120);
            extent.see(value());
        }
        return extent;
    }

private Q_SLOTS:
    void init()
    {
        setReduceMotion(false);
        model = std::make_unique<HomeModel>();
        model->fill();
        frames = std::make_unique<FrameTime>();
    }

    void cleanup()
    {
        view.reset();
        frames.reset();
        model.reset();
        setReduceMotion(true);
    }

    // The door is made with its magnets in place: none springs in when it first shows.
    void theDoorIsMadeWithItsMagnetsInPlace()
    {
        view = std::make_unique<FridgeHomeView>(
            *model, [] {}, [] {}, nullptr, &clock, &frames->clock);
        view->resize(390, 470);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto* magnet = find<QAbstractButton>(QStringLiteral("magnet-z05"));
        QVERIFY(magnet);
        const QImage first = magnet->grab().toImage();
        frames->run(2);
        QCOMPARE(magnet->grab().toImage(), first);
    }

    // A new zuvmotion moves the others to their new places with the spring, not at once.
    void aNewMessageMovesTheMagnetsWithTheSpring()
    {
        build();
        const auto* magnet = find<QAbstractButton>(QStringLiteral("magnet-z05"));
        QVERIFY(magnet);
        const QPoint before = magnet->geometry().center();
        model->inbox << model->received(QStringLiteral("z12"), at(9, 0), false);
        model->announce();
        QCoreApplication::processEvents();
        frames->run(1.0 / 60);
        const QPoint early = magnet->geometry().center();
        frames->run(3);
        const QPoint settled = magnet->geometry().center();
        QVERIFY2(settled != before, "the magnet has a new place");
        QVERIFY2(early != settled, "it was there at once");
        QVERIFY2(early != before, "it had not started moving");
    }

    void theCardArrivesAndLeavesByItsMagnetWithTheSpring()
    {
        build();
        const double start = frames->time;
        click(QStringLiteral("magnet-z01"));
        QCOMPARE(view->cardPresence(), 0.0);
        // A tenth of a second in, the card is where the arrival spring puts it.
        frames->run(0.1);
        const MotionSegment spring{SpringState{0, 0}, 1, RorAzodov::arrivalSpring, start};
        QVERIFY2(std::abs(view->cardPresence() - spring.valueAt(frames->time)) < 1e-6,
                 qPrintable(QString::number(view->cardPresence())));
        // The spring carries it past its place before it settles: a fade never would.
        const Extent arriving = watch(1.0, [this] { return view->cardPresence(); });
        QVERIFY2(arriving.highest > 1.03, qPrintable(QString::number(arriving.highest)));
        QTRY_VERIFY(view->isCardSettled());
        QCOMPARE(view->cardPresence(), 1.0);
        // Pressing the magnet again sends it away with the spring, past nothing and back.
        click(QStringLiteral("magnet-z01"));
        QVERIFY(!view->selectedMagnetID());
        const Extent leaving = watch(1.0, [this] { return view->cardPresence(); });
        QVERIFY2(leaving.lowest < -0.03, qPrintable(QString::number(leaving.lowest)));
        QVERIFY(!find(QStringLiteral("magnetCard")));
    }

    void pressingTheCardFadesItOut()
    {
        build();
        click(QStringLiteral("magnet-z01"));
        frames->run(1);
        QVERIFY(view->isCardSettled());
        click(QStringLiteral("magnetCard"));
        // The 0.12 s ease in and out: half way at half its time, gone at its end, never beyond.
        frames->run(0.06);
        QVERIFY2(std::abs(view->cardPresence() - 0.5) < 1e-6,
                 qPrintable(QString::number(view->cardPresence())));
        const Extent leaving = watch(0.06, [this] { return view->cardPresence(); });
        QCOMPARE(leaving.lowest, 0.0);
        QVERIFY(!find(QStringLiteral("magnetCard")));
    }

    void withReducedMotionTheCardFades()
    {
        setReduceMotion(true);
        build();
        click(QStringLiteral("magnet-z01"));
        frames->run(0.06);
        QVERIFY2(std::abs(view->cardPresence() - 0.5) < 1e-6,
                 qPrintable(QString::number(view->cardPresence())));
        const Extent arriving = watch(0.5, [this] { return view->cardPresence(); });
        QCOMPARE(arriving.highest, 1.0);
        // Its magnet closes it with the fade too.
        click(QStringLiteral("magnet-z01"));
        const Extent leaving = watch(0.5, [this] { return view->cardPresence(); });
        QCOMPARE(leaving.lowest, 0.0);
    }

    void theMoodTimeFadesInEitherSetting_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void theMoodTimeFadesInEitherSetting()
    {
        QFETCH(bool, reduceMotion);
        setReduceMotion(reduceMotion);
        build();
        click(QStringLiteral("partnerCreature"));
        QVERIFY(view->isPartnerDetailShown());
        frames->run(0.06);
        QVERIFY2(std::abs(view->partnerDetailPresence() - 0.5) < 1e-6,
                 qPrintable(QString::number(view->partnerDetailPresence())));
        const Extent arriving = watch(0.5, [this] { return view->partnerDetailPresence(); });
        QCOMPARE(arriving.highest, 1.0);
        QVERIFY(view->isPartnerDetailSettled());
        click(QStringLiteral("partnerCreature"));
        frames->run(0.06);
        QVERIFY(std::abs(view->partnerDetailPresence() - 0.5) < 1e-6);
        const Extent leaving = watch(0.5, [this] { return view->partnerDetailPresence(); });
        QCOMPARE(leaving.lowest, 0.0);
        QVERIFY(!find(QStringLiteral("partnerMoodTime")));
    }

    void theOwnCreatureShrinksWhilePressed()
    {
        build();
        auto* own = find<PressButton>(QStringLiteral("ownCreature"));
        CreatureView* creature = view->ownCreatureView();
        const QRect rest = creature->geometry();
        // The button keeps room for its focus ring around the creature.
        const int room = int(focus_ring::room);
        QCOMPARE(rest, own->rect().adjusted(room, room, -room, -room));
        QTest::mousePress(own, Qt::LeftButton, {}, own->rect().center());
        // The 0.1 s ease out to 0.96 about the centre.
        frames->run(0.05);
        QVERIFY(view->ownCreatureScale() < 1 && view->ownCreatureScale() > ZuvPressButtonStyle::pressedScale);
        frames->run(0.06);
        QCOMPARE(view->ownCreatureScale(), ZuvPressButtonStyle::pressedScale);
        QCOMPARE(creature->creatureWidth(),
                 home_metrics::ownCreatureSize * ZuvPressButtonStyle::pressedScale);
        const QRect pressed = creature->geometry();
        QVERIFY(pressed.width() < rest.width() && pressed.height() < rest.height());
        QVERIFY2((QPointF(pressed.center()) - QPointF(rest.center())).manhattanLength() <= 1.5,
                 qPrintable(QStringLiteral("%1,%2").arg(pressed.center().x()).arg(pressed.center().y())));
        // Let go: back to its size, and the press was a click that opens the ring.
        QTest::mouseRelease(own, Qt::LeftButton, {}, own->rect().center());
        frames->run(0.2);
        QCOMPARE(view->ownCreatureScale(), 1.0);
        QCOMPARE(creature->geometry(), rest);
        QVERIFY(view->isMoodRingOpen());
    }
};

QTEST_MAIN(HomeMotionTest)
#include "tst_home_motion.moc"
