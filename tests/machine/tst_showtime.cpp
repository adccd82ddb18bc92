/*
 * Checks the numbers behind the machine's show: the dispense pose at a given time, the places of
 * the gumballs, the names of the styles, the schedule of idle beats, the equality of scene values
 * and the lights of the marquee. No test waits on a clock, because times are passed in as seconds
 * and the pseudo-random values come from seeded generators, so results repeat exactly. The
 * dispense pose also feeds the marquee tests, where it is one of several inputs that compete for
 * the bulbs. The scheduler is the part that keeps state between calls, so its tests step it in
 * order.
 */
#include "domain/machine/ZuvballAttractScheduler.h"
#include "domain/machine/ZuvballDispenseChoreography.h"
#include "domain/machine/ZuvballMachineStyle.h"
#include "domain/machine/ZuvballStageLayout.h"
#include "domain/machine/ZuvballStagePose.h"

#include <QJsonValue>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using ZuvballDispenseChoreography::pose;
using Pose = ZuvballDispenseChoreography::Pose;

class TestShowtime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A time before the start gives the default pose in both modes. Scale factors and opacity rest
    // at 1, not 0, so a default pose leaves the drawing unchanged.
    void beforeTheDispenseEverythingRests()
    {
        QCOMPARE(pose(-0.1, false), Pose{});
        QCOMPARE(pose(-0.1, true), Pose{});
        const Pose rest;
        QCOMPARE(rest.cabinetSquash, 1.0);
        QCOMPARE(rest.capsuleOpacity, 1.0);
        QCOMPARE(rest.capsuleSquash, 1.0);
        QVERIFY(!rest.capsuleVisible);
    }

    // Checks where the parts of the full choreography begin and end. The capsule shows from 0.05 s
    // and arrives at 0.7 s, and the sparkles run from 1.05 s to 1.4 s.
    void fullChoreographyKeyFrames()
    {
        const Pose start = pose(0, false);
        QCOMPARE(start.marqueeFlash, 1.0);
        QVERIFY(!start.capsuleVisible);
        QVERIFY(start.cabinetSquash == 1.0);

        QVERIFY(pose(0.05, false).capsuleVisible);
        QVERIFY(pose(0.1, false).cabinetSquash < 1.0);
        // The squash ends by a cut and not by settling: just before 0.25 s the curve still gives
        // about 0.985, and at 0.25 s the value is 1 again.
        QCOMPARE(pose(0.25, false).cabinetSquash, 1.0);

        // Compared with == because the fuzzy comparison of QCOMPARE would also accept a value a
        // hair below 1.
        QVERIFY(pose(0.7, false).capsuleProgress == 1.0);
        // 0.375 s is halfway between 0.05 s and 0.7 s, and a smoothstep passes through 0.5 at its
        // middle.
        QCOMPARE(pose(0.375, false).capsuleProgress, 0.5);
        QVERIFY(pose(0.69, false).capsuleProgress < 1.0);

        const Pose end = pose(1.4, false);
        QCOMPARE(end.sparklePhase, 1.0);
        QCOMPARE(end.flapAngle, 0.0);
        QCOMPARE(pose(1.0, false).sparklePhase, 0.0);
        // (1.225 - 1.05) / 0.35 = 0.5.
        QCOMPARE(pose(1.225, false).sparklePhase, 0.5);
    }

    // Values between the key frames, computed from the curves as written: a damped overshoot
    // ring(u) = 1 - e^(-5u) cos(9u), single sine humps and a smoothstep.
    void curvesFollowTheirFormulas_data()
    {
        // The ring starts at 0, overshoots 1 to about 1.2 near u = 0.29 and then settles close to
        // 1. At u = 1 it is still about 1.006, so a curve that holds its last value rests slightly
        // above its nominal target.
        const auto ring = [](double u) { return 1 - std::exp(-5 * u) * std::cos(9 * u); };
        // The hump takes the time x since its start and its width w: 0 at both ends and 1 at x = w
        // / 2.
        const auto hump = [](double x, double w) { return std::sin(std::numbers::pi * x / w); };
        QTest::addColumn<double>("actual");
        QTest::addColumn<double>("expected");
        // The squash runs its curve over 0.25 s, so 0.1 s becomes u = 0.4 and 0.2 s becomes u =
        // 0.8.
        QTest::newRow("cabinet squash at 0.1") << pose(0.1, false).cabinetSquash << 1 - 0.015 * ring(0.4);
        QTest::newRow("cabinet squash at 0.2") << pose(0.2, false).cabinetSquash << 1 - 0.015 * ring(0.8);
        // The share of the capsule's travel time that has passed, about 0.231. The smoothstep
        // turns it into about 0.135 of the way, since the capsule starts slowly.
        const double s = (0.2 - 0.05) / 0.65;
        QTest::newRow("capsule way at 0.2") << pose(0.2, false).capsuleProgress << s * s * (3 - 2 * s);
        // The first knock starts at 0.12 s, so 0.15 s is a third of the way into its 0.09 s. The
        // sine is then about 0.866 and the squash about 0.931.
        QTest::newRow("first knock at 0.15")
            << pose(0.15, false).capsuleSquash << 1 - 0.08 * hump(0.03, 0.09);
        // The landing starts at 0.70 s and lasts 0.16 s, and the rebound starts at 0.86 s, just as
        // the landing ends.
        QTest::newRow("landing at 0.75") << pose(0.75, false).capsuleSquash << 1 - 0.15 * hump(0.05, 0.16);
        QTest::newRow("rebound at 0.9") << pose(0.9, false).capsuleSquash << 1 - 0.06 * hump(0.04, 0.12);
        // The flap starts opening at 0.55 s and runs its curve over 0.13 s.
        QTest::newRow("flap opening at 0.6") << pose(0.6, false).flapAngle << 55 * ring(0.05 / 0.13);
        // Past 0.68 s the flap holds the last value of the curve, about 55.34 degrees and not 55.
        QTest::newRow("flap open at 0.9") << pose(0.9, false).flapAngle << 55 * ring(1);
        // Closing starts from the held angle, which avoids a jump at 1.0 s. Halfway through its
        // 0.3 s half of that angle is left, about 27.7 degrees.
        QTest::newRow("flap closing at 1.15") << pose(1.15, false).flapAngle << 55 * ring(1) * 0.5;
        QTest::newRow("tray at 0.75") << pose(0.75, false).trayBounce << hump(0.05, 0.18);
        QTest::newRow("globe at 0.8") << pose(0.8, false).globeJitter << hump(0.1, 0.3);
        QTest::newRow("sparkles at 1.1") << pose(1.1, false).sparklePhase << 0.05 / 0.35;
        // The reduced fade runs from 0.1 s to 0.35 s, so 0.15 s is a fifth of it.
        QTest::newRow("reduced fade at 0.15") << pose(0.15, true).capsuleOpacity << 0.2;
        // The reduced sparkles start when the fade ends, at 0.35 s, and take 0.15 s.
        QTest::newRow("reduced sparkles at 0.4") << pose(0.4, true).sparklePhase << 0.05 / 0.15;
    }
    // The rows already hold both results, so the poses are computed while the rows are built and
    // this slot only compares them.
    void curvesFollowTheirFormulas()
    {
        QFETCH(double, actual);
        QFETCH(double, expected);
        // The message prints 17 significant digits, enough to tell any two different doubles
        // apart.
        QVERIFY2(
            std::abs(actual - expected) < 1e-12,
            qPrintable(QStringLiteral("%1 instead of %2").arg(actual, 0, 'g', 17).arg(expected, 0, 'g', 17)));
    }

    void capsuleKnocksDownTheChute_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("squash");
        // The middle of each 90 ms knock dips by 8 %, the landing by 15 %, the rebound by 6 %.
        QTest::newRow("before the first knock") << 0.1 << 1.0;
        // The sampled times are middles, where a hump is deepest: 0.12 + 0.045 = 0.165. Counting
        // back 45 ms from the other three gives starts of 0.26, 0.37 and 0.45 s.
        QTest::newRow("first knock") << 0.165 << 0.92;
        QTest::newRow("second knock") << 0.305 << 0.92;
        QTest::newRow("third knock") << 0.415 << 0.92;
        QTest::newRow("last knock wins the overlap") << 0.495 << 0.92;
        // 0.78 is 0.70 plus half of 0.16, and the rebound at 0.92 is 0.86 plus half of 0.12.
        QTest::newRow("landing") << 0.78 << 0.85;
        QTest::newRow("rebound") << 0.92 << 0.94;
        QTest::newRow("still") << 1.1 << 1.0;
    }
    void capsuleKnocksDownTheChute()
    {
        QFETCH(double, t);
        QFETCH(double, squash);
        QCOMPARE(pose(t, false).capsuleSquash, squash);
    }

    // The rows sit close to the switching points. The first flash is still on at 0.15 s and off at
    // 0.17 s, the second begins after 0.74 s and is on at 0.75 s, and the third is on at 0.90 s
    // after a dark sample at 0.85 s.
    void marqueeFlashesThreeTimes_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("flash");
        QTest::newRow("0.00") << 0.0 << 1.0;
        QTest::newRow("0.15") << 0.15 << 1.0;
        QTest::newRow("0.17") << 0.17 << 0.0;
        QTest::newRow("0.74") << 0.74 << 0.0;
        QTest::newRow("0.75") << 0.75 << 1.0;
        QTest::newRow("0.85") << 0.85 << 0.0;
        QTest::newRow("0.90") << 0.9 << 1.0;
        QTest::newRow("0.98") << 0.98 << 0.0;
    }
    void marqueeFlashesThreeTimes()
    {
        QFETCH(double, t);
        QFETCH(double, flash);
        QCOMPARE(pose(t, false).marqueeFlash, flash);
    }

    void flapTrayAndGlobeMoveOnce()
    {
        QCOMPARE(pose(0.54, false).flapAngle, 0.0);
        // The damped overshoot passes 55 degrees while opening, then the flap closes from 1.0 s to 1.3 s.
        double widest = 0;
        // Steps of 5 ms are fine enough to meet the peak of the overshoot, about 66 degrees near
        // 0.59 s.
        for (double t = 0.55; t < 1.0; t += 0.005)
            widest = std::max(widest, pose(t, false).flapAngle);
        QVERIFY(widest > 55);
        QVERIFY(pose(1.15, false).flapAngle < pose(1.0, false).flapAngle);
        QCOMPARE(pose(1.3, false).flapAngle, 0.0);

        // Tray and globe both start at 0.70 s. The tray moves for 0.18 s with its peak at 0.79 s,
        // and the globe for 0.3 s with its peak at 0.85 s.
        QCOMPARE(pose(0.79, false).trayBounce, 1.0);
        QCOMPARE(pose(0.88, false).trayBounce, 0.0);
        QCOMPARE(pose(0.85, false).globeJitter, 1.0);
        QCOMPARE(pose(1.0, false).globeJitter, 0.0);
        QCOMPARE(pose(0.69, false).globeJitter, 0.0);
    }

    // In the reduced mode the capsule fades in where it lies. The flap stands at a fixed 30
    // degrees in the rows from 0.1 s to 0.35 s and is back at 0 by 0.45 s.
    void reducedChoreographyFadesInPlace_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("flap");
        QTest::addColumn<double>("sparkle");
        QTest::newRow("start") << 0.0 << false << 0.0 << 0.0 << 0.0;
        QTest::newRow("capsule appears") << 0.1 << true << 0.0 << 30.0 << 0.0;
        QTest::newRow("half faded") << 0.225 << true << 0.5 << 30.0 << 0.0;
        QTest::newRow("faded in") << 0.35 << true << 1.0 << 30.0 << 0.0;
        // The sparkles have run for 0.45 - 0.35 = 0.1 s of their 0.15 s.
        QTest::newRow("flap shut") << 0.45 << true << 1.0 << 0.0 << (0.1 / 0.15);
        QTest::newRow("end") << 0.5 << true << 1.0 << 0.0 << 1.0;
    }
    void reducedChoreographyFadesInPlace()
    {
        QFETCH(double, t);
        QFETCH(bool, visible);
        QFETCH(double, opacity);
        QFETCH(double, flap);
        QFETCH(double, sparkle);
        const Pose p = pose(t, true);
        QCOMPARE(p.capsuleVisible, visible);
        QCOMPARE(p.capsuleOpacity, opacity);
        QCOMPARE(p.flapAngle, flap);
        QCOMPARE(p.sparklePhase, sparkle);
        // Progress is 1 from the first frame on, so the capsule never travels. The fields below
        // keep their resting values in every row, which keeps shaking and flashing out of this
        // mode.
        QCOMPARE(p.capsuleProgress, 1.0);
        QCOMPARE(p.cabinetSquash, 1.0);
        QCOMPARE(p.marqueeFlash, 0.0);
        QCOMPARE(p.trayBounce, 0.0);
        QCOMPARE(p.globeJitter, 0.0);
    }

    // Counts are limited to 0 at the low end and to 18 at the high end, the sum of the rows 5 + 4
    // + 3 + 2 + 2 + 2.
    void gumballSlotCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("slots");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("negative") << -4 << 0;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("seventeen") << 17 << 17;
        QTest::newRow("eighteen") << 18 << 18;
        QTest::newRow("a hundred") << 100 << 18;
    }
    void gumballSlotCounts()
    {
        QFETCH(int, count);
        QFETCH(int, slots);
        QCOMPARE(static_cast<int>(ZuvballStageLayout::gumballSlots(count).size()), slots);
    }

    // Rows are centred on x = 150 with 27 between neighbours, and the lowest row lies at y = 170.
    // The tolerances of 5 and 4 are the full reach of the jitter, so the test does not depend on
    // the draws.
    void gumballRowsFillBottomUpLeftToRight()
    {
        const auto slots = ZuvballStageLayout::gumballSlots(7);
        QCOMPARE(slots.size(), size_t(7));
        for (int i = 0; i < 5; ++i) {
            QVERIFY(std::abs(slots[i].y - 170) <= 4);
            QVERIFY(std::abs(slots[i].x - (150 + 27 * (i - 2))) <= 5);
        }
        // The second row is 4 wide; seven gumballs take its leftmost two.
        for (int i = 0; i < 2; ++i) {
            // A row of 4 has its centre between two balls, at index 1.5, so these two sit near x =
            // 109.5 and 136.5. They keep the places of a full row and are not centred as a pair.
            QVERIFY(std::abs(slots[5 + i].y - 146) <= 4);
            QVERIFY(std::abs(slots[5 + i].x - (150 + 27 * (i - 1.5))) <= 5);
        }
    }

    void gumballJitterStaysSmallInEveryRow()
    {
        const auto slots = ZuvballStageLayout::gumballSlots(18);
        // The widths shrink from 5 to 2 and stay there, so the pile narrows to a column two balls
        // wide.
        const std::array<int, 6> widths{5, 4, 3, 2, 2, 2};
        size_t index = 0;
        for (int row = 0; row < 6; ++row) {
            for (int i = 0; i < widths[row]; ++i, ++index) {
                // (width - 1) / 2 is the middle index of the row. Each row lies 24 above the one
                // below it, which puts the sixth at y = 170 - 120 = 50.
                const double x = 150 + 27 * (i - (widths[row] - 1) / 2.0);
                const double y = 170 - 24 * row;
                QVERIFY(std::abs(slots[index].x - x) <= 5);
                QVERIFY(std::abs(slots[index].y - y) <= 4);
            }
        }
    }

    // Slots are numbered through the rows: slot 6 is 5 + 1, so row 1 and column 1, and slot 17
    // comes after 16 balls in the first five rows, so row 5 and column 1.
    void gumballJitterComesFromTheSeededGenerator_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("one gumball") << 1 << 0 << 0 << 0;
        QTest::newRow("seven, second row") << 7 << 6 << 1 << 1;
        QTest::newRow("eighteen, top row") << 18 << 17 << 5 << 1;
        QTest::newRow("a hundred draws as eighteen") << 100 << 9 << 2 << 0;
    }
    void gumballJitterComesFromTheSeededGenerator()
    {
        QFETCH(int, count);
        QFETCH(int, slot);
        QFETCH(int, row);
        QFETCH(int, column);
        // Seeded with the (capped) count; two draws per slot in placing order, one high byte of each.
        quint64 state = static_cast<quint64>(std::min(count, 18)) * 977 + 7053589;
        // Passes over the draws of the earlier slots, 12 of them for slot 6. The unsigned 64-bit
        // type matters, because the generator relies on wrapping around on overflow.
        for (int i = 0; i < 2 * slot; ++i)
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The draw for x comes first and the one for y continues from it. Swapping them would move
        // every ball.
        const quint64 a = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const quint64 b = a * 6364136223846793005ULL + 1442695040888963407ULL;
        const int width = std::max(5 - row, 2);
        // The byte from 0 to 255 is spread over -5 to 5: 0 gives -5 and 255 gives 5. For y below,
        // the same step gives -4 to 4.
        const double x = 150 + 27 * (column - (width - 1) / 2.0) + ((a >> 40) & 255) / 255.0 * 10 - 5;
        const double y = 170 - 24 * row + ((b >> 40) & 255) / 255.0 * 8 - 4;
        const auto placed = ZuvballStageLayout::gumballSlots(count).at(static_cast<size_t>(slot));
        QVERIFY2(std::abs(placed.x - x) < 1e-9 && std::abs(placed.y - y) < 1e-9,
                 qPrintable(QStringLiteral("(%1, %2) instead of (%3, %4)")
                                .arg(placed.x, 0, 'g', 17)
                                .arg(placed.y, 0, 'g', 17)
                                .arg(x, 0, 'g', 17)
                                .arg(y, 0, 'g', 17)));
    }

    // Equal counts give equal places, and counts above 18 share those of 18 because the cap comes
    // before the seeding. The count is the seed, so one more ball also moves the balls already
    // there, here more than 8 of 16.
    void gumballSlotsDependOnlyOnTheCount()
    {
        QCOMPARE(ZuvballStageLayout::gumballSlots(12), ZuvballStageLayout::gumballSlots(12));
        QCOMPARE(ZuvballStageLayout::gumballSlots(40), ZuvballStageLayout::gumballSlots(18));
        const auto sixteen = ZuvballStageLayout::gumballSlots(16);
        const auto seventeen = ZuvballStageLayout::gumballSlots(17);
        int differing = 0;
        for (size_t i = 0; i < sixteen.size(); ++i)
            differing += sixteen[i] == seventeen[i] ? 0 : 1;
        QVERIFY(differing > 8);
    }

    // A style of -1 marks a text that must not parse. Matching is exact, so capitals and the empty
    // text are refused too.
    void machineStyleRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("style");
        QTest::newRow("sticker-pet") << "sticker-pet" << int(ZuvballMachineStyle::stickerPet);
        QTest::newRow("toy-render") << "toy-render" << int(ZuvballMachineStyle::toyRender);
        QTest::newRow("neon-jackpot") << "neon-jackpot" << int(ZuvballMachineStyle::neonJackpot);
        QTest::newRow("capitals") << "Toy-Render" << -1;
        QTest::newRow("unknown") << "retro" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void machineStyleRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, style);
        const auto parsed = json::fromRawValue<ZuvballMachineStyle>(raw);
        if (style < 0) {
            QVERIFY(!parsed);
            // Leaves before the dereferences below, since there is no parsed value in these rows.
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(int(*parsed), style);
        // The way back has to give the same text, so a stored style survives reading and writing.
        QCOMPARE(json::rawValue(*parsed), raw);
    }

    // The encoded form is a JSON string with its quotes. A text that is only the beginning of a
    // style name, such as neon, is an error and not a match.
    void machineStyleCodesAsItsRawValue()
    {
        QCOMPARE(allZuvballMachineStyles.size(), size_t(3));
        QCOMPARE(allZuvballMachineStyles.front(), ZuvballMachineStyle::stickerPet);
        QCOMPARE(json::encode(ZuvballMachineStyle::neonJackpot), QByteArray("\"neon-jackpot\""));
        const auto decoded = json::decodeValue<ZuvballMachineStyle>(QJsonValue(QStringLiteral("toy-render")));
        QVERIFY(decoded.ok());
        QCOMPARE(decoded.value(), ZuvballMachineStyle::toyRender);
        QVERIFY(!json::decodeValue<ZuvballMachineStyle>(QJsonValue(QStringLiteral("neon"))).ok());
    }

    // The beat count rises by one with each step, so steps 4, 8 and so on up to 40 are chases,
    // with and without capsules.
    void attractEveryFourthBeatIsAChase()
    {
        for (int capsules : {0, 3}) {
            ZuvballAttractScheduler scheduler;
            for (int i = 1; i <= 40; ++i) {
                const auto step = scheduler.step(capsules);
                QCOMPARE(scheduler.beatCount, i);
                if (i % 4 == 0)
                    QCOMPARE(step.beat, ZuvballAttractScheduler::Beat::chase);
                // Waits reach from 12 s up to but not including 18 s, because the random share
                // added to the 12 s stays below 1.
                QVERIFY(step.waitNanoseconds >= 12'000'000'000LL);
                QVERIFY(step.waitNanoseconds < 18'000'000'000LL);
            }
        }
    }

    void attractDrawCountsFollowTheCapsules()
    {
        // Count how far each step moved the generator: a chase uses one draw, other beats two (no capsules)
        // or two to three (capsules ready, where a wiggle can end the choice early).
        for (int capsules : {0, 2}) {
            ZuvballAttractScheduler scheduler;
            int wiggles = 0;
            for (int i = 1; i <= 200; ++i) {
                // Kept from before the step so that the loop below can replay the generator on a
                // copy until it meets the new state.
                const quint64 before = scheduler.state;
                const auto step = scheduler.step(capsules);
                int draws = 0;
                // The limit of 5 ends the replay when the states never meet. The count then fails
                // the comparisons instead of the loop running on.
                for (quint64 state = before; state != scheduler.state && draws < 5; ++draws)
                    state = zuvballLcgNext(state);
                wiggles += step.beat == ZuvballAttractScheduler::Beat::wiggle ? 1 : 0;
                if (i % 4 == 0)
                    QCOMPARE(draws, 1);
                else if (capsules == 0)
                    QCOMPARE(draws, 2);
                else
                    QCOMPARE(draws, step.beat == ZuvballAttractScheduler::Beat::wiggle ? 2 : 3);
            }
            // Without capsules a wiggle must never be chosen. With them, 150 of the 200 beats are
            // not chases, and more than 30 of those have to be wiggles.
            if (capsules == 0)
                QCOMPARE(wiggles, 0);
            else
                QVERIFY(wiggles > 30);
        }
    }

    void attractScheduleIsSeeded()
    {
        ZuvballAttractScheduler a;
        ZuvballAttractScheduler b;
        QCOMPARE(a.state, quint64(0x2D7A4F19));
        // The argument cycles through 0, 1 and 2, so both schedulers pass through beats with and
        // without capsules and have to agree on each one.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(a.step(i % 3), b.step(i % 3));
        QCOMPARE(a, b);
        // The first wait comes from one draw of the generator: 12 + 6u seconds, truncated to nanoseconds.
        ZuvballAttractScheduler fresh;
        const quint64 drawn = zuvballLcgNext(fresh.state);
        // Dropping 11 bits leaves 53, as many as a double holds exactly, so u is at least 0 and
        // below 1. A u of 0.5 would give a wait of 15 s.
        const double u = static_cast<double>(drawn >> 11) / std::pow(2.0, 53);
        QCOMPARE(fresh.step(0).waitNanoseconds, static_cast<qint64>((12 + 6 * u) * 1e9));
    }

    // Poses compare by value, field by field in effect: a NaN makes a pose unequal even to itself,
    // while -0.0 equals 0.0. A comparison of raw bytes would get both cases wrong.
    void stagePoseEquality()
    {
        ZuvballStagePose still;
        ZuvballStagePose dispensing = still;
        // A dispense that is present but at rest still differs from no dispense at all.
        dispensing.dispense = Pose{};
        QVERIFY(still != dispensing);
        QVERIFY(still == ZuvballStagePose{});
        ZuvballStagePose nan;
        nan.stirPhase = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!(nan == nan));
        ZuvballStagePose negativeZero;
        negativeZero.crankSpeed = -0.0;
        QVERIFY(negativeZero == still);
    }

    void celebrationsAreTellApartByTheirId()
    {
        const ZuvballCelebration first{QUuid::createUuid(), QStringLiteral("🦄"), QStringLiteral("Unicorn"),
                                       true, true};
        ZuvballCelebration second = first;
        QVERIFY(first == second);
        // Only the id changes, so two celebrations with the same texts and flags remain two
        // different ones.
        second.id = QUuid::createUuid();
        QVERIFY(first != second);
    }

    // An accented letter can be one code point or a base letter with a combining accent. A plain
    // QString comparison calls these different, but here they have to be equal, while case and
    // missing accents still count.
    void celebrationTextsCompareCanonically_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("otherTitle");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same text") << QStringLiteral("Fox") << QStringLiteral("Fox") << true;
        QTest::newRow("composed and decomposed accent")
            << QStringLiteral("Caf\u00e9") << QStringLiteral("Cafe\u0301") << true;
        QTest::newRow("different letters") << QStringLiteral("Cafe") << QStringLiteral("Caf\u00e9") << false;
        QTest::newRow("case differs") << QStringLiteral("fox") << QStringLiteral("Fox") << false;
    }
    void celebrationTextsCompareCanonically()
    {
        QFETCH(QString, title);
        QFETCH(QString, otherTitle);
        QFETCH(bool, equal);
        // Both values share one id, so the texts alone decide the result.
        const QUuid id = QUuid::createUuid();
        const ZuvballCelebration a{id, QStringLiteral("\u2B50"), title, false, true};
        const ZuvballCelebration b{id, QStringLiteral("\u2B50"), otherTitle, false, true};
        QCOMPARE(a == b, equal);
        // The emoji compares the same way.
        const ZuvballCelebration c{id, title, QStringLiteral("Star"), false, true};
        const ZuvballCelebration d{id, otherTitle, QStringLiteral("Star"), false, true};
        QCOMPARE(c == d, equal);
    }

    // Step 0 is a real step of the chase, so it must not be taken for the absence of one.
    void attractStateDistinguishesAbsentFromZero()
    {
        ZuvballAttractState resting;
        ZuvballAttractState chasing;
        chasing.chaseStep = 0;
        QVERIFY(resting != chasing);
        QVERIFY(resting == ZuvballAttractState{});
    }

    // Rows reuse and change the same inputs. Each row stores a copy when it is added, so a later
    // change to party does not reach the rows before it.
    void marqueeBulbs_data()
    {
        QTest::addColumn<ZuvballSceneInputs>("inputs");
        QTest::addColumn<QList<int>>("lit");
        ZuvballSceneInputs none;
        QTest::newRow("nothing running") << none << QList<int>{};
        ZuvballSceneInputs chase;
        // The step wraps around the 8 bulbs: 11 % 8 = 3.
        chase.attract.chaseStep = 11;
        QTest::newRow("chase step 11") << chase << QList<int>{3};
        ZuvballSceneInputs flash = chase;
        // The chase step is still set in this copy, so the row also shows that a flash wins over
        // the chase.
        flash.pose.dispense = pose(0, false);
        QTest::newRow("dispense flash") << flash << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        ZuvballSceneInputs glow;
        glow.attract.steadyGlow = true;
        QTest::newRow("steady glow") << glow << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        ZuvballSceneInputs party = chase;
        party.celebration =
            ZuvballCelebration{QUuid::createUuid(), QStringLiteral("⭐"), QStringLiteral("Star")};
        // While a celebration runs, the whole part of 14 times the phase picks the bulbs: an odd
        // number lights the odd ones and an even number the even ones.
        party.pose.celebrationPhase = 0.1; // whole part of 1.4 is 1: odd bulbs
        QTest::newRow("celebration") << party << QList<int>{1, 3, 5, 7};
        party.pose.celebrationPhase = 0.5; // 7
        QTest::newRow("celebration at 0.5") << party << QList<int>{1, 3, 5, 7};
        party.pose.celebrationPhase = 0.51; // 7.14 truncates to 7
        QTest::newRow("celebration at 0.51") << party << QList<int>{1, 3, 5, 7};
        party.pose.celebrationPhase = 0.58; // 8.12
        QTest::newRow("celebration at 0.58") << party << QList<int>{0, 2, 4, 6};
        party.pose.celebrationPhase = 1;
        QTest::newRow("celebration at its end") << party << QList<int>{0, 2, 4, 6};
        // The model holds a celebration back until the capsule has landed: until its phase starts the chase
        // (or a flash) decides.
        party.pose.celebrationPhase = 0;
        QTest::newRow("celebration waiting") << party << QList<int>{3};
        ZuvballSceneInputs waitingInFlash = party;
        // 0.75 s lies in the second flash of the dispense, while the 0.5 s used further down lies
        // between flashes and leaves the bulbs to the chase.
        waitingInFlash.pose.dispense = pose(0.75, false);
        QTest::newRow("celebration waiting in a flash")
            << waitingInFlash << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        ZuvballSceneInputs waitingBetweenFlashes = party;
        waitingBetweenFlashes.pose.dispense = pose(0.5, false);
        QTest::newRow("celebration waiting between flashes") << waitingBetweenFlashes << QList<int>{3};
        // The phase alone decides, as the lights of every style read it.
        ZuvballSceneInputs phaseOnly = chase;
        phaseOnly.pose.celebrationPhase = 0.58;
        QTest::newRow("phase without a celebration value") << phaseOnly << QList<int>{0, 2, 4, 6};
        ZuvballSceneInputs glowWins = party;
        glowWins.attract.steadyGlow = true;
        glowWins.pose.celebrationPhase = 0.5;
        QTest::newRow("steady glow over a celebration") << glowWins << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        ZuvballSceneInputs tenth;
        tenth.attract.chaseStep = 10;
        QTest::newRow("chase step 10") << tenth << QList<int>{2};
        ZuvballSceneInputs backwards;
        // In C++ the remainder keeps the sign of the dividend, so -3 % 8 is -3, which matches no
        // bulb.
        backwards.attract.chaseStep = -3;
        QTest::newRow("negative chase step") << backwards << QList<int>{};
        // The truncating remainder of a negative multiple of eight is 0: the rule lights bulb 0.
        ZuvballSceneInputs lowest;
        lowest.attract.chaseStep = std::numeric_limits<int>::min();
        QTest::newRow("lowest chase step") << lowest << QList<int>{0};
        ZuvballSceneInputs tinyFlash;
        // The optional needs a value before its field can be set through the arrow. A brightness
        // of 0.01 is enough to light all bulbs, so a flash has no threshold above zero.
        tinyFlash.pose.dispense = Pose{};
        tinyFlash.pose.dispense->marqueeFlash = 0.01;
        QTest::newRow("any flash") << tinyFlash << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        // Phases no pose should carry stay well defined: the chase decides when the phase is not a number,
        // and a phase far beyond its range is never converted to an integer.
        ZuvballSceneInputs notANumber = chase;
        // Comparisons with NaN are false, so the phase does not count as started and chase step 11
        // lights bulb 3.
        notANumber.pose.celebrationPhase = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("phase not a number") << notANumber << QList<int>{3};
        ZuvballSceneInputs endless = chase;
        endless.pose.celebrationPhase = std::numeric_limits<double>::infinity();
        QTest::newRow("infinite phase") << endless << QList<int>{};
        ZuvballSceneInputs huge = chase;
        // Doubles of this size are whole and even, which is why the even bulbs light.
        huge.pose.celebrationPhase = 1e300;
        QTest::newRow("phase past every integer") << huge << QList<int>{0, 2, 4, 6};
    }
    void marqueeBulbs()
    {
        QFETCH(ZuvballSceneInputs, inputs);
        QFETCH(QList<int>, lit);
        QList<int> actual;
        // Bulbs are asked in rising order, so the expected lists have to be sorted as well.
        for (int i = 0; i < zuvballMarqueeBulbCount; ++i)
            if (zuvballMarqueeBulbLit(i, inputs))
                actual.append(i);
        QCOMPARE(actual, lit);
    }

    // The ring shows when the flag is set or when the wind progress is above zero, and either one
    // is enough.
    void sceneStyleRules()
    {
        QCOMPARE(zuvballHoppingBallLift(ZuvballMachineStyle::stickerPet), 5.0);
        QCOMPARE(zuvballHoppingBallLift(ZuvballMachineStyle::toyRender), 4.5);
        QCOMPARE(zuvballHoppingBallLift(ZuvballMachineStyle::neonJackpot), 4.0);
        ZuvballStagePose wound;
        QVERIFY(!zuvballShowsWindRing(false, wound));
        QVERIFY(zuvballShowsWindRing(true, wound));
        wound.windProgress = 0.2;
        QVERIFY(zuvballShowsWindRing(false, wound));
    }
};

QTEST_GUILESS_MAIN(TestShowtime)
#include "tst_showtime.moc"
