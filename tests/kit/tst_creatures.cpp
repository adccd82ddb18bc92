/*
 * Checks the creatures from the inside out: first the species and timing rules as plain values,
 * then the shape builders through bounding boxes and path elements, and last painted pictures
 * through the colour of chosen pixels. Functions ending in _data fill the rows that the test of
 * the same name fetches. The pixel tests share one path: drawCreature() paints at two pixels a
 * point, bodyPoint() turns a body coordinate into a place in that picture, and the colour there is
 * compared within a tolerance. KitEnvironment is shared by the whole process, so init() puts its
 * appearance back before a test runs.
 */
#include "KitTestSupport.h"
#include "PictureComparison.h"

#include "domain/records/PlayRecords.h"
#include "kit/Emoji.h"
#include "kit/KitEnvironment.h"
#include "kit/Shapes.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvScatter.h"
#include "kit/ZuvType.h"
#include "kit/creatures/CreatureDrawing.h"
#include "kit/creatures/CreatureSpecies.h"
#include "kit/creatures/CreatureView.h"

#include <QTest>
#include <QtMath>

#include <cmath>

// The creatures: species from member ids, the figure's geometry, the faces, breathing and blinking, and the
// drawn result probed at named points of the design space.

Q_DECLARE_METATYPE(CreatureSpecies)
Q_DECLARE_METATYPE(std::optional<MoodKind>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

using namespace CreatureDrawing;

// Device pixels per point in the probed pictures. Ink bounds come back in device pixels and have
// to be divided by this before they are compared with design coordinates.
constexpr qreal probeScale = 2;

// A design-space point of a creature drawn 96 points wide at the origin (scale 1).
QPointF design(qreal x, qreal y)
{
    return {x, y};
}

// A body-frame point in the design space.
QPointF bodyPoint(qreal x, qreal y)
{
    // The body frame starts at (4, 22) of the design space, as bodyFrameScale() checks, so the
    // belly point (44, 75.6) lands at (48, 97.6), which is pixel (96, 195) at two pixels a point.
    return creature_design::bodyOrigin + QPointF(x, y);
}

// Without a time the creature is drawn at rest: no breathing and open eyes. With one, the pose
// follows from the species and that time.
QImage drawCreature(const CreatureLook& look, std::optional<double> time = std::nullopt)
{
    return kittest::render(QSize(96, 114), probeScale,
                           [&](QPainter& p) { paintCreature(p, QPointF(), 96, look, time); });
}

// Ink at an opacity over a colour, as the face draws it.
QColor inkOver(const QColor& below, qreal opacity)
{
    // The alpha is replaced, not multiplied, so `opacity` is the final strength of the ink
    // whatever alpha the constant carries.
    QColor ink = QColor::fromRgba(creature_design::faceInk);
    ink.setAlphaF(float(opacity));
    return kittest::over(ink, below);
}

// The empty mood has to stay first: gallery() probes its first cell for the neutral body colour.
const std::array<std::optional<MoodKind>, 8> allFaces{std::nullopt,      MoodKind::happy,   MoodKind::content,
                                                      MoodKind::excited, MoodKind::nervous, MoodKind::sad,
                                                      MoodKind::angry,   MoodKind::chill};

QString faceName(std::optional<MoodKind> mood)
{
    return mood ? json::rawValue(*mood) : QStringLiteral("none");
}

QRectF unitedBounds(const std::vector<CreatureShape>& shapes)
{
    // A null rectangle adds nothing to united(), so the start value does not drag the bounds to
    // the origin; an empty list gives a null rectangle back.
    QRectF bounds;
    for (const CreatureShape& shape : shapes)
        bounds = bounds.united(shape.path.boundingRect());
    return bounds;
}

} // namespace

class TestCreatures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aCreatureDrawnSmallerThanItsPixels_data()
    {
        QTest::addColumn<qreal>("scale");
        // The 48 point creature becomes 43.2 pixels wide at 0.9 and 24 at 0.5.
        QTest::newRow("pressed, at 1x") << 0.9;
        QTest::newRow("half") << 0.5;
    }

    // A creature on a pressed button, or in anything drawn smaller, at one device pixel a point: its kept
    // picture is made at that scale, so it covers what the same drawing at twice the pixels covers.
    void aCreatureDrawnSmallerThanItsPixels()
    {
        QFETCH(qreal, scale);
        const auto draw = [scale](QPainter& p) {
            // The reduction sits in the painter's transform while the width passed stays 48, so
            // paintCreature() can learn the real pixel size only from the painter.
            p.scale(scale, scale);
            paintCreature(p, QPointF(4, 4), 48, CreatureLook{CreatureSpecies::bloop, MoodKind::happy, {}});
        };
        const QImage coarse = kittest::render(QSize(64, 80), 1, draw);
        // Drawn at 128 by 160 pixels and averaged by two, so that it meets the coarse picture
        // pixel for pixel at 64 by 80.
        const QImage fine = picturetest::averagedDown(kittest::render(QSize(64, 80), 2, draw), 2);
        // Edges differ a little between the two resolutions; a figure drawn larger and cut differs in shape.
        const picturetest::Difference d = picturetest::difference(coarse, fine, 64);
        // `share` is a fraction, so 0.025 lets 2.5% of the pixels differ; the message multiplies
        // it by 100.
        QVERIFY2(
            d.share < 0.025 && d.mean < 5,
            qPrintable(
                QStringLiteral("%1% of the pixels differ, by %2 on average").arg(d.share * 100).arg(d.mean)));
    }

    // Qt Test calls this before each test function and each data row, so the reduced motion set in
    // viewAnimatesOnTheClockUnlessReduced() cannot leak into the next test, even when that one
    // stops halfway.
    void init() { KitEnvironment::shared().setAppearance(SystemAppearance{}); }

    void speciesFromMemberID_data()
    {
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<CreatureSpecies>("species");
        QTest::newRow("no id") << std::optional<QString>() << CreatureSpecies::bloop;
        QTest::newRow("empty") << std::optional<QString>(QString()) << CreatureSpecies::bloop;
        // Agrees with the hash taken modulo the six species: "abc" hashes to 0xe71fa2190541574b,
        // which leaves 3, and counting from 0 in the order bloop, nib, sprout, pip that is pip.
        QTest::newRow("abc") << std::optional<QString>(QStringLiteral("abc")) << CreatureSpecies::pip;
        QTest::newRow("a") << std::optional<QString>(QStringLiteral("a")) << CreatureSpecies::cloudy;
        // One QChar but two UTF-8 bytes, so the row tells a hash over the UTF-8 bytes from one
        // over QChar values.
        QTest::newRow("e acute, two bytes")
            << std::optional<QString>(QString::fromUtf8("\xC3\xA9")) << CreatureSpecies::nib;
    }
    void speciesFromMemberID()
    {
        QFETCH(std::optional<QString>, id);
        QFETCH(CreatureSpecies, species);
        QCOMPARE(creature_species::assigned(id), species);
    }

    void fnvHashIsThePublishedOne()
    {
        // The species of a member hangs on this hash, so a changed constant would hand people
        // another creature. An input without bytes leaves 64-bit FNV-1a at its offset basis, which
        // checks the start value; "abc" checks the xor and multiply steps as well.
        QCOMPARE(ZuvScatter::hash(QStringLiteral("abc")), quint64(0xe71fa2190541574bULL));
        QCOMPARE(ZuvScatter::hash(QString()), quint64(0xcbf29ce484222325ULL));
    }

    void rawValuesAreExactAndCaseSensitive()
    {
        QStringList names;
        for (const CreatureSpecies species : allCreatureSpecies) {
            names << json::rawValue(species);
            QCOMPARE(json::fromRawValue<CreatureSpecies>(json::rawValue(species)), species);
        }
        // Pins the order as well as the spelling: next() steps through the species in this order,
        // so moving one would change which creature a partner is given.
        QCOMPARE(names, QStringList({"bloop", "nib", "sprout", "pip", "cloudy", "tuft"}));
        // An unknown text gives no value instead of falling back to some species, and a capital
        // letter is enough to make it unknown.
        QCOMPARE(json::fromRawValue<CreatureSpecies>(u"Nib"), std::nullopt);
        QCOMPARE(json::fromRawValue<CreatureSpecies>(u""), std::nullopt);
    }

    void partnerWithTheOwnSpeciesTakesTheNext()
    {
        // Ids that hash to each species, found by the rule itself.
        std::map<CreatureSpecies, QStringList> idsBySpecies;
        // 200 ids spread over six species give about 33 each, well above the two that the loop
        // below needs from every species.
        for (int i = 0; i < 200; ++i) {
            const QString id = QStringLiteral("member-%1").arg(i);
            idsBySpecies[creature_species::assigned(id)] << id;
        }
        for (const CreatureSpecies species : allCreatureSpecies) {
            const QStringList& ids = idsBySpecies[species];
            // A failed QVERIFY2 leaves the function, so ids[0] and ids[1] are not read from a list
            // that is too short. A species that no id hit gets an empty list from operator[] and
            // fails here too.
            QVERIFY2(ids.size() >= 2, qPrintable(json::rawValue(species)));
            // The own id comes first and the partner's second. Both hash to the same species, so
            // the partner has to move on by one.
            const CreatureSpecies partner = creature_species::partnerSpecies(ids[0], ids[1]);
            QCOMPARE(partner, creature_species::next(species));
            QVERIFY(partner != creature_species::assigned(ids[0]));
        }
        // The step wraps: the last species is followed by the first.
        QCOMPARE(creature_species::next(CreatureSpecies::tuft), CreatureSpecies::bloop);
        // Different species stay as they are.
        QCOMPARE(creature_species::partnerSpecies(QStringLiteral("abc"), QStringLiteral("a")),
                 CreatureSpecies::cloudy);
    }

    void partnerWithoutIDIsBloopWhateverTheOwnSpecies()
    {
        // The rule against twins needs a partner id. Here the own creature is bloop as well, and
        // the missing partner still stays bloop instead of moving on to nib.
        QCOMPARE(creature_species::partnerSpecies(std::nullopt, std::nullopt), CreatureSpecies::bloop);
        QCOMPARE(creature_species::partnerSpecies(QString(), std::nullopt), CreatureSpecies::bloop);
        QCOMPARE(creature_species::partnerSpecies(QStringLiteral("abc"), std::nullopt),
                 CreatureSpecies::bloop);
        // Signed out: the own creature is bloop, so a partner hashing to bloop is shown as nib; an empty
        // partner id counts as an id here and is moved on too.
        QCOMPARE(creature_species::partnerSpecies(std::nullopt, QString()), CreatureSpecies::nib);
    }

    void breathing()
    {
        QCOMPARE(creature_motion::breathFactor(0), 1.0);
        // At 0.75 s the breath reaches the full 1.4% stretch, which the loop below then holds as
        // the limit in both directions; its extra 1e-12 is room for rounding.
        QVERIFY(qFuzzyCompare(creature_motion::breathFactor(0.75), 1.014));
        for (double t = 0; t < 10; t += 0.01) {
            const CreaturePose pose = CreaturePose::at(CreatureSpecies::sprout, t);
            QVERIFY(std::abs(pose.breath - 1) <= 0.014 + 1e-12);
        }
        // A missing time gives the default pose, the one that the drawings at rest use.
        QCOMPARE(CreaturePose::at(CreatureSpecies::sprout, std::nullopt), CreaturePose{});
    }

    void blinking_data()
    {
        QTest::addColumn<CreatureSpecies>("species");
        QTest::addColumn<double>("time");
        QTest::addColumn<bool>("blinking");
        QTest::newRow("bloop at 0") << CreatureSpecies::bloop << 0.0 << true;
        // Together with the row below this brackets the end of a blink: still closed after 0.12 s,
        // open again by 0.14 s.
        QTest::newRow("bloop at 0.12") << CreatureSpecies::bloop << 0.12 << true;
        QTest::newRow("bloop at 0.14") << CreatureSpecies::bloop << 0.14 << false;
        QTest::newRow("bloop a period later") << CreatureSpecies::bloop << 4.65 << true;
        // The species blink at shifted times: at 0, where bloop's eyes are closed, tuft's are
        // open, and its own blink comes about a second later.
        QTest::newRow("tuft at 0") << CreatureSpecies::tuft << 0.0 << false;
        QTest::newRow("tuft at 1.15") << CreatureSpecies::tuft << 1.15 << true;
        QTest::newRow("tuft at 1.25") << CreatureSpecies::tuft << 1.25 << false;
        QTest::newRow("nib at 3.9") << CreatureSpecies::nib << 3.95 << true;
        // The views count the time from the start of 2001; a clock set before it gives a negative time, whose
        // cycle runs on all the same.
        QTest::newRow("bloop before 2001, between blinks")
            << CreatureSpecies::bloop << -1000 * creature_motion::blinkPeriod + 2.0 << false;
        // Adding 1000 periods leaves 0.05, inside the blink; the row above leaves 2.0, outside it.
        // std::fmod keeps the sign of its dividend and would give 2.0 minus the period there, a
        // negative number that a bare "less than the blink's length" check would take for a blink.
        QTest::newRow("bloop before 2001, blinking")
            << CreatureSpecies::bloop << -1000 * creature_motion::blinkPeriod + 0.05 << true;
    }
    void blinking()
    {
        QFETCH(CreatureSpecies, species);
        QFETCH(double, time);
        QFETCH(bool, blinking);
        QCOMPARE(creature_motion::isBlinking(species, time), blinking);
        // The pose has to carry the same answer as the rule, since drawing takes the closed eyes
        // from the pose.
        QCOMPARE(CreaturePose::at(species, time).blinking, blinking);
    }

    void differentSpeciesNeverBlinkTogether()
    {
        // Two periods, so that the passage from one cycle into the next is covered. A blink lasts
        // at least 0.12 s, so a step of 0.005 s lands in it about 24 times.
        for (double t = 0; t < 2 * creature_motion::blinkPeriod; t += 0.005) {
            int blinking = 0;
            for (const CreatureSpecies species : allCreatureSpecies)
                blinking += creature_motion::isBlinking(species, t) ? 1 : 0;
            QVERIFY2(blinking <= 1, qPrintable(QString::number(t)));
        }
    }

    void bodyOutline()
    {
        const QPainterPath body = bodyPath(creature_design::defaultBodyTop);
        QCOMPARE(body.elementAt(0).x, 7.04);
        QCOMPARE(body.elementAt(0).y, 51.6032);
        // The body is 73.92 wide and 68.64 high, with its middle at x 44: (7.04 + 80.96) / 2. The
        // pixel tests use that 44 as their centre line.
        const QRectF bounds = body.boundingRect();
        QVERIFY(qFuzzyCompare(bounds.left(), 7.04));
        QVERIFY(qFuzzyCompare(bounds.right(), 80.96));
        QVERIFY(qFuzzyCompare(bounds.top(), 17.6));
        QVERIFY(qFuzzyCompare(bounds.bottom(), 86.24));
        // Pip's body is moved, not squashed: top and bottom both go down by 6.16, from 17.6 to
        // 23.76 at the top, and the sides stay.
        const QRectF lower = bodyPath(creature_design::pipBodyTop).boundingRect();
        QVERIFY(qFuzzyCompare(lower.top(), bounds.top() + 6.16));
        QVERIFY(qFuzzyCompare(lower.bottom(), bounds.bottom() + 6.16));
        QCOMPARE(lower.left(), bounds.left());
    }

    void bodyTops()
    {
        QCOMPARE(bodyTop(CreatureSpecies::nib), 18.785);
        QCOMPARE(bodyTop(CreatureSpecies::pip), 23.76);
        // These four share the default top, so the fixed 17.6 in the face and pixel tests holds
        // for them but not for nib or pip.
        for (const CreatureSpecies species : {CreatureSpecies::bloop, CreatureSpecies::sprout,
                                              CreatureSpecies::cloudy, CreatureSpecies::tuft})
            QCOMPARE(bodyTop(species), 17.6);
    }

    void appendages()
    {
        QCOMPARE(appendageShapes(CreatureSpecies::bloop).size(), size_t(0));
        QCOMPARE(appendageShapes(CreatureSpecies::nib).size(), size_t(2));
        QCOMPARE(appendageShapes(CreatureSpecies::sprout).size(), size_t(2));
        QCOMPARE(appendageShapes(CreatureSpecies::pip).size(), size_t(2));
        for (const CreatureSpecies species : {CreatureSpecies::cloudy, CreatureSpecies::tuft}) {
            // The three shapes come from left to right; comparing the centres pins that order
            // without fixing their exact outlines.
            const auto shapes = appendageShapes(species);
            QCOMPARE(shapes.size(), size_t(3));
            QVERIFY(shapes[0].boundingRect().center().x() < shapes[1].boundingRect().center().x());
            QVERIFY(shapes[1].boundingRect().center().x() < shapes[2].boundingRect().center().x());
        }
        // The pip antenna reaches y 25.52, below its body top: the body, drawn after it, covers its end.
        const QRectF antenna = appendageShapes(CreatureSpecies::pip)[0].boundingRect();
        // Pip's body starts at 23.76, so 1.76 units of the antenna are hidden under it.
        QVERIFY(qFuzzyCompare(antenna.bottom(), 25.52));
        // Ears lean outwards: the left one's top edge starts left of its bottom edge, the right one's the
        // other way round.
        const auto leftmostAt = [](const QPainterPath& path, qreal y) {
            // Walks along the line at height y in steps of 0.01 until a point lies inside the
            // path. A line that misses the path gives the right edge, so the result is always an x
            // within the bounds.
            for (qreal x = path.boundingRect().left(); x <= path.boundingRect().right(); x += 0.01)
                if (path.contains(QPointF(x, y)))
                    return x;
            return path.boundingRect().right();
        };
        const auto ears = appendageShapes(CreatureSpecies::nib);
        // y grows downwards, so 6 is a height near the top of the ear and 24 one near its foot.
        QVERIFY(leftmostAt(ears[0], 6) < leftmostAt(ears[0], 24));
        QVERIFY(leftmostAt(ears[1], 6) > leftmostAt(ears[1], 24));
    }

    void fourPointStarVertices()
    {
        // Corners alternate between the outer radius 6.63 and the inner 2.39, 45 degrees apart,
        // clockwise from the top. An inner corner lies at 2.39 * cos 45° = 1.69 on both axes; the
        // tolerance of 0.005 covers the rounding of the expected values.
        const QPainterPath star = starPath(QPointF(), 4, 6.63, 2.39);
        const std::array<QPointF, 8> expected{{{0, -6.63},
                                               {1.69, -1.69},
                                               {6.63, 0},
                                               {1.69, 1.69},
                                               {0, 6.63},
                                               {-1.69, 1.69},
                                               {-6.63, 0},
                                               {-1.69, -1.69}}};
        for (int k = 0; k < 8; ++k) {
            const QPainterPath::Element e = star.elementAt(k);
            QVERIFY2(std::abs(e.x - expected[k].x()) < 0.005 && std::abs(e.y - expected[k].y()) < 0.005,
                     qPrintable(QStringLiteral("vertex %1 at %2,%3").arg(k).arg(e.x).arg(e.y)));
        }
    }

    void halfDiscs()
    {
        // The flat edge runs through the centre given, so the bowl reaches from y 60 down to 60 +
        // 4.5534, and its width is twice the horizontal radius. The dome below goes the other way,
        // up to 60 - 4.88 = 55.12.
        const QRectF bowl = lowerHalfDisc({44, 60}, {5.8545, 4.5534}).boundingRect();
        QVERIFY(std::abs(bowl.top() - 60) < 1e-6);
        QVERIFY(std::abs(bowl.bottom() - 64.5534) < 1e-6);
        QVERIFY(std::abs(bowl.width() - 2 * 5.8545) < 1e-6);
        const QRectF dome = upperHalfDisc({44, 60}, {6.5, 4.88}).boundingRect();
        QVERIFY(std::abs(dome.bottom() - 60) < 1e-6);
        QVERIFY(std::abs(dome.top() - 55.12) < 1e-6);
    }

    void noMoodIsTheContentFace()
    {
        // Both calls get the same body colour, so a difference could come only from the mood
        // argument.
        const QColor body = bodyColor(std::nullopt);
        for (const bool blinking : {false, true})
            QCOMPARE(faceShapes(std::nullopt, 17.6, body, blinking),
                     faceShapes(MoodKind::content, 17.6, body, blinking));
    }

    void blinkingFaces_data()
    {
        QTest::addColumn<std::optional<MoodKind>>("mood");
        // Whether closing the eyes alters the shapes at all: happy, excited and chill have to look
        // the same during a blink.
        QTest::addColumn<bool>("changes");
        QTest::newRow("none") << std::optional<MoodKind>() << true;
        QTest::newRow("content") << std::optional<MoodKind>(MoodKind::content) << true;
        QTest::newRow("nervous") << std::optional<MoodKind>(MoodKind::nervous) << true;
        QTest::newRow("sad") << std::optional<MoodKind>(MoodKind::sad) << true;
        QTest::newRow("angry") << std::optional<MoodKind>(MoodKind::angry) << true;
        QTest::newRow("happy") << std::optional<MoodKind>(MoodKind::happy) << false;
        QTest::newRow("excited") << std::optional<MoodKind>(MoodKind::excited) << false;
        QTest::newRow("chill") << std::optional<MoodKind>(MoodKind::chill) << false;
    }
    void blinkingFaces()
    {
        QFETCH(std::optional<MoodKind>, mood);
        QFETCH(bool, changes);
        const qreal top = 17.6;
        const auto open = faceShapes(mood, top, bodyColor(mood), false);
        const auto blink = faceShapes(mood, top, bodyColor(mood), true);
        // A blink swaps shapes in place and neither adds nor removes one, so the eyes stay at the
        // indexes 0 and 1 that the loop below reads.
        QCOMPARE(open.size(), blink.size());
        QCOMPARE(open != blink, changes);
        if (changes) {
            // Both eyes become bars 2 high centred at top + 28.44, whatever the face's own eyes.
            for (int eye = 0; eye < 2; ++eye) {
                const QRectF bar = blink[eye].path.boundingRect();
                QVERIFY(std::abs(bar.height() - 2) < 1e-6);
                // For this top the bars are centred at 17.6 + 28.44 = 46.04.
                QVERIFY(std::abs(bar.center().y() - (top + 28.44)) < 1e-6);
                QVERIFY(std::abs(bar.width() - 9.77592) < 1e-6);
            }
            QVERIFY(blink[0].path.boundingRect().center().x() < blink[1].path.boundingRect().center().x());
        }
    }

    void faceShapeCounts_data()
    {
        QTest::addColumn<std::optional<MoodKind>>("mood");
        // The counts guard the order of the shapes as well: other tests read the eyes at 0 and 1,
        // the sad and angry brows at 2 and 3, and the extra marks of excited, nervous and chill
        // from 3 on.
        QTest::addColumn<int>("count");
        QTest::newRow("none") << std::optional<MoodKind>() << 3;
        QTest::newRow("happy") << std::optional<MoodKind>(MoodKind::happy) << 3;
        QTest::newRow("content") << std::optional<MoodKind>(MoodKind::content) << 3;
        QTest::newRow("excited") << std::optional<MoodKind>(MoodKind::excited) << 6;
        QTest::newRow("nervous") << std::optional<MoodKind>(MoodKind::nervous) << 4;
        QTest::newRow("sad") << std::optional<MoodKind>(MoodKind::sad) << 5;
        QTest::newRow("angry") << std::optional<MoodKind>(MoodKind::angry) << 5;
        QTest::newRow("chill") << std::optional<MoodKind>(MoodKind::chill) << 5;
    }
    void faceShapeCounts()
    {
        QFETCH(std::optional<MoodKind>, mood);
        QFETCH(int, count);
        QCOMPARE(int(faceShapes(mood, 17.6, bodyColor(mood), false).size()), count);
        // The largest face has six shapes and the largest set of appendages three, which leaves
        // six for the body, the feet and the rest.
        for (const CreatureSpecies species : allCreatureSpecies)
            QVERIFY(figureShapes(species, mood, false).size() <= 15);
    }

    void faceMovesWithTheBodyTop()
    {
        // A shape placed at a fixed height would stay behind when the body top drops from 17.6 to
        // 27.6. The same builder serves pip, whose top is lower, so every shape has to move by the
        // full 10 and not sideways.
        for (const auto& mood : allFaces) {
            const auto high = faceShapes(mood, 17.6, bodyColor(mood), false);
            const auto low = faceShapes(mood, 27.6, bodyColor(mood), false);
            for (size_t i = 0; i < high.size(); ++i) {
                const QRectF a = high[i].path.boundingRect();
                const QRectF b = low[i].path.boundingRect();
                QVERIFY(std::abs(b.top() - a.top() - 10) < 1e-6);
                QVERIFY(std::abs(b.left() - a.left()) < 1e-6);
            }
        }
    }

    void faceDetails()
    {
        const qreal top = 17.6;
        // Excited sparkles take the body colour; the first lies left of the body (which starts at 7.04).
        const QColor excitedBody = bodyColor(MoodKind::excited);
        const auto excited = faceShapes(MoodKind::excited, top, excitedBody, false);
        QCOMPARE(excited[3].color, excitedBody);
        QVERIFY(excited[3].path.boundingRect().center().x() < 7.04);
        QVERIFY(std::abs(excited[3].path.boundingRect().center().x() - 0.4) < 1e-6);
        // Chill rest dashes lie partly above the body top.
        const auto chill = faceShapes(MoodKind::chill, top, bodyColor(MoodKind::chill), false);
        // The dash starts at 17.6 - 9.78 = 7.82, measured from the body top like the rest of the
        // face.
        QVERIFY(std::abs(chill[3].path.boundingRect().top() - (top - 9.78)) < 1e-6);
        QVERIFY(std::abs(chill[3].color.alphaF() - 0.35) < 1e-3);
        // The nervous eyes are tall and centred lower than the standard ones; the sweat drop is blue.
        const auto nervous = faceShapes(MoodKind::nervous, top, bodyColor(MoodKind::nervous), false);
        // 47.57 for this top, against 46.04 for the blink bars.
        QVERIFY(std::abs(nervous[0].path.boundingRect().center().y() - (top + 29.97)) < 1e-6);
        // rgb() reports full opacity for both sides, so this compares the hue and says nothing
        // about the drop's alpha.
        QCOMPARE(nervous[3].color.rgb(), QColor(0x6B, 0xB8, 0xF2).rgb());
        // Sad brows raise their inner ends, angry ones lower them.
        const auto sad = faceShapes(MoodKind::sad, top, bodyColor(MoodKind::sad), false);
        const auto angry = faceShapes(MoodKind::angry, top, bodyColor(MoodKind::angry), false);
        // The height of a brow's inner end (towards the middle of the face) and of its outer end, from the
        // leftmost and rightmost points of its outline.
        const auto ends = [](const QPainterPath& brow) {
            // Start values far outside the face, so that the first sampled point replaces both.
            QPointF leftmost(1e9, 0), rightmost(-1e9, 0);
            for (int i = 0; i <= 1000; ++i) {
                // Walks the outline in 1001 points, because a bounding rectangle would give the
                // brow's extent but not which end lies higher.
                const QPointF p = brow.pointAtPercent(i / 1000.0);
                if (p.x() < leftmost.x())
                    leftmost = p;
                if (p.x() > rightmost.x())
                    rightmost = p;
            }
            return std::pair{leftmost.y(), rightmost.y()};
        };
        const auto innerEndY = [&](const QPainterPath& brow, bool left) {
            // The inner end of the left brow is its right one, and the inner end of the right brow
            // its left one, so the pair is read the other way round for each side.
            return left ? ends(brow).second : ends(brow).first;
        };
        const auto outerEndY = [&](const QPainterPath& brow, bool left) {
            return left ? ends(brow).first : ends(brow).second;
        };
        // A smaller y is higher on the screen, so "less than" means that the inner end is raised.
        QVERIFY(innerEndY(sad[2].path, true) < outerEndY(sad[2].path, true));
        QVERIFY(innerEndY(sad[3].path, false) < outerEndY(sad[3].path, false));
        QVERIFY(innerEndY(angry[2].path, true) > outerEndY(angry[2].path, true));
        QVERIFY(innerEndY(angry[3].path, false) > outerEndY(angry[3].path, false));
    }

    void feetReachBelowTheBody()
    {
        const auto shapes = figureShapes(CreatureSpecies::bloop, std::nullopt, false);
        const QRectF bounds = unitedBounds(shapes);
        // The feet end at 88.176, which is 1.936 below the body's own bottom of 86.24.
        QVERIFY(std::abs(bounds.bottom() - (17.6 + 70.576)) < 1e-6);
    }

    void bodyFrameScale()
    {
        const QTransform full = bodyFrameTransform(96, CreaturePose{});
        QCOMPARE(full.map(QPointF(0, 0)), QPointF(4, 22));
        // Half the design width scales everything by 48 / 96 = 0.5, so the origin moves from (4,
        // 22) to (2, 11) and the height from 114 to 57.
        const QTransform half = bodyFrameTransform(48, CreaturePose{});
        QCOMPARE(half.map(QPointF(0, 0)), QPointF(2, 11));
        QCOMPARE(viewHeight(96), 114.0);
        QCOMPARE(viewHeight(48), 57.0);
        // Breathing keeps the anchor still and narrows as it stretches.
        const CreaturePose deep{1.014, false};
        const QTransform breathing = bodyFrameTransform(96, deep);
        const QPointF anchor = creature_motion::breathAnchor;
        // The transform takes body coordinates and the anchor is a design-space point, so the body
        // origin comes off first. At width 96 the result is in design space again and has to be
        // the anchor itself, or the creature would drift as it breathes.
        QCOMPARE(breathing.map(anchor - creature_design::bodyOrigin), anchor);
        // The width loses what the height gains: 1 - 0.014 = 0.986. The reciprocal 1 / 1.014 would
        // be about 0.9862, which the tolerance of 1e-9 tells apart.
        QVERIFY(std::abs(breathing.m11() - 0.986) < 1e-9);
        QVERIFY(std::abs(breathing.m22() - 1.014) < 1e-9);
    }

    void accessibility()
    {
        QCOMPARE(accessibilityDescription(CreatureSpecies::nib, MoodKind::happy),
                 QStringLiteral("nib, feeling happy"));
        QCOMPARE(accessibilityDescription(CreatureSpecies::bloop, std::nullopt),
                 QStringLiteral("bloop, no mood set"));
        CreatureView view;
        view.setLook({CreatureSpecies::cloudy, MoodKind::chill, std::nullopt});
        // setLook() alone has to bring the accessible name up to date; the view is neither shown
        // nor painted here.
        QCOMPARE(view.accessibleName(), QStringLiteral("cloudy, feeling chill"));
    }

    void hatPlacement()
    {
        // The hat's centre: top-centre of the view, moved by the offset turned 12° clockwise with it.
        const qreal width = 100;
        const qreal hatHeight = 30;
        // The transform places a hat drawn around its own origin, so mapping (0, 0) gives the
        // hat's centre in the view.
        const QPointF centre = hatTransform(width, hatHeight).map(QPointF());
        const qreal a = qDegreesToRadians(12.0);
        const QPointF offset(14, 2);
        // The start is (50, 15), half the view's width and half the hat's height. Turning (14, 2)
        // by 12° gives about (13.28, 4.87), so the centre is near (63.28, 19.87); with y pointing
        // down, these formulas turn clockwise.
        const QPointF expected(50 + offset.x() * std::cos(a) - offset.y() * std::sin(a),
                               15 + offset.x() * std::sin(a) + offset.y() * std::cos(a));
        QVERIFY(std::abs(centre.x() - expected.x()) < 1e-9);
        QVERIFY(std::abs(centre.y() - expected.y()) < 1e-9);
    }

    void drawnBodyColours_data()
    {
        QTest::addColumn<std::optional<MoodKind>>("mood");
        QTest::addColumn<QColor>("body");
        // The colour without a mood is written out as numbers, so a change of the neutral body is
        // noticed here; the mood rows follow ZuvColor and check that the right one is used.
        QTest::newRow("none") << std::optional<MoodKind>() << QColor(181, 168, 189);
        for (const MoodKind mood : {MoodKind::happy, MoodKind::sad, MoodKind::chill})
            QTest::newRow(qPrintable(json::rawValue(mood)))
                << std::optional<MoodKind>(mood) << ZuvColor::mood(mood);
    }
    void drawnBodyColours()
    {
        QFETCH(std::optional<MoodKind>, mood);
        QFETCH(QColor, body);
        const QImage image = drawCreature({CreatureSpecies::bloop, mood, std::nullopt});
        // Low on the belly, between the feet and under the mouth.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, bodyPoint(44, 17.6 + 58)), body, 2);
        // Outside the body: nothing.
        QCOMPARE(kittest::pixelAt(image, design(2, 60)).alpha(), 0);
    }

    void drawnEyesOpenAndBlinking()
    {
        const CreatureLook look{CreatureSpecies::bloop, MoodKind::content, std::nullopt};
        const QColor body = ZuvColor::mood(MoodKind::content);
        // Three units above the left eye's centre: inside the open eye, above a blink bar.
        const QPointF aboveEyeCentre = bodyPoint(creature_design::leftEyeX, 17.6 + 28.44 - 3);
        const QPointF eyeCentre = bodyPoint(creature_design::leftEyeX, 17.6 + 28.44);
        // Bloop blinks at time 0 and not at 1 (its breathing there is tiny).
        const QImage open = drawCreature(look, 1.0);
        const QImage blink = drawCreature(look, 0.0);
        KIT_COMPARE_COLOR(kittest::pixelAt(open, aboveEyeCentre), inkOver(body, 0.88), 4);
        KIT_COMPARE_COLOR(kittest::pixelAt(blink, aboveEyeCentre), body, 4);
        KIT_COMPARE_COLOR(kittest::pixelAt(blink, eyeCentre), inkOver(body, 0.88), 4);
        // At rest the eyes are open and the figure is the cached image of the same drawing.
        const QImage rest = drawCreature(look);
        KIT_COMPARE_COLOR(kittest::pixelAt(rest, aboveEyeCentre), inkOver(body, 0.88), 4);
    }

    void drawnAppendageExtent()
    {
        // Above the body top at the centre line: pip's antenna ball, sprout's stem, nothing for bloop.
        const QPointF aboveHead = bodyPoint(44, 6);
        // The probe is at y 6, which is 11.6 above the default body top, so any ink there comes
        // from an appendage.
        QVERIFY(kittest::pixelAt(drawCreature({CreatureSpecies::pip, std::nullopt, {}}), aboveHead).alpha() >
                250);
        QVERIFY(
            kittest::pixelAt(drawCreature({CreatureSpecies::sprout, std::nullopt, {}}), aboveHead).alpha() >
            250);
        QCOMPARE(
            kittest::pixelAt(drawCreature({CreatureSpecies::bloop, std::nullopt, {}}), aboveHead).alpha(), 0);
        // The ink stays inside the view and reaches the body's width.
        const QRect ink = kittest::inkBounds(drawCreature({CreatureSpecies::bloop, std::nullopt, {}}));
        QVERIFY(std::abs(ink.left() / probeScale - (4 + 7.04)) < 1);
        // QRect::right() is the last covered pixel and not the edge after it, hence the 1 added
        // before dividing: the body's right edge at 84.96 points falls near pixel 169.
        QVERIFY(std::abs((ink.right() + 1) / probeScale - (4 + 80.96)) < 1);
    }

    void drawnHat()
    {
        const QString hat = QString::fromUtf8("\xF0\x9F\x8E\xA9");
        const QImage bare = drawCreature({CreatureSpecies::bloop, std::nullopt, std::nullopt});
        const QImage hatted = drawCreature({CreatureSpecies::bloop, std::nullopt, hat});
        const QImage emptyHat = drawCreature({CreatureSpecies::bloop, std::nullopt, QString()});
        // The transform needs the drawn height of the hat, so the emoji is measured at 0.24 * 96 =
        // 23.04 and the probe follows whatever the font reports.
        const QPointF hatCentre = hatTransform(96, emojiSize(hat, 0.24 * 96).height()).map(QPointF());
        QCOMPARE(kittest::pixelAt(bare, hatCentre).alpha(), 0);
        QVERIFY(kittest::pixelAt(hatted, hatCentre).alpha() > 200);
        // An empty text counts as no hat: the whole pictures are equal, not just the probed point.
        QCOMPARE(emptyHat, bare);
    }

    // The mascot comes from the server's sticker catalogue: one character of its text is worn, whatever the
    // text holds.
    void hatIsOneCharacterOfItsText_data()
    {
        QTest::addColumn<QString>("text");
        const QString hat = QString::fromUtf8("\xF0\x9F\x8E\xA9");
        // The character takes four bytes in UTF-8 and so two QChars: this text is 100,000 QChars
        // long, and cutting it to one character has to keep both halves of the surrogate pair.
        QTest::newRow("long") << hat.repeated(50000);
        // The newline and the control character come first, so taking the first character as it
        // stands would miss the hat.
        QTest::newRow("control") << QStringLiteral("\n\u0007") + hat + QStringLiteral("\t");
        // A right-to-left override in front, and behind the hat its pop and an isolate that is not
        // closed. These are invisible and must not be taken for the character to wear.
        QTest::newRow("bidi") << QStringLiteral("\u202E") + hat + QStringLiteral("\u202C\u2067");
        QTest::newRow("two") << hat + QString::fromUtf8("\xF0\x9F\x91\x91");
    }

    void hatIsOneCharacterOfItsText()
    {
        QFETCH(QString, text);
        const QString hat = QString::fromUtf8("\xF0\x9F\x8E\xA9");
        // Compared with a plain single hat as whole pictures, so a leftover character that shifts
        // or shrinks the hat would show up.
        QCOMPARE(drawCreature({CreatureSpecies::bloop, std::nullopt, text}),
                 drawCreature({CreatureSpecies::bloop, std::nullopt, hat}));
    }

    void viewAnimatesOnTheClockUnlessReduced()
    {
        // Declared before the view, so the clock is destroyed after it and the pointer handed to
        // the view stays valid for its lifetime.
        kittest::ManualClock clock;
        CreatureView view(nullptr, &clock.clock);
        view.setLook({CreatureSpecies::bloop, MoodKind::content, std::nullopt});
        view.setCreatureWidth(96);
        QCOMPARE(view.sizeHint(), QSize(96, 114));
        // A view that does not breathe keeps off the clock, so a still creature costs no frames,
        // and its missing drawing time means the pose at rest.
        QCOMPARE(clock.clock.registeredCount(), 0);
        QCOMPARE(view.drawingTime(), std::nullopt);

        double time = 1.0;
        // The picture depends on this time source. No frame is run on the manual clock, which just
        // shows whether the view has registered.
        view.setTimeSource([&] { return time; });
        view.setBreathes(true);
        QVERIFY(view.isAnimating());
        QCOMPARE(clock.clock.registeredCount(), 1);
        QCOMPARE(view.drawingTime(), 1.0);

        view.resize(96, 114);
        const QPointF aboveEyeCentre = bodyPoint(creature_design::leftEyeX, 17.6 + 28.44 - 3);
        const QColor body = ZuvColor::mood(MoodKind::content);
        // Each call paints afresh and reads `time` at that moment, so changing the variable is
        // enough to change the pose. DrawChildren without the window background keeps the picture
        // transparent around the figure.
        const auto grabbed = [&] {
            QImage image(view.size() * probeScale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(probeScale);
            image.fill(Qt::transparent);
            view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        KIT_COMPARE_COLOR(kittest::pixelAt(grabbed(), aboveEyeCentre), inkOver(body, 0.88), 4);
        time = 4.6; // bloop blinks
        KIT_COMPARE_COLOR(kittest::pixelAt(grabbed(), aboveEyeCentre), body, 4);

        // Reduce motion stops the animation: no clock entry, the creature at rest with open eyes.
        SystemAppearance reduced;
        reduced.reduceMotion = true;
        KitEnvironment::shared().setAppearance(reduced);
        // The view reacts to the new appearance at once, without an event loop turn, although
        // setBreathes(true) still stands.
        QVERIFY(!view.isAnimating());
        QCOMPARE(clock.clock.registeredCount(), 0);
        QCOMPARE(view.drawingTime(), std::nullopt);
        KIT_COMPARE_COLOR(kittest::pixelAt(grabbed(), aboveEyeCentre), inkOver(body, 0.88), 4);

        KitEnvironment::shared().setAppearance(SystemAppearance{});
        // The wish to breathe outlived the reduced motion, so the view registers again without
        // another setBreathes() call.
        QCOMPARE(clock.clock.registeredCount(), 1);
        view.setBreathes(false);
        QCOMPARE(clock.clock.registeredCount(), 0);
    }

    void gallery_data() { kittest::addSchemeRows(); }
    void gallery()
    {
        // Six species down, every face across, each open then blinking.
        QFETCH(ColorScheme, scheme);
        constexpr qreal cell = 72;
        constexpr qreal creatureWidth = 60;
        constexpr qreal labelHeight = 16;
        // Sixteen columns of 72 give 1152 points. A row is 72 * 114 / 96 + 16 = 101.5 high, so six
        // rows and the strip of face names at the top make 625.
        const QSize size(int(cell * allFaces.size() * 2),
                         int((cell * 114 / 96 + labelHeight) * 6 + labelHeight));
        const QFont font = ZuvTypeStyle::of(ZuvType::micro).font();
        const QImage image = kittest::render(size, 2, [&](QPainter& p) {
            p.fillRect(QRectF(QPointF(), QSizeF(size)), ZuvColor::ground.resolve(scheme));
            p.setFont(font);
            p.setPen(ZuvColor::inkSecondary.resolve(scheme));
            for (size_t f = 0; f < allFaces.size(); ++f)
                for (int blink = 0; blink < 2; ++blink)
                    p.drawText(QRectF((f * 2 + blink) * cell, 0, cell, labelHeight), Qt::AlignCenter,
                               faceName(allFaces[f]) + (blink ? QStringLiteral(" ·blink") : QString()));
            for (size_t s = 0; s < allCreatureSpecies.size(); ++s) {
                // Skips the strip of face names. Each row starts with its own label strip, so the
                // creatures stand another labelHeight further down.
                const qreal rowTop = labelHeight + s * (cell * 114 / 96 + labelHeight);
                p.drawText(QRectF(0, rowTop, cell, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                           json::rawValue(allCreatureSpecies[s]));
                for (size_t f = 0; f < allFaces.size(); ++f)
                    for (int blink = 0; blink < 2; ++blink) {
                        p.save();
                        p.translate((f * 2 + blink) * cell + (cell - creatureWidth) / 2,
                                    rowTop + labelHeight);
                        // The `true` combines this with the translation above; without it the
                        // transform would replace the translation and all the cells would be drawn
                        // on top of each other at the top left.
                        p.setTransform(bodyFrameTransform(creatureWidth, CreaturePose{1, blink == 1}), true);
                        // The shapes are filled directly instead of through paintCreature(), which
                        // takes a time: the blink is a plain flag here, so no moment has to be
                        // found at which each species closes its eyes.
                        fillShapes(p, figureShapes(allCreatureSpecies[s], allFaces[f], blink == 1));
                        p.restore();
                    }
            }
        });
        QVERIFY(kittest::saveArtifact(image,
                                      QStringLiteral("creatures-%1.png").arg(kittest::schemeName(scheme))));
        // The neutral bloop's belly in the first cell.
        const qreal scale = creatureWidth / 96;
        // At scale 60 / 96 = 0.625 the belly (48, 97.6) becomes (30, 61). With the side margin of
        // (72 - 60) / 2 = 6 and the two label strips of 16 above the first creature, the probe is
        // at (36, 93).
        const QPointF belly((cell - creatureWidth) / 2 + bodyPoint(44, 75.6).x() * scale,
                            2 * labelHeight + bodyPoint(44, 75.6).y() * scale);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, belly), QColor(181, 168, 189), 2);
    }
};

// The tests use widgets and fonts, which need an application object, and this macro creates it.
// The class with Q_OBJECT is defined in a .cpp, so its moc file is included after it.
QTEST_MAIN(TestCreatures)
#include "tst_creatures.moc"
