/*
 * Checks an unread-and-presence indicator from its timing up to the pictures handed to a tray.
 * Some tests call the motion, animation and frame pacing functions at chosen times; others render
 * a state, pose and look to an image and probe its pixels, or drive the whole indicator through
 * apply and tick. Time is a plain number or a captured variable, except in the last test, which
 * leaves the indicator its own clock. Order matters within a test: a replaced time source is set
 * before the first apply, because that call starts the animation. The file-level helpers hold
 * constants alone, so one test leaves nothing behind for the next.
 */
#include "shell/indicator/IndicatorFramePacing.h"
#include "shell/indicator/IndicatorMotion.h"
#include "shell/indicator/IndicatorPainter.h"
#include "shell/indicator/MenuBarIndicator.h"
#include "shell/indicator/StatusNotifierPictures.h"
#include "shell/indicator/TrayIconEngine.h"

#include "kit/ZuvColor.h"

#include <QDir>
#include <QIcon>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

constexpr qreal ratio = 4; // large pixels, so probes land well inside thin strokes

// Defaults to the orbitingBuddy style, so tests that leave the style out are all looking at that
// drawing.
MenuBarIndicatorState stateWith(qint64 unread, MenuBarAvailability availability,
                                MenuBarPresenceStyle style = MenuBarPresenceStyle::orbitingBuddy)
{
    return {unread, availability, style, QStringLiteral("Sam is online")};
}

QImage render(const MenuBarIndicatorState& state, IndicatorAnimation::Pose pose = {},
              SystemAppearance look = {})
{
    // The braces fill the frame in the order state, pose, look. At 4 pixels a point the 22-point
    // square comes out 88 pixels wide, which is the scale at() and opaquePixels() count on.
    return renderIndicator({state, pose, look}, ratio);
}

// The pixel under a point given in points.
QColor at(const QImage& image, QPointF point)
{
    // Truncates instead of rounding, so a point names the pixel that contains it: (17.1, 15.2)
    // times 4 is (68.4, 60.8), hence pixel (68, 60).
    return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
}

// Close to `b`, its opacity included (the neutral marks are translucent, a transparent colour means
// "nothing").
bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    // All four channels must agree. Qt::transparent is black with zero alpha, so a probe for
    // "nothing" also rejects a faint pixel that still has a bright colour.
    return std::abs(a.alpha() - b.alpha()) <= tolerance && std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Counts pixels with an alpha above 40 of 255, which leaves out the faint fringe of antialiasing.
// The area is in points and its right and bottom edges are exclusive.
int opaquePixels(const QImage& image, const QRectF& area)
{
    int count = 0;
    // An area may reach past the picture; positions outside it are skipped by the bounds check
    // below before the pixel is read.
    for (int y = int(area.top() * ratio); y < int(area.bottom() * ratio); ++y)
        for (int x = int(area.left() * ratio); x < int(area.right() * ratio); ++x)
            if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && qAlpha(image.pixel(x, y)) > 40)
                ++count;
    return count;
}

void keep(const QImage& image, const QString& name)
{
    // The pictures are kept for a person to look at. No test reads them back, and the result of
    // the save is not looked at, so an unwritable folder does not fail a test.
    const QString folder = qEnvironmentVariable("TWINKELL_TEST_ARTIFACTS", QDir::tempPath()) + "/shell";
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
}

// The square in points that heartRect lays the heart out in, so the geometry probed here belongs
// to the same layout as the rendered picture.
const QSizeF bounds(IndicatorGeometry::indicatorSide, IndicatorGeometry::indicatorSide);

// Panels of the desktops people use, the lightest and the darkest common ones.
const QColor lightPanel(0xf6, 0xf5, 0xf4);
const QColor darkPanel(0x24, 0x24, 0x24);
// Enough contrast for a graphic to be made out (WCAG's mark for non-text).
constexpr qreal readableContrast = 3;

// The icon as the tray shows it on a panel of one colour.
QImage onPanel(const QImage& icon, const QColor& panel)
{
    // The panel is opaque, so after painting each pixel holds the colour a viewer would see.
    // Contrast has to be measured on that colour, not on the icon's own translucent ink.
    QImage composed(icon.size(), QImage::Format_ARGB32_Premultiplied);
    composed.fill(panel);
    QPainter painter(&composed);
    painter.drawImage(0, 0, icon);
    return composed;
}

// The pixels of an icon that stand out from the panel it is shown on.
int readablePixels(const QImage& icon, const QColor& panel)
{
    // Measures against the bare panel colour: a pixel the icon leaves empty has a ratio of 1 and
    // does not count, and neither does ink that blends too closely into the panel.
    const QImage composed = onPanel(icon, panel);
    int count = 0;
    for (int y = 0; y < composed.height(); ++y)
        for (int x = 0; x < composed.width(); ++x)
            if (IndicatorContrast::contrastRatio(composed.pixelColor(x, y), panel) >= readableContrast)
                ++count;
    return count;
}

// The box around the pixels that carry ink.
QRect inkBox(const QImage& image)
{
    // Starts as a null rectangle, which takes on the first pixel's rectangle when united with it.
    // An image without ink returns it still null, with width 0.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

// Qt Test runs the private slots one by one and calls a slot ending in _data first to fill the
// table for its namesake; the test then runs once for each row. The class has no fields, so
// whatever a test needs it builds itself.
class TestMenuBarIndicator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins the curves at their key times. The factors are fractions of a cycle: 4 s for a breath,
    // 0.8 s for a celebration.
    void keyframesPassThroughTheirKeys()
    {
        QCOMPARE(IndicatorMotion::breathingScale(0), 1.0);
        // The peak of the breath: 0.24 of 4 s is 0.96 s. By 2 s the scale is back at 1, and it
        // stays there for the second half.
        QVERIFY(qFuzzyCompare(IndicatorMotion::breathingScale(0.24 * 4), 1.055));
        QCOMPARE(IndicatorMotion::breathingScale(2.0), 1.0);
        QCOMPARE(IndicatorMotion::breathingScale(3.0), 1.0);
        QVERIFY(qFuzzyCompare(IndicatorMotion::breathingScale(4 + 0.96), 1.055)); // repeats

        // The pop overshoots and then dips below rest before settling: 1.22 at 0.176 s, 0.96 at
        // 0.336 s and 1 again at 0.8 s.
        QVERIFY(qFuzzyCompare(IndicatorMotion::celebrationScale(0.22 * 0.8), 1.22));
        QVERIFY(qFuzzyCompare(IndicatorMotion::celebrationScale(0.42 * 0.8), 0.96));
        QCOMPARE(IndicatorMotion::celebrationScale(0.8), 1.0);
        // Smooth: between 1 and the 1.22 peak the scale stays within them.
        for (double t = 0; t <= 0.176; t += 0.01) {
            // Samples run from 0 to 0.17 s, just short of the peak at 0.176 s. A spline that
            // overshoots its keys would leave the range here; the 1e-9 allows for rounding.
            const double s = IndicatorMotion::celebrationScale(t);
            QVERIFY(s >= 1.0 - 1e-9 && s <= 1.22 + 1e-9);
        }

        // A fuzzy comparison with 0.0 has no slack, since its tolerance is relative, so the
        // sparkle has to start at exactly zero opacity.
        QCOMPARE(IndicatorMotion::sparklePose(0).opacity, 0.0);
        // Opacity and scale peak at different moments: full opacity comes at 0.28 s, the largest
        // scale at 0.36 s.
        QVERIFY(qFuzzyCompare(IndicatorMotion::sparklePose(0.35 * 0.8).opacity, 1.0));
        QVERIFY(qFuzzyCompare(IndicatorMotion::sparklePose(0.45 * 0.8).scale, 1.25));
        QCOMPARE(IndicatorMotion::sparklePose(0).rotation, -0.25);
        QCOMPARE(IndicatorMotion::sparklePose(0.8), IndicatorMotion::SparklePose{}); // back at rest
    }

    void breathingRestsThroughTheStillHalf()
    {
        // Zero means the heart is moving now, so there is no rest to wait out. From 2 s on, the
        // answer is what is left of the 4 s cycle: at 3.5 s it is 0.5. At 4.1 s the next breath is
        // already moving and it is zero again.
        QCOMPARE(IndicatorMotion::breathingRestLeft(0.5), 0.0);
        QCOMPARE(IndicatorMotion::breathingRestLeft(2.0), 2.0);
        QCOMPARE(IndicatorMotion::breathingRestLeft(3.5), 0.5);
        QCOMPARE(IndicatorMotion::breathingRestLeft(4.1), 0.0);
    }

    void animationPhases_data()
    {
        // The values streamed into a row must follow the order and types of these columns, and
        // QFETCH finds them by these names.
        QTest::addColumn<bool>("hasUnread");
        QTest::addColumn<bool>("increased");
        QTest::addColumn<bool>("gate");
        QTest::addColumn<int>("phase");
        using Phase = IndicatorAnimation::Phase;
        QTest::newRow("first push with unread breathes") << true << false << true << int(Phase::breathing);
        QTest::newRow("a rise celebrates") << true << true << true << int(Phase::celebrating);
        QTest::newRow("nothing unread is still") << false << false << true << int(Phase::still);
        // The gate outranks the rest: with it closed, even a rise in unread leaves the phase
        // still.
        QTest::newRow("reduce motion keeps it still") << true << true << false << int(Phase::still);
    }
    void animationPhases()
    {
        QFETCH(bool, hasUnread);
        QFETCH(bool, increased);
        QFETCH(bool, gate);
        QFETCH(int, phase);
        IndicatorAnimation animation;
        // A fresh animation gets one push, so the phase depends on these three flags alone and not
        // on an earlier phase.
        animation.apply(hasUnread, increased, gate, 10.0);
        QCOMPARE(int(animation.phase()), phase);
    }

    void celebrationHandsOverToBreathing()
    {
        IndicatorAnimation animation;
        // Starts out breathing, so the rise a second later has a running phase to interrupt.
        animation.apply(true, false, true, 0);
        animation.apply(true, true, true, 1.0);
        QCOMPARE(animation.phase(), IndicatorAnimation::Phase::celebrating);
        // The pose is read at 0.176 s and 0.28 s into the celebration, the moments of the heart's
        // peak of 1.22 and of the sparkle's full opacity.
        QVERIFY(animation.pose(1.0 + 0.176).heartScale > 1.2);
        QVERIFY(animation.pose(1.0 + 0.28).sparkle.opacity > 0.9);

        // A steady push during the celebration does not cut it short.
        animation.apply(true, false, true, 1.4);
        QCOMPARE(animation.phase(), IndicatorAnimation::Phase::celebrating);
        // A second rise restarts it.
        animation.apply(true, true, true, 1.5);
        // The restart at 1.5 s moves the end to 2.3 s. Had the celebration still counted from 1.0
        // s it would have ended at 1.8 s, so finding it alive at 2.2 s proves the restart.
        animation.advance(2.2);
        QCOMPARE(animation.phase(), IndicatorAnimation::Phase::celebrating);
        animation.advance(2.31);
        QCOMPARE(animation.phase(), IndicatorAnimation::Phase::breathing);
        // The sparkle belongs to the celebration, so it has to be gone as soon as breathing takes
        // over.
        QCOMPARE(animation.pose(2.31).sparkle.opacity, 0.0);

        // Clearing the unread stops everything at once.
        animation.apply(false, false, true, 2.5);
        QCOMPARE(animation.phase(), IndicatorAnimation::Phase::still);
        // Equality with a default pose covers every part of it, so neither a half-swollen heart
        // nor a leftover sparkle may remain.
        QCOMPARE(animation.pose(2.5), IndicatorAnimation::Pose{});
    }

    void breathingStepsAreEvenAndNearest_data()
    {
        // The X tray's picture has three scales, 1, 1.0275 and 1.055, and a scale goes to the
        // nearest of them. The borders lie at 1.01375 and 1.04125, which is why 1.01 still shows
        // rest, 1.015 the middle step and 1.042 the peak.
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("shown");
        QTest::newRow("at rest") << 1.0 << 1.0;
        QTest::newRow("a hair above rest") << 1.01 << 1.0;
        QTest::newRow("past a quarter of the swell") << 1.015 << 1.0275;
        QTest::newRow("halfway") << 1.0275 << 1.0275;
        QTest::newRow("past three quarters") << 1.042 << 1.055;
        QTest::newRow("at the peak") << 1.055 << 1.055;
    }
    void breathingStepsAreEvenAndNearest()
    {
        QFETCH(double, scale);
        QFETCH(double, shown);
        QCOMPARE(IndicatorFramePacing::shownBreathingScale(scale), shown);
    }

    // Ties the step times to the curve they come from: the times are compared with worked-out
    // numbers first, then with what the curve itself shows around them.
    void breathingStepsChangeWhereTheScalePassesBetweenThem()
    {
        const auto times = IndicatorFramePacing::breathingStepTimes();
        // Seconds into a breath at which the curve crosses the borders between steps: 1.01375 and
        // 1.04125 going up, then the same two in reverse coming down. The way down is slower,
        // taking 1.04 s against 0.96 s up, so its two crossings lie further apart.
        const std::array<double, 4> expected{0.3133, 0.6467, 1.2994, 1.6606};
        for (std::size_t i = 0; i < times.size(); ++i)
            QVERIFY2(std::abs(times[i] - expected[i]) < 1e-3,
                     qPrintable(QStringLiteral("step %1 at %2 s").arg(i).arg(times[i])));
        // Just before and after each: a different step shows.
        for (const double time : times)
            QVERIFY(IndicatorFramePacing::shownBreathingScale(IndicatorMotion::breathingScale(time - 1e-3)) !=
                    IndicatorFramePacing::shownBreathingScale(IndicatorMotion::breathingScale(time + 1e-3)));
    }

    // A StatusNotifierItem host is shown the breath in one step each way, where the scale passes halfway
    // (0.48 s up, 1.48 s down): rest, a second at the peak, then rest until the next breath. An X tray is
    // shown two steps each way. Both breathe every 4 s.
    void theBreathsScheduleByTray_data()
    {
        QTest::addColumn<bool>("statusNotifier");
        QTest::addColumn<double>("sinceStart"); // seconds since breathing started
        QTest::addColumn<double>("shown");      // the heart scale shown then
        QTest::addColumn<double>("due");        // seconds until the picture changes
        // The top step is the animation's own peak, so both trays show the full swell however few
        // steps they get.
        constexpr double peak = IndicatorMotion::breathingPeakScale;
        // The due times count to the next change of picture, not to the next change of scale. The
        // host's changes fall at 0.48 s and 1.48 s, so from 0 the wait is 0.48 and from 0.5 it is
        // 1.48 - 0.5 = 0.98.
        QTest::newRow("host: a breath begins at rest") << true << 0.0 << 1.0 << 0.48;
        QTest::newRow("host: past halfway up, the peak") << true << 0.5 << peak << 0.98;
        QTest::newRow("host: at the animation's peak") << true << 0.96 << peak << 0.52;
        // Past the last change of a breath the wait runs into the next one: 4 + 0.48 - 1.5 = 2.98.
        QTest::newRow("host: past halfway down, at rest") << true << 1.5 << 1.0 << 2.98;
        QTest::newRow("host: resting until the next breath") << true << 3.0 << 1.0 << 1.48;
        QTest::newRow("host: the next breath swells") << true << 4.5 << peak << 0.98;
        // 60 s is fifteen whole breaths, so the answer must be the same as at 0 and must not have
        // drifted.
        QTest::newRow("host: the fifteenth breath alike") << true << 60.0 << 1.0 << 0.48;
        QTest::newRow("X tray: a breath begins at rest") << false << 0.0 << 1.0 << 0.3133;
        // The same moment as in the host's second row, but with two steps the heart is on its
        // middle scale and the next change is at 0.6467 s, 0.1467 s away.
        QTest::newRow("X tray: the first step up") << false << 0.5 << 1.0275 << 0.1467;
        QTest::newRow("X tray: the peak") << false << 0.96 << peak << 0.3394;
        QTest::newRow("X tray: its next breath") << false << 4.5 << 1.0275 << 0.1467;
    }
    void theBreathsScheduleByTray()
    {
        QFETCH(bool, statusNotifier);
        QFETCH(double, sinceStart);
        QFETCH(double, shown);
        QFETCH(double, due);
        // The step count is the one thing that tells the two trays apart here; the animation
        // underneath is the same.
        const int steps = statusNotifier ? IndicatorFramePacing::statusNotifierBreathingSteps
                                         : IndicatorFramePacing::breathingSteps;
        constexpr double start = 100;
        IndicatorAnimation animation;
        // Unread without a rise goes straight to breathing, so the breath begins at start and
        // sinceStart is the time into it.
        animation.apply(true, false, true, start);
        // The pose is asked for at a time and at a step count, so its heart scale is the paced one
        // and not the smooth scale of the curve.
        const IndicatorAnimation::Pose pose =
            IndicatorFramePacing::shownPose(animation, start + sinceStart, steps);
        QVERIFY2(std::abs(pose.heartScale - shown) < 1e-9,
                 qPrintable(QStringLiteral("scale %1").arg(pose.heartScale)));
        const std::optional<double> next =
            IndicatorFramePacing::nextFrameIn(animation, start + sinceStart, steps);
        // Returns from the test when there is no next frame, which keeps the dereferences below
        // valid.
        QVERIFY(next);
        // The times in the rows are rounded to four decimals, so a millisecond of slack is given.
        QVERIFY2(std::abs(*next - due) < 1e-3, qPrintable(QStringLiteral("due in %1 s").arg(*next)));
        // The picture does change then.
        QVERIFY(IndicatorFramePacing::pacedBreathingScale(sinceStart + *next - 1e-3, steps) !=
                IndicatorFramePacing::pacedBreathingScale(sinceStart + *next + 1e-3, steps));
    }

    // Calls nextFrameIn without a step count, and the breathing rows carry the X tray's two-step
    // times.
    void nextFrameIsDueWhenThePictureChanges_data()
    {
        using Phase = IndicatorAnimation::Phase;
        QTest::addColumn<int>("phase");
        QTest::addColumn<double>("sinceStart"); // seconds since the animation started
        QTest::addColumn<double>("due");        // seconds until the next frame; negative: none
        QTest::newRow("still: none") << int(Phase::still) << 3.0 << -1.0;
        // While celebrating the picture is taken to change all the time, so the wait is one frame
        // at 15 frames a second.
        QTest::newRow("celebrating: every frame") << int(Phase::celebrating) << 0.1 << 1.0 / 15;
        QTest::newRow("a breath begins: the first step up") << int(Phase::breathing) << 0.0 << 0.3133;
        // The moment of a change already counts as on the new step: the wait is for the next one,
        // 0.6467 - 0.3133 = 0.3334, and not zero.
        QTest::newRow("on the first step: the second") << int(Phase::breathing) << 0.3133 << 0.3334;
        QTest::newRow("at the peak: the first step down") << int(Phase::breathing) << 0.96 << 0.3394;
        // 4 - 1.6606 = 2.3394 s are left of this breath, and the next takes 0.3133 s to its first
        // step, 2.6527 s in all.
        QTest::newRow("on the last step: the next breath's first")
            << int(Phase::breathing) << 1.6606 << 2.3394 + 0.3133;
        QTest::newRow("resting: the next breath's first") << int(Phase::breathing) << 3.0 << 1.3133;
        QTest::newRow("a later breath alike") << int(Phase::breathing) << 40.0 << 0.3133;
    }
    void nextFrameIsDueWhenThePictureChanges()
    {
        QFETCH(int, phase);
        QFETCH(double, sinceStart);
        QFETCH(double, due);
        constexpr double start = 100;
        IndicatorAnimation animation;
        // Turns the wanted phase into the push that brings it about: no unread for still, unread
        // for breathing, unread with a rise for celebrating. The gate is open throughout.
        animation.apply(phase != int(IndicatorAnimation::Phase::still),
                        phase == int(IndicatorAnimation::Phase::celebrating), true, start);
        // Makes sure the push brought about the phase the row is about, so a wrong wait below is
        // not blamed on the pacing when the set-up is at fault.
        QCOMPARE(int(animation.phase()), phase);
        const std::optional<double> next = IndicatorFramePacing::nextFrameIn(animation, start + sinceStart);
        // A negative due time stands for no frame at all, so a timer has nothing to wait for while
        // the animation is still.
        QCOMPARE(next.has_value(), due >= 0);
        if (next)
            QVERIFY2(std::abs(*next - due) < 1e-3, qPrintable(QStringLiteral("due in %1 s").arg(*next)));
    }

    void aBreathPushesOneFramePerStep_data()
    {
        QTest::addColumn<bool>("statusNotifier");
        QTest::newRow("an X tray") << false;
        QTest::newRow("a StatusNotifierItem host") << true;
    }
    void aBreathPushesOneFramePerStep()
    {
        QFETCH(bool, statusNotifier);
        const int steps = statusNotifier ? IndicatorFramePacing::statusNotifierBreathingSteps
                                         : IndicatorFramePacing::breathingSteps;
        // Ticked at a fine frame rate over three breaths, the indicator pushes a picture only at each step.
        double clock = 10;
        // Declared after the clock, so it is destroyed first and the captured reference outlives
        // its user.
        MenuBarIndicator indicator;
        // Captured by reference, so the indicator sees each new value of the clock. It is set
        // before apply so that the breath starts at 10 on this clock and not at some real time.
        indicator.setTimeSource([&clock] { return clock; });
        // Set before the first picture, so the whole run is paced for one kind of tray.
        indicator.setBreathingSteps(steps);
        indicator.apply(stateWith(1, MenuBarAvailability::online), MenuBarIndicatorTransition::initial, true);
        QCOMPARE(indicator.phase(), IndicatorAnimation::Phase::breathing);
        // Made after the initial apply, whose own picture is therefore not counted.
        QSignalSpy frames(&indicator, &MenuBarIndicator::frameChanged);
        // Three breaths of 4 s at 60 ticks a second are 720 ticks, far more than the changes
        // expected, so a frame pushed without need shows up in the count.
        const int ticks = int(std::lround(3 * IndicatorMotion::breathingSeconds * 60));
        for (int i = 1; i <= ticks; ++i) {
            // Computed from the tick number and not added up, so rounding does not build up over
            // the run.
            clock = 10 + i / 60.0;
            indicator.tick();
        }
        // Each breath climbs its steps and comes down them again: with one step each way that is 3
        // * 2 * 1 = 6 frames, with two steps 12.
        QCOMPARE(int(frames.count()), 3 * 2 * steps);
    }

    void heartFillsCoralWithUnread()
    {
        // Unavailable draws no presence mark, so what these two pictures show is the heart alone.
        const QPointF heartCentre =
            IndicatorGeometry::heartRect(bounds, MenuBarPresenceStyle::orbitingBuddy).center();
        const QImage unread = render(stateWith(2, MenuBarAvailability::unavailable));
        keep(unread, "indicator-unread");
        QVERIFY(near(at(unread, heartCentre), ZuvPalette::coral.color()));

        const QImage none = render(stateWith(0, MenuBarAvailability::unavailable));
        keep(none, "indicator-none");
        // Read straight from the image, because only the opacity matters: a hollow centre may have
        // whatever colour it likes as long as it is faint.
        QVERIFY2(qAlpha(none.pixel(int(heartCentre.x() * ratio), int(heartCentre.y() * ratio))) < 40,
                 "an outlined heart is hollow");
        // Guards against an empty picture, which would pass the hollow check just as well.
        QVERIFY(opaquePixels(none,
                             IndicatorGeometry::heartRect(bounds, MenuBarPresenceStyle::orbitingBuddy)) > 20);
    }

    void contrastRatios_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<qreal>("ratio");
        // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance, so black on white
        // gives 1.05 / 0.05 = 21 and equal colours give 1, the two ends of the range.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("the same colour") << QColor(0x80, 0x40, 0x20) << QColor(0x80, 0x40, 0x20) << 1.0;
        QTest::newRow("mid grey on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    }
    void contrastRatios()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(qreal, ratio);
        // Checked both ways round, since the ratio must not depend on which colour is the ink and
        // which the panel.
        QVERIFY(std::abs(IndicatorContrast::contrastRatio(a, b) - ratio) < 0.01);
        QVERIFY(std::abs(IndicatorContrast::contrastRatio(b, a) - ratio) < 0.01);
    }

    void edgeColours_data()
    {
        QTest::addColumn<QColor>("ink");
        QTest::addColumn<QColor>("edge");
        // The edge is either black or white. Coral and mint count as light inks and get a black
        // edge, as white does.
        QTest::newRow("the light look's label") << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("the dark look's label") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("coral") << ZuvPalette::coral.color() << QColor(Qt::black);
        QTest::newRow("mint") << ZuvPalette::mint.color() << QColor(Qt::black);
    }
    void edgeColours()
    {
        QFETCH(QColor, ink);
        QFETCH(QColor, edge);
        QCOMPARE(IndicatorContrast::edgeColor(ink), edge);
    }

    // The edge, worked out the slow way for every pixel: the most opaque ink within reach (the first found
    // among equals, row by row) under the mark, in the colour that stands out from that ink.
    void theEdgeIsTheMostOpaqueInkWithinReach_data()
    {
        // Three styles, four availabilities and two looks make 24 rows. Unread goes with the look,
        // 2 for light and 0 for dark, so the filled and the outlined heart both come up without
        // doubling the table.
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("availability");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<int>("look");
        for (const auto style : {MenuBarPresenceStyle::orbitingBuddy, MenuBarPresenceStyle::twoHeartPair,
                                 MenuBarPresenceStyle::heartAura})
            for (const auto availability : {MenuBarAvailability::online, MenuBarAvailability::away,
                                            MenuBarAvailability::offline, MenuBarAvailability::unavailable})
                for (const ColorScheme look : {ColorScheme::light, ColorScheme::dark})
                    QTest::addRow("style %d, availability %d, %s", int(style), int(availability),
                                  look == ColorScheme::light ? "light" : "dark")
                        << int(style) << int(availability) << qint64(look == ColorScheme::light ? 2 : 0)
                        << int(look);
    }
    void theEdgeIsTheMostOpaqueInkWithinReach()
    {
        QFETCH(int, style);
        QFETCH(int, availability);
        QFETCH(qint64, unread);
        QFETCH(int, look);
        SystemAppearance appearance;
        appearance.colorScheme = ColorScheme(look);
        // The default pose is the heart at rest without a sparkle, so the drawing depends on the
        // row alone.
        const IndicatorFrame frame{
            stateWith(unread, MenuBarAvailability(availability), MenuBarPresenceStyle(style)),
            {},
            appearance};
        for (const int pixels : trayIconPixelSizes) {
            // Pixels per point at this size, for example 2 for 44 pixels over 22 points. The edge
            // is a width in points and has to grow with it.
            const qreal scale = pixels / IndicatorGeometry::indicatorSide;
            // Straight alpha is needed because the blend below weights each colour by its opacity
            // itself; premultiplied colours would be weighted twice.
            QImage mark = renderIndicator(frame, scale).convertToFormat(QImage::Format_ARGB32);
            const qreal radius = IndicatorContrast::edgeWidth * scale;
            // Half the side of the window to search, rounded up so that the circle tested inside
            // the loop fits into it.
            const int reach = qCeil(radius);
            QImage expected(mark.size(), QImage::Format_ARGB32);
            for (int y = 0; y < mark.height(); ++y) {
                for (int x = 0; x < mark.width(); ++x) {
                    // Starts transparent. The comparison below is strict, so a later pixel of
                    // equal opacity does not replace an earlier one. That matters where two inks
                    // meet, since the colour of the chosen one decides between a black and a white
                    // edge.
                    QRgb nearest = 0;
                    // The window is a square cut down to a disc by the distance test, with 0.5 of
                    // slack on the squared radius. At a radius of 2 the limit is 4.5, so an offset
                    // of (2, 0) with 4 is in and (2, 1) with 5 is out.
                    for (int dy = -reach; dy <= reach; ++dy)
                        for (int dx = -reach; dx <= reach; ++dx)
                            if (QRect(QPoint(), mark.size()).contains(x + dx, y + dy) &&
                                dx * dx + dy * dy <= radius * radius + 0.5 &&
                                qAlpha(mark.pixel(x + dx, y + dy)) > qAlpha(nearest))
                                nearest = mark.pixel(x + dx, y + dy);
                    const QRgb own = mark.pixel(x, y);
                    const qreal ownAlpha = qAlpha(own) / 255.0;
                    // With no ink in reach this is zero, and then the edge colour worked out on
                    // the next line has no weight.
                    const qreal edgeAlpha = IndicatorContrast::edgeOpacity * qAlpha(nearest) / 255.0;
                    const QColor edge = IndicatorContrast::edgeColor(QColor::fromRgb(nearest));
                    // The mark lies over its edge, so the edge shows through only as far as the
                    // mark is translucent. With a mark at 0.5 and an edge at 0.4 the result is 0.5
                    // + 0.4 * 0.5 = 0.7.
                    const qreal alpha = ownAlpha + edgeAlpha * (1 - ownAlpha);
                    // Mixes one channel and divides by the joint alpha to get back to a straight
                    // colour. Going on with 0.5 and 0.4, an ink of 200 over a black edge gives 200
                    // * 0.5 / 0.7, rounded to 143.
                    const auto blend = [&](int ink, int edgeInk) {
                        return qBound(
                            0, qRound((ink * ownAlpha + edgeInk * edgeAlpha * (1 - ownAlpha)) / alpha), 255);
                    };
                    // The zero test comes before the blends, which would divide by zero on a pixel
                    // with neither mark nor edge.
                    expected.setPixel(
                        x, y,
                        alpha <= 0 ? 0
                                   : qRgba(blend(qRed(own), edge.red()), blend(qGreen(own), edge.green()),
                                           blend(qBlue(own), edge.blue()), qRound(alpha * 255)));
                }
            }
            QImage icon = renderTrayIcon(frame, pixels).convertToFormat(QImage::Format_ARGB32);
            icon.setDevicePixelRatio(1);
            // Premultiplying rounds colours away where alpha is low: a red of 100 at alpha 1
            // becomes 0. The expected picture makes the round trip too, since the comparison below
            // is exact and has no tolerance for it.
            expected = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                           .convertToFormat(QImage::Format_ARGB32);
            QVERIFY2(icon == expected, qPrintable(QStringLiteral("at %1 pixels").arg(pixels)));
        }
    }

    // The heart reads on a light panel and on a dark one, whatever the application's own look.
    void theHeartReadsOnLightAndDarkPanels_data()
    {
        // Looks, read or unread, and sizes are crossed in full, because the panel's colour need
        // not go with the look the application is in.
        QTest::addColumn<ColorScheme>("look");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<int>("pixels");
        for (const int pixels : trayIconPixelSizes) {
            for (const ColorScheme look : {ColorScheme::light, ColorScheme::dark}) {
                const char* lookName = look == ColorScheme::light ? "light look" : "dark look";
                QTest::addRow("%s, read, %d px", lookName, pixels) << look << qint64(0) << pixels;
                QTest::addRow("%s, unread, %d px", lookName, pixels) << look << qint64(3) << pixels;
            }
        }
    }
    void theHeartReadsOnLightAndDarkPanels()
    {
        QFETCH(ColorScheme, look);
        QFETCH(qint64, unread);
        QFETCH(int, pixels);
        SystemAppearance appearance;
        appearance.colorScheme = look;
        // Without a presence mark the pixels counted are the heart's, so a bright dot cannot make
        // up for a heart that does not read.
        const IndicatorFrame frame{stateWith(unread, MenuBarAvailability::unavailable), {}, appearance};
        const QImage icon = renderTrayIcon(frame, pixels);
        QCOMPARE(icon.size(), QSize(pixels, pixels));
        // The outlined heart at the smallest size has about fifty pixels of ink; at least forty stand out
        // from either panel (scaled by area at the larger sizes), and it reads nearly as well on both
        // (without the edge, one of the two panels swallows the outline whole).
        const int enough = 40 * pixels * pixels / (22 * 22);
        // The limit above grows with the area: 40 at 22 pixels, 160 at 44 and 338 at 64, where the
        // integer division drops the fraction.
        const int onLight = readablePixels(icon, lightPanel);
        const int onDark = readablePixels(icon, darkPanel);
        // The weaker panel must keep at least 0.6 of the stronger one's count: 30 against 50 just
        // passes. This catches an icon that has enough pixels on both panels but clearly favours
        // one.
        QVERIFY2(std::min(onLight, onDark) >= 0.6 * std::max(onLight, onDark),
                 qPrintable(QStringLiteral("%1 pixels stand out on the light panel, %2 on the dark one")
                                .arg(onLight)
                                .arg(onDark)));
        const QString name = QStringLiteral("tray-icon-%1-%2-%3")
                                 .arg(look == ColorScheme::light ? u"light" : u"dark")
                                 .arg(unread ? u"unread" : u"read")
                                 .arg(pixels);
        for (const QColor& panel : {lightPanel, darkPanel}) {
            const int readable = readablePixels(icon, panel);
            keep(onPanel(icon, panel), name + (panel == lightPanel ? u"-on-light" : u"-on-dark"));
            QVERIFY2(readable >= enough, qPrintable(QStringLiteral("%1 readable pixels of %2 on %3")
                                                        .arg(readable)
                                                        .arg(enough)
                                                        .arg(panel.name())));
        }
        // The drawing without its edge, for comparison: one of the panels swallows it.
        QImage mark = renderIndicator(frame, pixels / IndicatorGeometry::indicatorSide);
        // At a ratio of 1 drawImage in onPanel lays image pixels one to one on the panel; a higher
        // ratio would make it paint the mark smaller.
        mark.setDevicePixelRatio(1);
        keep(onPanel(mark, lightPanel), name + u"-without-edge-on-light");
        keep(onPanel(mark, darkPanel), name + u"-without-edge-on-dark");
    }

    void theTrayIsOfferedFramesDrawnAtEachSize()
    {
        MenuBarIndicator indicator;
        // The clock stands still and animation is switched off in the next call, so the icon is
        // that of a resting heart.
        indicator.setTimeSource([] { return 0.0; });
        indicator.apply(stateWith(1, MenuBarAvailability::online), MenuBarIndicatorTransition::steady, false);
        const QIcon icon = indicator.trayIcon();
        QList<QSize> sizes = icon.availableSizes();
        // Sorted by width, so the comparison does not depend on the order in which the icon lists
        // its sizes.
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(sizes, (QList<QSize>{{22, 22}, {44, 44}, {64, 64}}));
        // Each is drawn at its size, not scaled from a smaller one: the ink spans the same share of the
        // square.
        const QRect small = inkBox(icon.pixmap(QSize(22, 22)).toImage());
        // Scales the ink width of the 22-pixel picture up and allows two points of difference: ink
        // 18 pixels wide there should be 36 wide at 44, give or take 4. A small picture centred in
        // a larger square would stay far below that.
        for (const int pixels : trayIconPixelSizes) {
            const QImage frame = icon.pixmap(QSize(pixels, pixels)).toImage();
            QCOMPARE(frame.size(), QSize(pixels, pixels));
            const QRect box = inkBox(frame);
            const qreal scale = pixels / 22.0;
            QVERIFY2(std::abs(box.width() - small.width() * scale) <= 2 * scale,
                     qPrintable(QStringLiteral("%1 px: ink %2 wide").arg(pixels).arg(box.width())));
        }
    }

    // A frame's pictures are drawn when the tray asks: a tray showing one size draws that one only, and
    // what it gets is what an icon holding every size drawn beforehand gives.
    void theTrayIconDrawsOnlyTheSizesAskedFor_data()
    {
        // An asked size is served by the smallest picture at least as large, or by the largest one
        // if none is. So 16 takes the 22-pixel picture, 24 has to go up to 44, and 128 makes do
        // with 64.
        QTest::addColumn<QList<QSize>>("asked");
        QTest::addColumn<QList<int>>("drawn");
        QTest::newRow("nothing asked") << QList<QSize>{} << QList<int>{};
        QTest::newRow("an ordinary panel") << QList<QSize>{{22, 22}} << QList<int>{22};
        QTest::newRow("a small panel") << QList<QSize>{{16, 16}} << QList<int>{22};
        QTest::newRow("a panel between sizes") << QList<QSize>{{24, 24}} << QList<int>{44};
        QTest::newRow("a HiDPI panel") << QList<QSize>{{44, 44}} << QList<int>{44};
        QTest::newRow("larger than the largest") << QList<QSize>{{128, 128}} << QList<int>{64};
        // 20 is served by the 22-pixel picture as well, so three requests still cost one drawing.
        QTest::newRow("asked again") << QList<QSize>{{22, 22}, {20, 20}, {22, 22}} << QList<int>{22};
        QTest::newRow("every size, as a StatusNotifierItem host reads them")
            << QList<QSize>{{22, 22}, {44, 44}, {64, 64}} << QList<int>{22, 44, 64};
    }

    void theTrayIconDrawsOnlyTheSizesAskedFor()
    {
        QFETCH(QList<QSize>, asked);
        QFETCH(QList<int>, drawn);
        const IndicatorFrame frame{stateWith(1, MenuBarAvailability::online), {}, {}};
        int calls = 0;
        // The icon takes ownership of the engine, so nothing is deleted here. The plain pointer is
        // kept to look into the engine and is valid as long as the icon lives.
        auto* engine = new TrayIconEngine(frame, [&calls] { ++calls; });
        const QIcon icon(engine);
        // Listing the sizes must not draw: the row that asks for nothing expects an empty list of
        // drawings after this call.
        QCOMPARE(icon.availableSizes().size(), qsizetype(trayIconPixelSizes.size()));
        // The yardstick is an ordinary icon filled up front, so Qt's own choice among the sizes
        // sets what the lazy one has to answer.
        QIcon everySize;
        for (const int pixels : trayIconPixelSizes)
            everySize.addPixmap(QPixmap::fromImage(renderTrayIcon(frame, pixels)));
        for (const QSize size : asked) {
            QCOMPARE(icon.actualSize(size), everySize.actualSize(size));
            // Both sides are brought to one format, so the comparison is about pixels and not
            // about how a pixmap happens to store them.
            const QImage got =
                icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage expected =
                everySize.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(got, expected);
        }
        // Checked after all the requests, so it also shows that repeating one did not add a
        // drawing.
        QCOMPARE(engine->drawnSizes(), drawn);
        // The launch waits for the first picture: told once, and only once one is drawn.
        QCOMPARE(calls, drawn.isEmpty() ? 0 : 1);
    }

    // A StatusNotifierItem host reads every size (one device pixel a point and two), in the bus's form:
    // ARGB32, not premultiplied, in network byte order, the same picture the X tray would paint. A breath
    // goes back and forth between a few frames: each is drawn once while it is kept.
    void theStatusNotifierPicturesAreDrawnOncePerFrame()
    {
        StatusNotifierPictures pictures;
        const IndicatorFrame rest{stateWith(1, MenuBarAvailability::online), {}, {}};
        IndicatorAnimation::Pose swollen;
        // The peak goes through the same rounding to a step as a shown breath does, so this is a
        // frame that really turns up while breathing.
        swollen.heartScale = IndicatorFramePacing::shownBreathingScale(IndicatorMotion::breathingPeakScale);
        const IndicatorFrame peak{stateWith(1, MenuBarAvailability::online), swollen, {}};
        const QList<StatusNotifierItem::Picture> first = pictures.pictures(rest);
        QCOMPARE(first.size(), qsizetype(StatusNotifierPictures::pixelSizes.size()));
        for (qsizetype i = 0; i < first.size(); ++i) {
            // The pictures come in the order of pixelSizes, so position alone tells which size a
            // picture is.
            const int pixels = StatusNotifierPictures::pixelSizes[std::size_t(i)];
            QCOMPARE(first[i].width, pixels);
            QCOMPARE(first[i].height, pixels);
            const QImage expected = renderTrayIcon(rest, pixels).convertToFormat(QImage::Format_ARGB32);
            const auto* bytes = reinterpret_cast<const uchar*>(first[i].argb.constData());
            // Three probes a size are enough to notice swapped channels or a wrong row length
            // without comparing every byte.
            for (const QPoint probe :
                 {QPoint(pixels / 2, pixels / 2), QPoint(0, 0), QPoint(pixels / 3, pixels / 2)}) {
                const QRgb pixel = expected.pixel(probe);
                // Four bytes a pixel, row after row without padding. In the 22-pixel picture the
                // centre (11, 11) starts at byte 4 * (11 * 22 + 11) = 1012.
                const uchar* at = bytes + 4 * (probe.y() * pixels + probe.x());
                // Read byte by byte in the order alpha, red, green, blue, so the check is the same
                // whatever the byte order of the machine.
                QCOMPARE((QList<int>{at[0], at[1], at[2], at[3]}),
                         (QList<int>{qAlpha(pixel), qRed(pixel), qGreen(pixel), qBlue(pixel)}));
            }
        }
        // Counts frames and not pictures: all sizes of one frame make one drawing.
        QCOMPARE(pictures.drawnFrames(), 1);
        QVERIFY(pictures.pictures(peak) != first);
        // Goes back and forth as breathing does. The count must stay at two, one for rest and one
        // for the peak.
        for (int breath = 0; breath < 3; ++breath) {
            QCOMPARE(pictures.pictures(rest), first);
            pictures.pictures(peak);
        }
        QCOMPARE(pictures.drawnFrames(), 2);
        // Frames enough to push the resting one out: it is drawn again.
        for (std::size_t step = 1; step <= StatusNotifierPictures::keptFrames; ++step) {
            // Scales of 1.01, 1.02 and so on, each a frame not seen before. There are as many as
            // the store keeps, so the resting frame has no place left.
            IndicatorAnimation::Pose pose;
            pose.heartScale = 1 + 0.01 * double(step);
            pictures.pictures({stateWith(1, MenuBarAvailability::online), pose, {}});
        }
        const int before = pictures.drawnFrames();
        // Dropping a frame may cost time but must not change the outcome: the redrawn pictures are
        // equal to the first, and the count goes up by exactly one.
        QCOMPARE(pictures.pictures(rest), first);
        QCOMPARE(pictures.drawnFrames(), before + 1);
    }

    // What a StatusNotifierItem host is sent of a breath, at one device pixel a point (22 px) and at two
    // (44 px): the heart at rest and at its peak, which a person sees swell. The pictures of one breath are
    // kept side by side as the host shows them, half a second apart, on a light and a dark panel.
    void aStatusNotifierHostIsSentAVisibleSwell_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::newRow("1x, 22 px") << StatusNotifierPictures::pixelSizes[0];
        QTest::newRow("2x, 44 px") << StatusNotifierPictures::pixelSizes[1];
    }
    void aStatusNotifierHostIsSentAVisibleSwell()
    {
        QFETCH(int, pixels);
        // The place of this size in pixelSizes, which is also the place of its picture in the list
        // a frame yields.
        const std::size_t index = std::size_t(std::find(StatusNotifierPictures::pixelSizes.begin(),
                                                        StatusNotifierPictures::pixelSizes.end(), pixels) -
                                              StatusNotifierPictures::pixelSizes.begin());
        StatusNotifierPictures pictures;
        // Gives the picture a host would show at a time into the breath, decoded from the bytes it
        // is sent and not taken from the renderer, so what is measured is what arrives.
        auto picture = [&](double sinceStart) {
            IndicatorAnimation::Pose pose;
            pose.heartScale = IndicatorFramePacing::pacedBreathingScale(
                sinceStart, IndicatorFramePacing::statusNotifierBreathingSteps);
            // Kept in a local for as long as the byte pointer below points into it.
            const StatusNotifierItem::Picture sent =
                pictures.pictures({stateWith(1, MenuBarAvailability::online), pose, {}})[qsizetype(index)];
            QImage image(sent.width, sent.height, QImage::Format_ARGB32);
            const auto* bytes = reinterpret_cast<const uchar*>(sent.argb.constData());
            for (int y = 0; y < sent.height; ++y)
                for (int x = 0; x < sent.width; ++x, bytes += 4)
                    image.setPixel(x, y, qRgba(bytes[1], bytes[2], bytes[3], bytes[0]));
            return image;
        };
        const QImage rest = picture(0);
        // One second in lies between the step up at 0.48 s and the step down at 1.48 s, so the
        // heart is at its peak.
        const QImage peak = picture(1.0);
        QCOMPARE(rest.size(), QSize(pixels, pixels));
        // The whole picture, in the points that opaquePixels takes.
        const QRectF whole(0, 0, pixels / ratio, pixels / ratio);
        // The helper multiplies by 4 again, so a side of 22 / 4 = 5.5 points covers the full 22
        // pixels, even though these pictures were not rendered at that ratio.
        const int restInk = opaquePixels(rest, whole);
        const int peakInk = opaquePixels(peak, whole);
        // The heart swells by 5.5 % each way, about a tenth more ink, of which the edge and the presence
        // drawing, which do not swell, keep part: about 6 % more in all; at least 3 % is asked for.
        QVERIFY2(
            peakInk >= restInk * 1.03,
            qPrintable(QStringLiteral("%1 pixels of ink at rest, %2 at the peak").arg(restInk).arg(peakInk)));
        // Samples from 0 to 3.5 s. The second and third, at 0.5 s and 1 s, show the peak and the
        // other six the resting heart.
        constexpr int shown = 8; // one breath of 4 s, every half second
        for (const QColor& panel : {lightPanel, darkPanel}) {
            QImage strip(pixels * shown, pixels, QImage::Format_ARGB32);
            strip.fill(panel);
            QPainter painter(&strip);
            for (int i = 0; i < shown; ++i)
                painter.drawImage(i * pixels, 0, onPanel(picture(0.5 * i), panel));
            // Painting has to be finished before the strip is read and enlarged.
            painter.end();
            keep(strip.scaled(strip.size() * 4), QStringLiteral("tray-breath-host-%1px-on-%2")
                                                     .arg(pixels)
                                                     .arg(panel == lightPanel ? u"light" : u"dark"));
        }
    }

    // The X tray paints the icon into its slot: at a device pixel ratio of 2 a 22-point slot takes the
    // 44-pixel picture, drawn then and only then.
    void theTrayIconPaintedAtTwiceTheRatioDrawsTheLargerPicture()
    {
        const IndicatorFrame frame{stateWith(0, MenuBarAvailability::online), {}, {}};
        // The callback is left out here, so the engine has to work without anyone waiting for its
        // first picture.
        auto* engine = new TrayIconEngine(frame);
        const QIcon icon(engine);
        // 22 points at a ratio of 2, hence 44 pixels a side. The ratio is set before painting, so
        // the rectangle given to paint is in points.
        QImage slot(44, 44, QImage::Format_ARGB32_Premultiplied);
        slot.setDevicePixelRatio(2);
        slot.fill(Qt::transparent);
        {
            QPainter painter(&slot);
            icon.paint(&painter, QRect(0, 0, 22, 22));
        }
        // The engine must take the ratio from the painter: going by the 22-point rectangle alone
        // would have drawn the 22-pixel picture and stretched it.
        QCOMPARE(engine->drawnSizes(), QList<int>{44});
        const QImage expected =
            renderTrayIcon(frame, 44).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        slot.setDevicePixelRatio(1);
        // Painted onto transparency and without scaling, the picture arrives unchanged, so an
        // exact comparison is possible; resampling would show at the edges.
        QCOMPARE(slot, expected);
    }

    void heartSizeFollowsTheStyle()
    {
        const QRectF normal = IndicatorGeometry::heartRect(bounds, MenuBarPresenceStyle::twoHeartPair);
        const QRectF aura = IndicatorGeometry::heartRect(bounds, MenuBarPresenceStyle::heartAura);
        // The heart beside a partner is larger and sits 0.8 left of the middle, away from the
        // partner's place on the right. The aura's heart is smaller and centred across, so the
        // ring has room all round, and it sits half a point high.
        QCOMPARE(normal.width(), 15.5);
        QCOMPARE(normal.center().x(), 11.0 - 0.8);
        QCOMPARE(aura.width(), 13.5);
        QCOMPARE(aura.center().x(), 11.0);
        QCOMPARE(aura.center().y(), 11.0 - 0.5);
    }

    void presenceDrawings_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("availability");
        QTest::addColumn<QPointF>("probe");
        QTest::addColumn<QColor>("expected");

        // The places are written out as offsets from the middle of the 22-point square and not
        // asked of the geometry, so a shift in the drawing is noticed. The dot spans 14.1 to 20.1
        // across and 12.2 to 18.2 down.
        const QRectF dot(11 + 3.1, 11 + 7.2 - 6, 6, 6);
        const QRectF partner(11 + 2.2, 11 + 8.2 - 8.2, 8.2, 8.2);
        // Radius of the ring's centre line, 8.9 points. Its right end is at x = 19.9 and its left
        // end at x = 2.1.
        const qreal auraRadius = (22 - 4.2) / 2;
        const QColor mint = ZuvPalette::mint.color();
        const QColor amber = ZuvPalette::amber.color();
        using S = MenuBarPresenceStyle;
        using A = MenuBarAvailability;
        QTest::newRow("buddy online: mint dot")
            << int(S::orbitingBuddy) << int(A::online) << dot.center() << mint;
        // One point in from the dot's left edge, where the crescent has body; the dot's middle
        // would say little about which side is filled.
        QTest::newRow("buddy away: crescent on the left")
            << int(S::orbitingBuddy) << int(A::away) << QPointF(dot.left() + 1.0, dot.center().y()) << amber;
        QTest::newRow("partner heart online") << int(S::twoHeartPair) << int(A::online)
                                              << QPointF(partner.center().x(), partner.center().y()) << mint;
        QTest::newRow("partner heart away: left half filled")
            << int(S::twoHeartPair) << int(A::away) << QPointF(partner.left() + 2.0, partner.top() + 3.5)
            << amber;
        QTest::newRow("aura online: ring")
            << int(S::heartAura) << int(A::online) << QPointF(11 + auraRadius, 11) << mint;
        QTest::newRow("aura away: left half")
            << int(S::heartAura) << int(A::away) << QPointF(11 - auraRadius, 11) << amber;

        // The outlines: each probe is where the stroke (and its first dash) begins, the right end of a circle
        // or the partner heart's tip.
        const QRectF outline = dot.adjusted(0.5, 0.5, -0.5, -0.5);
        // Half a point inside the dot's right edge, at (19.6, 15.2), where the centre of the
        // outline's stroke runs. A probe elsewhere on a dashed outline could land in a gap.
        const QPointF dotStart(outline.right(), outline.center().y());
        const QPointF heartTip(partner.left() + 0.5 * partner.width(),
                               partner.bottom() - 0.05 * partner.height());
        const QPointF ringStart(11 + auraRadius, 11);
        // Resolved for the light look, to match render(), which is given no look of its own here.
        // The colour is translucent, so its alpha counts in the comparison too.
        const QColor neutral = SystemColor::secondary.resolve(ColorScheme::light);
        const QColor nothing(Qt::transparent);
        QTest::newRow("buddy offline: neutral ring")
            << int(S::orbitingBuddy) << int(A::offline) << dotStart << neutral;
        // Goes with the ring row above it: a filled grey dot would pass the ring probe, and only
        // the empty middle tells the two apart.
        QTest::newRow("buddy offline: hollow")
            << int(S::orbitingBuddy) << int(A::offline) << dot.center() << nothing;
        QTest::newRow("buddy connecting: amber ring")
            << int(S::orbitingBuddy) << int(A::connecting) << dotStart << amber;
        QTest::newRow("partner heart offline")
            << int(S::twoHeartPair) << int(A::offline) << heartTip << neutral;
        QTest::newRow("partner heart offline: hollow")
            << int(S::twoHeartPair) << int(A::offline) << partner.center() << nothing;
        QTest::newRow("partner heart connecting")
            << int(S::twoHeartPair) << int(A::connecting) << heartTip << amber;
        QTest::newRow("aura offline") << int(S::heartAura) << int(A::offline) << ringStart << neutral;
        QTest::newRow("aura connecting") << int(S::heartAura) << int(A::connecting) << ringStart << amber;
    }
    void presenceDrawings()
    {
        QFETCH(int, style);
        QFETCH(int, availability);
        QFETCH(QPointF, probe);
        QFETCH(QColor, expected);
        // Nothing is unread, so the heart is an outline and coral cannot be mistaken for a
        // presence colour at a probe.
        const QImage image =
            render(stateWith(0, MenuBarAvailability(availability), MenuBarPresenceStyle(style)));
        keep(image, QStringLiteral("presence-%1-%2").arg(style).arg(availability));
        // The message gives the colour with its alpha, since a failure may be one of opacity
        // alone.
        QVERIFY2(near(at(image, probe), expected), qPrintable(at(image, probe).name(QColor::HexArgb)));
    }

    void auraDashesOnlyWhileNotThere_data()
    {
        QTest::addColumn<int>("availability");
        QTest::addColumn<bool>("dashed");
        QTest::newRow("online: whole ring") << int(MenuBarAvailability::online) << false;
        QTest::newRow("offline: dashed") << int(MenuBarAvailability::offline) << true;
        QTest::newRow("connecting: dashed") << int(MenuBarAvailability::connecting) << true;
    }
    void auraDashesOnlyWhileNotThere()
    {
        QFETCH(int, availability);
        QFETCH(bool, dashed);
        const QImage image =
            render(stateWith(0, MenuBarAvailability(availability), MenuBarPresenceStyle::heartAura));
        // Walk the ring's centre line and count the places where the stroke thins out between dashes.
        const qreal radius = (22 - 4.2) / 2;
        // One sample a degree. The ring's radius is 35.6 pixels, so neighbouring samples are about
        // 0.62 pixels apart and a gap a pixel wide cannot slip between them.
        constexpr int samples = 360;
        int gaps = 0;
        for (int i = 0; i < samples; ++i) {
            const qreal angle = 2 * M_PI * i / samples;
            if (at(image, QPointF(11 + radius * std::cos(angle), 11 + radius * std::sin(angle))).alpha() <
                128)
                ++gaps;
        }
        // Counts samples that fall into a gap and not the gaps themselves, so the number depends
        // on the sampling; what is compared is whether there were any.
        QCOMPARE(gaps > 0, dashed);
    }

    void awayHalvesAreEmptyOnTheRight()
    {
        const qreal auraRadius = (22 - 4.2) / 2;
        const QImage aura = render(stateWith(0, MenuBarAvailability::away, MenuBarPresenceStyle::heartAura));
        // The right end of the ring is where the online ring shows mint, so finding it empty shows
        // that away draws the left half alone.
        QVERIFY(qAlpha(aura.pixel(int((11 + auraRadius) * ratio), int(11 * ratio))) < 40);
        const QImage crescent = render(stateWith(0, MenuBarAvailability::away));
        // The same dot as in the presence rows. The probe below is one point right of its middle,
        // at (18.1, 15.2).
        const QRectF dot(11 + 3.1, 11 + 7.2 - 6, 6, 6);
        // Where the shifted dot overlaps the dot, the even-odd rule leaves a hole.
        QVERIFY(qAlpha(crescent.pixel(int((dot.center().x() + 1.0) * ratio), int(dot.center().y() * ratio))) <
                40);
    }

    void unavailableDrawsNoPresence()
    {
        using S = MenuBarPresenceStyle;
        const QImage buddy = render(stateWith(0, MenuBarAvailability::unavailable, S::orbitingBuddy));
        const QImage pair = render(stateWith(0, MenuBarAvailability::unavailable, S::twoHeartPair));
        // Both styles draw the same heart; with nothing to show, the pictures are the heart alone.
        QCOMPARE(buddy, pair);
        // Shows that the equality above is not owed to a presence mark missing altogether: once
        // offline, each style adds ink of its own.
        QVERIFY(buddy != render(stateWith(0, MenuBarAvailability::offline, S::orbitingBuddy)));
        QVERIFY(pair != render(stateWith(0, MenuBarAvailability::offline, S::twoHeartPair)));

        const QImage aura = render(stateWith(0, MenuBarAvailability::unavailable, S::heartAura));
        // The aura's heart has its own size and place, so it cannot be compared with the other two
        // pictures. Its box is widened by half a point to take in the outline where it runs past
        // the edge.
        const QRectF heart =
            IndicatorGeometry::heartRect(bounds, S::heartAura).adjusted(-0.5, -0.5, 0.5, 0.5);
        const QRectF whole(0, 0, 22, 22);
        // The box lies inside the square, so equal counts mean there is no ink outside the heart.
        QCOMPARE(opaquePixels(aura, whole), opaquePixels(aura, heart));
        QVERIFY(opaquePixels(render(stateWith(0, MenuBarAvailability::offline, S::heartAura)), whole) >
                opaquePixels(aura, whole));
    }

    void contrastThickensStrokes()
    {
        const auto state = stateWith(0, MenuBarAvailability::offline, MenuBarPresenceStyle::heartAura);
        SystemAppearance more;
        more.increaseContrast = true;
        // A strip around the right end of the ring, whose centre line is at x = 19.9. The aura's
        // heart ends at 11 + 13.5 / 2 = 17.75, left of the strip, so a thicker heart outline
        // cannot pass for a thicker ring.
        const QRectF ringBand(18, 8, 4, 6);
        QVERIFY(opaquePixels(render(state, {}, more), ringBand) > opaquePixels(render(state), ringBand));
    }

    void sparkleShowsOnlyWhileCelebrating()
    {
        const auto state = stateWith(1, MenuBarAvailability::online);
        const QRectF sparkle = IndicatorGeometry::sparkleRect();
        QCOMPARE(sparkle, QRectF(1.5, 1.5, 7, 7));
        IndicatorAnimation::Pose peak;
        // 0.3 s is just past the moment of full opacity at 0.28 s, so the sparkle is close to its
        // strongest.
        peak.sparkle = IndicatorMotion::sparklePose(0.3);
        const QImage celebrating = render(state, peak);
        keep(celebrating, "indicator-celebrating");
        // The middle of the sparkle is at (5, 5). The tolerance is wider than usual because the
        // sparkle is no longer quite at full opacity.
        QVERIFY(near(at(celebrating, sparkle.center()), ZuvPalette::coral.color(), 60));
        QVERIFY(qAlpha(render(state).pixel(int(sparkle.center().x() * ratio),
                                           int(sparkle.center().y() * ratio))) < 20);
    }

    void framesArePushedOnlyWhenTheyChange()
    {
        double clock = 0;
        MenuBarIndicator indicator;
        indicator.setTimeSource([&clock] { return clock; });
        QSignalSpy frames(&indicator, &MenuBarIndicator::frameChanged);

        indicator.apply(stateWith(0, MenuBarAvailability::online), MenuBarIndicatorTransition::initial, true);
        // The first apply has no earlier picture to compare with, so it pushes one even though
        // nothing is unread.
        QCOMPARE(frames.count(), 1);
        QVERIFY(!indicator.isAnimating());
        indicator.tick();
        indicator.apply(stateWith(0, MenuBarAvailability::online), MenuBarIndicatorTransition::steady, true);
        QCOMPARE(frames.count(), 1); // same picture, nothing pushed

        // The clock still stands at 0, so the celebration starts there and is over at 0.8 s.
        indicator.apply(stateWith(1, MenuBarAvailability::online),
                        MenuBarIndicatorTransition::unreadIncreased, true);
        QCOMPARE(indicator.phase(), IndicatorAnimation::Phase::celebrating);
        const int afterRise = int(frames.count());
        for (int i = 1; i <= 12; ++i) {
            // Twelve ticks at 15 a second cover the celebration up to its end at 12 / 15 = 0.8 s.
            clock = i / 15.0;
            indicator.tick();
        }
        QVERIFY(frames.count() > afterRise + 8); // the pop moves every frame

        // In the still half of a breath the frames stop.
        clock = 0.8 + 2.1;
        // Breathing took over at 0.8 s, so this is 2.1 s into the breath, just after the swell has
        // ended. The tick may still push the change to rest, which is why the count is taken after
        // it.
        indicator.tick();
        const int resting = int(frames.count());
        for (int i = 0; i < 10; ++i) {
            // Ten ticks lead to 3.1 s into the breath. The first step of the next breath comes at
            // 4.3133 s, so there must be no new picture on the way.
            clock += 0.1;
            indicator.tick();
        }
        QCOMPARE(int(frames.count()), resting);

        indicator.apply(stateWith(0, MenuBarAvailability::online), MenuBarIndicatorTransition::unreadCleared,
                        true);
        QVERIFY(!indicator.isAnimating());
    }

    void aRisingCountOrAnotherStatusLineDrawsNothingNew_data()
    {
        QTest::addColumn<bool>("animations");
        QTest::newRow("still") << false;
        QTest::newRow("animated") << true;
    }

    void aRisingCountOrAnotherStatusLineDrawsNothingNew()
    {
        QFETCH(bool, animations);
        // Time moves on a little at every look at the clock, as it does.
        double clock = 5;
        MenuBarIndicator indicator;
        // Two calls never see the same time, so a celebration started and then looked at is a few
        // microseconds old. Such a tiny difference in pose must not pass for a new picture.
        indicator.setTimeSource([&clock] { return clock += 1e-6; });
        QSignalSpy frames(&indicator, &MenuBarIndicator::frameChanged);
        indicator.apply(stateWith(1, MenuBarAvailability::online), MenuBarIndicatorTransition::initial,
                        animations);
        // The first rise starts the celebration (when animating): a new picture.
        indicator.apply(stateWith(2, MenuBarAvailability::online),
                        MenuBarIndicatorTransition::unreadIncreased, animations);
        // Without animation 1 and 2 unread give the same filled heart, and the initial picture
        // remains the only one. The number itself is not drawn.
        QCOMPARE(int(frames.count()), animations ? 2 : 1);
        const int first = int(frames.count());
        const QImage drawn = indicator.currentFrame();
        // A burst of messages: every one raises the count, and a celebration starts again from the same pose.
        for (qint64 unread = 3; unread <= 40; ++unread) {
            // 38 pushes, each with another count and another status line, neither of which is part
            // of the picture.
            MenuBarIndicatorState state = stateWith(unread, MenuBarAvailability::online);
            state.statusDescription = QStringLiteral("Sam is online, %1 waiting").arg(unread);
            indicator.apply(state, MenuBarIndicatorTransition::unreadIncreased, animations);
        }
        QCOMPARE(int(frames.count()), first);
        // The picture must be the same too, and not just the number of signals, or a change could
        // have gone unannounced.
        QCOMPARE(indicator.currentFrame(), drawn);
        // What is drawn changing is drawn.
        indicator.apply(stateWith(40, MenuBarAvailability::away), MenuBarIndicatorTransition::steady,
                        animations);
        QCOMPARE(int(frames.count()), first + 1);
        indicator.apply(stateWith(0, MenuBarAvailability::away), MenuBarIndicatorTransition::unreadCleared,
                        animations);
        // Clearing the unread empties the heart, which is a change in the drawing with or without
        // animation.
        QCOMPARE(int(frames.count()), first + 2);
    }

    void realTimerRunsOnlyWhileAnimating()
    {
        // Has no time source of its own, so this runs on the indicator's real clock. The test
        // never waits; it looks at the timer right after each push.
        MenuBarIndicator indicator;
        indicator.apply(stateWith(0, MenuBarAvailability::online), MenuBarIndicatorTransition::initial, true);
        QVERIFY(!indicator.isTimerRunning());
        indicator.apply(stateWith(2, MenuBarAvailability::online),
                        MenuBarIndicatorTransition::unreadIncreased, true);
        QVERIFY(indicator.isTimerRunning());
        // The unread count stays at 2, so it is the closed gate alone that stops the timer.
        indicator.apply(stateWith(2, MenuBarAvailability::online), MenuBarIndicatorTransition::steady, false);
        QVERIFY(!indicator.isTimerRunning());
    }
};

// Supplies main with an application object, which the icons and pixmaps here need. The include
// after it brings in the meta-object code of the class, which is declared in this source file and
// not in a header.
QTEST_MAIN(TestMenuBarIndicator)
#include "tst_menu_bar_indicator.moc"
