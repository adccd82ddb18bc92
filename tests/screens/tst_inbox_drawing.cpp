// The inbox section's painted parts, rendered offscreen at a device pixel ratio of 2 in both looks and
// probed at named points: the header's layout, the basin with 1, 7 and 20 sealed balls, a puff and an
// arriving ball, the note of an empty basin, the day's rows in three schemes, the empty day and the reveal
// card. Every picture is left in the artifact folder.
#include "../kit/KitTestSupport.h"
#include "InboxTestKit.h"

#include "screens/inbox/BasinView.h"
#include "screens/inbox/InboxDrawing.h"

#include "kit/KitEnvironment.h"
#include "kit/Symbols.h"
#include "kit/TextFit.h"
#include "kit/creatures/CreatureDrawing.h"

#include <QScopeGuard>
#include <QTest>

#include <array>

namespace {

using kittest::countNear;
using kittest::over;

constexpr qreal scale = 2;
constexpr qreal contentWidth = 362;

QString artifactName(const QString& name, ColorScheme scheme)
{
    return QStringLiteral("inbox-%1-%2.png").arg(name, kittest::schemeName(scheme));
}

bool savePicture(const QImage& image, const QString& name, ColorScheme scheme)
{
    return image.save(artifactFolder(QStringLiteral("screens")) + QLatin1Char('/') +
                      artifactName(name, scheme));
}

// A basin of the content's width at the top of a canvas, with room below for the creature.
const QRectF basinRect(0, 20, contentWidth, basin_metrics::height);
const QSize basinCanvas(int(contentWidth), 20 + int(basin_metrics::height) + 10);

QString ballID(int index)
{
    return QStringLiteral("sealed-%1").arg(index);
}

BasinScene restingScene(int count, std::optional<MoodKind> mood = MoodKind::happy)
{
    BasinScene scene;
    scene.anythingSealed = count > 0;
    for (int i = 0; i < count; ++i)
        scene.balls.push_back(SealedBallPaint{InboxRules::sealedBallCenter(i, ballID(i), basinRect.size())});
    scene.creature = CreatureLook{CreatureSpecies::pip, mood, std::nullopt};
    return scene;
}

QImage drawBasin(const BasinScene& scene, ColorScheme scheme)
{
    return kittest::render(basinCanvas, scale, [&](QPainter& p) {
        p.fillRect(QRectF(QPointF(), QSizeF(basinCanvas)), ZuvColor::ground.resolve(scheme));
        BasinDrawing::paint(p, basinRect, scene, scheme);
    });
}

// The heart of a sealed ball: the partner colour at 0.85 over the ball's tinted body, so near the partner
// colour itself.
int heartPixels(const QImage& image, const QPointF& centerInLayer, ColorScheme scheme)
{
    const QPointF center = basinRect.topLeft() + centerInLayer;
    return countNear(image, QRectF(center - QPointF(7, 7), QSizeF(14, 14)), ZuvColor::them.resolve(scheme),
                     60);
}

RorazodovMessage message(const QString& id, const QString& text, bool read)
{
    RorazodovMessage m = inboxtest::message(id, read);
    m.text = text;
    m.emoji = QStringLiteral("🌷");
    return m;
}

RorazodovArtworkFace emojiFace(const QString& emoji)
{
    return RorazodovArtworkFace{emoji, false, true, {}};
}

// A point inside a row's card that only the card and its tint cover: left of the ball, half way down.
QPointF tintProbe(const InboxRowLayout& layout)
{
    return {layout.card.left() + today_lists::rowPadding / 2, layout.card.center().y()};
}

QColor expectedRowSurface(InboxColorScheme scheme, int index, ColorScheme look)
{
    return over(InboxRules::rowTint(scheme, index, InboxCustomPalette::defaultPalette()),
                ZuvColor::card.resolve(look));
}

// The look the widgets draw in.
void setScheme(ColorScheme scheme)
{
    SystemAppearance appearance = KitEnvironment::shared().appearance();
    appearance.colorScheme = scheme;
    KitEnvironment::shared().setAppearance(appearance);
}

} // namespace

class InboxDrawingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headerLayout()
    {
        const InboxHeaderLayout none = InboxHeaderDrawing::layout(354, {QStringLiteral("Sam"), 0});
        QVERIFY(!none.openAll);
        QCOMPARE(none.title.width(), 354.0);
        QVERIFY(none.subtitle.top() >= none.title.bottom() + 2 - 1e-9);

        const InboxHeaderLayout some = InboxHeaderDrawing::layout(354, {QStringLiteral("Sam"), 3});
        QVERIFY(some.openAll);
        QCOMPARE(some.openAll->right(), 354.0);
        QVERIFY(some.title.right() <= some.openAll->left() - 8 + 1e-9);
        // The button's text stands on the title's first baseline.
        const QFontMetricsF title(InboxHeaderDrawing::titleStyle().font());
        const QFontMetricsF label(InboxHeaderDrawing::openAllStyle().font());
        QVERIFY(std::abs(some.openAll->top() + label.ascent() - title.ascent()) < 1e-9);
        QVERIFY(some.height >= some.subtitle.bottom());
    }

    void headerDrawing_data() { kittest::addSchemeRows(); }
    void headerDrawing()
    {
        QFETCH(ColorScheme, scheme);
        const QSize size(354, 60);
        const InboxHeaderContent content{QStringLiteral("Sam"), 2};
        const QImage image = kittest::render(size, scale, [&](QPainter& p) {
            p.fillRect(QRectF(QPointF(), QSizeF(size)), ZuvColor::ground.resolve(scheme));
            InboxHeaderDrawing::paint(p, QRectF(QPointF(), QSizeF(size)), content, scheme);
        });
        QVERIFY(savePicture(image, QStringLiteral("header"), scheme));
        const InboxHeaderLayout layout = InboxHeaderDrawing::layout(354, content);
        QVERIFY(countNear(image, layout.title, ZuvColor::ink.resolve(scheme), 40) > 30);
        QVERIFY(countNear(image, layout.subtitle, ZuvColor::inkSecondary.resolve(scheme), 40) > 20);
        QVERIFY(countNear(image, *layout.openAll, ZuvColor::them.resolve(scheme), 40) > 20);
        QCOMPARE(countNear(image, layout.title, ZuvColor::them.resolve(scheme), 20), 0);
    }

    void basinGeometry()
    {
        // The creature stands in the bottom-trailing corner, nudged 8 right and 6 down.
        const QRectF creature = BasinDrawing::creatureRect(basinRect);
        QCOMPARE(creature.width(), 46.0);
        QCOMPARE(creature.right(), basinRect.right());
        QCOMPARE(creature.bottom(), basinRect.bottom() + 6);
        QCOMPARE(creature.height(), CreatureDrawing::viewHeight(46));
        QCOMPARE(BasinDrawing::ballFrame({100, 64}), QRectF(75, 39, 50, 50));
    }

    void basinWithSealedBalls_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<int>("count");
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
            for (const int count : {1, 7, 20})
                QTest::addRow("%s, %d", qPrintable(kittest::schemeName(scheme)), count) << scheme << count;
    }
    void basinWithSealedBalls()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(int, count);
        const BasinScene scene = restingScene(count);
        const QImage image = drawBasin(scene, scheme);
        QVERIFY(savePicture(image, QStringLiteral("basin-%1").arg(count), scheme));
        // Every ball of the first two rows shows its heart where the placement puts it.
        for (int i = 0; i < std::min(count, 10); ++i)
            QVERIFY2(heartPixels(image, scene.balls[size_t(i)].center, scheme) > 15,
                     qPrintable(QString::number(i)));
        // The second row exists only from the sixth ball on; from the eleventh all rest at 30.
        const QPointF secondRow = InboxRules::sealedBallCenter(5, ballID(5), basinRect.size());
        QCOMPARE(secondRow.y(), 64.0);
        QCOMPARE(heartPixels(image, secondRow, scheme) > 15, count > 5);
        const QPointF thirdRow(contentWidth / 2, 30);
        QCOMPARE(heartPixels(image, thirdRow, scheme) > 15, count > 12);
        // The floor between the walls is the partner's wash; above the rim the ground shows.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, basinRect.topLeft() + QPointF(4, 140 - 26)),
                          ZuvColor::themWash.resolve(scheme), 3);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, basinRect.topLeft() + QPointF(contentWidth / 2, 2)),
                          ZuvColor::ground.resolve(scheme), 2);
        // No note while something is sealed; the own creature in its corner, in the mood's colour.
        const QRectF note(basinRect.left(), basinRect.bottom() - 45, contentWidth, 25);
        QCOMPARE(countNear(image, note.adjusted(100, 0, -100, 0), ZuvColor::inkSecondary.resolve(scheme), 10),
                 0);
        QVERIFY(countNear(image, BasinDrawing::creatureRect(basinRect), ZuvColor::mood(MoodKind::happy), 6) >
                50);
    }

    void basinOutlineIsStroked_data() { kittest::addSchemeRows(); }
    void basinOutlineIsStroked()
    {
        QFETCH(ColorScheme, scheme);
        const QImage image = drawBasin(restingScene(0), scheme);
        // The left wall's stroke: the partner colour at 0.35 over the wash and the ground, darker (or
        // lighter) than both.
        const QColor wall = kittest::pixelAt(image, basinRect.topLeft() + QPointF(0, 80));
        const QColor wash = ZuvColor::themWash.resolve(scheme);
        QVERIFY2(!kittest::near(wall, wash, 8) && !kittest::near(wall, ZuvColor::ground.resolve(scheme), 8),
                 qPrintable(kittest::describe(wall)));
    }

    // The basin's outline is as thick at its walls as at its floor: the whole 1.5 pt stroke lies inside the
    // basin widget, which clips what lies outside it. Measured on the widget drawn over the wash at 1x and
    // 2x: how much of the stroke's colour each pixel across a wall or the floor holds, summed, in points.
    void basinWallsAreAsThickAsItsFloor_data() { kittest::addRatioAndSchemeRows(); }
    void basinWallsAreAsThickAsItsFloor()
    {
        QFETCH(qreal, ratio);
        QFETCH(ColorScheme, scheme);
        setScheme(scheme);
        const auto lightAgain = qScopeGuard([] { setScheme(ColorScheme::light); });
        BasinView view;
        view.resize(int(contentWidth), view.sizeHint().height());
        view.setCreature(CreatureLook{CreatureSpecies::pip, MoodKind::happy, std::nullopt});
        view.settle();
        const QColor wash = ZuvColor::themWash.resolve(scheme);
        QImage image(QSize(int(std::ceil(view.width() * ratio)), int(std::ceil(view.height() * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(wash);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QVERIFY(savePicture(image, QStringLiteral("basin-walls-%1x").arg(ratio), scheme));

        // The stroke over the wash, and the channel that tells the two apart best.
        const QColor stroke =
            over(ZuvColor::them.withOpacity(basin_metrics::strokeOpacity).resolve(scheme), wash);
        const std::array<int, 3> washChannels{wash.red(), wash.green(), wash.blue()};
        const std::array<int, 3> strokeChannels{stroke.red(), stroke.green(), stroke.blue()};
        size_t channel = 0;
        for (size_t i = 1; i < 3; ++i)
            if (std::abs(strokeChannels[i] - washChannels[i]) >
                std::abs(strokeChannels[channel] - washChannels[channel]))
                channel = i;
        const auto share = [&](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            const std::array<int, 3> p{c.red(), c.green(), c.blue()};
            return qreal(p[channel] - washChannels[channel]) /
                   (strokeChannels[channel] - washChannels[channel]);
        };
        // Across a wall at half the basin's height, across the floor a quarter of the way in.
        const int row = int(basin_metrics::height / 2 * ratio);
        const int reach = int(8 * ratio);
        qreal left = 0;
        qreal right = 0;
        for (int x = 0; x < reach; ++x) {
            left += share(x, row);
            right += share(image.width() - 1 - x, row);
        }
        const int column = int(contentWidth / 4 * ratio);
        qreal floor = 0;
        for (int y = int((basin_metrics::height - 8) * ratio); y < image.height(); ++y)
            floor += share(column, y);
        left /= ratio;
        right /= ratio;
        floor /= ratio;
        const QString measured =
            QStringLiteral("left %1, right %2, floor %3").arg(left).arg(right).arg(floor);
        QVERIFY2(std::abs(floor - basin_metrics::strokeWidth) < 0.1, qPrintable(measured));
        QVERIFY2(std::abs(left - floor) < 0.1 && std::abs(right - floor) < 0.1, qPrintable(measured));
        // The stroke meets the widget's edge: nothing of the wash shows outside the walls.
        QVERIFY2(share(0, row) > 0.6 && share(image.width() - 1, row) > 0.6, qPrintable(measured));
    }

    // With a partner name of twelve characters the header's title and subtitle show whole beside "Open all".
    void headerTextsShowWholeWithLongNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("unread");
        for (const QString& name : {QStringLiteral("Maximilianne"), QStringLiteral("Wwwwwwwwwwww")})
            for (const int unread : {0, 1, 12})
                QTest::addRow("%s, %d sealed", qPrintable(name), unread) << name << unread;
    }
    void headerTextsShowWholeWithLongNames()
    {
        QFETCH(QString, name);
        QFETCH(int, unread);
        const InboxHeaderLayout layout = InboxHeaderDrawing::layout(contentWidth, {name, unread});
        const FittedLine title = fitLine(InboxRules::title(name), InboxHeaderDrawing::titleStyle().font(),
                                         layout.title.width(), 1);
        QCOMPARE(title.text, InboxRules::title(name));
        const FittedLine subtitle =
            fitLine(InboxRules::subtitle(unread), InboxHeaderDrawing::subtitleStyle().font(),
                    layout.subtitle.width(), 1);
        QCOMPARE(subtitle.text, InboxRules::subtitle(unread));
    }

    void emptyBasinShowsItsNote_data() { kittest::addSchemeRows(); }
    void emptyBasinShowsItsNote()
    {
        QFETCH(ColorScheme, scheme);
        BasinScene scene = restingScene(0, std::nullopt);
        // A burst still alive is not drawn while nothing is sealed.
        scene.puffs.push_back({QPointF(60, 60), 0.1});
        const QImage image = drawBasin(scene, scheme);
        QVERIFY(savePicture(image, QStringLiteral("basin-empty"), scheme));
        const QFontMetricsF metrics(BasinDrawing::nothingSealedStyle().font());
        const QRectF note(basinRect.left() + 100, basinRect.bottom() - 24 - metrics.height(),
                          contentWidth - 200, metrics.height());
        QVERIFY(countNear(image, note, ZuvColor::inkSecondary.resolve(scheme), 40) > 20);
        QCOMPARE(countNear(image, QRectF(basinRect.topLeft() + QPointF(30, 30), QSizeF(60, 60)),
                           ZuvColor::them.resolve(scheme), 60),
                 0);
        // Without a mood the creature takes the neutral colour.
        QVERIFY(countNear(image, BasinDrawing::creatureRect(basinRect),
                          creature_design::neutralBody.resolve(scheme), 6) > 50);
    }

    void theLastBallPopsWhileTheNoteComesIn_data() { kittest::addSchemeRows(); }
    void theLastBallPopsWhileTheNoteComesIn()
    {
        QFETCH(ColorScheme, scheme);
        // The last sealed ball was just read: nothing is sealed, but it is still on its way out, grown and
        // fading, and its crack's puff is not drawn.
        BasinScene scene = restingScene(0);
        const QPointF place = InboxRules::sealedBallCenter(0, ballID(0), basinRect.size());
        scene.balls.push_back(SealedBallPaint{place, 1.1, 0.8});
        scene.puffs.push_back({place + QPointF(0, 30), 0.1});
        const QImage image = drawBasin(scene, scheme);
        QVERIFY(savePicture(image, QStringLiteral("basin-last-ball-leaving"), scheme));
        QVERIFY(heartPixels(image, place, scheme) > 0);
        const QFontMetricsF metrics(BasinDrawing::nothingSealedStyle().font());
        const QRectF note(basinRect.left() + 100, basinRect.bottom() - 24 - metrics.height(),
                          contentWidth - 200, metrics.height());
        QVERIFY(countNear(image, note, ZuvColor::inkSecondary.resolve(scheme), 40) > 20);
        // Gone once it has left.
        QCOMPARE(heartPixels(drawBasin(restingScene(0), scheme), place, scheme), 0);
    }

    void puffAndArrivingBall_data() { kittest::addSchemeRows(); }
    void puffAndArrivingBall()
    {
        QFETCH(ColorScheme, scheme);
        BasinScene scene = restingScene(2);
        // The second ball half way through its drop: 70 pt above its place, half faded.
        const QPointF place = scene.balls[1].center;
        scene.balls[1].center = place + QPointF(0, -70);
        scene.balls[1].opacity = 0.5;
        const QPointF burst(250, 110);
        scene.puffs.push_back({burst, 0.1});
        const QImage image = drawBasin(scene, scheme);
        QVERIFY(savePicture(image, QStringLiteral("basin-motion"), scheme));
        QCOMPARE(heartPixels(image, place, scheme), 0);
        const QImage resting = drawBasin(restingScene(2), scheme);
        const QPointF raised = place + QPointF(0, -70);
        const QPointF probe = basinRect.topLeft() + raised;
        // Half opacity: the raised ball's heart is a blend, not the full colour, yet not the wash either.
        const QColor half = kittest::pixelAt(image, probe);
        QVERIFY2(!kittest::near(half, ZuvColor::themWash.resolve(scheme), 6),
                 qPrintable(kittest::describe(half)));
        QVERIFY(!kittest::near(half, kittest::pixelAt(resting, basinRect.topLeft() + place), 3));
        // The puff's dots on their circle, 0.1 s in: the 0° dot lies right of the centre.
        const InboxRules::PuffDot dot = InboxRules::crackPuffDots(0.1)[0];
        QVERIFY(dot.offset.x() > 5);
        const QColor dotPixel = kittest::pixelAt(image, basinRect.topLeft() + burst + dot.offset);
        QVERIFY2(!kittest::near(dotPixel, ZuvColor::themWash.resolve(scheme), 10),
                 qPrintable(kittest::describe(dotPixel)));
        KIT_COMPARE_COLOR(kittest::pixelAt(image, basinRect.topLeft() + burst),
                          ZuvColor::themWash.resolve(scheme), 3);
    }

    void rowLayout()
    {
        const InboxRowContent shortRow =
            InboxRowContent::opened(message(QStringLiteral("a"), QStringLiteral("hi"), true),
                                    QStringLiteral("5 min"), Qt::transparent);
        const qreal width = contentWidth;
        const qreal oneLine = InboxRowDrawing::height(width, shortRow);
        const QFontMetricsF phrase(InboxRowDrawing::phraseStyle().font());
        const QFontMetricsF detail(InboxRowDrawing::detailStyle().font());
        QCOMPARE(oneLine, 20 + std::max(38.0, phrase.lineSpacing() + 2 + detail.height()));
        const InboxRowLayout layout = InboxRowDrawing::layout(QRectF(0, 0, width, oneLine), shortRow);
        QCOMPARE(layout.ball, QRectF(10, oneLine / 2 - 19, 38, 38));
        QCOMPARE(layout.phrase.left(), 10 + 38 + 12.0);
        QVERIFY(std::abs(layout.mark.right() - (width - 10)) < 1e-9);
        QVERIFY(layout.phrase.right() <= layout.mark.left() - 24 + 1e-9);
        QCOMPARE(layout.phraseLines, QStringList{QStringLiteral("hi")});

        // A long phrase is cut after two lines; the row grows by one line.
        const QString longText =
            QStringLiteral("a very long phrase that goes on and on about the weather and the "
                           "sea and the hills and everything else under the sun");
        const InboxRowContent longRow = InboxRowContent::launched(
            message(QStringLiteral("b"), longText, false), QStringLiteral("Sent · 9:30 AM"), Qt::transparent);
        const qreal twoLines = InboxRowDrawing::height(width, longRow);
        QCOMPARE(twoLines, 20 + 2 * phrase.lineSpacing() + 2 + detail.height());
        const InboxRowLayout cut = InboxRowDrawing::layout(QRectF(0, 0, width, twoLines), longRow);
        QCOMPARE(cut.phraseLines.size(), 2);
        QVERIFY(cut.phraseLines.last().endsWith(QChar(0x2026)));
    }

    void rowMarksAndColours()
    {
        RorazodovMessage sent = message(QStringLiteral("s"), QStringLiteral("hello"), false);
        InboxRowContent row =
            InboxRowContent::launched(sent, QStringLiteral("Sent · 9:30 AM"), Qt::transparent);
        QCOMPARE(InboxRowDrawing::markSymbol(row), QStringLiteral("checkmark"));
        QCOMPARE(InboxRowDrawing::markColor(row), ZuvColor::inkTertiary);
        QCOMPARE(InboxRowDrawing::detailColor(row), ZuvColor::inkSecondary);
        sent.readAt = sent.sentAt.addSecs(60);
        row = InboxRowContent::launched(sent, QStringLiteral("Read by Sam · 9:31 AM"), Qt::transparent);
        QCOMPARE(InboxRowDrawing::markSymbol(row), QStringLiteral("eye.fill"));
        QCOMPARE(InboxRowDrawing::markColor(row), ZuvColor::together);
        QCOMPARE(InboxRowDrawing::detailColor(row), ZuvColor::together);
        // An opened row always shows the plain check, whatever its read time.
        const InboxRowContent opened =
            InboxRowContent::opened(sent, QStringLiteral("2 min"), Qt::transparent);
        QCOMPARE(InboxRowDrawing::markSymbol(opened), QStringLiteral("checkmark"));
        QCOMPARE(InboxRowDrawing::detailColor(opened), ZuvColor::inkSecondary);
        QCOMPARE(InboxRowDrawing::ringColor(TodayList::opened), ZuvColor::them.withOpacity(0.5));
        QCOMPARE(InboxRowDrawing::ringColor(TodayList::launched), ZuvColor::you.withOpacity(0.6));
        QCOMPARE(InboxRowDrawing::accessibleText(row), QStringLiteral("hello, Read by Sam · 9:31 AM"));
        QVERIFY(Symbols::contains(QStringLiteral("checkmark")) &&
                Symbols::contains(QStringLiteral("eye.fill")));
        QCOMPARE(TodayListDrawing::title(TodayList::opened), QStringLiteral("opened today"));
        QCOMPARE(TodayListDrawing::headerStyle().displayText(TodayListDrawing::title(TodayList::launched)),
                 QStringLiteral("LAUNCHED TODAY"));
    }

    void listsInThreeSchemes_data()
    {
        QTest::addColumn<ColorScheme>("look");
        QTest::addColumn<InboxColorScheme>("scheme");
        for (const ColorScheme look : {ColorScheme::light, ColorScheme::dark})
            for (const InboxColorScheme scheme :
                 {InboxColorScheme::zuvClassic, InboxColorScheme::ocean, InboxColorScheme::custom})
                QTest::addRow("%s, %s", qPrintable(kittest::schemeName(look)),
                              json::rawValue(scheme).toUtf8().constData())
                    << look << scheme;
        QTest::newRow("light, transparent") << ColorScheme::light << InboxColorScheme::transparent;
    }
    void listsInThreeSchemes()
    {
        QFETCH(ColorScheme, look);
        QFETCH(InboxColorScheme, scheme);
        const InboxCustomPalette palette = InboxCustomPalette::defaultPalette();
        // An opened list of three and a launched list of two, one read by the partner.
        struct Placed
        {
            InboxRowContent row;
            QRectF rect;
        };
        std::vector<Placed> rows;
        qreal y = 10;
        const auto header = [&](TodayList list, std::vector<std::pair<TodayList, QRectF>>& headers) {
            headers.push_back({list, QRectF(0, y, contentWidth, TodayListDrawing::headerHeight())});
            y += TodayListDrawing::headerHeight() + today_lists::listSpacing;
        };
        std::vector<std::pair<TodayList, QRectF>> headers;
        header(TodayList::opened, headers);
        const QStringList phrases{
            QStringLiteral("feelin cheemi"), QStringLiteral("miss you lots"),
            QStringLiteral("a long one that wraps over two lines because it keeps going on")};
        for (int i = 0; i < 3; ++i) {
            const InboxRowContent row = InboxRowContent::opened(
                message(QStringLiteral("o%1").arg(i), phrases[i], true),
                QStringLiteral("%1 min").arg(5 * (i + 1)), InboxRules::rowTint(scheme, i, palette));
            const qreal h = InboxRowDrawing::height(contentWidth, row);
            rows.push_back({row, QRectF(0, y, contentWidth, h)});
            y += h + today_lists::listSpacing;
        }
        y += inbox_metrics::sectionSpacing - today_lists::listSpacing;
        header(TodayList::launched, headers);
        for (int i = 0; i < 2; ++i) {
            RorazodovMessage sent = message(QStringLiteral("l%1").arg(i), phrases[i], i == 0);
            const InboxRowContent row = InboxRowContent::launched(
                sent, i == 0 ? QStringLiteral("Read by Sam · 9:35 AM") : QStringLiteral("Sent · 9:30 AM"),
                InboxRules::rowTint(scheme, i, palette));
            const qreal h = InboxRowDrawing::height(contentWidth, row);
            rows.push_back({row, QRectF(0, y, contentWidth, h)});
            y += h + today_lists::listSpacing;
        }
        const QSize size(int(contentWidth), int(y) + 10);
        const QImage image = kittest::render(size, scale, [&](QPainter& p) {
            p.fillRect(QRectF(QPointF(), QSizeF(size)), ZuvColor::ground.resolve(look));
            for (const auto& [list, rect] : headers)
                TodayListDrawing::paintHeader(p, rect, list, look);
            for (const Placed& placed : rows)
                InboxRowDrawing::paint(p, placed.rect, placed.row, emojiFace(placed.row.emoji), look);
        });
        QVERIFY(savePicture(image, QStringLiteral("lists-%1").arg(json::rawValue(scheme)), look));

        // Each list's tints start again at band 0 and alternate.
        const std::array<int, 5> bandOf{0, 1, 0, 0, 1};
        for (size_t i = 0; i < rows.size(); ++i) {
            const InboxRowLayout layout = InboxRowDrawing::layout(rows[i].rect, rows[i].row);
            KIT_COMPARE_COLOR(kittest::pixelAt(image, tintProbe(layout)),
                              expectedRowSurface(scheme, bandOf[i], look), 3);
            QVERIFY(countNear(image, layout.phrase, ZuvColor::ink.resolve(look), 40) > 15);
        }
        // The read receipt and its eye in the together colour; the unread one's check in tertiary ink.
        const InboxRowLayout read = InboxRowDrawing::layout(rows[3].rect, rows[3].row);
        const InboxRowLayout unread = InboxRowDrawing::layout(rows[4].rect, rows[4].row);
        QVERIFY(countNear(image, read.detail, ZuvColor::together.resolve(look), 40) > 15);
        QVERIFY(countNear(image, read.mark, ZuvColor::together.resolve(look), 40) > 5);
        QCOMPARE(countNear(image, unread.detail, ZuvColor::together.resolve(look), 30), 0);
        QVERIFY(countNear(image, unread.mark, ZuvColor::inkTertiary.resolve(look), 40) > 3);
        // The headers in tertiary ink.
        QVERIFY(countNear(image, headers[0].second, ZuvColor::inkTertiary.resolve(look), 40) > 10);
    }

    void emptyDay_data() { kittest::addSchemeRows(); }
    void emptyDay()
    {
        QFETCH(ColorScheme, scheme);
        const QSize size(390, 380);
        const EmptyDayContent content{CreatureLook{CreatureSpecies::sprout, MoodKind::content, std::nullopt},
                                      QStringLiteral("your zuv")};
        const EmptyDayLayout layout = EmptyDayDrawing::layout(QRectF(QPointF(), QSizeF(size)), content);
        // Centred across, and in the height less the 32 pt below.
        QCOMPARE(layout.creature.center().x(), 195.0);
        QCOMPARE(layout.creature.width(), 72.0);
        const qreal middle = (layout.creature.top() + layout.line.bottom()) / 2;
        QVERIFY(std::abs(middle - (size.height() - 32) / 2.0) < 1e-9);
        QVERIFY(layout.title.top() - layout.creature.bottom() == 12);
        QCOMPARE(layout.lines.join(QLatin1Char(' ')),
                 QStringLiteral("Today's feelings from your zuv will land here."));

        const QImage image = kittest::render(size, scale, [&](QPainter& p) {
            p.fillRect(QRectF(QPointF(), QSizeF(size)), ZuvColor::ground.resolve(scheme));
            EmptyDayDrawing::paint(p, QRectF(QPointF(), QSizeF(size)), content, scheme);
        });
        QVERIFY(savePicture(image, QStringLiteral("empty-day"), scheme));
        QVERIFY(countNear(image, layout.creature, ZuvColor::mood(MoodKind::content), 6) > 200);
        QVERIFY(countNear(image, layout.title, ZuvColor::ink.resolve(scheme), 40) > 30);
        QVERIFY(countNear(image, layout.line, ZuvColor::inkSecondary.resolve(scheme), 40) > 30);
        QCOMPARE(
            countNear(image, QRectF(0, 0, 390, layout.creature.top() - 2), ZuvColor::ink.resolve(scheme), 40),
            0);
    }

    void revealCardLayout()
    {
        const qreal maximum = 390 - 2 * reveal_card::sideInset;
        // A short phrase: the card hugs its content, at least the artwork's width.
        const RevealCardLayout small =
            RevealCardDrawing::layout(maximum, {QStringLiteral("hi"), QStringLiteral("🌷"), std::nullopt,
                                                QStringLiteral("Sam · 9:30 AM")});
        QVERIFY(small.card.width() < maximum);
        QVERIFY(small.card.width() >= 64 + 48);
        QCOMPARE(small.artwork.size(), QSizeF(64, 64));
        QCOMPARE(small.artwork.top(), 24.0);
        QCOMPARE(small.artwork.center().x(), small.card.width() / 2);
        QCOMPARE(small.phrase.top(), small.artwork.bottom() + 12);
        QCOMPARE(small.byline.top(), small.phrase.bottom() + 12);
        QCOMPARE(small.card.height(), small.byline.bottom() + 24);

        // A long phrase wraps inside the card, whole: no line is cut.
        const QString phrase = QStringLiteral(
            "thinking of you all day long and hoping the sun finds you wherever you are right now my love");
        const RevealCardLayout large = RevealCardDrawing::layout(
            maximum, {phrase, QStringLiteral("🌷"), std::nullopt, QStringLiteral("Sam · 9:30 AM")});
        QVERIFY(large.card.width() <= maximum);
        QVERIFY(large.phrase.width() > maximum / 2);
        QVERIFY(large.phraseLines.size() >= 3);
        QCOMPARE(large.phraseLines.join(QLatin1Char(' ')), phrase);
        for (const QString& line : large.phraseLines)
            QVERIFY(!line.contains(QChar(0x2026)));
    }

    void revealCardDrawing_data() { kittest::addSchemeRows(); }
    void revealCardDrawing()
    {
        QFETCH(ColorScheme, scheme);
        const QSize size(390, 360);
        const RevealContent content{QStringLiteral("feelin cheemi and a little sleepy today"),
                                    QStringLiteral("👀"), std::nullopt, QStringLiteral("Sam · 9:30 AM")};
        const RevealCardLayout layout = RevealCardDrawing::layout(size.width() - 64, content);
        const QPointF topLeft((size.width() - layout.card.width()) / 2,
                              (size.height() - layout.card.height()) / 2);
        const QColor dim = over(SystemColor::black.withOpacity(reveal_card::backdropOpacity).resolve(scheme),
                                ZuvColor::ground.resolve(scheme));
        const QImage image = kittest::render(size, scale, [&](QPainter& p) {
            p.fillRect(QRectF(QPointF(), QSizeF(size)), dim);
            RevealCardDrawing::paint(p, topLeft, layout, emojiFace(content.emoji), scheme);
        });
        QVERIFY(savePicture(image, QStringLiteral("reveal-card"), scheme));
        KIT_COMPARE_COLOR(kittest::pixelAt(image, topLeft + QPointF(12, layout.card.height() / 2)),
                          ZuvColor::cardRaised.resolve(scheme), 3);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, QPointF(4, 4)), dim, 2);
        QVERIFY(countNear(image, layout.phrase.translated(topLeft), ZuvColor::ink.resolve(scheme), 40) > 40);
        QVERIFY(countNear(image, layout.byline.translated(topLeft), ZuvColor::inkSecondary.resolve(scheme),
                          40) > 20);
        // The emoji in colour in the artwork's square: not only card and ink.
        const QRectF art = layout.artwork.translated(topLeft);
        const QColor middle = kittest::pixelAt(image, art.center());
        QVERIFY2(!kittest::near(middle, ZuvColor::cardRaised.resolve(scheme), 20),
                 qPrintable(kittest::describe(middle)));
    }
};

QTEST_MAIN(InboxDrawingTest)
#include "tst_inbox_drawing.moc"
