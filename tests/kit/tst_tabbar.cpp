/*
 * Tests the tab bar on two levels: the static functions of ZuvTabBarDrawing, given a TabBarContent
 * and a rectangle, and the live ZuvTabBar widget on a fake model. The drawing cases ask
 * tabLayout() where things are and probe the image there, so they follow the layout when it
 * changes. In the fading case a change to the model reaches the widget through announce(), and the
 * clock then has to run before pose() shows it. Selection belongs to the bar's user: a press is
 * only reported, and setSelection() is what moves the lens.
 */
#include "FakeCoupleModel.h"
#include "KitTestSupport.h"

#include "kit/KitEnvironment.h"
#include "kit/ZuvColor.h"
#include "kit/chrome/ZuvTabBar.h"
#include "kit/creatures/CreatureSpecies.h"

#include <QTest>

// The popover's tab bar: what it reads of the model, its layout, what a press reports, how the lens and the
// peeking creature move, and the drawn result probed at named points.

namespace {

using kittest::countNear;
using kittest::over;

// Images are drawn with two pixels to a point, while the layout rectangles and probes in this file
// stay in points.
constexpr qreal scale = 2;
constexpr QSizeF tabBarArea(362, 90);

// The bar sits below room for the creature and above room for its shadow.
const QRectF barInArea(0, 14, tabBarArea.width(), tab_bar_metrics::barHeight);

QImage drawTabBar(const TabBarContent& content, ZuvTab selection, ColorScheme scheme)
{
    return kittest::render(tabBarArea.toSize(), scale, [&](QPainter& p) {
        // The ground goes down first, since the bar's material and lens are blended over it. On an
        // empty image the blended colours would come out differently.
        p.fillRect(QRectF(QPointF(), tabBarArea), ZuvColor::ground.resolve(scheme));
        ZuvTabBarDrawing::paint(p, barInArea, content, TabBarPose::resting(selection, content), scheme);
    });
}

// Only the two values that change what is shown can be chosen; the rest is fixed. The content is
// filled by position and starts with `here`, the reverse of the parameter order.
TabBarContent sampleTabs(int unread, bool here)
{
    return {here, CreatureSpecies::cloudy, MoodKind::excited, QStringLiteral("Sam"), unread};
}

} // namespace

class TestTabBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // lensMotion() switches reduced motion on in the shared environment. Resetting it before each
    // function and data row keeps that from altering later cases.
    void init() { KitEnvironment::shared().setAppearance(SystemAppearance{}); }

    void tabRawValues()
    {
        QStringList raw;
        for (const ZuvTab tab : allZuvTabs)
            raw << json::rawValue(tab);
        // Pins both the strings and their order, which is also the order of the tabs from left to
        // right.
        QCOMPARE(raw, QStringList({"home", "send", "inbox", "play"}));
        QCOMPARE(json::fromRawValue<ZuvTab>(u"home"), ZuvTab::home);
        // Matching is exact: a different case or an unknown name gives no tab instead of a default
        // one.
        QCOMPARE(json::fromRawValue<ZuvTab>(u"Home"), std::nullopt);
        QCOMPARE(json::fromRawValue<ZuvTab>(u"pair"), std::nullopt);
        QCOMPARE(zuvTabTitle(ZuvTab::play), QStringLiteral("Play"));
        QCOMPARE(zuvTabSymbol(ZuvTab::play), QStringLiteral("circle.hexagongrid.fill"));
        // Looks up each symbol name in the symbol set, so that a misspelt name fails here and not
        // as a missing icon.
        for (const ZuvTab tab : allZuvTabs)
            QVERIFY(Symbols::contains(zuvTabSymbol(tab)));
    }

    void badgeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("3") << 3 << "3";
        QTest::newRow("99") << 99 << "99";
        // The cap starts at 100, the first number with three digits; 99 is still written out.
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("1000") << 1000 << "99+";
    }
    void badgeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(ZuvTabBarDrawing::unreadBadgeText(count), text);
    }

    void accessibilityLabels_data()
    {
        QTest::addColumn<ZuvTab>("tab");
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("here");
        QTest::addColumn<QString>("label");
        QTest::newRow("home alone") << ZuvTab::home << 0 << false << "Home";
        QTest::newRow("home with Sam") << ZuvTab::home << 0 << true << "Home, Sam is here";
        QTest::newRow("inbox empty") << ZuvTab::inbox << 0 << true << "Inbox";
        QTest::newRow("inbox 3") << ZuvTab::inbox << 3 << false << "Inbox, 3 unread";
        QTest::newRow("inbox 100, not capped") << ZuvTab::inbox << 100 << false << "Inbox, 100 unread";
        // Unread messages and a present partner are both set here, to show that neither leaks into
        // the label of a tab they do not concern.
        QTest::newRow("send") << ZuvTab::send << 5 << true << "Send";
        QTest::newRow("play") << ZuvTab::play << 5 << true << "Play";
    }
    void accessibilityLabels()
    {
        QFETCH(ZuvTab, tab);
        QFETCH(int, unread);
        QFETCH(bool, here);
        QFETCH(QString, label);
        QCOMPARE(ZuvTabBarDrawing::accessibilityLabel(tab, sampleTabs(unread, here)), label);
    }

    void tabBarReadsTheModel()
    {
        FakeCoupleModel model;
        model.setUnreadCount(4);
        model.theirMood = MemberMood{QStringLiteral("a"), MoodKind::nervous, {}, 1};
        // The content is a snapshot taken from the model. Later changes to the model do not show
        // in it, which is why it is taken again after each one.
        TabBarContent content = TabBarContent::of(model);
        QVERIFY(content.partnerIsHere);
        QCOMPARE(content.partnerSpecies, CreatureSpecies::cloudy); // "a"
        QCOMPARE(content.partnerMood, MoodKind::nervous);
        QCOMPARE(content.unreadCount, 4);
        // Presence online while the socket is not: not here.
        model.online = false;
        content = TabBarContent::of(model);
        QVERIFY(!content.partnerIsHere);
        QCOMPARE(ZuvTabBarDrawing::accessibilityLabel(ZuvTab::home, content), QStringLiteral("Home"));
        // Ids hashing to the same species: the partner takes the next one.
        model.partnerID = model.selfID;
        // Equal ids give equal species, so this forces the clash, and the partner has to move on
        // for the two to look different.
        QCOMPARE(TabBarContent::of(model).partnerSpecies, creature_species::next(selfSpecies(model)));
    }

    void tabLayout()
    {
        const QRectF bar(0, 0, 362, tab_bar_metrics::barHeight);
        qreal lastRight = 0;
        for (const ZuvTab tab : allZuvTabs) {
            const TabLayout layout = ZuvTabBarDrawing::tabLayout(bar, tab, sampleTabs(3, true));
            QCOMPARE(layout.tab.height(), 52.0);
            // The width of 362 loses 5 at each end and three gaps of 2, leaving 346 for four tabs,
            // or 86.5 each.
            QVERIFY(std::abs(layout.tab.width() - (362 - 10 - 6) / 4.0) < 1e-9);
            if (tab != ZuvTab::home)
                QVERIFY(std::abs(layout.tab.left() - lastRight - 2) < 1e-9);
            // Carried to the next round, where the gap between neighbours must be exactly 2. The
            // first tab has no left neighbour and is skipped there.
            lastRight = layout.tab.right();
            QCOMPARE(layout.badge.has_value(), tab == ZuvTab::inbox);
            QCOMPARE(layout.creature.has_value(), tab == ZuvTab::home);
            QVERIFY(layout.title.top() > layout.icon.bottom());
        }
        // Closes the sum: 5 + 4 * 86.5 + 3 * 2 = 357, which leaves the same 5 at the right end.
        QVERIFY(std::abs(lastRight - (362 - 5)) < 1e-9);
        const TabLayout home = ZuvTabBarDrawing::tabLayout(bar, ZuvTab::home, sampleTabs(0, true));
        QCOMPARE(home.creature->top(), home.tab.top() - 15);
        QCOMPARE(home.creature->center().x(), home.tab.center().x() + 22);
        QCOMPARE(home.creature->width(), 20.0);
        // With nothing unread the badge is absent altogether, so callers must check it before
        // reading its rectangle.
        QVERIFY(!ZuvTabBarDrawing::tabLayout(bar, ZuvTab::inbox, sampleTabs(0, true)).badge);
        // The badge sits up and to the right of the icon, at least 17 square, wider for "99+".
        const TabLayout inbox = ZuvTabBarDrawing::tabLayout(bar, ZuvTab::inbox, sampleTabs(3, false));
        QCOMPARE(inbox.badge->size(), QSizeF(17, 17));
        QVERIFY(inbox.badge->top() < inbox.icon.top());
        QVERIFY(inbox.badge->right() > inbox.icon.right());
        const TabLayout many = ZuvTabBarDrawing::tabLayout(bar, ZuvTab::inbox, sampleTabs(100, false));
        QVERIFY(many.badge->width() > 17);
    }

    // The weight falls from 1 to 0 over a distance of one tab: 1 - |index - position|, never below
    // 0. Half way between send at 1 and inbox at 2, inbox has 0.5; play at 3 with the lens at 0
    // has 0.
    void selectionWeight()
    {
        QCOMPARE(ZuvTabBarDrawing::selectionWeight(ZuvTab::send, 1), 1.0);
        QCOMPARE(ZuvTabBarDrawing::selectionWeight(ZuvTab::home, 1), 0.0);
        QCOMPARE(ZuvTabBarDrawing::selectionWeight(ZuvTab::inbox, 1.5), 0.5);
        QCOMPARE(ZuvTabBarDrawing::selectionWeight(ZuvTab::play, 0), 0.0);
    }

    void pressingReportsTheTabOnly()
    {
        FakeCoupleModel model;
        QList<ZuvTab> pressed;
        ZuvTabBar bar(model, ZuvTab::home, [&](ZuvTab tab) { pressed << tab; });
        bar.resize(bar.sizeHint());
        bar.show();
        QTest::mouseClick(bar.tabButton(ZuvTab::inbox), Qt::LeftButton, {},
                          bar.tabButton(ZuvTab::inbox)->rect().center());
        QTest::mouseClick(bar.tabButton(ZuvTab::home), Qt::LeftButton, {},
                          bar.tabButton(ZuvTab::home)->rect().center());
        // Pressing the tab that is already selected is reported as well. What such a press means
        // is left to the receiver.
        QCOMPARE(pressed, QList<ZuvTab>({ZuvTab::inbox, ZuvTab::home}));
        QCOMPARE(bar.selection(), ZuvTab::home);
        // The lens has not moved either, as nobody called setSelection().
        QCOMPARE(bar.pose().lensPosition, 0.0);
        // The creature's reach above the capsule does not take presses.
        QTest::mouseClick(bar.tabButton(ZuvTab::play), Qt::LeftButton, {}, QPoint(4, 2));
        // (4, 2) is within the play button's rectangle but in the strip above the capsule, so the
        // count stays at the two earlier presses.
        QCOMPARE(pressed.size(), 2);
        QCOMPARE(model.operations, 0);
        QCOMPARE(bar.tabButton(ZuvTab::home)->accessibleName(), QStringLiteral("Home, Sam is here"));
    }

    void lensMotion_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("spring") << false;
        QTest::newRow("reduced fade") << true;
    }
    void lensMotion()
    {
        QFETCH(bool, reduceMotion);
        SystemAppearance appearance;
        appearance.reduceMotion = reduceMotion;
        // Set before the bar is built, so the bar has the right kind of motion from its first
        // frame.
        KitEnvironment::shared().setAppearance(appearance);
        // Declared ahead of the bar, which keeps a pointer to it and is therefore destroyed first.
        kittest::ManualClock clock;
        FakeCoupleModel model;
        ZuvTabBar bar(model, ZuvTab::home, {}, nullptr, &clock.clock);
        bar.resize(bar.sizeHint());
        bar.show();
        bar.setSelection(ZuvTab::inbox);
        // The selection changes at once; only the lens takes time to travel from 0 to 2, the index
        // of the inbox.
        QCOMPARE(bar.selection(), ZuvTab::inbox);
        clock.run(0.06);
        QVERIFY(bar.pose().lensPosition > 0);
        QVERIFY(bar.pose().lensPosition < 2);
        // Brings the total to 0.14 s, a moment at which the two kinds of motion can be told apart.
        clock.run(0.08);
        // The fade has ended after its 0.12 s; the spring is still on its way.
        if (reduceMotion)
            QCOMPARE(bar.pose().lensPosition, 2.0);
        else
            QVERIFY(bar.pose().lensPosition != 2.0);
        clock.run(1.5);
        QCOMPARE(bar.pose().lensPosition, 2.0);
    }

    void creatureFadesWithThePartner()
    {
        kittest::ManualClock clock;
        FakeCoupleModel model;
        model.presence = PartnerPresence::away;
        ZuvTabBar bar(model, ZuvTab::home, {}, nullptr, &clock.clock);
        bar.resize(bar.sizeHint());
        bar.show();
        // A bar built while the partner is away starts without the creature. Nothing has run on
        // the clock, so this is no fade that has finished.
        QCOMPARE(bar.pose().creatureOpacity, 0.0);
        model.presence = PartnerPresence::online;
        // Setting the field alone tells nobody; the announcement is what makes the bar read the
        // model again.
        model.announce();
        clock.run(0.1);
        const qreal halfway = bar.pose().creatureOpacity;
        // Ease-out: more than half way after half the time.
        QVERIFY2(halfway > 0.5 && halfway < 1, qPrintable(QString::number(halfway)));
        // 0.1 + 0.12 = 0.22 s, just past the end of the 0.2 s fade.
        clock.run(0.12);
        QCOMPARE(bar.pose().creatureOpacity, 1.0);
        model.presence = PartnerPresence::offline;
        model.announce();
        clock.run(0.25);
        QCOMPARE(bar.pose().creatureOpacity, 0.0);
    }

    void tabBarDrawing()
    {
        const ColorScheme scheme = ColorScheme::light;
        const TabBarContent content = sampleTabs(3, true);
        const QImage image = drawTabBar(content, ZuvTab::send, scheme);
        const QColor ground = ZuvColor::ground.resolve(scheme);
        // The expected colours are built in the order of painting: the material over the ground,
        // then the lens over that. Comparing with the raw fills would ignore what shines through.
        const QColor surface = over(tab_bar_style::ultraThinMaterial.resolve(scheme), ground);
        const QColor lens = over(tab_bar_style::lensFill.resolve(scheme), surface);
        const TabLayout send = ZuvTabBarDrawing::tabLayout(barInArea, ZuvTab::send, content);
        const TabLayout play = ZuvTabBarDrawing::tabLayout(barInArea, ZuvTab::play, content);
        // 26 is half the tab's height of 52, and 8 from its left edge is clear of the centred icon
        // and title, so only the background is probed.
        const QPointF sideOfTab(8, 26);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, send.tab.topLeft() + sideOfTab), lens, 4);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, play.tab.topLeft() + sideOfTab), surface, 4);
        // The selected title in the own colour, the others in secondary ink.
        QVERIFY(countNear(image, send.title, ZuvColor::you.resolve(scheme), 40) > 10);
        QCOMPARE(countNear(image, play.title, ZuvColor::you.resolve(scheme), 40), 0);
        QVERIFY(countNear(image, play.title, ZuvColor::inkSecondary.resolve(scheme), 40) > 10);
        // The badge: attention at its left end, white text inside.
        const TabLayout inbox = ZuvTabBarDrawing::tabLayout(barInArea, ZuvTab::inbox, content);
        KIT_COMPARE_COLOR(
            kittest::pixelAt(image, QPointF(inbox.badge->left() + 3, inbox.badge->center().y())),
            ZuvColor::attention.resolve(scheme), 3);
        // Small smoothed text has few pixels of the pure colour, so a handful is enough. The check
        // is for presence, not shape.
        QVERIFY(countNear(image, *inbox.badge, ZuvColor::inkOnColor.resolve(scheme), 20) > 4);
        // The partner's creature above the bar, in the excited colour.
        const TabLayout home = ZuvTabBarDrawing::tabLayout(barInArea, ZuvTab::home, content);
        QVERIFY(countNear(image, *home.creature, ZuvColor::mood(MoodKind::excited), 6) > 20);
        // Without the partner, nothing above the bar at that place.
        const QImage alone = drawTabBar(sampleTabs(0, false), ZuvTab::send, scheme);
        // Uses the rectangles of the earlier layout, because a layout without partner or unread
        // messages has neither creature nor badge to ask for.
        QCOMPARE(countNear(alone, *home.creature, ZuvColor::mood(MoodKind::excited), 6), 0);
        QCOMPARE(countNear(alone, *inbox.badge, ZuvColor::attention.resolve(scheme), 3), 0);
    }

    void widgetDrawsLikeThePainter()
    {
        FakeCoupleModel model;
        model.setUnreadCount(3);
        model.theirMood = MemberMood{QStringLiteral("a"), MoodKind::happy, {}, 1};
        ZuvTabBar bar(model, ZuvTab::inbox, {});
        bar.resize(bar.sizeHint());
        bar.show();
        // The size is in pixels, twice the widget's; the ratio set on the next line makes the
        // painter count in points again.
        QImage image(bar.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // Only the children flag is passed to render(), so the widget's window background is not
        // painted and the ground has to be supplied here.
        image.fill(ZuvColor::ground.resolve(ColorScheme::light));
        bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        kittest::saveArtifact(image, QStringLiteral("tabbar-widget.png"));
        // Takes the rectangle and content from the widget itself, so the probes lie where it has
        // drawn, whatever offset it gives the bar.
        const TabLayout inbox = ZuvTabBarDrawing::tabLayout(bar.barRect(), ZuvTab::inbox, bar.content());
        KIT_COMPARE_COLOR(
            kittest::pixelAt(image, QPointF(inbox.badge->left() + 3, inbox.badge->center().y())),
            ZuvColor::attention.resolve(ColorScheme::light), 3);
        QVERIFY(countNear(image, inbox.title, ZuvColor::you.resolve(ColorScheme::light), 40) > 10);
        QVERIFY(countNear(image,
                          *ZuvTabBarDrawing::tabLayout(bar.barRect(), ZuvTab::home, bar.content()).creature,
                          ZuvColor::mood(MoodKind::happy), 6) > 20);
    }

    void tabBarGallery_data() { kittest::addSchemeRows(); }
    void tabBarGallery()
    {
        // Each tab selected, with the badge at 3 and at 100, with and without the partner.
        QFETCH(ColorScheme, scheme);
        constexpr qreal rowHeight = 96;
        const std::array<std::pair<int, bool>, 3> variants{{{3, true}, {100, false}, {0, true}}};
        // Three variants of four tabs at 96 each make 1152 in height.
        const QSize size(390, int(rowHeight * allZuvTabs.size() * variants.size()));
        const QImage image = kittest::render(size, scale, [&](QPainter& p) {
            p.fillRect(QRectF(QPointF(), QSizeF(size)), ZuvColor::ground.resolve(scheme));
            int row = 0;
            for (const auto& [unread, here] : variants)
                for (const ZuvTab tab : allZuvTabs) {
                    const TabBarContent content = sampleTabs(unread, here);
                    ZuvTabBarDrawing::paint(
                        p, QRectF(14, row++ * rowHeight + 20, 362, tab_bar_metrics::barHeight), content,
                        TabBarPose::resting(tab, content), scheme);
                }
        });
        QVERIFY(
            kittest::saveArtifact(image, QStringLiteral("tabbar-%1.png").arg(kittest::schemeName(scheme))));
        // Row 5 is "99+" with home selected: the badge is there and wide.
        const QRectF bar(14, 4 * rowHeight + 20, 362, tab_bar_metrics::barHeight);
        // Rows are counted from 0 in the code, so index 4 is the first tab of the second variant,
        // its bar at 4 * 96 + 20 = 404. The content must repeat that variant's values for the
        // badge to have the same width.
        const TabLayout inbox = ZuvTabBarDrawing::tabLayout(bar, ZuvTab::inbox, sampleTabs(100, false));
        KIT_COMPARE_COLOR(
            kittest::pixelAt(image, QPointF(inbox.badge->left() + 3, inbox.badge->center().y())),
            ZuvColor::attention.resolve(scheme), 3);
    }
};

QTEST_MAIN(TestTabBar)
#include "tst_tabbar.moc"
