// The send section's rules without any widget: the tile rows, loading and unloading, what the dock and the
// tiles say to a screen reader, the plunger's pull, pose and firing threshold, the schedule and path of the
// balls a fire sends flying, and where the section's pieces go.
#include "screens/send/LauncherDrawing.h"
#include "screens/send/LauncherRules.h"

#include "kit/Shapes.h"

#include <QTest>

#include <cmath>

namespace {

// The defaults let a test name just the field it is about. The creator and the image are not set
// here; creatorLabels and tileAccessibleNames fill those in themselves.
RorazodovDefinition definition(const QString& id, const QString& text = QStringLiteral("hello"),
                               const QString& emoji = QStringLiteral("👋"))
{
    RorazodovDefinition d;
    d.id = id;
    d.text = text;
    d.emoji = emoji;
    return d;
}

// The definitions differ in their id alone and keep the order given, so a test can follow them by
// id.
QList<RorazodovDefinition> definitions(const QStringList& ids)
{
    QList<RorazodovDefinition> list;
    for (const QString& id : ids)
        list.append(definition(id));
    return list;
}

// Order is kept, so comparing the result with a wanted list checks the order as well as the
// membership, and a failure prints short ids instead of whole definitions.
QStringList ids(const QList<RorazodovDefinition>& list)
{
    QStringList result;
    for (const RorazodovDefinition& d : list)
        result << d.id;
    return result;
}

// The tolerance is absolute. QCOMPARE on floating-point values is relative to their size, which
// leaves no room at an expected 0, and several expected values here are 0. A NaN on either side
// compares as not close, so it fails the test.
bool close(qreal a, qreal b, qreal tolerance = 1e-9)
{
    return std::abs(a - b) <= tolerance;
}

// Each coordinate is held to the tolerance by itself; the distance between the points is not
// measured.
bool close(const QPointF& a, const QPointF& b, qreal tolerance = 1e-9)
{
    return close(a.x(), b.x(), tolerance) && close(a.y(), b.y(), tolerance);
}

} // namespace

// QTest stores the columns of a data table as QVariants, so LoadChange must be a registered
// metatype before addColumn and QFETCH can use it. The macro has to stand at global scope, outside
// the unnamed namespace above.
Q_DECLARE_METATYPE(LoadChange)

class SendRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The create tile counts as one more tile at the end, and the tiles are then paired off. Three
    // definitions make four tiles in two full rows; eight make nine, so create is left alone in a
    // fifth row.
    void tileRows_data()
    {
        QTest::addColumn<int>("definitionCount");
        // The tile ids row by row, rows separated by "|".
        QTest::addColumn<QString>("rows");
        QTest::newRow("none: the create tile alone") << 0 << "create-tile";
        QTest::newRow("one: shares its row with create") << 1 << "d0 create-tile";
        QTest::newRow("two: create alone in the last row") << 2 << "d0 d1|create-tile";
        QTest::newRow("three: odd, create last") << 3 << "d0 d1|d2 create-tile";
        QTest::newRow("eight, like the built-in list") << 8 << "d0 d1|d2 d3|d4 d5|d6 d7|create-tile";
    }
    void tileRows()
    {
        QFETCH(int, definitionCount);
        QFETCH(QString, rows);
        QStringList wanted;
        // The ids d0, d1 and so on match those written out in the data table.
        for (int i = 0; i < definitionCount; ++i)
            wanted << QStringLiteral("d%1").arg(i);
        QStringList shown;
        for (const QList<SendTile>& row : sendTileRows(definitions(wanted))) {
            // Checked before the row is joined: an empty row would turn into an empty string,
            // harder to read in the final comparison. QVERIFY leaves the test function when it
            // fails.
            QVERIFY(!row.isEmpty() && row.size() <= 2);
            QStringList tileIDs;
            for (const SendTile& tile : row)
                tileIDs << tile.id();
            shown << tileIDs.join(QLatin1Char(' '));
        }
        QCOMPARE(shown.join(QLatin1Char('|')), rows);
    }

    // One definition gives one row of two, which is why both tiles can be read from row 0. The
    // first must carry its definition and the second must be the create tile.
    void tilesCarryTheirDefinition()
    {
        const QList<QList<SendTile>> rows = sendTileRows(definitions({QStringLiteral("a")}));
        QVERIFY(!rows.at(0).at(0).isCreate());
        QCOMPARE(rows.at(0).at(0).definition->id, QStringLiteral("a"));
        QVERIFY(rows.at(0).at(1).isCreate());
        QCOMPARE(SendTile::create().id(), QStringLiteral("create-tile"));
    }

    // The rows cover the three outcomes of a click: an id not yet loaded is added at the end, a
    // loaded one is taken out, and a new one is refused once three are loaded.
    void loading_data()
    {
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<LoadChange>("change");
        QTest::newRow("first") << QStringList{} << "a" << QStringList{"a"} << LoadChange::loaded;
        QTest::newRow("appended last")
            << QStringList{"a", "b"} << "c" << QStringList{"a", "b", "c"} << LoadChange::loaded;
        QTest::newRow("a fourth is ignored")
            << QStringList{"a", "b", "c"} << "d" << QStringList{"a", "b", "c"} << LoadChange::refused;
        QTest::newRow("a second click unloads")
            << QStringList{"a"} << "a" << QStringList{} << LoadChange::unloaded;
        QTest::newRow("unloading the middle keeps the order")
            << QStringList{"a", "b", "c"} << "b" << QStringList{"a", "c"} << LoadChange::unloaded;
        // The check for a loaded id has to come before the check for a full launcher, otherwise
        // this click would be refused and a full launcher could not be emptied.
        QTest::newRow("unloading works when full")
            << QStringList{"a", "b", "c"} << "c" << QStringList{"a", "b"} << LoadChange::unloaded;
        // Case matters: "A" does not unload "a" but is loaded beside it.
        QTest::newRow("ids compared exactly")
            << QStringList{"a"} << "A" << QStringList{"a", "A"} << LoadChange::loaded;
    }
    // Both halves of the outcome are checked, since a wrong change would still pass if the list
    // alone were compared.
    void loading()
    {
        QFETCH(QStringList, loaded);
        QFETCH(QString, clicked);
        QFETCH(QStringList, after);
        QFETCH(LoadChange, change);
        const LoadOutcome outcome = toggleLoaded(definitions(loaded), definition(clicked));
        QCOMPARE(ids(outcome.loaded), after);
        QCOMPARE(outcome.change, change);
    }

    // Each result is fed into the next click. The first "d" is refused and leaves a, b, c;
    // unloading "a" leaves b, c; the second "d" then goes to the end and does not take the place
    // "a" had.
    void fullLauncherTakesAFourthOnceOneIsUnloaded()
    {
        QList<RorazodovDefinition> loaded;
        for (const char* id : {"a", "b", "c", "d"})
            loaded = toggleLoaded(loaded, definition(QString::fromLatin1(id))).loaded;
        QCOMPARE(ids(loaded), QStringList({"a", "b", "c"}));
        loaded = toggleLoaded(loaded, definition(QStringLiteral("a"))).loaded;
        loaded = toggleLoaded(loaded, definition(QStringLiteral("d"))).loaded;
        QCOMPARE(ids(loaded), QStringList({"b", "c", "d"}));
        QVERIFY(isLoaded(loaded, QStringLiteral("d")));
        QVERIFY(!isLoaded(loaded, QStringLiteral("a")));
    }

    void trayMotion_data()
    {
        QTest::addColumn<LoadChange>("change");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QString>("motion");
        QTest::newRow("loading springs") << LoadChange::loaded << false << "arrival spring";
        QTest::newRow("loading fades with reduced motion") << LoadChange::loaded << true << "reduced fade";
        QTest::newRow("unloading fades") << LoadChange::unloaded << false << "reduced fade";
        QTest::newRow("unloading fades with reduced motion")
            << LoadChange::unloaded << true << "reduced fade";
        QTest::newRow("refused: nothing moves") << LoadChange::refused << false << "none";
    }
    // The chosen motion is turned into a name so that a failure says which motion came back
    // instead of only that two values differ.
    void trayMotion()
    {
        QFETCH(LoadChange, change);
        QFETCH(bool, reduceMotion);
        QFETCH(QString, motion);
        // The leading :: is needed because this test slot has the same name and would hide the
        // free function inside the class.
        const std::optional<Motion> chosen = ::trayMotion(change, reduceMotion);
        QString name = QStringLiteral("none");
        // An empty optional equals no Motion, so a result without a motion passes through all the
        // branches and keeps the name "none".
        if (chosen == Motion(RorAzodov::arrivalSpring))
            name = QStringLiteral("arrival spring");
        else if (chosen == Motion(RorAzodov::reducedFade))
            name = QStringLiteral("reduced fade");
        else if (chosen)
            name = QStringLiteral("another motion");
        QCOMPARE(name, motion);
    }

    // The order comes from the loaded list, not from the offered one: b, a stays b, a though the
    // model offers a, b, c. Offered definitions that were not loaded are not added.
    void loadedDefinitionsFollowTheModelsList_data()
    {
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("all offered") << QStringList{"b", "a"} << QStringList{"a", "b", "c"}
                                     << QStringList{"b", "a"};
        QTest::newRow("one deleted elsewhere")
            << QStringList{"a", "b", "c"} << QStringList{"a", "c"} << QStringList{"a", "c"};
        QTest::newRow("list emptied") << QStringList{"a"} << QStringList{} << QStringList{};
        QTest::newRow("nothing loaded") << QStringList{} << QStringList{"a"} << QStringList{};
    }
    void loadedDefinitionsFollowTheModelsList()
    {
        QFETCH(QStringList, loaded);
        QFETCH(QStringList, offered);
        QFETCH(QStringList, kept);
        QCOMPARE(ids(keepOffered(definitions(loaded), definitions(offered))), kept);
    }

    // The two definitions share an id but differ in text. The kept one must be the offered copy,
    // so an edit made in the model replaces the older text held in the launcher.
    void keptDefinitionsAreTheModelsCurrentOnes()
    {
        const QList<RorazodovDefinition> loaded{definition(QStringLiteral("a"), QStringLiteral("old"))};
        const QList<RorazodovDefinition> offered{definition(QStringLiteral("a"), QStringLiteral("new"))};
        QCOMPARE(keepOffered(loaded, offered), offered);
    }

    void creatorLabels_data()
    {
        QTest::addColumn<QString>("creator"); // empty: none
        QTest::addColumn<QString>("self");    // empty: signed out
        QTest::addColumn<QString>("partner");
        QTest::addColumn<QString>("label"); // empty: no label
        QTest::newRow("no creator") << ""
                                    << "me"
                                    << "Sam"
                                    << "";
        QTest::newRow("own") << "me"
                             << "me"
                             << "Sam"
                             << "you";
        QTest::newRow("partner's, lower case") << "them"
                                               << "me"
                                               << "Sam Tam"
                                               << "sam tam";
        // The partner text is passed in by the caller even when nobody is there, and it is shown
        // like a name.
        QTest::newRow("no partner in the room") << "them"
                                                << "me"
                                                << "your zuv"
                                                << "your zuv";
        // Without an id of one's own nothing can match the creator, so even "me" gets the
        // partner's label, in lower case.
        QTest::newRow("signed out: never own") << "me"
                                               << ""
                                               << "Sam"
                                               << "sam";
    }
    // Empty strings in the table stand for absent values and are turned into real absences here,
    // as the rule takes an optional id for the signed-in user.
    void creatorLabels()
    {
        QFETCH(QString, creator);
        QFETCH(QString, self);
        QFETCH(QString, partner);
        QFETCH(QString, label);
        RorazodovDefinition d = definition(QStringLiteral("x"));
        // An empty creator leaves the field untouched, which tests a definition with no creator
        // and not one whose creator id is an empty string.
        if (!creator.isEmpty())
            d.creatorID = creator;
        const std::optional<QString> selfID = self.isEmpty() ? std::nullopt : std::optional<QString>(self);
        const std::optional<QString> shown = creatorLabel(d, selfID, partner);
        // value_or makes a missing label look like an empty one, so the next check is needed to
        // tell them apart: a label that exists but is empty must fail.
        QCOMPARE(shown.value_or(QString()), label);
        QCOMPARE(shown.has_value(), !label.isEmpty());
    }

    void tileAccessibleNames_data()
    {
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("name");
        QTest::newRow("emoji, not loaded") << false << false << "Load miss you 🥺";
        QTest::newRow("emoji, loaded") << false << true << "miss you 🥺, loaded";
        QTest::newRow("picture, not loaded") << true << false << "Load miss you, custom image";
        QTest::newRow("picture, loaded") << true << true << "miss you, custom image, loaded";
    }
    // The emoji stays set even when an image is added, so the picture rows also prove that the
    // image wins and the emoji is left out of the spoken name.
    void tileAccessibleNames()
    {
        QFETCH(bool, image);
        QFETCH(bool, loaded);
        QFETCH(QString, name);
        RorazodovDefinition d =
            definition(QStringLiteral("x"), QStringLiteral("miss you"), QStringLiteral("🥺"));
        if (image)
            d.image = RorazodovImage{QStringLiteral("img"), QStringLiteral("image/png"), 64, 64, 100};
        QCOMPARE(definitionTileAccessibleName(d, loaded), name);
    }

    // The empty dock leaves out the hint about pulling or pressing, as there is nothing to send.
    // From one upwards only the number changes.
    void dockAccessibleNames_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << 0 << "Launcher. Nothing loaded.";
        QTest::newRow("one") << 1 << "Launcher. 1 loaded. Pull the plunger or press to send.";
        QTest::newRow("two") << 2 << "Launcher. 2 loaded. Pull the plunger or press to send.";
        QTest::newRow("three") << 3 << "Launcher. 3 loaded. Pull the plunger or press to send.";
    }
    void dockAccessibleNames()
    {
        QFETCH(int, count);
        QFETCH(QString, name);
        QCOMPARE(dockAccessibleName(count), name);
    }

    // Travel is clamped to the range 0 to 56, and the threshold of 22 itself fires. The row at
    // 21.9 guards against rounding the pull before it is compared.
    void pull_data()
    {
        QTest::addColumn<qreal>("travel");
        QTest::addColumn<qreal>("pull");
        QTest::addColumn<bool>("fires");
        QTest::newRow("to the left") << -30.0 << 0.0 << false;
        QTest::newRow("none") << 0.0 << 0.0 << false;
        QTest::newRow("21.9 springs back") << 21.9 << 21.9 << false;
        QTest::newRow("22 fires") << 22.0 << 22.0 << true;
        QTest::newRow("40") << 40.0 << 40.0 << true;
        QTest::newRow("56, the most") << 56.0 << 56.0 << true;
        QTest::newRow("100 held at 56") << 100.0 << 56.0 << true;
    }
    void pull()
    {
        QFETCH(qreal, travel);
        QFETCH(qreal, pull);
        QFETCH(bool, fires);
        QCOMPARE(plunger_rules::pullForTravel(travel), pull);
        // The release is judged on the clamped pull, so a drag to the left counts as no pull at
        // all.
        QCOMPARE(plunger_rules::releaseFires(plunger_rules::pullForTravel(travel)), fires);
    }

    // The distance is measured in a straight line and in any direction, and 2 itself starts the
    // drag. The diagonal 1.5, 1.5 is about 2.12 long and starts it; 1.4, 1.4 is about 1.98 and
    // does not.
    void dragStart_data()
    {
        QTest::addColumn<QPointF>("travel");
        QTest::addColumn<bool>("started");
        QTest::newRow("still") << QPointF(0, 0) << false;
        QTest::newRow("1.9 across") << QPointF(1.9, 0) << false;
        QTest::newRow("2 across") << QPointF(2, 0) << true;
        QTest::newRow("2 up") << QPointF(0, -2) << true;
        QTest::newRow("diagonal 1.5, 1.5") << QPointF(1.5, 1.5) << true;
        QTest::newRow("diagonal 1.4, 1.4") << QPointF(1.4, 1.4) << false;
    }
    void dragStart()
    {
        QFETCH(QPointF, travel);
        QFETCH(bool, started);
        QCOMPARE(plunger_rules::dragHasStarted(travel), started);
    }

    // All values move in proportion to the pull. At 22 the coil loses 0.22 × 22 = 4.84 of its 26,
    // the plunger moves 0.55 × 22 = 12.1 to the right and the tray 0.2 × 22 = 4.4 to the left.
    void pose_data()
    {
        QTest::addColumn<qreal>("pull");
        QTest::addColumn<qreal>("compression");
        QTest::addColumn<qreal>("coilWidth");
        QTest::addColumn<qreal>("plungerShift");
        QTest::addColumn<qreal>("trayShift");
        QTest::newRow("at rest") << 0.0 << 0.0 << 26.0 << 0.0 << 0.0;
        QTest::newRow("22") << 22.0 << 22.0 / 56 << 21.16 << 12.1 << -4.4;
        QTest::newRow("full") << 56.0 << 1.0 << 13.68 << 30.8 << -11.2;
        // forPull holds the pull at 56 itself, so a caller that passes an unclamped travel gets
        // the full pose and nothing further.
        QTest::newRow("beyond full") << 80.0 << 1.0 << 13.68 << 30.8 << -11.2;
    }
    void pose()
    {
        QFETCH(qreal, pull);
        QFETCH(qreal, compression);
        QFETCH(qreal, coilWidth);
        QFETCH(qreal, plungerShift);
        QFETCH(qreal, trayShift);
        const PlungerPose pose = PlungerPose::forPull(pull);
        QVERIFY(close(pose.compression, compression));
        QVERIFY(close(pose.coilWidth, coilWidth));
        QVERIFY(close(pose.plungerShift, plungerShift));
        QVERIFY(close(pose.trayShift, trayShift));
    }

    // The knob slides its full reach where the card leaves room, and stops short where the card's rounded
    // corner would cut it: at its reach its shape lies on the card's face (inside the line and a point
    // clear of it), a tenth of a point further it would not.
    void reach_data()
    {
        // The last two columns bracket the expected reach. They are equal where it is known
        // exactly and a point apart where only its range is fixed.
        QTest::addColumn<QRectF>("dock");
        QTest::addColumn<QRectF>("resting");
        QTest::addColumn<qreal>("least");
        QTest::addColumn<qreal>("most");
        const QRectF popoverDock(14, 340, 362, 72);
        QTest::newRow("room to spare") << QRectF(0, 0, 300, 72) << QRectF(100, 16, 56, 40) << 30.8 << 30.8;
        // The popover's 390: the plunger rests far enough in from the card's right edge for its whole slide.
        QTest::newRow("the popover's dock")
            << popoverDock << dockLayout(popoverDock).plungerFrame << 30.8 << 30.8;
        // The knob's right edge rests at 290 and the face ends at 298, two in from the dock's
        // edge, so 8 is the most it could slide.
        QTest::newRow("a taller knob row")
            << QRectF(0, 0, 300, 120) << QRectF(300 - 10 - 56, 40, 56, 40) << 7.0 << 8.0;
        // The knob's right edge is at 298 already, where the face ends, so no slide is left.
        QTest::newRow("at the line already")
            << QRectF(0, 0, 300, 72) << QRectF(300 - 2 - 56, 16, 56, 40) << 0.0 << 0.0;
    }
    void reach()
    {
        QFETCH(QRectF, dock);
        QFETCH(QRectF, resting);
        QFETCH(qreal, least);
        QFETCH(qreal, most);
        const qreal reach = plungerReach(dock, resting);
        QVERIFY2(reach >= least - 1e-9 && reach <= most + 1e-9, qPrintable(QString::number(reach)));
        // The card's face as the test sees it: the dock inset by 2 on each side, with corners of
        // 18. The reach is checked against this shape and not against a formula.
        const QPainterPath face = continuousRoundedRect(dock.adjusted(2, 2, -2, -2), 18);
        // Gives the knob's outline for a pull under the reach being tested. The extra distance
        // moves the whole resting frame, which pushes the knob past its reach without changing the
        // pose.
        const auto knobAt = [&](qreal pull, qreal extra) {
            const PlungerGeometry parts =
                plungerGeometry(resting.translated(extra, 0), PlungerPose::forPull(pull, reach));
            return continuousRoundedRect(parts.knob, plunger_metrics::knobCornerRadius);
        };
        // With no reach the knob may rest on the line or over it, so being inside the face is not
        // asked for.
        if (reach > 0)
            QVERIFY(face.contains(knobAt(56, 0)));
        // At the full reach it is the plunger's own limit that stops the knob and not the card, so
        // a little further may still fit.
        if (reach < plunger_metrics::fullReach)
            QVERIFY(!face.contains(knobAt(56, 0.1)));
        QVERIFY(close(PlungerPose::forPull(56, reach).plungerShift, reach));
        // A shorter reach scales the slide instead of cutting it off, so the knob keeps following
        // the pull to its end: with a reach of 8, half a pull moves it 4.
        QVERIFY(close(PlungerPose::forPull(28, reach).plungerShift, reach / 2));
        // Only the slide changes: the coil and the tray keep their motion.
        QCOMPARE(PlungerPose::forPull(56, reach).coilWidth, PlungerPose::forPull(56).coilWidth);
        QCOMPARE(PlungerPose::forPull(56, reach).trayShift, PlungerPose::forPull(56).trayShift);
        // The layout places its own plunger frame, which need not be the resting frame of this
        // row, so its reach is compared with one worked out from that frame.
        QCOMPARE(dockLayout(dock).plungerReach, plungerReach(dock, dockLayout(dock).plungerFrame));
        // The room the slide takes leaves the tray its three balls.
        const QRectF tray = dockLayout(dock).tray;
        QVERIFY(tray.contains(trayBallFrame(tray, 2)));
    }

    // The teeth flatten as the coil closes: the amplitude is 11 × (1 − 0.45 × compression), so
    // half way it is 11 × 0.775 = 8.525.
    void coil_data()
    {
        QTest::addColumn<qreal>("compression");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("amplitude");
        QTest::newRow("at rest: full-height teeth") << 0.0 << 26.0 << 11.0;
        QTest::newRow("full pull") << 1.0 << 13.68 << 6.05;
        QTest::newRow("half") << 0.5 << 19.84 << 8.525;
    }
    void coil()
    {
        QFETCH(qreal, compression);
        QFETCH(qreal, width);
        QFETCH(qreal, amplitude);
        // The height stays at 22 in every row, so the middle line is at 50 + 11 = 61 and only the
        // compression can lower the teeth.
        const QRectF rect(100, 50, width, 22);
        const QPainterPath path = springCoilPath(rect, compression);
        // One move to the start, then two lines for each of the five teeth.
        QCOMPARE(path.elementCount(), 11);
        QVERIFY(close(path.elementAt(0), QPointF(100, 61)));
        for (int tooth = 0; tooth < 5; ++tooth) {
            const QPointF tip = path.elementAt(1 + 2 * tooth);
            const QPointF foot = path.elementAt(2 + 2 * tooth);
            // Even teeth point up, which is a smaller y. At rest the first tip is at (102.6, 50)
            // and its foot at (105.2, 61); the second tip is at (107.8, 72).
            const qreal up = tooth % 2 == 0 ? -1 : 1;
            QVERIFY2(close(tip, QPointF(100 + width * (tooth + 0.5) / 5, 61 + up * amplitude)),
                     qPrintable(QStringLiteral("tooth %1").arg(tooth)));
            QVERIFY(close(foot, QPointF(100 + width * (tooth + 1) / 5, 61)));
        }
        // Open: it ends on the right edge, not back at the start.
        QVERIFY(close(path.currentPosition(), QPointF(rect.right(), 61)));
    }

    void plungerParts_data()
    {
        QTest::addColumn<qreal>("pull");
        QTest::newRow("at rest") << 0.0;
        QTest::newRow("22") << 22.0;
        QTest::newRow("full") << 56.0;
    }
    // The parts are placed from the right edge leftwards. At full pull the knob's right edge is at
    // 356 + 30.8 = 386.8 and its left at 370.8, so the coil ends at 368.8 and starts 13.68 before
    // that.
    void plungerParts()
    {
        QFETCH(qreal, pull);
        const QRectF frame(300, 16, 56, 40);
        const PlungerPose pose = PlungerPose::forPull(pull);
        const PlungerGeometry parts = plungerGeometry(frame, pose);
        // Coil and knob sit at the shifted frame's right edge, 2 apart, centred on the row.
        QVERIFY(close(parts.knob.right(), frame.right() + pose.plungerShift));
        QCOMPARE(parts.knob.size(), QSizeF(16, 40));
        QVERIFY(close(parts.coil.right() + 2, parts.knob.left()));
        QVERIFY(close(parts.coil.width(), pose.coilWidth));
        QCOMPARE(parts.coil.height(), 22.0);
        QVERIFY(close(parts.coil.center().y(), frame.center().y()));
        QVERIFY(close(parts.grip.center(), parts.knob.center()));
        QCOMPARE(parts.grip.size(), QSizeF(4, 22));
        // The hit area moves with the plunger and is larger than its 56 by 40 frame by 12 on each
        // side: 56 + 24 = 80 and 40 + 24 = 64.
        QVERIFY(close(parts.hitArea.left(), frame.left() + pose.plungerShift - 12));
        QCOMPARE(parts.hitArea.size(), QSizeF(80, 64));
    }

    void firePlan_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void firePlan()
    {
        QFETCH(bool, reduceMotion);
        quint64 nextID = 7;
        // The ids are out of alphabetical order on purpose, so a plan that sorted them would fail.
        const QList<RorazodovDefinition> loaded = definitions({"c", "a", "b"});
        const FirePlan plan = planFire(loaded, reduceMotion, 10.0, nextID);
        // Every definition goes to the model at once, in load order, whatever the motion.
        QCOMPARE(ids(plan.sends), QStringList({"c", "a", "b"}));
        if (reduceMotion) {
            // With reduced motion no ball is made and no ball id is used up, yet the sends checked
            // above are complete.
            QVERIFY(plan.balls.isEmpty());
            QCOMPARE(nextID, quint64(7));
            return;
        }
        QCOMPARE(plan.balls.size(), 3);
        // Each ball leaves 0.07 after the one before, counted from the time of the fire.
        const double launches[] = {10.0, 10.07, 10.14};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(plan.balls.at(i).id, quint64(7 + i));
            QCOMPARE(plan.balls.at(i).definition.id, loaded.at(i).id);
            QVERIFY(close(plan.balls.at(i).launchAt, launches[i]));
            // The lifetime of 0.55 runs from the ball's own launch and not from the fire, so balls
            // disappear in the order they left.
            QVERIFY(close(plan.balls.at(i).removeAt(), launches[i] + 0.55));
        }
        // planFire moves the caller's counter on by one for each ball, 7 to 10 here, so the balls
        // of the next fire get ids that are not yet in use.
        QCOMPARE(nextID, quint64(10));
    }

    // Asked for with motion on, so it is the empty list alone that leaves the plan empty and the
    // counter where it was.
    void firingNothingPlansNothing()
    {
        quint64 nextID = 1;
        QCOMPARE(planFire({}, false, 3.0, nextID), FirePlan{});
        QCOMPARE(nextID, quint64(1));
    }

    // The balls launch at 0, 0.07 and 0.14 and are removed at 0.55, 0.62 and 0.69. A ball counts
    // as in flight before its launch too, which is why all three are there at 0, and it is gone at
    // its removal time exactly.
    void ballsLeaveInTurn_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("inFlight");
        QTest::newRow("at the fire") << 0.0 << 3;
        QTest::newRow("0.54") << 0.54 << 3;
        QTest::newRow("0.55: the first is gone") << 0.55 << 2;
        QTest::newRow("0.619") << 0.619 << 2;
        QTest::newRow("0.62: the second is gone") << 0.62 << 1;
        QTest::newRow("0.69: all gone") << 0.69 << 0;
    }
    void ballsLeaveInTurn()
    {
        QFETCH(double, time);
        QFETCH(int, inFlight);
        quint64 nextID = 1;
        const FirePlan plan = planFire(definitions({"a", "b", "c"}), false, 0.0, nextID);
        // The tiny addition keeps the rows that lie on a removal time from depending on how a sum
        // such as 0.07 + 0.55 is rounded.
        const QList<FlyingBall> left = ballsInFlight(plan.balls, time + 1e-9);
        QCOMPARE(left.size(), inFlight);
        // The later balls stay longest.
        if (inFlight > 0)
            QCOMPARE(left.last().definition.id, QStringLiteral("c"));
    }

    // Position and scale follow the progress in a straight line and go on past 1 when the spring
    // overshoots; the opacity is 1 minus the progress and stops at 0.
    void flightPath_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("opacity");
        // A layer of 390 by 420: the start is at (163.8, 372), the end at (346, 26).
        QTest::newRow("waiting at the start") << 0.0 << QPointF(163.8, 372) << 1.0 << 1.0;
        QTest::newRow("half way") << 0.5 << QPointF(254.9, 199) << 0.675 << 0.5;
        QTest::newRow("arrived") << 1.0 << QPointF(346, 26) << 0.35 << 0.0;
        QTest::newRow("overshooting stays invisible") << 1.05 << QPointF(355.11, 8.7) << 0.3175 << 0.0;
    }
    void flightPath()
    {
        QFETCH(double, progress);
        QFETCH(QPointF, center);
        QFETCH(qreal, scale);
        QFETCH(qreal, opacity);
        const FlightPose pose = flightPoseForProgress(QSizeF(390, 420), progress);
        QVERIFY2(close(pose.center, center, 1e-6),
                 qPrintable(QStringLiteral("%1, %2").arg(pose.center.x()).arg(pose.center.y())));
        QVERIFY(close(pose.scale, scale));
        QVERIFY(close(pose.opacity, opacity));
    }

    void flightFollowsTheSendSpring()
    {
        // A time before the launch gives exactly 0, which keeps a waiting ball from moving.
        QCOMPARE(flightProgress(-0.07), 0.0);
        QCOMPARE(flightProgress(0), 0.0);
        const double early = flightProgress(0.05);
        const double later = flightProgress(0.15);
        QVERIFY(early > 0 && early < later);
        // Settled by the time the ball is removed.
        QVERIFY(std::abs(flightProgress(flight_metrics::lifetime) - 1) < 0.01);
        // A ball waiting for its turn sits at the start, fully visible.
        quint64 nextID = 1;
        const FirePlan plan = planFire(definitions({"a", "b", "c"}), false, 5.0, nextID);
        const QSizeF layer(390, 420);
        // The third ball launches at 5.14, so at 5.1 it is still 0.04 short of its turn, while the
        // first has been flying for 0.1.
        const FlightPose waiting = flightPose(layer, plan.balls.at(2), 5.1);
        QCOMPARE(waiting, flightPoseForProgress(layer, 0));
        const FlightPose flying = flightPose(layer, plan.balls.at(0), 5.1);
        // The flight goes up the layer, so a ball that has left has the smaller y.
        QVERIFY(flying.center.y() < waiting.center.y());
        QVERIFY(flying.opacity < 1);
    }

    void sectionLayout_data()
    {
        QTest::addColumn<bool>("receipt");
        QTest::newRow("with a receipt") << true;
        QTest::newRow("without") << false;
    }
    void sectionLayout()
    {
        QFETCH(bool, receipt);
        const LauncherLayout layout = launcherLayout(QSizeF(390, 420), 50, receipt);
        QCOMPARE(layout.header, QRectF(18, 0, 354, 50));
        QCOMPARE(layout.receipt.has_value(), receipt);
        // The receipt and the gap after it push the tiles down by 50, from 62 to 112.
        const qreal gridTop = receipt ? 50 + 12 + 38 + 12 : 50 + 12;
        if (receipt)
            QCOMPARE(*layout.receipt, QRectF(14, 62, 362, 38));
        // The dock sits 8 above the bottom, 72 high; the tiles take what is left, 12 above it.
        QCOMPARE(layout.dock, QRectF(14, 420 - 8 - 72, 362, 72));
        // The grid is 216 high with a receipt and 266 without. It spans the full width because
        // tileRects keeps its own margin of 14 on each side.
        QCOMPARE(layout.grid, QRectF(0, gridTop, 390, layout.dock.top() - 12 - gridTop));
        // The flight layer covers the whole section, as the balls end at y 26, which is within the
        // header.
        QCOMPARE(layout.flight, QRectF(0, 0, 390, 420));
    }

    void tileGrid()
    {
        // Rows of two top-aligned tiles, each row as high as its tallest, 8 apart; 8 below the last row.
        qreal height = 0;
        // The inner lists hold the tile heights of each row, and the rectangles come back as one
        // flat list, left to right and row by row. The total height is returned through the
        // pointer.
        const QList<QRectF> rects = tileRects(390, {{62, 70}, {62}}, &height);
        // Two margins of 14 and one gap of 8 leave 390 − 36 = 354, half of which is 177.
        QCOMPARE(tileWidth(390), 177.0);
        QCOMPARE(rects.size(), 3);
        // The shorter tile keeps its own height of 62 and is not stretched to its neighbour's 70.
        QCOMPARE(rects.at(0), QRectF(14, 0, 177, 62));
        QCOMPARE(rects.at(1), QRectF(199, 0, 177, 70));
        // A lone tile keeps half the row's width.
        QCOMPARE(rects.at(2), QRectF(14, 78, 177, 62));
        // The second row starts at 70 + 8 = 78, so the total is 148.
        QCOMPARE(height, 78 + 62 + 8.0);
    }

    void dockParts()
    {
        const DockLayout layout = dockLayout(QRectF(14, 340, 362, 72));
        // The plunger's frame, 56 wide and as high as its knob, at the right within the padding and as far in
        // again, in whole points, as its knob's slide needs to stay on the card; the tray takes the rest of the
        // row, 12 apart, 52 high.
        const QRectF atThePadding(376 - 10 - 56, 340 + 16, 56, 40);
        // The part of the full slide that would be lost at the padding, rounded up so that the
        // plunger still rests on a whole point.
        const qreal inFromThePadding =
            std::ceil(plunger_metrics::fullReach - plungerReach(QRectF(14, 340, 362, 72), atThePadding));
        // Makes sure this dock really needs the move; at 0 the checks below would pass without
        // testing it.
        QVERIFY(inFromThePadding > 0);
        QCOMPARE(layout.plungerFrame, atThePadding.translated(-inFromThePadding, 0));
        QCOMPARE(layout.plungerReach, plunger_metrics::fullReach);
        QCOMPARE(layout.tray, QRectF(24, 350, layout.plungerFrame.left() - 12 - 24, 52));
        // Balls of 38 are centred in the tray's 52, which leaves 7 above and below. Each starts 44
        // after the one before, so 6 lies between them, and the third, index 2, begins at 98.
        QCOMPARE(trayBallFrame(QRectF(0, 0, 250, 52), 0), QRectF(10, 7, 38, 38));
        QCOMPARE(trayBallFrame(QRectF(0, 0, 250, 52), 2), QRectF(10 + 2 * 44, 7, 38, 38));
    }
};

// A guiless main creates only a QCoreApplication, which is enough because the tests work with
// geometry and paths and open no window. The moc file has to be included after it because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(SendRulesTest)
#include "tst_send_rules.moc"
