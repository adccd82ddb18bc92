// The machine scenes' rules on their numbers, without drawing: the frame, the inputs made safe at entry, the
// implicit animations, and where the shared families put things.
#include "domain/machine/ZuvballDispenseChoreography.h"
#include "domain/machine/ZuvballStageLayout.h"
#include "scenes/ZuvballMachineScene.h"
#include "scenes/ZuvballSceneFrame.h"
#include "scenes/ZuvballSceneMotion.h"
#include "scenes/families/ZuvballCapsule.h"
#include "scenes/families/ZuvballCelebration.h"
#include "scenes/families/ZuvballCrank.h"
#include "scenes/families/ZuvballGumballs.h"
#include "scenes/families/ZuvballWindRing.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>

// Qt Test stores table values as QVariant, so addColumn and QFETCH need these types registered.
// The declarations stand at global scope, since the macro specialises a Qt template and cannot sit
// inside the anonymous namespace below.
Q_DECLARE_METATYPE(ZuvballSceneInputs)
Q_DECLARE_METATYPE(ZuvballMachineStyle)

namespace {

// NaN compares false with everything, itself included, so a result that turns into NaN fails the
// close() checks below instead of slipping through.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The tolerance is absolute, not relative. A NaN on either side fails, and so do two equal
// infinities, because their difference is NaN.
bool close(double a, double b, double tolerance = 1e-9)
{
    return std::abs(a - b) <= tolerance;
}

// Each axis is held to the tolerance separately, so a point may be off by the full tolerance in
// both x and y at once.
bool close(const QPointF& a, const QPointF& b, double tolerance = 1e-9)
{
    return close(a.x(), b.x(), tolerance) && close(a.y(), b.y(), tolerance);
}

// Ten significant digits are enough to read a misplaced point, but a miss near the 1e-9 tolerance
// can print as two equal pairs.
QString describe(const QPointF& p)
{
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 10).arg(p.y(), 0, 'g', 10);
}

// A macro rather than a function, because QVERIFY2 reports the line it stands on and returns from
// the enclosing test when it fails. Both points appear twice in the expansion, so pass expressions
// without side effects. A braced list with commas would be split into several arguments.
#define COMPARE_POINT(actual, expected, tolerance)                                                           \
    QVERIFY2(close((actual), (expected), (tolerance)),                                                       \
             qPrintable(describe(actual) + QStringLiteral(" instead of ") + describe(expected)))

// Works like COMPARE_POINT for single values. Both numbers go through the floating-point form of
// arg(), so pass doubles.
#define COMPARE_NUMBER(actual, expected, tolerance)                                                          \
    QVERIFY2(close((actual), (expected), (tolerance)),                                                       \
             qPrintable(                                                                                     \
                 QStringLiteral("%1 instead of %2").arg((actual), 0, 'g', 12).arg((expected), 0, 'g', 12)))

// The members are filled by position. 118 is also the height of the globe's centre that the tests
// pass along with this heap. The final false lets the balls keep moving under reduced motion;
// stillHeapUnderReducedMotion sets it to true for the opposite case.
ZuvballGumballGeometry neonHeap()
{
    return {27, 118, zuvballHoppingBallLift(ZuvballMachineStyle::neonJackpot), false};
}

// Sets nothing but the speed, so whatever a test then sees move comes from the crank or from
// fields the test sets itself.
ZuvballSceneInputs turning(double crankSpeed)
{
    ZuvballSceneInputs inputs;
    inputs.pose.crankSpeed = crankSpeed;
    return inputs;
}

} // namespace

// Qt Test runs each private slot, and calls a slot of the same name ending in _data first to fill
// its table. QFETCH finds a column by its name and exact type, so the name in addColumn and the
// variable in the test must stay the same. A failed check ends only the current row.
class TestSceneRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- The frame ---

    void scaleFitsTheCanvas_data()
    {
        // The scale is the smaller of width / 300 and height / 380, and the box is the 300 by 380
        // canvas at that scale, centred in the space given. For 300 by 600 the width decides:
        // scale 1, and the spare 220 units of height are split into 110 above and below.
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("box");
        QTest::newRow("twice the canvas") << QSizeF(600, 760) << 2.0 << QRectF(0, 0, 600, 760);
        QTest::newRow("tall: reduced to the canvas") << QSizeF(300, 600) << 1.0 << QRectF(0, 110, 300, 380);
        QTest::newRow("wide") << QSizeF(900, 380) << 1.0 << QRectF(300, 0, 300, 380);
        // An empty size must give a scale of zero and not a division problem further on.
        QTest::newRow("zero") << QSizeF(0, 0) << 0.0 << QRectF(0, 0, 0, 0);
        // The box still gets centred when one side is missing: it has no size but lies at x = 150,
        // the middle of the width.
        QTest::newRow("no height") << QSizeF(300, 0) << 0.0 << QRectF(150, 0, 0, 0);
    }
    void scaleFitsTheCanvas()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, scale);
        QFETCH(QRectF, box);
        QCOMPARE(zuvballSceneScale(size), scale);
        QCOMPARE(zuvballSceneBox(QRectF(QPointF(), size)), box);
    }

    void tiltFollowsTheCrankAndSaturates_data()
    {
        // The turn is the crank speed divided by 700 and held within ±2.2, and the lean is 0.4 of
        // the turn. A speed of 1540 gives exactly 2.2 and a lean of 0.88; faster cranking adds
        // nothing.
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<double>("turn");
        QTest::addColumn<double>("lean");
        QTest::newRow("at rest") << 0.0 << false << 0.0 << 0.0;
        QTest::newRow("700 a second") << 700.0 << false << 1.0 << 0.4;
        QTest::newRow("-1000 a second") << -1000.0 << false << -1000.0 / 700 << -0.4 * 1000 / 700;
        QTest::newRow("saturates at 1540") << 1540.0 << false << 2.2 << 0.88;
        QTest::newRow("5000") << 5000.0 << false << 2.2 << 0.88;
        QTest::newRow("-5000") << -5000.0 << false << -2.2 << -0.88;
        // Reduced motion wins over the speed: the same 5000 that saturates above gives no turn and
        // no lean here.
        QTest::newRow("reduced motion") << 5000.0 << true << 0.0 << 0.0;
    }
    void tiltFollowsTheCrankAndSaturates()
    {
        QFETCH(double, speed);
        QFETCH(bool, reduceMotion);
        QFETCH(double, turn);
        QFETCH(double, lean);
        ZuvballSceneInputs inputs = turning(speed);
        inputs.reduceMotion = reduceMotion;
        const ZuvballSceneFrame frame = zuvballSceneFrame(QRectF(0, 0, 300, 380), inputs);
        COMPARE_NUMBER(frame.tilt, turn, 1e-12);
        COMPARE_NUMBER(frame.lean(), lean, 1e-12);
    }

    void squashFollowsTheDispense()
    {
        // A default pose has no dispense under way, and the squash then falls back to 1, the full
        // height.
        ZuvballStagePose pose;
        QCOMPARE(zuvballSceneSquash(pose), 1.0);
        // The dispense is optional, so it has to be given a value before its members can be set.
        pose.dispense = ZuvballDispenseChoreography::Pose{};
        pose.dispense->cabinetSquash = 0.9;
        QCOMPARE(zuvballSceneSquash(pose), 0.9);
        // Reduced motion removes the tilt, not the squash.
        ZuvballSceneInputs inputs = turning(2000);
        inputs.reduceMotion = true;
        inputs.pose.dispense = pose.dispense;
        const ZuvballSceneFrame frame = zuvballSceneFrame(QRectF(0, 0, 300, 380), inputs);
        QCOMPARE(frame.tilt, 0.0);
        QCOMPARE(frame.squash, 0.9);
        // A squash alone makes the frame count as not upright, even with a tilt of zero. Code that
        // takes a shortcut for upright frames therefore still sees this one as transformed.
        QVERIFY(!frame.isUpright());
    }

    // The squash keeps the bottom edge and shortens the machine; the lean turns about the bottom centre; the
    // turn about the vertical axis keeps the centre.
    void transformKeepsItsAnchors()
    {
        // The frame is filled by hand instead of through zuvballSceneFrame, so box and scale must
        // agree: 600 / 300 and 760 / 380 are both 2. The box starts at (10, 20) so that a
        // transform forgetting the offset would fail.
        ZuvballSceneFrame frame;
        frame.box = QRectF(10, 20, 600, 760);
        frame.scale = 2;
        COMPARE_POINT(frame.transform().map(QPointF(0, 0)), QPointF(10, 20), 1e-9);
        // The canvas's far corner: 10 + 300 × 2 = 610 and 20 + 380 × 2 = 780.
        COMPARE_POINT(frame.transform().map(QPointF(300, 380)), QPointF(610, 780), 1e-9);

        frame.squash = 0.9;
        COMPARE_POINT(frame.transform().map(QPointF(150, 380)), QPointF(310, 780), 1e-9);
        // The top comes down to meet the fixed bottom: 0.9 × 760 = 684, so it lands at 780 - 684 =
        // 96 instead of 20.
        COMPARE_POINT(frame.transform().map(QPointF(150, 0)), QPointF(310, 780 - 0.9 * 760), 1e-9);
        // The width never changes.
        COMPARE_NUMBER(frame.transform().map(QPointF(300, 190)).x() -
                           frame.transform().map(QPointF(0, 190)).x(),
                       600.0, 1e-9);

        // The squash is put back to 1 so that the following checks see the tilt alone.
        frame.squash = 1;
        frame.tilt = 2.2;
        // The bottom centre is the point the tilt must not move. It is checked to a thousandth of
        // a unit here, against 1e-9 for the untilted frame.
        COMPARE_POINT(frame.transform().map(QPointF(150, 380)), QPointF(310, 780), 1e-3);
        // The top centre leans to the right for a positive crank speed.
        QVERIFY(frame.transform().map(QPointF(150, 0)).x() > 310);
        // The opposite sign must lean the other way, which a tilt built from the absolute speed
        // would not do.
        frame.tilt = -2.2;
        QVERIFY(frame.transform().map(QPointF(150, 0)).x() < 310);
    }

    // --- Inputs at the scene's entry ---

    void nonFiniteNumbersReadAsRest_data()
    {
        QTest::addColumn<ZuvballSceneInputs>("inputs");
        QTest::addColumn<ZuvballSceneInputs>("expected");
        // Default inputs serve as the picture of rest, so a bad number has to become the field's
        // default, not merely some finite number.
        const ZuvballSceneInputs rest;
        // All three values are tried because a check for NaN alone would let the infinities
        // through.
        for (const double bad : {notANumber, infinity, -infinity}) {
            // NaN has to be tested first: NaN > 0 is false, so it would otherwise be labelled
            // "-inf" and two rows would share a name.
            const QString tag = std::isnan(bad) ? QStringLiteral("NaN")
                                : bad > 0       ? QStringLiteral("+inf")
                                                : QStringLiteral("-inf");
            // The fields are spoiled together, so a single one left unhandled is enough to fail
            // the row.
            ZuvballSceneInputs inputs;
            inputs.pose.crankAngle = bad;
            inputs.pose.crankSpeed = bad;
            inputs.pose.stirPhase = bad;
            inputs.pose.windProgress = bad;
            inputs.pose.windCharge = bad;
            inputs.pose.celebrationPhase = bad;
            inputs.attract.crankWiggle = bad;
            inputs.attract.glintProgress = bad;
            QTest::newRow(qPrintable(QStringLiteral("pose and attract %1").arg(tag))) << inputs << rest;

            ZuvballSceneInputs dispensing;
            // Filled by position, so the order must follow the struct: the second member is the
            // capsuleVisible flag and the others are numbers. A member added or moved there
            // changes what this line sets.
            dispensing.pose.dispense =
                ZuvballDispenseChoreography::Pose{bad, true, bad, bad, bad, bad, bad, bad, bad, bad};
            // The dispense stays under way and keeps its flag; only its numbers fall back to those
            // of a fresh Pose. Dropping the whole dispense because of one bad number would fail
            // here.
            ZuvballSceneInputs restingDispense;
            restingDispense.pose.dispense = ZuvballDispenseChoreography::Pose{};
            restingDispense.pose.dispense->capsuleVisible = true;
            QTest::newRow(qPrintable(QStringLiteral("dispense %1").arg(tag)))
                << dispensing << restingDispense;
        }
        // Entry replaces non-finite values but does not limit finite ones. A speed of 1e6 passes
        // unchanged although the tilt saturates at 1540, so limits belong to the code that uses
        // each value.
        ZuvballSceneInputs finite;
        finite.pose.crankAngle = -34;
        finite.pose.crankSpeed = 1e6;
        finite.pose.windProgress = 0.4;
        finite.pose.celebrationPhase = 1;
        finite.attract.glintProgress = 0.3;
        finite.capsules = std::numeric_limits<qint64>::max();
        QTest::newRow("finite values kept as they are") << finite << finite;
    }
    void nonFiniteNumbersReadAsRest()
    {
        QFETCH(ZuvballSceneInputs, inputs);
        QFETCH(ZuvballSceneInputs, expected);
        const ZuvballSceneInputs entered = zuvballSceneInputsAtEntry(inputs);
        // NaN never equals NaN, so this comparison also fails if a NaN survives in a compared
        // field.
        QVERIFY(entered == expected);
        // Made safe, equal inputs compare equal, so an unchanged frame is recognised.
        QVERIFY(entered == zuvballSceneInputsAtEntry(inputs));
    }

    void emojiTextsAreCutToOneShortLine_data()
    {
        // Control characters and line separators are removed, then at most eight characters are
        // kept. A character here is what a reader sees as one, however many code points it is made
        // of.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("drawn");
        QTest::newRow("one emoji") << QStringLiteral("🦄") << QStringLiteral("🦄");
        // An empty text stays an empty text; the test reads it through the optional, so it must
        // not turn into a missing value.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("line break") << QStringLiteral("🦊\n🦄") << QStringLiteral("🦊🦄");
        QTest::newRow("carriage return and tab")
            << QStringLiteral("🦊\r\t🦄") << QStringLiteral("🦊🦄");
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("🦊\u2028🦄\u2029") << QStringLiteral("🦊🦄");
        // Both are control characters. The first stands at the very start, so removal cannot rely
        // on a visible character coming before it.
        QTest::newRow("next line and escape") << QStringLiteral("\u0085🦊\u001B") << QStringLiteral("🦊");
        // Four emoji held together by zero-width joiners. The joiners are invisible but must
        // survive the removal of control characters, or the family would fall apart into four
        // people.
        QTest::newRow("joined family is one character")
            << QStringLiteral("👨‍👩‍👧‍👦") << QStringLiteral("👨‍👩‍👧‍👦");
        QTest::newRow("eight kept") << QStringLiteral("🦊🦊🦊🦊🦊🦊🦊🦊")
                                    << QStringLiteral("🦊🦊🦊🦊🦊🦊🦊🦊");
        QTest::newRow("the ninth goes") << QStringLiteral("🦊🦊🦊🦊🦊🦊🦊🦊🦄")
                                        << QStringLiteral("🦊🦊🦊🦊🦊🦊🦊🦊");
        // Nine flags, each made of two code points and four UTF-16 units. Counting code points
        // would keep four flags and counting units only two, while counting whole characters keeps
        // eight and drops the ninth without leaving half of it.
        QTest::newRow("flags count whole")
            << QStringLiteral("🇫🇷🇩🇪🇮🇹🇪🇸🇵🇹🇳🇱🇧🇪🇦🇹🇨🇭") << QStringLiteral("🇫🇷🇩🇪🇮🇹🇪🇸🇵🇹🇳🇱🇧🇪🇦🇹");
        // Plain letters are limited too, so a text far too long for the machine never reaches the
        // drawing.
        QTest::newRow("a long text") << QString(5000, QLatin1Char('x')) << QString(8, QLatin1Char('x'));
        // A digit, a variation selector and an enclosing keycap form one character; losing the
        // selector would change the text.
        QTest::newRow("keycap with its selector") << QStringLiteral("1️⃣") << QStringLiteral("1️⃣");
    }
    void emojiTextsAreCutToOneShortLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, drawn);
        ZuvballSceneInputs inputs;
        // The same text goes into the mascot and the celebration, so each row checks that both are
        // cut by the same rule. The title must come through untouched.
        inputs.mascotEmoji = text;
        inputs.celebration =
            ZuvballCelebration{QUuid::createUuid(), text, QStringLiteral("Title"), true, false};
        const ZuvballSceneInputs entered = zuvballSceneInputsAtEntry(inputs);
        QCOMPARE(*entered.mascotEmoji, drawn);
        QCOMPARE(entered.celebration->emoji, drawn);
        QCOMPARE(entered.celebration->title, QStringLiteral("Title"));
    }

    // --- Implicit animations ---

    void lightsFadeLinearly_data()
    {
        // A fade takes 0.08 s in either direction: 0.04 s into lighting gives 0.5, and 0.02 s into
        // dimming gives 1 - 0.25 = 0.75.
        QTest::addColumn<bool>("from");
        QTest::addColumn<bool>("to");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("level");
        QTest::newRow("lighting, start") << false << true << 0.0 << 0.0;
        QTest::newRow("lighting, halfway") << false << true << 0.04 << 0.5;
        QTest::newRow("lighting, done") << false << true << 0.08 << 1.0;
        QTest::newRow("lighting, long after") << false << true << 3.0 << 1.0;
        QTest::newRow("dimming, a quarter") << true << false << 0.02 << 0.75;
        QTest::newRow("unchanged") << true << true << 0.02 << 1.0;
    }
    void lightsFadeLinearly()
    {
        QFETCH(bool, from);
        QFETCH(bool, to);
        QFETCH(double, elapsed);
        QFETCH(double, level);
        // A clock that does not start at zero shows that the level depends on the time since the
        // change and not on the time itself.
        const double start = 10;
        const ZuvballLightFade fade = ZuvballLightFade::settled(from).retargeted(to, start);
        COMPARE_NUMBER(fade.level(start + elapsed), level, 1e-12);
        // A light whose target did not change is settled at once, as in the "unchanged" row at
        // 0.02 s. Otherwise it settles when the full fade time has passed.
        QCOMPARE(fade.isSettled(start + elapsed), from == to || elapsed >= zuvball_motion::lightFadeSeconds);
    }

    void aLightTurnedBackFadesFromWhereItIs()
    {
        // After 0.02 s of the 0.08 s fade the light stands at 0.25. Turning back must start there;
        // starting from full brightness would make it flash.
        const ZuvballLightFade on = ZuvballLightFade::settled(false).retargeted(true, 0);
        const ZuvballLightFade back = on.retargeted(false, 0.02);
        COMPARE_NUMBER(back.level(0.02), 0.25, 1e-12);
        // Over a whole fade's time again, from there.
        COMPARE_NUMBER(back.level(0.06), 0.125, 1e-12);
        // The second fade began at 0.02 and lasts 0.08 s, so it ends at 0.1.
        COMPARE_NUMBER(back.level(0.1), 0.0, 1e-12);
    }

    void windRingTarget_data()
    {
        // The arc's end is the progress held between 0.001 and 1. The glow is a switch, not a
        // ramp: 1 strictly above 0.75, otherwise 0.
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("arcEnd");
        QTest::addColumn<double>("glow");
        QTest::newRow("at rest: a sliver") << 0.0 << 0.001 << 0.0;
        QTest::newRow("quarter") << 0.25 << 0.25 << 0.0;
        QTest::newRow("0.75 is not charged") << 0.75 << 0.75 << 0.0;
        QTest::newRow("just above 0.75 is") << 0.7501 << 0.7501 << 1.0;
        QTest::newRow("full") << 1.0 << 1.0 << 1.0;
        QTest::newRow("past full closes the circle") << 2.5 << 1.0 << 1.0;
        QTest::newRow("negative: the sliver") << -1.0 << 0.001 << 0.0;
    }
    void windRingTarget()
    {
        QFETCH(double, progress);
        QFETCH(double, arcEnd);
        QFETCH(double, glow);
        const ZuvballWindRingShown shown = zuvballWindRingTarget(progress);
        COMPARE_NUMBER(shown.arcEnd, arcEnd, 1e-12);
        QCOMPARE(shown.glow, glow);
    }

    // Leaving or returning to zero eases out over 0.5 s; changes between non-zero values show at once.
    void windRingEasesOnlyToAndFromZero()
    {
        // A default ease has nothing running. retargeted takes the old progress, the new one and
        // the time, and returns a new ease, so this one can serve as the starting point for each
        // case below.
        const ZuvballWindRingEase still;
        const ZuvballWindRingEase reset = still.retargeted(0.8, 0, 1.0);
        // At the moment of the reset the progress is already 0, yet the ring must still show the
        // old arc and its glow, or it would jump before easing.
        COMPARE_NUMBER(reset.shown(0, 1.0).arcEnd, 0.8, 1e-12);
        COMPARE_NUMBER(reset.shown(0, 1.0).glow, 1.0, 1e-12);
        const double midway = reset.shown(0, 1.25).arcEnd;
        QVERIFY(midway > 0.001 && midway < 0.8);
        // Ease-out: more than half the way is done at half the time.
        QVERIFY(midway < 0.001 + (0.8 - 0.001) / 2);
        // The ease ends at the sliver of 0.001 that a ring at rest shows, not at an arc of zero
        // length.
        COMPARE_NUMBER(reset.shown(0, 1.5).arcEnd, 0.001, 1e-12);
        QVERIFY(!reset.isSettled(1.49));
        QVERIFY(reset.isSettled(1.5));

        const ZuvballWindRingEase start = still.retargeted(0, 0.05, 2.0);
        COMPARE_NUMBER(start.shown(0.05, 2.0).arcEnd, 0.001, 1e-12);
        // The ease heads for the progress of the moment, not for the one it started with: it began
        // towards 0.05, but once its 0.5 s are over it shows the current 0.3.
        COMPARE_NUMBER(start.shown(0.3, 2.5).arcEnd, 0.3, 1e-12);

        // Neither value is zero, so no ease begins and the result equals the still one. While
        // winding, the arc keeps up with the hand.
        const ZuvballWindRingEase winding = still.retargeted(0.4, 0.5, 3.0);
        QCOMPARE(winding, still);
        COMPARE_NUMBER(winding.shown(0.5, 3.0).arcEnd, 0.5, 1e-12);
        // Crossing 0.75 switches the glow at once.
        QCOMPARE(still.retargeted(0.7, 0.8, 3.0).shown(0.8, 3.0).glow, 1.0);
    }

    void counterRollsChangedDigitsOnly_data()
    {
        // With progress p, an outgoing digit has rise -p and opacity 1 - p, and the incoming one
        // rise 1 - p and opacity p. Places count from the right, starting at 0 for the units.
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("visible");
        // Each visible glyph as place:character@rise/opacity.
        QTest::newRow("settled") << qint64(3) << qint64(3) << 1.0 << QStringLiteral("0:3@0/1");
        // At the very start the incoming 4 has no opacity and is left out of the list, just as the
        // outgoing 3 is at the end.
        QTest::newRow("start of 3 to 4") << qint64(3) << qint64(4) << 0.0 << QStringLiteral("0:3@0/1");
        QTest::newRow("middle of 3 to 4")
            << qint64(3) << qint64(4) << 0.5 << QStringLiteral("0:3@-0.5/0.5 0:4@0.5/0.5");
        QTest::newRow("end of 3 to 4") << qint64(3) << qint64(4) << 1.0 << QStringLiteral("0:4@0/1");
        // The tens are 1 before and after, so they stay as one still glyph while the units roll.
        QTest::newRow("tens stand still")
            << qint64(12) << qint64(13) << 0.5 << QStringLiteral("0:2@-0.5/0.5 0:3@0.5/0.5 1:1@0/1");
        // 9 has no tens digit, so the 1 comes in with nothing going out in its place.
        QTest::newRow("a new digit comes up")
            << qint64(9) << qint64(10) << 0.5 << QStringLiteral("0:9@-0.5/0.5 0:0@0.5/0.5 1:1@0.5/0.5");
        // An empty machine shows a 0 rather than no digit at all.
        QTest::newRow("to empty") << qint64(1) << qint64(0) << 1.0 << QStringLiteral("0:0@0/1");
        // The minus sign takes the place after the highest digit, here place 1.
        QTest::newRow("negative") << qint64(-2) << qint64(-2) << 1.0 << QStringLiteral("0:2@0/1 1:-@0/1");
    }
    void counterRollsChangedDigitsOnly()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(double, progress);
        QFETCH(QString, visible);
        // The glyphs are compared as one joined text, so their order is checked too: places from
        // the right, and within a place the outgoing digit before the incoming one.
        QStringList glyphs;
        for (const ZuvballCounterGlyph& glyph : zuvballCounterGlyphs(from, to, progress))
            glyphs << QStringLiteral("%1:%2@%3/%4")
                          .arg(glyph.place)
                          .arg(glyph.character)
                          .arg(glyph.rise)
                          .arg(glyph.opacity);
        QCOMPARE(glyphs.join(QLatin1Char(' ')), visible);
    }

    void counterRollsOnlyWhenAnimated()
    {
        const ZuvballCounterRoll settled = ZuvballCounterRoll::settled(2);
        const ZuvballCounterRoll jump = settled.retargeted(5, false, 1);
        // Without animation the result equals a freshly settled roll, with no trace of the old 2
        // or of the time of change.
        QCOMPARE(jump, ZuvballCounterRoll::settled(5));
        QVERIFY(jump.isSettled(1));
        // An animated change keeps both ends, 2 and 5, and rolls straight from one to the other
        // without stopping at 3 and 4.
        const ZuvballCounterRoll roll = settled.retargeted(5, true, 1);
        QCOMPARE(roll.from, qint64(2));
        QCOMPARE(roll.to, qint64(5));
        QCOMPARE(roll.progress(1), 0.0);
        QVERIFY(!roll.isSettled(1.1));
        QCOMPARE(roll.progress(1 + zuvball_motion::counterRollSeconds), 1.0);
        QVERIFY(roll.isSettled(1 + zuvball_motion::counterRollSeconds));
    }

    void animatorSettlesAndReportsMotion()
    {
        ZuvballSceneAnimator animator;
        ZuvballSceneInputs before;
        before.capsules = 1;
        // reset places the lights and the counter without animating, which is why the animator is
        // settled at any time straight afterwards.
        animator.reset({false, false}, before);
        QVERIFY(animator.isSettled(0));
        ZuvballSceneInputs after = before;
        after.capsules = 2;
        after.pose.windProgress = 0.3;
        // Three things change at once at time 5: the first light goes on, the counter goes from 1
        // to 2 and the wind leaves zero.
        animator.retarget({true, false}, before, after, true, 5);
        QVERIFY(!animator.isSettled(5.01));
        // 0.04 s after the change is half of the light's 0.08 s, while the second light had no
        // change and stays at 0.
        const ZuvballSceneMotion midway = animator.at(after, 5.04);
        COMPARE_NUMBER(midway.lights[0], 0.5, 1e-12);
        QCOMPARE(midway.lights[1], 0.0);
        QCOMPARE(midway.counterFrom, qint64(1));
        QCOMPARE(midway.counterTo, qint64(2));
        // Being settled here means the light's fade and the counter's roll are over too, so
        // neither may last longer than the wind ease.
        QVERIFY(animator.isSettled(5 + zuvball_motion::windEaseSeconds));
        // Once settled, the motion equals the one built directly from the targets, so both ways of
        // asking for a still picture agree.
        QCOMPARE(animator.at(after, 6), ZuvballSceneMotion::settled({true, false}, after));
    }

    // --- Gumballs ---

    void gumballsSitOnTheirSlotsAtRest()
    {
        // Default inputs have no crank speed, no hop and no dispense, so nothing may shift a ball
        // from its slot.
        const auto balls = zuvballGumballs(neonHeap(), QPointF(150, 118), ZuvballSceneInputs{});
        const auto slots = ZuvballStageLayout::gumballSlots(16);
        QCOMPARE(balls.size(), size_t(16));
        for (size_t i = 0; i < balls.size(); ++i) {
            COMPARE_POINT(balls[i].center, QPointF(slots[i].x, slots[i].y), 1e-12);
            // The colour index is simply the ball's number, up to 15; it is not yet reduced to the
            // size of a palette.
            QCOMPARE(balls[i].colorIndex, int(i));
        }
    }

    void gumballWobbleGrowsWithSpeedUpToACap_data()
    {
        // The stir is the absolute speed divided by 300 and at most 1, so turning backwards shakes
        // the balls as much as turning forwards.
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("stir");
        QTest::newRow("at rest") << 0.0 << 0.0;
        QTest::newRow("150: half") << 150.0 << 0.5;
        QTest::newRow("-150: half") << -150.0 << 0.5;
        QTest::newRow("300: full") << 300.0 << 1.0;
        QTest::newRow("2000: still full") << 2000.0 << 1.0;
    }
    void gumballWobbleGrowsWithSpeedUpToACap()
    {
        QFETCH(double, speed);
        QFETCH(double, stir);
        QCOMPARE(zuvballGumballStir(speed), stir);
        // Ball 0 at a stir phase of a quarter turn: sin = 1, cos(1.17 π/2) for the vertical swing.
        ZuvballSceneInputs inputs = turning(speed);
        // A quarter turn puts the sideways swing at its peak, so ball 0 moves by the whole 8 units
        // at full stir. The vertical swing runs 1.17 times as fast: 7 × cos(1.17 π/2) is about
        // -1.85, which is upwards because y grows downwards.
        inputs.pose.stirPhase = 0.25;
        const auto slot = ZuvballStageLayout::gumballSlots(16).front();
        const auto ball = zuvballGumballs(neonHeap(), QPointF(150, 118), inputs).front();
        COMPARE_NUMBER(ball.center.x() - slot.x, 8 * stir, 1e-9);
        COMPARE_NUMBER(ball.center.y() - slot.y, 7 * stir * std::cos(1.17 * std::numbers::pi / 2), 1e-9);
    }

    void oneBallHops_data()
    {
        // An index outside the sixteen balls must lift none of them. Such rows use -1 for the
        // lifted ball, which matches no index in the loop.
        QTest::addColumn<ZuvballMachineStyle>("style");
        QTest::addColumn<std::optional<int>>("hopping");
        QTest::addColumn<int>("lifted");
        QTest::addColumn<double>("height");
        QTest::newRow("neon, ball 3")
            << ZuvballMachineStyle::neonJackpot << std::optional<int>(3) << 3 << 4.0;
        QTest::newRow("pet, ball 3") << ZuvballMachineStyle::stickerPet << std::optional<int>(3) << 3 << 5.0;
        QTest::newRow("toy, ball 3") << ZuvballMachineStyle::toyRender << std::optional<int>(3) << 3 << 4.5;
        // The balls are numbered 0 to 15, so 16 is the first index past the end.
        QTest::newRow("index 16") << ZuvballMachineStyle::neonJackpot << std::optional<int>(16) << -1 << 0.0;
        QTest::newRow("negative") << ZuvballMachineStyle::neonJackpot << std::optional<int>(-1) << -1 << 0.0;
        QTest::newRow("none") << ZuvballMachineStyle::neonJackpot << std::optional<int>() << -1 << 0.0;
    }
    void oneBallHops()
    {
        QFETCH(ZuvballMachineStyle, style);
        QFETCH(std::optional<int>, hopping);
        QFETCH(int, lifted);
        QFETCH(double, height);
        ZuvballGumballGeometry geometry = neonHeap();
        // The heap stays the neon one in every row and only the hop height is taken from the
        // style, so a difference in lift comes from that alone.
        geometry.hopHeight = zuvballHoppingBallLift(style);
        ZuvballSceneInputs inputs;
        inputs.attract.hoppingBall = hopping;
        const auto still = zuvballGumballs(geometry, QPointF(150, 118), ZuvballSceneInputs{});
        const auto hopped = zuvballGumballs(geometry, QPointF(150, 118), inputs);
        for (size_t i = 0; i < still.size(); ++i) {
            // y grows downwards, so a lifted ball has the smaller y and the subtraction gives a
            // positive height.
            const double lift = still[i].center.y() - hopped[i].center.y();
            COMPARE_NUMBER(lift, int(i) == lifted ? height : 0.0, 1e-12);
            QCOMPARE(hopped[i].center.x(), still[i].center.x());
        }
    }

    void globeJitterShakesEvenBallsDownAndOddBallsUp()
    {
        ZuvballSceneInputs inputs;
        inputs.pose.dispense = ZuvballDispenseChoreography::Pose{};
        // The jitter belongs to the dispense, which must exist before it can be set. The crank
        // stands still, so the stir adds nothing to the shift.
        inputs.pose.dispense->globeJitter = 1;
        const auto still = zuvballGumballs(neonHeap(), QPointF(150, 118), ZuvballSceneInputs{});
        const auto shaken = zuvballGumballs(neonHeap(), QPointF(150, 118), inputs);
        // Neighbours move in opposite directions and by different amounts, 2 down and 1.5 up, so
        // the heap shakes instead of shifting as a block.
        for (size_t i = 0; i < still.size(); ++i)
            COMPARE_NUMBER(shaken[i].center.y() - still[i].center.y(), i % 2 == 0 ? 2.0 : -1.5, 1e-12);
    }

    // A style whose balls stand still under reduced motion ignores the stir, the jitter and the hop.
    void stillHeapUnderReducedMotion()
    {
        // The last member, true, is what makes this heap obey reduced motion.
        ZuvballGumballGeometry toy{27.5, 115, 4.5, true};
        // Speed, stir phase, hop and jitter are all set, so a single one that ignores reduced
        // motion would move a ball off its slot.
        ZuvballSceneInputs inputs = turning(900);
        inputs.pose.stirPhase = 0.3;
        inputs.attract.hoppingBall = 2;
        inputs.pose.dispense = ZuvballDispenseChoreography::Pose{};
        inputs.pose.dispense->globeJitter = 1;
        inputs.reduceMotion = true;
        const auto balls = zuvballGumballs(toy, QPointF(150, 115), inputs);
        const auto slots = ZuvballStageLayout::gumballSlots(16);
        for (size_t i = 0; i < balls.size(); ++i)
            COMPARE_POINT(balls[i].center, QPointF(slots[i].x, slots[i].y), 1e-12);
        // The neon heap keeps moving under reduced motion.
        QVERIFY(zuvballGumballs(neonHeap(), QPointF(150, 118), inputs) !=
                zuvballGumballs(neonHeap(), QPointF(150, 118), ZuvballSceneInputs{}));
    }

    void mascotPulsesWithTheCrank_data()
    {
        // The pulse is 1 plus a tenth of the stir: a speed of 150 gives 1 + 0.1 × 0.5 = 1.05, and
        // from 300 on, in either direction, it stays at 1.1.
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("pulse");
        QTest::newRow("at rest") << 0.0 << 1.0;
        QTest::newRow("150") << 150.0 << 1.05;
        QTest::newRow("-300") << -300.0 << 1.1;
        QTest::newRow("3000") << 3000.0 << 1.1;
    }
    void mascotPulsesWithTheCrank()
    {
        QFETCH(double, speed);
        QFETCH(double, pulse);
        COMPARE_NUMBER(zuvballMascotPulse(speed), pulse, 1e-12);
    }

    // --- The falling capsule ---

    void capsuleFallsAndLands_data()
    {
        QTest::addColumn<ZuvballCapsulePath>("path");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QPointF>("center");
        // The members are the height at the chute, the distance fallen and whether the wiggle
        // stays under reduced motion. Both paths end at the same landing height: 205 + 126 = 212 +
        // 119 = 331.
        const ZuvballCapsulePath neon{205, 126, true};
        const ZuvballCapsulePath toy{212, 119, false};
        QTest::newRow("neon, at the chute") << neon << 0.0 << false << QPointF(150, 205);
        QTest::newRow("neon, landed") << neon << 1.0 << false << QPointF(150, 331);
        QTest::newRow("toy, landed") << toy << 1.0 << false << QPointF(150, 331);
        // Height grows evenly with progress: 205 + 126 / 2 = 268. The sideways positions in these
        // rows fit 3 × sin(3π × progress), which is -3 halfway and so gives x = 147.
        QTest::newRow("neon, halfway, reduced motion keeps the wiggle")
            << neon << 0.5 << true << QPointF(147, 268);
        // The toy path drops the wiggle under reduced motion but still falls: 212 + 119 / 2 =
        // 271.5 with x kept at 150.
        QTest::newRow("toy, halfway, reduced motion: straight") << toy << 0.5 << true << QPointF(150, 271.5);
        QTest::newRow("toy, halfway") << toy << 0.5 << false << QPointF(147, 271.5);
        // The wiggle's first peak: sin(π/2) = 1 gives x = 153, and 205 + 126 / 6 = 226.
        QTest::newRow("a sixth of the way") << neon << 1.0 / 6 << false << QPointF(153, 226);
    }
    void capsuleFallsAndLands()
    {
        QFETCH(ZuvballCapsulePath, path);
        QFETCH(double, progress);
        QFETCH(bool, reduceMotion);
        QFETCH(QPointF, center);
        COMPARE_POINT(zuvballFallingCapsuleCenter(path, progress, reduceMotion), center, 1e-9);
    }

    // --- The celebration ---

    void popCurve_data()
    {
        // The spring is 1 - e^(-6p) × cos(10p): nothing at 0, about 1.18 at a quarter and close to
        // 1 at the end. Under reduced motion it is a plain ramp, twice the phase and at most 1,
        // with no overshoot.
        QTest::addColumn<double>("phase");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<double>("pop");
        QTest::newRow("spring at 0") << 0.0 << false << 0.0;
        QTest::newRow("spring at 0.25 overshoots") << 0.25 << false << 1 - std::exp(-1.5) * std::cos(2.5);
        QTest::newRow("spring at 1") << 1.0 << false << 1 - std::exp(-6.0) * std::cos(10.0);
        QTest::newRow("reduced at 0.25") << 0.25 << true << 0.5;
        QTest::newRow("reduced at 0.5") << 0.5 << true << 1.0;
        QTest::newRow("reduced at 0.9") << 0.9 << true << 1.0;
    }
    void popCurve()
    {
        QFETCH(double, phase);
        QFETCH(bool, reduceMotion);
        QFETCH(double, pop);
        COMPARE_NUMBER(zuvballCelebrationPop(phase, reduceMotion), pop, 1e-12);
        // The expected value above repeats the formula; this fixed bound states the visible
        // effect, that the card really grows past its final size.
        if (!reduceMotion && phase == 0.25)
            QVERIFY(zuvballCelebrationPop(phase, reduceMotion) > 1.17);
    }

    void confettiSeedState_data()
    {
        // The state is the hash's absolute value, with two exceptions in the rows below.
        QTest::addColumn<qint64>("hash");
        QTest::addColumn<quint64>("state");
        // A hash of zero is replaced by a fixed non-zero state.
        QTest::newRow("zero") << qint64(0) << quint64(0xC0FFEE77);
        // The most negative value has no positive counterpart in 64 signed bits, so negating it
        // would overflow; it gets the state 1 instead.
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << quint64(1);
        QTest::newRow("negative") << qint64(-5) << quint64(5);
        QTest::newRow("positive") << qint64(77) << quint64(77);
        QTest::newRow("largest") << std::numeric_limits<qint64>::max()
                                 << quint64(std::numeric_limits<qint64>::max());
    }
    void confettiSeedState()
    {
        QFETCH(qint64, hash);
        QFETCH(quint64, state);
        QCOMPARE(zuvballConfettiState(hash), state);
    }

    void confettiScatterFollowsTheGenerator()
    {
        // A fixed id keeps the scatter the same on each run, so a failure can be repeated.
        const QUuid id(QStringLiteral("{6f1c1d2e-98a4-4c77-9a57-3b0f6cb1d2a4}"));
        // The members used below are the number of pieces, the lowest launch speed, the range
        // added to it, and which pieces are hearts (here each fourth).
        const ZuvballConfettiLook look{12, 60, 80, 4};
        // The starting value cannot be a real opacity, so the check below proves that the call
        // wrote one.
        double opacity = -1;
        const auto pieces = zuvballConfetti(look, id, 0.5, false, &opacity);
        QCOMPARE(pieces.size(), size_t(12));
        // Opacity falls as 1 - 1.2 × phase: 0.4 at a half, and 0 at five sixths as checked further
        // down.
        COMPARE_NUMBER(opacity, 0.4, 1e-12);
        quint64 state = zuvballConfettiState(zuvballConfettiHash(id));
        // The test runs its own copy of the generator. The product overflows on purpose, which is
        // well defined for unsigned numbers. Eight bits from position 40 up are divided by 255, so
        // a draw lies between 0 and 1 with both ends possible.
        const auto draw = [&state] {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return double((state >> 40) & 255) / 255;
        };
        // Flight time is 0.9 of the phase, so a phase of 0.5 gives 0.45.
        const double t = 0.45;
        for (int i = 0; i < 12; ++i) {
            // Each piece takes two draws, the angle first and the speed second. Swapping them, or
            // adding a draw, would change this piece and the ones after it.
            const double theta = draw() * std::numbers::pi - std::numbers::pi;
            const double v = 60 + 80 * draw();
            const ZuvballConfettiPiece& piece = pieces[size_t(i)];
            // Pieces start at (150, 296), rise with 0.6 of their vertical speed and are pulled
            // down by 320 t². Straight up at speed 100: 100 × 0.45 × 0.6 = 27 up and 320 × 0.2025
            // = 64.8 down, so y = 333.8.
            COMPARE_POINT(
                piece.center,
                QPointF(150 + v * t * std::cos(theta), 296 + 0.6 * v * t * std::sin(theta) + 320 * t * t),
                1e-9);
            COMPARE_NUMBER(piece.rotation, theta + 6 * t, 1e-12);
            // Sizes cycle through 3.5, 4.5 and 5.5, and colours through six. Neither uses a draw,
            // so they depend only on the piece's number.
            QCOMPARE(piece.size, 3.5 + i % 3);
            QCOMPARE(piece.colorIndex, i % 6);
            QCOMPARE(piece.heart, i % 4 == 0);
            // Launched upwards.
            QVERIFY(theta >= -std::numbers::pi && theta <= 0);
        }
    }

    void sameIdSameScatterOtherIdOther()
    {
        const ZuvballConfettiLook look{14, 60, 90, 0};
        const QUuid id = QUuid::createUuid();
        QCOMPARE(zuvballConfetti(look, id, 0.3, false), zuvballConfetti(look, id, 0.3, false));
        // An id rebuilt from its text gives the same hash, so the scatter follows the id's value
        // and not one particular object.
        QCOMPARE(zuvballConfettiHash(id), zuvballConfettiHash(QUuid(id.toString())));
        QVERIFY(zuvballConfetti(look, id, 0.3, false) !=
                zuvballConfetti(look, QUuid::createUuid(), 0.3, false));
        // The same id at a later phase moves its pieces; without this, a scatter that ignored the
        // phase would pass the checks above.
        QVERIFY(zuvballConfetti(look, id, 0.3, false) != zuvballConfetti(look, id, 0.4, false));
    }

    void noConfettiBeforeTheStartOrUnderReducedMotion()
    {
        const ZuvballConfettiLook look{12, 60, 80, 0};
        const QUuid id = QUuid::createUuid();
        // Phase 0 counts as not yet begun, the same as a negative one.
        QVERIFY(zuvballConfetti(look, id, 0, false).empty());
        QVERIFY(zuvballConfetti(look, id, -0.1, false).empty());
        QVERIFY(zuvballConfetti(look, id, 0.3, true).empty());
        double opacity = 1;
        // Only the opacity is wanted here. The tolerance is needed because 5 / 6 has no exact
        // binary value, so the result may miss zero by a hair.
        zuvballConfetti(look, id, 5.0 / 6, false, &opacity);
        COMPARE_NUMBER(opacity, 0.0, 1e-12);
    }

    void celebrationShowsOnlyOnceItsPhaseBegins()
    {
        ZuvballSceneInputs inputs;
        // Two conditions must hold together: a celebration to show and a phase above zero. The
        // steps below supply the phase alone, then both, then take the phase away.
        QVERIFY(!zuvballCelebrationShows(inputs));
        inputs.pose.celebrationPhase = 0.4;
        QVERIFY(!zuvballCelebrationShows(inputs));
        inputs.celebration =
            ZuvballCelebration{QUuid::createUuid(), QStringLiteral("⭐"), QStringLiteral("Star")};
        QVERIFY(zuvballCelebrationShows(inputs));
        inputs.pose.celebrationPhase = 0;
        QVERIFY(!zuvballCelebrationShows(inputs));
    }

    void capsuleHalvesFlyApart()
    {
        // The third argument scales the rotation: the top half turns by -28 × 1.1 = -30.8 and the
        // bottom half by 12 × 1.1 = 13.2, so they tumble in opposite directions.
        const ZuvballHalfFlight top = zuvballHalfFlight(true, 0.5, 1.1);
        COMPARE_NUMBER(top.rotation, -28 * 1.1, 1e-12);
        COMPARE_POINT(top.offset, QPointF(-120, -27), 1e-12);
        COMPARE_NUMBER(top.opacity, 0.3, 1e-12);
        const ZuvballHalfFlight bottom = zuvballHalfFlight(false, 0.5, 1.1);
        COMPARE_NUMBER(bottom.rotation, 12 * 1.1, 1e-12);
        COMPARE_POINT(bottom.offset, QPointF(104, 5), 1e-12);
        // At rest the halves lie together at the landing point.
        const ZuvballHalfFlight still = zuvballHalfFlight(true, 0, 0);
        // The top half's offset at rest is 14 units up, not zero, so flight starts from its
        // resting place above the landing point.
        COMPARE_POINT(still.offset, QPointF(0, -14), 1e-12);
        QCOMPARE(still.opacity, 1.0);
    }

    // --- Crank and wind ring ---

    void knobStandsAtItsAngle_data()
    {
        // The knob turns clockwise from the top around (218, 264), at the given fraction of a
        // radius of 44. For 0.66 that is 29.04, so at 0 it stands at 264 - 29.04 = 234.96 and at
        // 90 at x = 218 + 29.04 = 247.04.
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("wiggle");
        QTest::addColumn<double>("distance");
        QTest::addColumn<QPointF>("knob");
        QTest::newRow("neon at 0") << 0.0 << 0.0 << 0.66 << QPointF(218, 234.96);
        QTest::newRow("pet at 0") << 0.0 << 0.0 << 0.62 << QPointF(218, 236.72);
        QTest::newRow("toy at 0") << 0.0 << 0.0 << 0.64 << QPointF(218, 235.84);
        QTest::newRow("neon at 90") << 90.0 << 0.0 << 0.66 << QPointF(247.04, 264);
        // Wiggle and angle are added before the knob is placed: 30 - 30 = 0 puts it back at the
        // top.
        QTest::newRow("30 less a wiggle of 30") << 30.0 << -30.0 << 0.66 << QPointF(218, 234.96);
        QTest::newRow("the wiggle alone") << 0.0 << 180.0 << 0.66 << QPointF(218, 293.04);
        QTest::newRow("leaning back while charged")
            << -34.0 << 0.0 << 0.66
            << QPointF(218 - 29.04 * std::sin(34 * std::numbers::pi / 180),
                       264 - 29.04 * std::cos(34 * std::numbers::pi / 180));
        // 450 is one full turn and 90 more, so the knob stands where it does at 90.
        QTest::newRow("beyond a turn") << 450.0 << 0.0 << 0.66 << QPointF(247.04, 264);
    }
    void knobStandsAtItsAngle()
    {
        QFETCH(double, angle);
        QFETCH(double, wiggle);
        QFETCH(double, distance);
        QFETCH(QPointF, knob);
        ZuvballSceneInputs inputs;
        inputs.pose.crankAngle = angle;
        inputs.attract.crankWiggle = wiggle;
        const double theta = zuvballCrankAngle(inputs);
        // The sum is returned as it is, not reduced to one turn: 450 stays 450.
        QCOMPARE(theta, angle + wiggle);
        COMPARE_POINT(zuvball_crank::center + zuvballCrankKnobOffset(theta, distance * zuvball_crank::radius),
                      knob, 1e-9);
    }

    void leadDotRidesTheArcsEnd_data()
    {
        // The dot appears strictly above 0.02 and runs on a circle of radius 54 around the crank's
        // centre. Its angle is progress × 360 - 90, so 0 would be at the top, and it moves
        // clockwise because y grows downwards.
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<QPointF>("at");
        QTest::newRow("at rest") << 0.0 << false << QPointF();
        QTest::newRow("0.02") << 0.02 << false << QPointF();
        QTest::newRow("just above 0.02")
            << 0.0201 << true
            << QPointF(54 * std::cos((0.0201 * 360 - 90) * std::numbers::pi / 180),
                       54 * std::sin((0.0201 * 360 - 90) * std::numbers::pi / 180));
        QTest::newRow("quarter: three o'clock") << 0.25 << true << QPointF(54, 0);
        QTest::newRow("half: six o'clock") << 0.5 << true << QPointF(0, 54);
        QTest::newRow("full: twelve o'clock") << 1.0 << true << QPointF(0, -54);
    }
    void leadDotRidesTheArcsEnd()
    {
        QFETCH(double, progress);
        QFETCH(bool, shows);
        QFETCH(QPointF, at);
        const std::optional<QPointF> dot = zuvballWindLeadDot(progress);
        // This comes first, because a missing dot then ends the test here and the dereference at
        // 0.25 below is reached only with a dot present.
        QCOMPARE(dot.has_value(), shows);
        if (dot)
            COMPARE_POINT(*dot, at, 1e-9);
        if (progress == 0.25)
            COMPARE_POINT(zuvball_crank::center + *dot, QPointF(272, 264), 1e-9);
    }

    void ringGlowBetweenCalmAndCharged()
    {
        // The two looks differ in alpha and radius only, so the halfway glow shows both being
        // mixed: (3 + 7) / 2 = 5 and (100 + 240) / 2 = 170.
        ZuvballWindRingLook look;
        look.calmGlow = {QColor(255, 0, 0, 100), 3};
        look.chargedGlow = {QColor(255, 0, 0, 240), 7};
        // The ends must give back the exact looks, with no rounding from the mixing.
        QCOMPARE(zuvballWindRingGlow(look, 0), look.calmGlow);
        QCOMPARE(zuvballWindRingGlow(look, 1), look.chargedGlow);
        const ZuvballRingGlow half = zuvballWindRingGlow(look, 0.5);
        COMPARE_NUMBER(half.radius, 5.0, 1e-12);
        QCOMPARE(half.color.alpha(), 170);
    }

    // The style menu switches among all three drawings: each style gets its own scene, lights and all.
    void eachStyleHasItsScene_data()
    {
        // The light count matters beyond this test: a motion holds one level per light target, so
        // a scene and its motion must agree on the number.
        QTest::addColumn<ZuvballMachineStyle>("style");
        QTest::addColumn<int>("lights");
        QTest::newRow("sticker pet: eight beads and the charm") << ZuvballMachineStyle::stickerPet << 9;
        QTest::newRow("toy render: eight bulbs") << ZuvballMachineStyle::toyRender << 8;
        QTest::newRow("neon jackpot: eight bulbs") << ZuvballMachineStyle::neonJackpot << 8;
    }
    void eachStyleHasItsScene()
    {
        QFETCH(ZuvballMachineStyle, style);
        QFETCH(int, lights);
        const std::unique_ptr<ZuvballScenePainter> scene = makeZuvballScenePainter(style);
        // Checked before the first use, so a style without a scene fails its row instead of
        // crashing the whole run.
        QVERIFY(scene);
        QCOMPARE(scene->style(), style);
        QCOMPARE(int(scene->lightTargets(ZuvballSceneInputs{}).size()), lights);
    }
};

// The test class is declared in a source file, so the generated meta-object code has to be
// included after it; without that, the slots could not be found or linked.
QTEST_MAIN(TestSceneRules)
#include "tst_scene_rules.moc"
