// The inbox section's rules, without widgets: which balls are sealed and where they lie, the basin's outline,
// the crack puff over time, the day's lists and their tints in every scheme, and the texts.
#include "InboxTestKit.h"

#include "screens/inbox/InboxRules.h"

#include <QPainterPath>
#include <QTest>

#include <cmath>

// Pins down the results of the static InboxRules functions by comparing them with hand-worked
// values, so a change to a constant, a threshold or a text shows up as a named failing row. A slot
// ending in _data fills a table, and Qt Test runs the slot of the same name without that suffix
// once for each row, with QFETCH reading the columns back by name. Messages are built by the
// helpers of the test kit, and times, zones and locales are passed in, so the checks don't depend
// on the clock or settings of the machine. The slots share no state and can run alone or in
// another order. The two metatype declarations let the scheme and band types serve as table
// columns.
Q_DECLARE_METATYPE(InboxColorScheme)
Q_DECLARE_METATYPE(InboxPaletteBand)

namespace {

using inboxtest::message;
using inboxtest::messages;

// Reduces messages to their ids in list order, so a comparison checks both which messages were
// chosen and how they are ordered, and a failure prints readable ids.
QStringList ids(const QList<RorazodovMessage>& list)
{
    QStringList result;
    for (const RorazodovMessage& m : list)
        result.append(m.id);
    return result;
}

// The tolerance is absolute, unlike the relative comparison QCOMPARE makes for floating-point
// numbers. This matters where the expected value is zero: a sine of about 1e-16 in place of 0
// passes here but would fail a relative check. A NaN fails, because its comparison is false.
bool close(qreal a, qreal b, qreal tolerance = 1e-9)
{
    return std::abs(a - b) <= tolerance;
}

// Only used to build the messages of failed checks.
QString describe(const QPointF& p)
{
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

} // namespace

// QCOMPARE finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// InboxPaletteBand and not move into the unnamed one above. Without it a failed comparison
// couldn't print the two bands. Qt Test releases the returned string with delete[], which is why
// it is allocated with qstrdup.
char* toString(const InboxPaletteBand& band)
{
    return qstrdup(qPrintable(
        QStringLiteral("{%1, %2, %3, %4}").arg(band.red).arg(band.green).arg(band.blue).arg(band.opacity)));
}

class InboxRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In the compact notation a star after an id marks an opened message, and an id without one is
    // sealed. The mixed row interleaves the two kinds: "e,d*,c,b*,a" must split into e, c, a and
    // d, b, each part keeping the order of the input.
    void sealedAndOpened_data()
    {
        QTest::addColumn<QString>("inbox");
        QTest::addColumn<QStringList>("sealed");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("nothing") << "" << QStringList{} << QStringList{};
        QTest::newRow("all sealed") << "c,b,a" << QStringList{"c", "b", "a"} << QStringList{};
        QTest::newRow("all opened") << "c*,b*,a*" << QStringList{} << QStringList{"c", "b", "a"};
        QTest::newRow("mixed keeps the order")
            << "e,d*,c,b*,a" << QStringList{"e", "c", "a"} << QStringList{"d", "b"};
    }
    void sealedAndOpened()
    {
        QFETCH(QString, inbox);
        QFETCH(QStringList, sealed);
        QFETCH(QStringList, opened);
        QCOMPARE(ids(InboxRules::sealedMessages(messages(inbox))), sealed);
        QCOMPARE(ids(InboxRules::openedToday(messages(inbox))), opened);
    }

    // A day counts as empty only when nothing was received and nothing was sent. A single message
    // in either list ends it, and a received one does so whether it is sealed or opened.
    void emptyDay_data()
    {
        QTest::addColumn<QString>("inbox");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("empty");
        QTest::newRow("nothing either way") << ""
                                            << "" << true;
        QTest::newRow("only sealed received") << "a"
                                              << "" << false;
        QTest::newRow("only opened received") << "a*"
                                              << "" << false;
        QTest::newRow("only sent") << ""
                                   << "s" << false;
        QTest::newRow("both") << "a"
                              << "s" << false;
    }
    void emptyDay()
    {
        QFETCH(QString, inbox);
        QFETCH(QString, sent);
        QFETCH(bool, empty);
        QCOMPARE(InboxRules::showsEmptyDay(messages(inbox), messages(sent)), empty);
    }

    // The cap is 20, with rows on both sides of it: 20 messages pass whole, 21 lose one.
    void launchedListIsCapped_data()
    {
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("shown");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("three") << 3 << 3;
        QTest::newRow("twenty") << 20 << 20;
        QTest::newRow("twenty-one") << 21 << 20;
        QTest::newRow("twenty-five") << 25 << 20;
    }
    void launchedListIsCapped()
    {
        QFETCH(int, sent);
        QFETCH(int, shown);
        QList<RorazodovMessage> list;
        // Opened and unopened messages alternate, so the comparison with the plain head of the
        // list also proves that the opened state doesn't affect which sent messages are listed.
        // With 25 messages, s0 to s19 must remain.
        for (int i = 0; i < sent; ++i)
            list.append(message(QStringLiteral("s%1").arg(i), i % 2 == 0));
        const QList<RorazodovMessage> launched = InboxRules::launchedToday(list);
        QCOMPARE(launched.size(), shown);
        // The newest come first in the model's order, and they are the ones kept.
        QCOMPARE(launched, list.mid(0, shown));
    }

    void openedListHasNoLimit()
    {
        QList<RorazodovMessage> list;
        // 45 is well past the cap of 20 on the launched list, so applying that cap here as well
        // would fail.
        for (int i = 0; i < 45; ++i)
            list.append(message(QStringLiteral("r%1").arg(i), true));
        QCOMPARE(InboxRules::openedToday(list).size(), 45);
    }

    // Zero has a sentence of its own and hides the button, and only exactly one takes the
    // singular. The row for 21 guards against choosing the singular by the last digit.
    void headerTexts_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("openAll");
        QTest::newRow("none") << 0 << "All caught up. Cozy." << false;
        QTest::newRow("one, no plural") << 1 << "1 sealed ball to crack open" << true;
        QTest::newRow("two") << 2 << "2 sealed balls to crack open" << true;
        QTest::newRow("eleven") << 11 << "11 sealed balls to crack open" << true;
        QTest::newRow("twenty-one") << 21 << "21 sealed balls to crack open" << true;
    }
    void headerTexts()
    {
        QFETCH(int, unread);
        QFETCH(QString, subtitle);
        QFETCH(bool, openAll);
        QCOMPARE(InboxRules::subtitle(unread), subtitle);
        QCOMPARE(InboxRules::showsOpenAll(unread), openAll);
    }

    // Names go into the texts unchanged, so "your zuv" keeps its small letter after "From". The
    // basin's label has no special wording for zero.
    void fixedTexts()
    {
        QCOMPARE(InboxRules::title(QStringLiteral("Sam")), QStringLiteral("From Sam"));
        QCOMPARE(InboxRules::title(QStringLiteral("your zuv")), QStringLiteral("From your zuv"));
        QCOMPARE(InboxRules::sealedBallAccessibilityLabel(QStringLiteral("Sam")),
                 QStringLiteral("Sealed zuvmotion from Sam. Press to crack it open."));
        QCOMPARE(InboxRules::basinAccessibilityLabel(7), QStringLiteral("Catch basin, 7 sealed"));
        QCOMPARE(InboxRules::basinAccessibilityLabel(0), QStringLiteral("Catch basin, 0 sealed"));
        QCOMPARE(InboxRules::emptyDayLine(QStringLiteral("your zuv")),
                 QStringLiteral("Today's feelings from your zuv will land here."));
    }

    // The expected counts fit whole columns of at least 62 pt, with a minimum of one: 124 / 62
    // gives 2, 123.9 falls just short and gives 1, 362 / 62 is 5.8 and gives 5, and 390 / 62 is
    // 6.3 and gives 6. The minimum also covers zero and negative widths before layout, so code
    // that divides by the column count never divides by zero.
    void basinColumns_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("no width yet") << 0.0 << 1;
        QTest::newRow("negative") << -40.0 << 1;
        QTest::newRow("narrower than a column") << 40.0 << 1;
        QTest::newRow("just under two") << 123.9 << 1;
        QTest::newRow("exactly two") << 124.0 << 2;
        QTest::newRow("the popover's content") << 362.0 << 5;
        QTest::newRow("the whole popover") << 390.0 << 6;
    }
    void basinColumns()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QCOMPARE(InboxRules::basinColumns(width), columns);
    }

    // The basin draws its rows that lie apart and two rows piled on the topmost line; past those, balls are
    // only counted.
    void shownSealedBalls_data()
    {
        // The row heights follow from y = max(30, height - 38 - 46 * row). At height 148 that
        // gives 110, 64, 30, 30: four rows of 5 columns, so 20 balls. At height 200 it gives 162,
        // 116, 70, 30, 30, so 25. At 114 the second row reaches 30 exactly and already counts as
        // the first of the piled pair, giving three rows and 15 balls. With no height the first
        // row is held at 30 too, which leaves two rows.
        QTest::addColumn<QSizeF>("layer");
        QTest::addColumn<int>("shown");
        QTest::newRow("the basin: two rows apart and two piled") << QSizeF(362, 148) << 20;
        QTest::newRow("the whole popover's width") << QSizeF(390, 148) << 24;
        QTest::newRow("one column") << QSizeF(40, 148) << 4;
        QTest::newRow("a taller layer: three apart") << QSizeF(362, 200) << 25;
        QTest::newRow("the second row just at the top") << QSizeF(362, 114) << 15;
        QTest::newRow("the first row at the top") << QSizeF(362, 68) << 10;
        QTest::newRow("no height yet") << QSizeF(362, 0) << 10;
    }
    void shownSealedBalls()
    {
        QFETCH(QSizeF, layer);
        QFETCH(int, shown);
        QCOMPARE(InboxRules::shownSealedBalls(layer), shown);
        // The last two rows shown lie on one line, and the next would too; the row before them lies lower.
        const int columns = InboxRules::basinColumns(layer.width());
        // The id only shifts a ball sideways, so one id serves for every index when just y is
        // compared.
        const QString id = QStringLiteral("m");
        // The index shown is the first ball that is no longer drawn. For 20 balls in 5 columns the
        // checks read indices 20, 15 and 10, which lie at 30, and then index 5, which lies at 64.
        const auto y = [&](int index) { return InboxRules::sealedBallCenter(index, id, layer).y(); };
        QCOMPARE(y(shown), y(shown - columns));
        QCOMPARE(y(shown - columns), y(shown - 2 * columns));
        // With only two rows there is no row before the piled pair, and the index would be
        // negative: 10 - 3 * 5 = -5.
        if (shown > 2 * columns)
            QVERIFY(y(shown - 2 * columns) < y(shown - 3 * columns));
    }

    // A ball's x is the middle of its column plus (fraction - 0.5) * 16, where the fraction comes
    // from the id. For m0 in the first of five columns in 362 pt, the middle is 36.2 and the shift
    // is (0.1187 - 0.5) * 16 = -6.1008. The column is index % columns and the row is index /
    // columns, so index 12 lies in the third column of the third row.
    void ballPlacement_data()
    {
        // Jitter values worked out independently from the 64-bit FNV-1a of the id with salt 51: m0 0.1187,
        // m1 0.2976, m5 0.582, zuv-7 0.9459, msg-a 0.7089.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSizeF>("layer");
        QTest::addColumn<QPointF>("center");
        const QSizeF content(362, 148);
        QTest::newRow("first ball, first column") << 0 << "m0" << content << QPointF(36.2 - 6.1008, 110);
        QTest::newRow("fifth ball, last column") << 4 << "zuv-7" << content << QPointF(325.8 + 7.1344, 110);
        QTest::newRow("sixth ball opens the second row") << 5 << "m5" << content << QPointF(36.2 + 1.312, 64);
        QTest::newRow("third row rests at 30") << 12 << "msg-a" << content << QPointF(181 + 3.3424, 30);
        QTest::newRow("twentieth ball stays at 30") << 19 << "m0" << content << QPointF(325.8 - 6.1008, 30);
        // With one column each index is a row of its own, so index 2 is the third row. Its
        // unclamped y would be 148 - 38 - 92 = 18, which is raised to 30.
        QTest::newRow("one column when narrow") << 2 << "m1" << QSizeF(40, 148) << QPointF(20 - 3.2384, 30);
        QTest::newRow("taller layer, lower rows") << 0 << "m0" << QSizeF(362, 200) << QPointF(30.0992, 162);
    }
    void ballPlacement()
    {
        QFETCH(int, index);
        QFETCH(QString, id);
        QFETCH(QSizeF, layer);
        QFETCH(QPointF, center);
        const QPointF placed = InboxRules::sealedBallCenter(index, id, layer);
        // The tolerance is tight enough to hold the id's fraction to its four decimals: a change
        // of 0.0001 in it moves the ball by 0.0016 pt and fails. A change of hash or salt would
        // therefore show up here, as it would move balls to other places.
        QVERIFY2(close(placed.x(), center.x(), 1e-6) && close(placed.y(), center.y(), 1e-6),
                 qPrintable(describe(placed) + QStringLiteral(" expected ") + describe(center)));
    }

    void jitterStaysInItsColumn()
    {
        // Whatever the id, a ball lies within 8 pt of its column's middle, and the same id always lands in
        // the same place.
        const QSizeF layer(362, 148);
        for (int i = 0; i < 200; ++i) {
            const QString id = QStringLiteral("message-%1").arg(i);
            const QPointF center = InboxRules::sealedBallCenter(i % 5, id, layer);
            // Computed here from the width and the five columns rather than taken from InboxRules,
            // so a shifted column can't hide behind its own result. The index i % 5 keeps the
            // balls in the first row and takes the columns in turn.
            const qreal middle = 362.0 * ((i % 5) + 0.5) / 5;
            QVERIFY2(std::abs(center.x() - middle) <= 8, qPrintable(id));
            QCOMPARE(InboxRules::sealedBallCenter(i % 5, id, layer), center);
        }
    }

    // The rows cover an offset origin, which shows up coordinates taken from zero instead of from
    // the rectangle, and two tight sizes. At height 44 the upper 18 pt and the lower 26 pt use up
    // the walls. At width 40 the two bottom corners of 26 pt overlap, so the floor line runs
    // backwards from x = 26 to x = 14.
    void basinOutline_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("the basin") << QRectF(0, 0, 362, 148);
        QTest::newRow("moved") << QRectF(14, 30, 200, 148);
        QTest::newRow("walls without a straight part") << QRectF(0, 0, 100, 44);
        QTest::newRow("corners overlapping") << QRectF(0, 0, 40, 148);
    }
    void basinOutline()
    {
        QFETCH(QRectF, rect);
        const qreal l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
        // The outline as drawn: move, line, quad (control, end), line, quad, line, quad, line, quad; closing
        // adds nothing, as it already ends where it began. A quadratic curve is stored as the cubic one with
        // control points two thirds of the way from each end towards the quadratic control point.
        struct Expected
        {
            QPainterPath::ElementType type;
            QPointF point;
        };
        // The list must start with this element, because both helpers below read the last point as
        // the start of their segment.
        QList<Expected> expected{{QPainterPath::MoveToElement, {l, t + 18}}};
        // A line of no length (walls without a straight part) leaves no element.
        const auto line = [&](QPointF to) {
            // At height 44 the left wall would run from t + 18 to b - 26, which is the same point,
            // and so would the right one. Leaving both out gives 15 elements instead of the usual
            // 17: one move, four lines and four curves of three elements each.
            if (to != expected.last().point)
                expected.append({QPainterPath::LineToElement, to});
        };
        const auto quad = [&](QPointF control, QPointF to) {
            // Copied before the list grows, since appending changes which element is last. For the
            // first corner at 362 by 148 the start is (0, 122), the control point (0, 148) and the
            // end (26, 148), so the stored control points are about (0, 139.33) and (8.67, 148).
            const QPointF from = expected.last().point;
            expected.append({QPainterPath::CurveToElement, from + (control - from) * 2 / 3});
            expected.append({QPainterPath::CurveToDataElement, to + (control - to) * 2 / 3});
            expected.append({QPainterPath::CurveToDataElement, to});
        };
        // The calls must follow the drawing order, down the left wall, along the floor, up the
        // right wall and back along the rim, because elements are compared by position and each
        // segment starts where the previous one ended.
        line({l, b - 26});
        quad({l, b}, {l + 26, b});
        line({r - 26, b});
        quad({r, b}, {r, b - 26});
        line({r, t + 18});
        quad({r - 2, t + 13}, {r - 10, t + 12});
        line({l + 10, t + 12});
        quad({l + 2, t + 13}, {l, t + 18});
        const QPainterPath path = InboxRules::basinPath(rect);
        // Checked before the loop, since elementAt must not be asked for an index past the end of
        // the path.
        QCOMPARE(path.elementCount(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const QPainterPath::Element element = path.elementAt(i);
            QCOMPARE(element.type, expected[i].type);
            QVERIFY2(
                close(element.x, expected[i].point.x(), 1e-9) &&
                    close(element.y, expected[i].point.y(), 1e-9),
                qPrintable(QStringLiteral("element %1 at %2, expected %3")
                               .arg(i)
                               .arg(describe(QPointF(element.x, element.y)), describe(expected[i].point))));
        }
        // The top 12 pt stay outside; the floor and walls are inside.
        QVERIFY(!path.contains(QPointF(rect.center().x(), t + 6)));
        // One point just below the rim at t + 12 and one just above the floor show that the filled
        // area spans the height between them. The horizontal middle keeps both points clear of the
        // rounded corners.
        QVERIFY(path.contains(QPointF(rect.center().x(), t + 13)));
        QVERIFY(path.contains(QPointF(rect.center().x(), b - 1)));
    }

    // These rows fix the two ends, where the values don't depend on the easing curve; the shape
    // between them is checked in crackPuffEasesOut. Ages outside 0 to 0.5 are held at the nearer
    // end, so -0.2 gives neither a negative radius nor an opacity above 0.9.
    void crackPuffOverTime_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("at the crack") << 0.0 << 0.0 << 0.9;
        QTest::newRow("before the crack counts as at it") << -0.2 << 0.0 << 0.9;
        QTest::newRow("done after half a second") << 0.5 << 30.0 << 0.0;
        QTest::newRow("stays done") << 0.58 << 30.0 << 0.0;
    }
    void crackPuffOverTime()
    {
        QFETCH(double, age);
        QFETCH(qreal, radius);
        QFETCH(qreal, opacity);
        const auto dots = InboxRules::crackPuffDots(age);
        QCOMPARE(int(dots.size()), 6);
        for (int i = 0; i < 6; ++i) {
            // Dot 1 at radius 30, for example, must lie at (15, 25.98), to the right of and below
            // the centre.
            const qreal angle = i * M_PI / 3; // 0°, 60°, ... with y down
            const QPointF expected(std::cos(angle) * radius, std::sin(angle) * radius);
            QVERIFY2(close(dots[size_t(i)].offset.x(), expected.x(), 1e-9) &&
                         close(dots[size_t(i)].offset.y(), expected.y(), 1e-9),
                     qPrintable(QStringLiteral("dot %1 at %2").arg(i).arg(describe(dots[size_t(i)].offset))));
            QVERIFY(close(dots[size_t(i)].opacity, opacity, 1e-9));
        }
    }

    // A linear course would give exactly 15 pt and 0.45 at half time, so the strict bounds reject
    // it without fixing which easing curve is used.
    void crackPuffEasesOut()
    {
        // Half way through its time a dot is more than half way out and less than half as opaque as it began.
        const auto half = InboxRules::crackPuffDots(0.25);
        // Dot 0 moves along the x axis, but the length is taken from both coordinates, so the
        // check doesn't rely on its direction.
        const qreal distance = std::hypot(half[0].offset.x(), half[0].offset.y());
        QVERIFY2(distance > 15 && distance < 30, qPrintable(QString::number(distance)));
        QVERIFY(half[0].opacity < 0.45 && half[0].opacity > 0);
        // The 60° dot lies below and right of the centre (y grows downward).
        QVERIFY(half[1].offset.x() > 0 && half[1].offset.y() > 0);
        qreal last = 0;
        for (double age = 0; age <= 0.5; age += 0.05) {
            const qreal reach = InboxRules::crackPuffDots(age)[3].offset.x();
            // The reach is negative and must not grow from one step to the next, which rules out a
            // curve that overshoots and comes back. The small allowance absorbs rounding.
            QVERIFY(reach <= last + 1e-12); // the 180° dot only moves left
            last = reach;
        }
    }

    // The limit of 0.6 s is exclusive and lies 0.1 s after the dots have faded out, so a burst
    // isn't removed while something of it can still be seen.
    void crackBurstLifetime_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("alive");
        QTest::newRow("new") << 0.0 << true;
        QTest::newRow("after its animation") << 0.5 << true;
        QTest::newRow("just before removal") << 0.599 << true;
        QTest::newRow("removed at 0.6 s") << 0.6 << false;
        QTest::newRow("long gone") << 3.0 << false;
    }
    void crackBurstLifetime()
    {
        QFETCH(double, age);
        QFETCH(bool, alive);
        QCOMPARE(InboxRules::crackBurstAlive(age), alive);
    }

    // Even rows take the first band and odd rows the second, as 2 and 7 show for the classic
    // scheme. Negative indices count as 0 rather than by parity: -1 and -3 are odd but still give
    // the first band. In C++ -1 % 2 is -1, so an index taken straight from the remainder would
    // fall outside the pair.
    void rowTints_data()
    {
        QTest::addColumn<InboxColorScheme>("scheme");
        QTest::addColumn<int>("index");
        QTest::addColumn<InboxPaletteBand>("band");
        const InboxPaletteBand classic0{0.95, 0.36, 0.43, 0.18}, classic1{0.54, 0.35, 0.51, 0.16};
        QTest::newRow("classic 0") << InboxColorScheme::zuvClassic << 0 << classic0;
        QTest::newRow("classic 1") << InboxColorScheme::zuvClassic << 1 << classic1;
        QTest::newRow("classic 2") << InboxColorScheme::zuvClassic << 2 << classic0;
        QTest::newRow("classic 7") << InboxColorScheme::zuvClassic << 7 << classic1;
        QTest::newRow("classic -1 is 0") << InboxColorScheme::zuvClassic << -1 << classic0;
        QTest::newRow("classic -4 is 0") << InboxColorScheme::zuvClassic << -4 << classic0;
        QTest::newRow("sunset 0") << InboxColorScheme::sunset << 0
                                  << InboxPaletteBand{0.95, 0.55, 0.27, 0.21};
        QTest::newRow("sunset 1") << InboxColorScheme::sunset << 1
                                  << InboxPaletteBand{0.84, 0.36, 0.47, 0.18};
        QTest::newRow("ocean 0") << InboxColorScheme::ocean << 0 << InboxPaletteBand{0.23, 0.62, 0.75, 0.21};
        QTest::newRow("ocean 3") << InboxColorScheme::ocean << 3 << InboxPaletteBand{0.39, 0.47, 0.78, 0.19};
        QTest::newRow("meadow 4") << InboxColorScheme::meadow << 4
                                  << InboxPaletteBand{0.30, 0.69, 0.49, 0.21};
        QTest::newRow("meadow 5") << InboxColorScheme::meadow << 5
                                  << InboxPaletteBand{0.77, 0.60, 0.24, 0.18};
        QTest::newRow("transparent 0") << InboxColorScheme::transparent << 0 << InboxPaletteBand{0, 0, 0, 0};
        QTest::newRow("transparent 1") << InboxColorScheme::transparent << 1 << InboxPaletteBand{0, 0, 0, 0};
        // The custom palette holds colours without opacity, so 0.22 and 0.20 are supplied by the
        // rules.
        QTest::newRow("custom 0: first at 0.22")
            << InboxColorScheme::custom << 0 << InboxPaletteBand{0.1, 0.2, 0.3, 0.22};
        QTest::newRow("custom 1: second at 0.20")
            << InboxColorScheme::custom << 1 << InboxPaletteBand{0.9, 0.8, 0.7, 0.20};
        QTest::newRow("custom -3 is 0")
            << InboxColorScheme::custom << -3 << InboxPaletteBand{0.1, 0.2, 0.3, 0.22};
    }
    void rowTints()
    {
        QFETCH(InboxColorScheme, scheme);
        QFETCH(int, index);
        QFETCH(InboxPaletteBand, band);
        // Passed for every scheme, so the rows of the built-in schemes also show that their
        // colours don't come from the palette.
        const InboxCustomPalette palette{{0.1, 0.2, 0.3}, {0.9, 0.8, 0.7}};
        QCOMPARE(InboxRules::rowBand(scheme, index, palette), band);
        const QColor tint = InboxRules::rowTint(scheme, index, palette);
        // QColor keeps its channels as 16-bit integers, so a value can come back off by about
        // 0.00001. The tolerance accepts that but not rounding to 8 bits: 0.95 would become 242 /
        // 255, which is off by about 0.001.
        QVERIFY(close(tint.redF(), band.red, 1e-4));
        QVERIFY(close(tint.greenF(), band.green, 1e-4));
        QVERIFY(close(tint.blueF(), band.blue, 1e-4));
        QVERIFY(close(tint.alphaF(), band.opacity, 1e-4));
    }

    void everySchemeHasTwoBands()
    {
        // Each of the six schemes tints the even and the odd rows, and only the custom one follows the
        // palette.
        const InboxCustomPalette a = InboxCustomPalette::defaultPalette();
        // Must differ from the default palette, or the custom scheme would give equal bands for
        // both and fail the check below.
        const InboxCustomPalette b{{0, 0, 1}, {1, 0, 0}};
        for (const InboxColorScheme scheme : allInboxColorSchemes) {
            const auto withA = InboxRules::rowBands(scheme, a);
            QCOMPARE(withA.size(), size_t(2));
            // One comparison covers both directions: the bands must change with the palette for
            // the custom scheme and must stay the same for the others.
            QCOMPARE(withA != InboxRules::rowBands(scheme, b), scheme == InboxColorScheme::custom);
            // The transparent scheme is left out because its two bands are both fully zero and
            // therefore equal.
            if (scheme != InboxColorScheme::transparent)
                QVERIFY(withA[0] != withA[1]);
        }
    }

    // In June Berlin is two hours ahead of UTC and New York four hours behind, so 14:05 UTC reads
    // 4:05 PM and 10:05 AM. Using winter offsets would be an hour out. The zones are looked up by
    // name, which needs time zone data on the machine running the test.
    void revealByline_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("byline");
        QTest::newRow("UTC") << "UTC"
                             << "Sam · 2:05 PM";
        QTest::newRow("Berlin in summer") << "Europe/Berlin"
                                          << "Sam · 4:05 PM";
        QTest::newRow("New York") << "America/New_York"
                                  << "Sam · 10:05 AM";
    }
    void revealByline()
    {
        QFETCH(QString, zone);
        QFETCH(QString, byline);
        // The 40 seconds show that the time is cut to the minute and not rounded, as rounding
        // would give 2:06 PM.
        const QDateTime sent(QDate(2026, 6, 15), QTime(14, 5, 40), Qt::UTC);
        const QString line = InboxRules::revealByline(QStringLiteral("Sam"), sent, QTimeZone(zone.toUtf8()),
                                                      QLocale(QLocale::English, QLocale::UnitedStates));
        // The locale may put a narrow no-break space before the day period.
        QCOMPARE(QString(line).replace(QChar(0x202F), QLatin1Char(' ')), byline);
    }

    // The refresh time is the wait until the shown text next changes. After 500 ms that is the
    // remaining 500 ms of the second. Once hours are shown the seconds are left out, so at 2 hr 15
    // min a whole minute remains. For a message 300 s in the future it is 300 s to catch up plus
    // one second, 301000 ms. The qint64 casts are needed because Qt Test requires a value to have
    // exactly its column's type.
    void openedRowTime_data()
    {
        QTest::addColumn<qint64>("agoMs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("refreshMs");
        QTest::newRow("just sent") << qint64(0) << "0 sec" << qint64(1000);
        QTest::newRow("half a second") << qint64(500) << "0 sec" << qint64(500);
        QTest::newRow("42 seconds") << qint64(42'000) << "42 sec" << qint64(1000);
        QTest::newRow("5 min 3 s") << qint64(303'000) << "5 min, 3 sec" << qint64(1000);
        QTest::newRow("2 hr 15 min") << qint64(8'100'000) << "2 hr, 15 min" << qint64(60'000);
        // Sent "later" than now by a computer whose clock runs ahead: no time has passed, and the text
        // changes once the local clock has caught up and a second has gone by.
        QTest::newRow("a second in the future") << qint64(-1'000) << "0 sec" << qint64(2000);
        QTest::newRow("five minutes in the future") << qint64(-300'000) << "0 sec" << qint64(301'000);
    }
    void openedRowTime()
    {
        QFETCH(qint64, agoMs);
        QFETCH(QString, text);
        QFETCH(qint64, refreshMs);
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
        // A negative agoMs puts the sending time after now, which is how the rows with a fast
        // sender's clock are made.
        const QDateTime sent = now.addMSecs(-agoMs);
        QCOMPARE(InboxRules::openedRowTime(sent, now), text);
        QCOMPARE(InboxRules::openedRowTimeRefreshMs(sent, now), refreshMs);
        // Neither a minus sign nor a phrase like "in 5 min" may appear for a future time. The
        // space in the searched text matters: "5 min, 3 sec" contains "in," but not "in ".
        QVERIFY(!InboxRules::openedRowTime(sent, now).startsWith(QLatin1Char('-')));
        QVERIFY(!InboxRules::openedRowTime(sent, now).contains(QStringLiteral("in ")));
    }
};

// Runs the tests without creating an application object, which is enough because nothing here
// needs an event loop or a window. The moc file included after it belongs in this source, as a
// class with Q_OBJECT is defined here and not in a header.
QTEST_APPLESS_MAIN(InboxRulesTest)
#include "tst_inbox_rules.moc"
