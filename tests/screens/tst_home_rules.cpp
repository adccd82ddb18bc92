// The home section's rules without widgets: its texts, the mood ring's button places, which zuvmotions hang
// on the door and where, the pinned stickers and the daily note (measured in the fonts it is drawn in).
#include "screens/home/HomeParts.h"
#include "screens/home/HomeRules.h"

#include "kit/KitEnvironment.h"
#include "kit/ZuvScatter.h"

#include <QFontMetricsF>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

namespace {

// The locale is fixed so that expected times such as "3:41 PM" come out alike on a machine set to
// another language.
const QLocale english(QLocale::English, QLocale::UnitedStates);

// The day is a fixed one in June and the time is UTC, so zone conversions have a known result:
// Berlin is on summer time then, two hours ahead.
QDateTime at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 6, 15), QTime(hour, minute, second), QTimeZone::utc());
}

// The recipient decides both ends: a message to "me" comes from "them", and one to anyone else
// comes from "me". readAt stays unset, so a received message counts as sealed until a test sets
// it.
RorazodovMessage message(const QString& id, const QDateTime& sentAt, const QString& to = QStringLiteral("me"))
{
    RorazodovMessage m;
    m.id = id;
    m.senderID = to == QStringLiteral("me") ? QStringLiteral("them") : QStringLiteral("me");
    m.recipientID = to;
    m.text = QStringLiteral("thinking of you");
    m.emoji = QStringLiteral("🌷");
    m.sentAt = sentAt;
    return m;
}

QStringList ids(const QList<RorazodovMessage>& messages)
{
    QStringList out;
    for (const RorazodovMessage& m : messages)
        out << m.id;
    return out;
}

// A data row must stream exactly the type its column was declared with. A bare std::nullopt has a
// type of its own, so the empty mood is returned as the full optional.
std::optional<MoodKind> noMood()
{
    return std::nullopt;
}

// Revealed is set up as a list that is there but empty. The texts must therefore go by whether the
// answers are present, not by how many there are.
DailyZuvState note(bool own, bool partner, bool revealed)
{
    DailyZuvState state;
    if (own)
        state.ownChoiceID = QStringLiteral("c1");
    state.partnerResponded = partner;
    if (revealed)
        state.revealedAnswers = QList<DailyZuvAnswer>{};
    return state;
}

} // namespace

// QTest columns keep their values as meta types, so both types are declared to Qt. The macro
// specialises a Qt template and has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<MoodKind>)
Q_DECLARE_METATYPE(DailyZuvState)

class HomeRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void moodLine_data()
    {
        QTest::addColumn<std::optional<MoodKind>>("own");
        QTest::addColumn<std::optional<MoodKind>>("partner");
        QTest::addColumn<QString>("expected");
        QTest::newRow("neither") << noMood() << noMood() << QStringLiteral("how are you, zuv?");
        QTest::newRow("own only") << std::optional(MoodKind::happy) << noMood()
                                  << QStringLiteral("you're happy");
        QTest::newRow("partner only, no you're")
            << noMood() << std::optional(MoodKind::sad) << QStringLiteral("sam o'neil is sad");
        QTest::newRow("both") << std::optional(MoodKind::chill) << std::optional(MoodKind::excited)
                              << QStringLiteral("you're chill \u00B7 sam o'neil is excited");
    }
    void moodLine()
    {
        QFETCH(std::optional<MoodKind>, own);
        QFETCH(std::optional<MoodKind>, partner);
        QFETCH(QString, expected);
        QCOMPARE(home_texts::moodLine(own, partner, QStringLiteral("Sam O'Neil")), expected);
    }

    void captions_data()
    {
        QTest::addColumn<bool>("hasPartner");
        QTest::addColumn<bool>("here");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("okColour");
        QTest::newRow("no partner") << false << false << QStringLiteral("waiting for your zuv") << false;
        QTest::newRow("here") << true << true << QStringLiteral("sam is here") << true;
        QTest::newRow("away") << true << false << QStringLiteral("sam") << false;
    }
    void captions()
    {
        QFETCH(bool, hasPartner);
        QFETCH(bool, here);
        QFETCH(QString, caption);
        QFETCH(bool, okColour);
        QCOMPARE(home_texts::partnerCaption(hasPartner, here, QStringLiteral("SAM")), caption);
        QCOMPARE(home_texts::partnerCaptionColor(here && hasPartner) == readable_text::ok, okColour);
    }

    void ownCaption()
    {
        QCOMPARE(home_texts::ownCaption(std::nullopt, QStringLiteral("Ada")),
                 QStringLiteral("tap to set your mood"));
        QCOMPARE(home_texts::ownCaptionColor(std::nullopt), readable_text::you);
        QCOMPARE(home_texts::ownCaption(MoodKind::sad, QStringLiteral("Ada L")), QStringLiteral("ada l"));
        QCOMPARE(home_texts::ownCaptionColor(MoodKind::sad), ZuvColor::inkSecondary);
    }

    void creatureLabels()
    {
        QCOMPARE(home_texts::selfCreatureLabel(std::nullopt),
                 QStringLiteral("Your creature. No mood set yet"));
        QCOMPARE(home_texts::selfCreatureLabel(MoodKind::nervous),
                 QStringLiteral("Your creature, feeling nervous"));
        QCOMPARE(home_texts::partnerCreatureLabel(false, MoodKind::sad, QStringLiteral("Sam")),
                 QStringLiteral("Waiting for your zuv to join"));
        // The name is not lower-cased for a screen reader.
        QCOMPARE(home_texts::partnerCreatureLabel(true, std::nullopt, QStringLiteral("Sam")),
                 QStringLiteral("Sam's creature"));
        QCOMPARE(home_texts::partnerCreatureLabel(true, MoodKind::angry, QStringLiteral("Sam")),
                 QStringLiteral("Sam's creature, feeling angry"));
    }

    void timesAndCounts()
    {
        QCOMPARE(home_texts::moodUpdatedText(at(15, 41), QTimeZone::utc(), english),
                 QStringLiteral("updated 3:41 PM"));
        // The same instant is read in another zone: 15:41 UTC is 17:41 in Berlin in June, so 5:41
        // PM. The zone passed in decides, not the one the time was made in.
        QCOMPARE(home_texts::moodUpdatedText(at(15, 41), QTimeZone("Europe/Berlin"), english),
                 QStringLiteral("updated 5:41 PM"));
        QCOMPARE(home_texts::unreadText(1), QStringLiteral("1 waiting in the basin"));
        QCOMPARE(home_texts::unreadText(12), QStringLiteral("12 waiting in the basin"));
    }

    // The seven buttons stand 360 / 7, about 51.43 degrees, apart, clockwise from the top and 83
    // from the centre. Index 1 is at 83 * sin 51.43 = 64.89 across and -83 * cos 51.43 = -51.75
    // down; negative means above the centre, as y grows downwards.
    void ringOffsets_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("happy") << 0 << QPointF(0, -83);
        QTest::newRow("content") << 1 << QPointF(64.89, -51.75);
        QTest::newRow("excited") << 2 << QPointF(80.92, 18.47);
        QTest::newRow("nervous") << 3 << QPointF(36.01, 74.78);
        QTest::newRow("sad") << 4 << QPointF(-36.01, 74.78);
        QTest::newRow("angry") << 5 << QPointF(-80.92, 18.47);
        QTest::newRow("chill") << 6 << QPointF(-64.89, -51.75);
    }
    void ringOffsets()
    {
        QFETCH(int, index);
        QFETCH(QPointF, offset);
        const QPointF got = mood_ring::buttonOffset(index, mood_ring::homeDiameter);
        // The expected numbers are rounded to two decimals, which can put them 0.005 off; 0.006
        // lets that through and still catches a wrong angle or radius.
        QVERIFY2(qAbs(got.x() - offset.x()) < 0.006 && qAbs(got.y() - offset.y()) < 0.006,
                 qPrintable(QStringLiteral("%1, %2").arg(got.x()).arg(got.y())));
    }

    void ringBeforeAppearingAndTinyDiscs()
    {
        // The third argument says how far out the buttons have come. At startReach, happy stands
        // 33.2 above the centre, which is 0.4 of the 83 expected in the full ring.
        const QPointF before = mood_ring::buttonOffset(0, 250, mood_ring::startReach);
        QVERIFY(qAbs(before.x()) < 1e-9);
        QVERIFY(qAbs(before.y() + 33.2) < 1e-9);
        // On discs of 84 and 40 there is no room for a ring, so the seven places fall together in
        // the centre. A radius that went below zero would throw the buttons to the opposite side
        // instead.
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(mood_ring::buttonOffset(i, 84), QPointF(0, 0));
            QCOMPARE(mood_ring::buttonOffset(i, 40), QPointF(0, 0));
        }
        QCOMPARE(mood_ring::buttonLabel(MoodKind::happy), QStringLiteral("Set mood to happy"));
    }

    void magnetChoice()
    {
        // 13 messages: the oldest drops, the newest takes the last cell.
        QList<RorazodovMessage> inbox;
        QList<RorazodovMessage> sent;
        // Even numbers go to the inbox and odd ones to the sent list, a minute apart, so the right
        // order has to come from merging both by time. The two-digit padding makes the ids sort as
        // text in the order of time, which the last check needs: unpadded, m10 would come before
        // m2.
        for (int i = 0; i < 13; ++i)
            (i % 2 ? sent : inbox) << message(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), at(9, i),
                                              i % 2 ? QStringLiteral("them") : QStringLiteral("me"));
        std::reverse(inbox.begin(), inbox.end()); // the model's order need not be by time
        const QStringList chosen = ids(fridge_magnets::chosen(inbox, sent));
        QCOMPARE(chosen.size(), 12);
        QCOMPARE(chosen.first(), QStringLiteral("m01"));
        QCOMPARE(chosen.last(), QStringLiteral("m12"));
        QVERIFY(std::is_sorted(chosen.begin(), chosen.end()));
    }

    void magnetChoiceIsStableOnEqualTimes()
    {
        // Three messages share 9:00 and s0 is an hour earlier. Ties keep the order within a list
        // and put the inbox before the sent ones, so magnets with equal times don't change places
        // between refreshes.
        const QList<RorazodovMessage> inbox{message("r1", at(9, 0)), message("r2", at(9, 0))};
        const QList<RorazodovMessage> sent{message("s1", at(9, 0), "them"), message("s0", at(8, 0), "them")};
        QCOMPARE(ids(fridge_magnets::chosen(inbox, sent)), QStringList({"s0", "r1", "r2", "s1"}));
        QCOMPARE(ids(fridge_magnets::chosen({}, {})), QStringList());
    }

    void aMessageToOneselfHangsOnce()
    {
        RorazodovMessage self = message("note", at(9, 30));
        self.senderID = QStringLiteral("me");
        const QList<RorazodovMessage> chosen =
            fridge_magnets::chosen({message("a", at(9, 0)), self}, {self, message("b", at(10, 0), "them")});
        QCOMPARE(ids(chosen), QStringList({"a", "note", "b"}));
        // The copy that stays is the received one: it counts as inbound.
        QVERIFY(fridge_magnets::isInbound(chosen[1], QStringLiteral("me")));
    }

    // The index counts through a grid of three rows and four columns: 6 is row 1, column 2 and 11
    // is row 2, column 3. The last two fields try both sides of the band's least height of 80:
    // 0.38 * 60 = 22.8 is raised to it, 0.38 * 800 = 304 is not.
    void placement_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QSizeF>("field");
        QTest::newRow("first") << 0 << QSizeF(330, 300);
        QTest::newRow("row 1 col 2") << 6 << QSizeF(330, 300);
        QTest::newRow("last cell") << 11 << QSizeF(330, 300);
        QTest::newRow("short field") << 11 << QSizeF(330, 60);
        QTest::newRow("tall field") << 3 << QSizeF(200, 800);
    }
    // The expected place is worked out here a second time, so a change to the layout formula has
    // to be made in this test as well. Index 6 in a field of 330 by 300 has its cell's middle at
    // 330 * 2.5 / 4 = 206.25 across and 72 + 38 * 1.5 = 129 down, before the jitter.
    void placement()
    {
        QFETCH(int, index);
        QFETCH(QSizeF, field);
        const QString id = QStringLiteral("msg-%1").arg(index);
        const fridge_magnets::Placement p = fridge_magnets::placement(index, id, field);
        const int row = index / 4;
        const int column = index % 4;
        const qreal top = 0.24 * field.height();
        const qreal band = std::max<qreal>(80, 0.38 * field.height());
        // The numbers 11, 23 and 37 make the scatter draw separate values for x, y and tilt from
        // one id. Below, 2 * u - 1 turns a value from the range 0 to 1 into one from -1 to 1: with
        // 0.75, the magnet moves 6 right of its cell's middle.
        const qreal ux = ZuvScatter::unit(id, 11);
        const qreal uy = ZuvScatter::unit(id, 23);
        const qreal ut = ZuvScatter::unit(id, 37);
        QCOMPARE(p.centre.x(), field.width() * (column + 0.5) / 4 + (2 * ux - 1) * 12);
        QCOMPARE(p.centre.y(), std::min(top + band / 3 * (row + 0.5) + (2 * uy - 1) * 9, top + band));
        QCOMPARE(p.tilt, (2 * ut - 1) * 9);
        // Within the cell's jitter, never below the band, tilted at most 9 degrees.
        QVERIFY(qAbs(p.centre.x() - field.width() * (column + 0.5) / 4) <= 12);
        QVERIFY(p.centre.y() <= top + band);
        QVERIFY(qAbs(p.tilt) <= 9);
        // The same id in the same place gives the same spot.
        QCOMPARE(fridge_magnets::placement(index, id, field), p);
    }

    // The doors the popover has (measured on the real popover in tst_home_drawing): its section with the way
    // to the inbox and without, at each text size, and the least door, where the page scrolls instead.
    void noMagnetIsHidden_data()
    {
        QTest::addColumn<double>("textScale");
        QTest::addColumn<qreal>("doorHeight");
        QTest::addColumn<int>("leastShown");
        // Twelve rows come from three text sizes and four doors. All twelve magnets are asked for
        // at the plain text size from a height of 370 on, and at least five elsewhere.
        for (const double scale : {1.0, 1.25, 1.5})
            for (const qreal door : {home_metrics::doorMinimumHeight, qreal(330), qreal(370), qreal(420)})
                QTest::addRow("text %g, door %g", scale, door)
                    << scale << door << (door >= 370 && scale == 1.0 ? 12 : 5);
    }

    // Twelve magnets on a door with the note, three pins, both creatures and long captions as the text size
    // makes them: none is more than a third covered by those and the other magnets together, all are on the
    // door, the ones shown are the newest, and even the least door at the largest text shows five of them.
    void noMagnetIsHidden()
    {
        QFETCH(double, textScale);
        QFETCH(qreal, doorHeight);
        QFETCH(int, leastShown);
        SystemAppearance appearance;
        appearance.textScale = textScale;
        // The appearance is shared by the whole process and has to be set before the fonts are
        // measured below, or the captions would have the sizes of another text scale.
        KitEnvironment::shared().setAppearance(appearance);
        // A failed check returns from the test early, so the guard puts the default appearance
        // back on that way out too.
        const auto restore = qScopeGuard([] { KitEnvironment::shared().setAppearance(SystemAppearance{}); });
        const qreal inset = home_metrics::doorInset;
        // The area is the door without its inset, measured from its own corner at 0, 0. The
        // popover is 390 wide, from which the fridge's and the door's insets go on both sides.
        const QRectF content(0, 0, 390 - 2 * home_metrics::fridgeInset - 2 * inset, doorHeight - 2 * inset);
        const QFontMetricsF caption(home_styles::caption().font());
        const CreaturesLayout row =
            creaturesLayout(content, caption.horizontalAdvance("tap to set your mood"),
                            caption.horizontalAdvance("sam is here"), std::ceil(caption.lineSpacing() * 2));
        const QSizeF note = noteLayout(QStringLiteral("waiting for robin")).size;
        // These are the things that can lie over a magnet. The note gets noteRoom added on each of
        // its four sides, hence twice the room on its size.
        const QList<QRectF> covers{daily_note::place(note + 2 * QSizeF(noteRoom, noteRoom), content.size()),
                                   pinsRect(QPointF(), 3),
                                   row.own,
                                   row.partner,
                                   row.ownCaption,
                                   row.partnerCaption};
        QStringList ids;
        for (int i = 0; i < fridge_magnets::maximumCount; ++i)
            ids << QStringLiteral("zuv-%1").arg(i);
        const QList<fridge_magnets::Placement> places =
            fridge_magnets::placements(ids, content.size(), covers);
        QVERIFY2(places.size() >= leastShown, qPrintable(QString::number(places.size())));
        QCOMPARE(fridge_magnets::placements(ids, content.size(), covers), places);
        const qreal ball = fridge_magnets::ballSize;
        for (qsizetype i = 0; i < places.size(); ++i) {
            const QRectF box(places[i].centre - QPointF(ball, ball) / 2, QSizeF(ball, ball));
            qreal covered = 0;
            // Two rectangles that don't meet have an empty intersection of width and height 0, so
            // they add nothing. Where two covers overlap each other, that part counts twice, which
            // makes the share too large rather than too small.
            for (const QRectF& cover : covers)
                covered += (box & cover).width() * (box & cover).height();
            for (qsizetype j = 0; j < places.size(); ++j)
                if (j != i) {
                    const QRectF other(places[j].centre - QPointF(ball, ball) / 2, QSizeF(ball, ball));
                    covered += (box & other).width() * (box & other).height();
                }
            const qreal share = covered / (ball * ball);
            QVERIFY2(
                share <= fridge_magnets::maximumCoveredShare + 1e-9,
                qPrintable(
                    QStringLiteral("magnet %1 of %2 is %3 covered").arg(i).arg(places.size()).arg(share)));
            QVERIFY(content.contains(box));
            QVERIFY(qAbs(places[i].tilt) <= fridge_magnets::maximumTilt);
            // The newest: the shown ones keep the tilt of the last ids, in their order.
            const QString id = ids[ids.size() - places.size() + i];
            // The tilt hangs on the id and not on the cell, which is why index 0 will do here, and
            // it tells which message a place belongs to. With twelve ids and five places, place 0
            // must carry the tilt of ids[7].
            QCOMPARE(places[i].tilt, fridge_magnets::placement(0, id, content.size()).tilt);
        }
    }

    // On a door with nothing over its band, the magnets keep the free grid's places.
    void aFreeDoorKeepsTheGrid()
    {
        const QSizeF field(330, 400);
        QStringList ids;
        for (int i = 0; i < fridge_magnets::maximumCount; ++i)
            ids << QStringLiteral("zuv-%1").arg(i);
        const QList<fridge_magnets::Placement> places = fridge_magnets::placements(ids, field, {});
        QCOMPARE(places.size(), fridge_magnets::maximumCount);
        for (int i = 0; i < places.size(); ++i)
            QCOMPARE(places[i], fridge_magnets::placement(i, ids[i], field));
        // Fewer than twelve hang from the first cell on, and more than twelve leave the oldest off.
        QCOMPARE(fridge_magnets::placements(ids.mid(0, 3), field, {}).first(),
                 fridge_magnets::placement(0, ids[0], field));
        // Of thirteen ids the first is dropped before the cells are given out, so zuv-12 hangs in
        // cell 11, the last one, and not in a cell 12 that the grid doesn't have.
        QCOMPARE(fridge_magnets::placements(ids + QStringList{QStringLiteral("zuv-12")}, field, {}).last(),
                 fridge_magnets::placement(11, QStringLiteral("zuv-12"), field));
    }

    void placementDiffersById()
    {
        QSet<QString> spots;
        // The cell stays the same, so differences come from the id alone. More than 15 of 20 spots
        // is asked for, not all 20, as two ids may happen to land alike.
        for (int i = 0; i < 20; ++i) {
            const auto p = fridge_magnets::placement(0, QStringLiteral("id%1").arg(i), QSizeF(330, 300));
            spots.insert(QStringLiteral("%1,%2,%3").arg(p.centre.x()).arg(p.centre.y()).arg(p.tilt));
        }
        QVERIFY(spots.size() > 15);
    }

    void flagsAndLabels()
    {
        RorazodovMessage received = message("r", at(9, 0));
        const std::optional<QString> me = QStringLiteral("me");
        QVERIFY(fridge_magnets::isInbound(received, me));
        QVERIFY(fridge_magnets::isSealed(received, me));
        QVERIFY(!fridge_magnets::isInbound(received, std::nullopt));
        QVERIFY(!fridge_magnets::isSealed(received, std::nullopt));
        QCOMPARE(fridge_magnets::accessibilityLabel(received, true, true, "Sam"),
                 QStringLiteral("Sealed zuvmotion from Sam. Opens in the inbox."));
        // Several sealed ones are told apart by their place.
        QCOMPARE(fridge_magnets::accessibilityLabel(received, true, true, "Sam", 2, 3),
                 QStringLiteral("Sealed zuvmotion 2 of 3 from Sam. Opens in the inbox."));
        QCOMPARE(fridge_magnets::accessibilityLabel(received, true, true, "Sam", 1, 1),
                 QStringLiteral("Sealed zuvmotion from Sam. Opens in the inbox."));
        received.readAt = at(9, 5);
        QVERIFY(!fridge_magnets::isSealed(received, me));
        QCOMPARE(fridge_magnets::accessibilityLabel(received, true, false, "Sam"),
                 QStringLiteral("thinking of you 🌷, from Sam"));
        const RorazodovMessage sent = message("s", at(9, 0), "them");
        QVERIFY(!fridge_magnets::isInbound(sent, me));
        QCOMPARE(fridge_magnets::accessibilityLabel(sent, false, false, "Sam"),
                 QStringLiteral("thinking of you 🌷, from you"));
    }

    void receipts()
    {
        RorazodovMessage received = message("r", at(9, 0));
        received.readAt = at(9, 5);
        // A received message shows when it was sent, 9:00, even though it was read at 9:05. The
        // inner parentheses keep the comma in the braces from splitting the macro's arguments.
        QCOMPARE(fridge_magnets::receipt(received, true, "Sam", QTimeZone::utc(), english),
                 (fridge_magnets::Receipt{QStringLiteral("Sam \u00B7 9:00 AM"), false}));
        RorazodovMessage sent = message("s", at(14, 2), "them");
        QCOMPARE(fridge_magnets::receipt(sent, false, "Sam", QTimeZone::utc(), english),
                 (fridge_magnets::Receipt{QStringLiteral("Sent \u00B7 2:02 PM"), false}));
        sent.readAt = at(14, 30);
        // Once read, the receipt changes from the sending time, 2:02 PM, to the reading time, 2:30
        // PM, and its flag turns true. The flag stayed false for the received message although
        // that one was read too.
        QCOMPARE(fridge_magnets::receipt(sent, false, "Sam", QTimeZone::utc(), english),
                 (fridge_magnets::Receipt{QStringLiteral("Read by Sam \u00B7 2:30 PM"), true}));
    }

    void pins()
    {
        QList<StickerCatalogItem> catalog;
        for (const char* id : {"a", "c", "d", "e"}) {
            StickerCatalogItem item;
            item.id = QString::fromLatin1(id);
            item.emoji = QStringLiteral("⭐");
            catalog << item;
        }
        StickerCollection collection;
        collection.pinnedStickerIDs = {"a", "b", "c", "d", "e"};
        QStringList found;
        for (const StickerCatalogItem& item : fridge_magnets::pinned(collection, catalog))
            found << item.id;
        // "b" is passed over because the catalog doesn't know it, and it doesn't use up one of the
        // three places: "d" still gets in, and "e" comes too late.
        QCOMPARE(found, QStringList({"a", "c", "d"}));
        collection.pinnedStickerIDs = {"x"};
        QVERIFY(fridge_magnets::pinned(collection, catalog).isEmpty());
        QCOMPARE(fridge_magnets::pinTilt("a"), (2 * ZuvScatter::unit(u"a", 7) - 1) * 10);
        QVERIFY(qAbs(fridge_magnets::pinTilt("zz")) <= 10);
    }

    // The scale runs in a straight line, 0.92 + 0.08 * presence, and follows a spring beyond its
    // ends: 1.08 gives 1.0064. The opacity is held between 0 and 1.
    void cardMotion_data()
    {
        QTest::addColumn<qreal>("presence");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("gone") << 0.0 << 0.92 << 0.0;
        QTest::newRow("half way") << 0.5 << 0.96 << 0.5;
        QTest::newRow("in place") << 1.0 << 1.0 << 1.0;
        QTest::newRow("the spring past its place") << 1.08 << 1.0064 << 1.0;
        QTest::newRow("the spring past nothing") << -0.05 << 0.916 << 0.0;
    }
    void cardMotion()
    {
        QFETCH(qreal, presence);
        QFETCH(qreal, scale);
        QFETCH(qreal, opacity);
        QVERIFY(qFuzzyCompare(card_motion::scale(presence), scale));
        QCOMPARE(card_motion::opacity(presence), opacity);
    }

    void pressedRect_data()
    {
        QTest::addColumn<QRectF>("rest");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("at rest") << QRectF(10, 20, 92, 110) << 1.0 << QRectF(10, 20, 92, 110);
        // The rectangle shrinks about its centre: 100 by 50 at 0.96 is 96 by 48, and half of the 4
        // and 2 lost goes to the left and top, giving 12 and 21.
        QTest::newRow("pressed") << QRectF(10, 20, 100, 50) << 0.96 << QRectF(12, 21, 96, 48);
    }
    void pressedRect()
    {
        QFETCH(QRectF, rest);
        QFETCH(qreal, scale);
        QFETCH(QRectF, expected);
        // The leading colons reach the free function; without them the name would mean this test's
        // own slot, which hides it.
        const QRectF rect = ::pressedRect(rest, scale);
        QVERIFY(qFuzzyCompare(rect.left(), expected.left()) && qFuzzyCompare(rect.top(), expected.top()));
        QVERIFY(qFuzzyCompare(rect.width(), expected.width()) &&
                qFuzzyCompare(rect.height(), expected.height()));
    }

    // The rows show which state wins: revealed first, then both answered, then the own answer
    // alone, then the partner's alone, then nobody. In the second row everything is set and
    // revealed must still come out.
    void noteTexts_data()
    {
        QTest::addColumn<DailyZuvState>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("revealed, empty answers")
            << note(false, false, true) << QStringLiteral("revealed \u2014 capsule earned \u2726");
        QTest::newRow("revealed wins")
            << note(true, true, true) << QStringLiteral("revealed \u2014 capsule earned \u2726");
        QTest::newRow("both in") << note(true, true, false)
                                 << QStringLiteral("both in \u2014 revealing\u2026");
        QTest::newRow("waiting") << note(true, false, false) << QStringLiteral("waiting for sam o'neil");
        QTest::newRow("your turn") << note(false, true, false)
                                   << QStringLiteral("sam o'neil answered \u2014 your turn");
        QTest::newRow("nobody yet") << note(false, false, false) << QStringLiteral("do today's zuv together");
    }
    void noteTexts()
    {
        QFETCH(DailyZuvState, state);
        QFETCH(QString, text);
        QCOMPARE(daily_note::text(state, QStringLiteral("Sam O'Neil")), text);
        // The label is the visible text behind a fixed prefix, so what is read aloud has to match
        // what is drawn.
        QCOMPARE(daily_note::accessibilityLabel(state, QStringLiteral("Sam O'Neil")),
                 QStringLiteral("Daily Zuv note: ") + text);
    }
};

QTEST_MAIN(HomeRulesTest)
#include "tst_home_rules.moc"
