/*
 * Checks where the tray popover opens and how tall it is, what closes it, what it shows inside and
 * how its tray icon answers clicks. Table tests feed plain numbers to static functions; others
 * build the popover's root or a toast view directly, and the later ones drive a whole controller
 * by emitting tray signals, moving the focus and posting palette events. The kit's appearance, the
 * window manager answers and the pointer are shared by the whole process, so scope guards put back
 * the answers and the look a test sets. The clock, the frame times and the palette timers are
 * handed in and moved by hand, which lets a test hit the edge of a time window exactly.
 */
#include "ArtifactFolder.h"

#include "shell/MenuBarController.h"
#include "shell/popover/ClickAwayPolicy.h"
#include "shell/popover/PopoverParts.h"
#include "shell/popover/PopoverPlacement.h"
#include "shell/popover/PopoverRoot.h"
#include "shell/popover/PopoverWindow.h"
#include "shell/popover/ToastView.h"

#include "ManualTimers.h"
#include "ShellTestKit.h"

#include "kit/FocusRing.h"
#include "kit/FrameClock.h"

#include "backend/CredentialsStore.h"
#include "backend/StateStore.h"
#include "domain/preferences/KeyValueStore.h"
#include "kit/KitEnvironment.h"
#include "kit/PressButton.h"
#include "kit/WallpaperBackground.h"
#include "kit/ZuvColor.h"
#include "kit/chrome/ZuvHeaderView.h"
#include "model/AppModel.h"
#include "platform/desktop/CharacterPaletteEvents.h"
#include "platform/desktop/WindowManagerPresence.h"
#include "platform/desktop/WindowingPlatform.h"
#include "screens/section/SectionBackRow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

namespace {

// A section that shows nothing but its name.
class NamedSection : public SectionView
{
public:
    // The context and parent go straight to the base class; the section adds no widgets or
    // behaviour, so a test that finds it learns which factory the root called and nothing more.
    NamedSection(const SectionContext& context, const QString& name, QWidget* parent)
        : SectionView(context, parent)
    {
        // The object name is how a test tells this section from the root's own placeholder, which
        // is named placeholderSection.
        setObjectName(name);
    }
};

// Gives the root something it can call later, when the section is first needed, instead of a
// finished widget: the context and the parent are known to the root and not to the test.
SectionFactory namedSection(const QString& name)
{
    // The name is captured by value because the factory is stored in the parts and called after
    // this function has returned, when a reference to the argument would dangle.
    return [name](const SectionContext& context, QWidget* parent) -> SectionView* {
        return new NamedSection(context, name, parent);
    };
}

} // namespace

// Qt Test runs the private slots as tests in the order they stand here. A slot ending in _data
// fills a table first, and the slot of the same name then runs once for each row, fetching its
// columns by name.
class TestPopover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the popover opens by: where the host says the icon was clicked, else the icon's geometry, else the
    // pointer (which a click in a Wayland compositor's own panel never moves for an X client).
    void iconAnchor_data()
    {
        QTest::addColumn<std::optional<QPoint>>("hostClick");
        QTest::addColumn<std::optional<QRect>>("trayIcon");
        QTest::addColumn<std::optional<QPoint>>("pointer");
        // An empty anchor is a valid result: it means that nothing is known about the icon, and
        // the placement then has to choose a corner by itself.
        QTest::addColumn<std::optional<QRect>>("anchor");
        const std::optional<QPoint> none;
        const std::optional<QRect> noIcon;
        // The three places lie far apart on purpose, so the expected rectangle shows which source
        // was used: the host's at x 1266, the icon's at x 1200, the pointer's at x 640.
        const QPoint hostPlace(1266, 11);
        const QRect icon(1200, 2, 22, 22);
        const QPoint pointer(640, 400);
        // A place known as a single point becomes a rectangle of 1 by 1, so the placement can
        // treat a click and an icon alike. Here the host's point wins although the icon's geometry
        // and the pointer are given as well.
        QTest::newRow("the host's place, whatever else is known")
            << std::optional(hostPlace) << std::optional(icon) << std::optional(pointer)
            << std::optional(QRect(hostPlace, QSize(1, 1)));
        QTest::newRow("the host's place, the pointer left elsewhere")
            << std::optional(hostPlace) << noIcon << std::optional(pointer)
            << std::optional(QRect(hostPlace, QSize(1, 1)));
        QTest::newRow("a host that sends 0,0 tells nothing: the icon's geometry")
            << std::optional(QPoint(0, 0)) << std::optional(icon) << std::optional(pointer)
            << std::optional(icon);
        QTest::newRow("a host that sends 0,0 and no geometry: the pointer")
            << std::optional(QPoint(0, 0)) << noIcon << std::optional(pointer)
            << std::optional(QRect(pointer, QSize(1, 1)));
        // Both coordinates must be zero for a host's answer to be dropped. With x at 0 and y at
        // 790 it is a real place on the left edge and is used.
        QTest::newRow("on a screen's left edge the host still tells")
            << std::optional(QPoint(0, 790)) << noIcon << std::optional(pointer)
            << std::optional(QRect(QPoint(0, 790), QSize(1, 1)));
        QTest::newRow("an XEmbed tray: the icon's geometry before the pointer")
            << none << std::optional(icon) << std::optional(pointer) << std::optional(icon);
        // The rectangle is not empty, so a check for emptiness alone would let it through and the
        // popover would open in the top-left corner. Its position at the origin is what rules it
        // out.
        QTest::newRow("an icon not placed yet (at the origin): the pointer")
            << none << std::optional(QRect(0, 0, 22, 22)) << std::optional(pointer)
            << std::optional(QRect(pointer, QSize(1, 1)));
        // The mirror case of the origin: a believable position, but no size, so the geometry is
        // passed over and the pointer is taken.
        QTest::newRow("an empty geometry: the pointer")
            << none << std::optional(QRect(1200, 2, 0, 0)) << std::optional(pointer)
            << std::optional(QRect(pointer, QSize(1, 1)));
        QTest::newRow("no click at all") << none << noIcon << none << noIcon;
    }
    void iconAnchor()
    {
        QFETCH(std::optional<QPoint>, hostClick);
        QFETCH(std::optional<QRect>, trayIcon);
        QFETCH(std::optional<QPoint>, pointer);
        QFETCH(std::optional<QRect>, anchor);
        // The arguments go in the order in which they are trusted: the host's click, the icon's
        // geometry, the pointer.
        QCOMPARE(PopoverPlacement::iconAnchor(hostClick, trayIcon, pointer), anchor);
    }

    // A host's place is in the desktop's device pixels; the popover's screen counts in points from its
    // corner.
    void hostPixelsOnTheScreen_data()
    {
        using Screens = QList<PopoverPlacement::ScreenScale>;
        QTest::addColumn<Screens>("screens");
        QTest::addColumn<QPoint>("pixels");
        QTest::addColumn<QPoint>("point");
        // Each entry pairs a screen's rectangle, whose size is in points, with its device pixels
        // per point. At scale 2 a screen of 1280 by 800 therefore covers 2560 by 1600 device
        // pixels.
        const Screens single{{QRect(0, 0, 1280, 800), 1}};
        const Screens doubled{{QRect(0, 0, 1280, 800), 2}};
        // A second screen at twice the density to the right of the first: it keeps its corner.
        const Screens side{{QRect(0, 0, 1280, 800), 1}, {QRect(1280, 0, 960, 540), 2}};
        QTest::newRow("one screen, 1x") << single << QPoint(1266, 11) << QPoint(1266, 11);
        // The scale is divided out from the screen's corner: 2532 / 2 = 1266 and 22 / 2 = 11.
        QTest::newRow("one screen, 2x") << doubled << QPoint(2532, 22) << QPoint(1266, 11);
        // The distance from the corner is scaled and the corner is not: 3180 - 1280 = 1900, half
        // of it is 950, and 1280 + 950 = 2230. The pixel 3180 lies beyond the screen's right end
        // in points (2240) but inside its 1920 device pixels, so a screen has to be matched by its
        // size in pixels.
        QTest::newRow("the second screen, 2x") << side << QPoint(1280 + 1900, 20) << QPoint(1280 + 950, 10);
        QTest::newRow("the first screen beside it") << side << QPoint(600, 12) << QPoint(600, 12);
        // A place that no screen contains cannot be scaled, so it comes back unchanged instead of
        // being lost or pulled onto a screen.
        QTest::newRow("on no screen: as told") << single << QPoint(5000, 12) << QPoint(5000, 12);
    }
    void hostPixelsOnTheScreen()
    {
        // The type named here must be the very type the column was added with, since Qt Test
        // checks it at run time. The alias in the data slot names the same list type.
        QFETCH(QList<PopoverPlacement::ScreenScale>, screens);
        QFETCH(QPoint, pixels);
        QFETCH(QPoint, point);
        QCOMPARE(PopoverPlacement::fromDevicePixels(pixels, screens), point);
    }

    // The expected corners are written as sums to show the rule behind them: a popover of 390 by
    // 570, 8 points from the work area's edges and 6 points from the icon. Centred under the icon
    // comes first; the margins then push it back inside.
    void placement_data()
    {
        QTest::addColumn<std::optional<QRect>>("tray");
        QTest::addColumn<std::optional<QPoint>>("lastClick");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("expected");
        const QRect whole(0, 0, 1280, 800);
        const QRect underTopPanel(0, 26, 1280, 774);
        const QRect overBottomPanel(0, 0, 1280, 760);
        // Centred under the icon it would start at 1261 - 195 = 1066 and run off the right edge,
        // so x is held at 1280 - 8 - 390 = 882. The icon ends at 24, and the gap of 6 gives y =
        // 30.
        QTest::newRow("under a top-right tray icon, kept on screen")
            << std::optional<QRect>(QRect(1250, 2, 22, 22)) << std::optional<QPoint>() << whole
            << QPoint(1280 - 8 - 390, 30);
        QTest::newRow("centred under a tray icon in the middle")
            << std::optional<QRect>(QRect(630, 0, 22, 22)) << std::optional<QPoint>() << whole
            << QPoint(640 - 195, 28);
        // Below the icon there is no room (776 + 22 + 6 = 804 on a screen 800 high), so the
        // popover goes above it, at 776 - 6 - 570 = 200. Centring would give a negative x, which
        // the margin turns into 8.
        QTest::newRow("above a bottom panel's icon")
            << std::optional<QRect>(QRect(100, 776, 22, 22)) << std::optional<QPoint>() << whole
            << QPoint(8, 776 - 6 - 570);
        QTest::newRow("the icon's place wins over the last click")
            << std::optional<QRect>(QRect(630, 0, 22, 22)) << std::optional<QPoint>(QPoint(100, 10)) << whole
            << QPoint(640 - 195, 28);
        // The click counts as a rectangle one point high, hence 10 + 1 + 6 = 17 for the top.
        QTest::newRow("an icon at the origin is not placed yet: the last click")
            << std::optional<QRect>(QRect(0, 0, 22, 22)) << std::optional<QPoint>(QPoint(640, 10)) << whole
            << QPoint(640 - 195, 17);
        // The click lies inside the panel: 12 + 1 + 6 = 19 would put the popover over it. The work
        // area starts at 26, so the margin of 8 below that wins and y becomes 34.
        QTest::newRow("no icon place: under the last click on a top panel")
            << std::optional<QRect>() << std::optional<QPoint>(QPoint(1200, 12)) << underTopPanel
            << QPoint(1280 - 8 - 390, 26 + 8);
        // The gap above the click would give 780 - 6 - 570 = 204, whose lower end at 774 is past
        // the work area's end at 760. The popover is moved up to 182 to keep its margin.
        QTest::newRow("no icon place: above the last click on a bottom panel")
            << std::optional<QRect>() << std::optional<QPoint>(QPoint(1200, 780)) << overBottomPanel
            << QPoint(1280 - 8 - 390, 760 - 8 - 570);
        // With neither icon nor click the side on which the work area falls short of the screen
        // tells where the panel is, and the popover goes to that panel's end.
        QTest::newRow("no click: at a top panel's right end")
            << std::optional<QRect>() << std::optional<QPoint>() << underTopPanel
            << QPoint(1280 - 8 - 390, 26 + 8);
        QTest::newRow("no click: above a bottom panel's right end")
            << std::optional<QRect>() << std::optional<QPoint>() << overBottomPanel
            << QPoint(1280 - 8 - 390, 760 - 8 - 570);
        // For a panel at the side the popover stands next to it at the bottom: x = 48 + 8 = 56 and
        // y = 800 - 8 - 570 = 222.
        QTest::newRow("no click: beside a left panel, at its bottom")
            << std::optional<QRect>() << std::optional<QPoint>() << QRect(48, 0, 1232, 800)
            << QPoint(48 + 8, 800 - 8 - 570);
        QTest::newRow("no click: beside a right panel, at its bottom")
            << std::optional<QRect>() << std::optional<QPoint>() << QRect(0, 0, 1232, 800)
            << QPoint(1232 - 8 - 390, 800 - 8 - 570);
        QTest::newRow("nothing known: the top-right corner")
            << std::optional<QRect>() << std::optional<QPoint>() << whole << QPoint(1280 - 8 - 390, 8);
    }
    void placement()
    {
        QFETCH(std::optional<QRect>, tray);
        QFETCH(std::optional<QPoint>, lastClick);
        QFETCH(QRect, available);
        QFETCH(QPoint, expected);
        // The last argument is the whole screen. Comparing it with the work area is what reveals a
        // panel, so both must describe the same screen.
        const QRect placed =
            PopoverPlacement::frame(tray, lastClick, std::nullopt, available, QRect(0, 0, 1280, 800));
        QCOMPARE(placed.topLeft(), expected);
        // A screen this size has room for the whole popover.
        QCOMPARE(placed.size(), PopoverPlacement::popoverSize);
        // Holds for all rows at once, whatever corner is expected: no part of the popover may lie
        // under a reserved panel.
        QVERIFY(available.contains(placed));
    }

    // Small screens and large scales: the popover is shorter where the room beside the icon is short, and
    // stays wholly in the work area.
    void placementOnSmallScreens_data()
    {
        QTest::addColumn<std::optional<QRect>>("tray");
        QTest::addColumn<std::optional<QPoint>>("lastClick");
        QTest::addColumn<std::optional<QRect>>("panel");
        QTest::addColumn<QRect>("available");
        // The whole screen is a column here because the rows use screens of different sizes. The
        // expected value is a full rectangle too, since the height varies as well as the place.
        QTest::addColumn<QRect>("full");
        QTest::addColumn<QRect>("expected");
        using Icon = std::optional<QRect>;
        using Click = std::optional<QPoint>;
        using Panel = std::optional<QRect>;
        // 1280 by 800 at 150 %: 853 by 533 points, a top bar of 27.
        QTest::newRow("1280x800 at 1.5, under a top bar's icon")
            << Icon(QRect(820, 2, 22, 22)) << Click() << Panel() << QRect(0, 27, 853, 506)
            << QRect(0, 0, 853, 533) << QRect(853 - 8 - 390, 27 + 8, 390, 533 - 8 - 35);
        // The icon's gap would let the popover reach down to 507 - 6 = 501, but the work area ends
        // at 503 and its margin allows 495. From 8 to 495 leaves a height of 487.
        QTest::newRow("1280x800 at 1.5, above a bottom panel's icon")
            << Icon(QRect(820, 507, 22, 22)) << Click() << Panel() << QRect(0, 0, 853, 503)
            << QRect(0, 0, 853, 533) << QRect(853 - 8 - 390, 8, 390, 503 - 8 - 8);
        // The top is 10 + 1 + 6 = 17 and the lower limit 533 - 8 = 525, so 508 points remain and
        // the popover gives up 62 of its 570.
        QTest::newRow("1280x800 at 1.5, by the last click, no panel reserving room")
            << Icon() << Click(QPoint(830, 10)) << Panel() << QRect(0, 0, 853, 533) << QRect(0, 0, 853, 533)
            << QRect(853 - 8 - 390, 10 + 1 + 6, 390, 533 - 8 - 17);
        QTest::newRow("1280x800 at 1.5, no tray: the corner")
            << Icon() << Click() << Panel() << QRect(0, 0, 853, 533) << QRect(0, 0, 853, 533)
            << QRect(853 - 8 - 390, 8, 390, 533 - 16);
        // The panel's rectangle serves as the anchor when there is no icon and no click: 26 + 6 =
        // 32 for the top. The work area equals the screen here, so it could not have shown that a
        // panel is there.
        QTest::newRow("under a tray panel that reserves no room")
            << Icon() << Click() << Panel(QRect(1160, 0, 120, 26)) << QRect(0, 0, 1280, 800)
            << QRect(0, 0, 1280, 800) << QRect(1280 - 8 - 390, 26 + 6, 390, 570);
        // The same panel is given, but a click at x 100 is nearer the truth about the icon, so the
        // popover opens at the left margin, 10 + 1 + 6 = 17 down.
        QTest::newRow("the icon's click wins over the tray panel")
            << Icon() << Click(QPoint(100, 10)) << Panel(QRect(1160, 0, 120, 26)) << QRect(0, 0, 1280, 800)
            << QRect(0, 0, 1280, 800) << QRect(8, 17, 390, 570);
        QTest::newRow("1366x768 with a top bar and a dock: the whole popover")
            << Icon(QRect(1330, 2, 22, 22)) << Click() << Panel() << QRect(0, 27, 1366, 693)
            << QRect(0, 0, 1366, 768) << QRect(1366 - 8 - 390, 35, 390, 570);
        // From 35 down to 592 there are 557 points, 13 short of the full height, so the height
        // shrinks while the width stays at 390.
        QTest::newRow("1024x600: under a top bar's icon")
            << Icon(QRect(990, 2, 22, 22)) << Click() << Panel() << QRect(0, 27, 1024, 573)
            << QRect(0, 0, 1024, 600) << QRect(1024 - 8 - 390, 35, 390, 600 - 8 - 35);
        // The work area less its margins is 257 points high. The popover takes just that, below
        // its usual minimum height, because staying inside the work area matters more.
        QTest::newRow("1024x600 at 2: the work area, not the floor, is the limit")
            << Icon() << Click() << Panel() << QRect(0, 27, 512, 273) << QRect(0, 0, 512, 300)
            << QRect(512 - 8 - 390, 35, 390, 273 - 16);
        // Above the icon there are 560 - 6 - 8 = 546 points and below it 792 - 588 = 204. The
        // larger side is taken, and the popover shrinks to it.
        QTest::newRow("an icon low on a side panel: above it, as tall as the room")
            << Icon(QRect(2, 560, 22, 22)) << Click() << Panel() << QRect(27, 0, 1253, 800)
            << QRect(0, 0, 1280, 800) << QRect(27 + 8, 8, 390, 560 - 6 - 8);
        // Neither side is enough: 280 - 6 - 8 = 266 above and 592 - 308 = 284 below. The popover
        // then keeps its minimum height, stands on the bottom margin and is allowed to cover the
        // icon.
        QTest::newRow("an icon near the middle of a side panel: the floor, over the icon")
            << Icon(QRect(2, 280, 22, 22)) << Click() << Panel() << QRect(27, 0, 997, 600)
            << QRect(0, 0, 1024, 600)
            << QRect(27 + 8, 600 - 8 - PopoverPlacement::minimumHeight, 390, PopoverPlacement::minimumHeight);
    }
    void placementOnSmallScreens()
    {
        QFETCH(std::optional<QRect>, tray);
        QFETCH(std::optional<QPoint>, lastClick);
        QFETCH(std::optional<QRect>, panel);
        QFETCH(QRect, available);
        QFETCH(QRect, full);
        QFETCH(QRect, expected);
        QCOMPARE(PopoverPlacement::frame(tray, lastClick, panel, available, full), expected);
    }

    // Every common screen from 1024 by 600 up, at every usual scale, with its tray at each edge or nowhere:
    // the whole popover inside the work area's margin, as wide as ever, as tall as the room allows (all of
    // it when there is room for it all), clear of the icon unless the room beside it is under the floor.
    void placementFitsEveryScreen_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<qreal>("scale");
        // Eight sizes at four scales make 32 rows, each named after its case, for example
        // "1280x800 at 1.5", so a failure tells the screen at once.
        for (const QSize pixels : {QSize(1024, 600), QSize(1024, 768), QSize(1280, 720), QSize(1280, 800),
                                   QSize(1366, 768), QSize(1440, 900), QSize(1920, 1080), QSize(2560, 1440)})
            for (const qreal scale : {1.0, 1.25, 1.5, 2.0})
                QTest::addRow("%dx%d at %g", pixels.width(), pixels.height(), scale) << pixels << scale;
    }
    void placementFitsEveryScreen()
    {
        QFETCH(QSize, pixels);
        QFETCH(qreal, scale);
        // Placement counts in points, so the pixels are divided by the scale and rounded: 1366 by
        // 768 at 1.25 gives 1092.8 by 614.4 and becomes 1093 by 614.
        const QRect full(QPoint(), (QSizeF(pixels) / scale).toSize());
        constexpr int panel = 27;
        constexpr QSize iconSize(22, 22);
        // One arrangement of panels on the screen. At most one of icon and click is set in the
        // list below, and with both empty the placement has to go by the work area alone.
        struct Desk
        {
            const char* name;
            QRect available;
            std::optional<QRect> icon;
            std::optional<QPoint> click;
        };
        // QRect::right is the last column inside the rectangle, so on a screen 1024 wide the icon
        // starts at 993 and ends at 1014. From y = 2 its 22 points end at 23, inside the bar of
        // 27.
        const QPoint topRight(full.right() - 30, 2);
        // On a screen 600 high this gives 575, so the icon covers 575 to 596 and lies wholly in
        // the bottom strip of 27, which starts at 573.
        const QPoint bottomRight(full.right() - 30, full.bottom() - 24);
        const QList<Desk> desks{
            {"a top bar", full.adjusted(0, panel, 0, 0), QRect(topRight, iconSize), {}},
            {"a bottom panel", full.adjusted(0, 0, 0, -panel), QRect(bottomRight, iconSize), {}},
            {"a left panel",
             full.adjusted(panel, 0, 0, 0),
             QRect(QPoint(2, full.bottom() - 30), iconSize),
             {}},
            {"a top bar and a dock", full.adjusted(0, panel, 0, -48), QRect(topRight, iconSize), {}},
            {"a tray reserving no room, clicked", full, {}, topRight + QPoint(10, 10)},
            {"a bottom tray reserving no room, clicked", full, {}, bottomRight + QPoint(10, 10)},
            {"a top bar, nothing known", full.adjusted(0, panel, 0, 0), {}, {}},
            {"no panel, nothing known", full, {}, {}},
        };
        for (const Desk& desk : desks) {
            const QRect placed =
                PopoverPlacement::frame(desk.icon, desk.click, std::nullopt, desk.available, full);
            // The row name tells the screen but not the desk, so the checks below carry this text,
            // with the desk's name and the numbers that came out.
            const QString what = QStringLiteral("%1: %2,%3 %4x%5 in %6x%7")
                                     .arg(QLatin1String(desk.name))
                                     .arg(placed.x())
                                     .arg(placed.y())
                                     .arg(placed.width())
                                     .arg(placed.height())
                                     .arg(desk.available.width())
                                     .arg(desk.available.height());
            // The margin on all four sides is written out as 8 here instead of being read from the
            // placement, so a changed margin there shows up as a failure.
            const QRect room = desk.available.marginsRemoved(QMargins(8, 8, 8, 8));
            QVERIFY2(room.contains(placed), qPrintable(what));
            QCOMPARE(placed.width(), PopoverPlacement::popoverSize.width());
            QVERIFY2(placed.height() <= PopoverPlacement::popoverSize.height(), qPrintable(what));
            // A cautious bound: 570 + 27 + 6 = 603 points leave room for the popover even after an
            // icon's strip and the gap are taken off. Below it nothing is claimed, because the
            // full height may still fit: on 600 points a click near the top leaves 592 - 19 = 573.
            const bool roomForAll = room.height() >= PopoverPlacement::popoverSize.height() + panel + 6;
            if (roomForAll)
                QVERIFY2(placed.height() == PopoverPlacement::popoverSize.height(), qPrintable(what));
            // The floor gives way when the work area itself is lower, otherwise small screens at
            // scale 2 could not pass both this check and the one for staying inside the room.
            QVERIFY2(placed.height() >= std::min(PopoverPlacement::minimumHeight, room.height()),
                     qPrintable(what));
            // Rebuilds the anchor in the order the placement uses, the icon first and then the
            // click as a rectangle of 1 by 1, so the overlap check has something to measure
            // against.
            const std::optional<QRect> anchor = desk.icon    ? desk.icon
                                                : desk.click ? std::optional(QRect(*desk.click, QSize(1, 1)))
                                                             : std::nullopt;
            // Covering the icon is allowed for a popover at its minimum height or lower. One that
            // is taller got its height from the room beside the icon and so must not touch it.
            if (anchor && placed.height() > PopoverPlacement::minimumHeight)
                QVERIFY2(!placed.intersects(*anchor), qPrintable(what));
        }
    }

    void panelEdge_data()
    {
        QTest::addColumn<QRect>("available");
        // The edge is stored as an int because the result may be empty. Qt::Edge has no member
        // with the value 0, which leaves 0 free for that case.
        QTest::addColumn<int>("edge"); // 0: none
        QTest::newRow("no panel") << QRect(0, 0, 1280, 800) << 0;
        QTest::newRow("top") << QRect(0, 26, 1280, 774) << int(Qt::TopEdge);
        QTest::newRow("bottom") << QRect(0, 0, 1280, 760) << int(Qt::BottomEdge);
        QTest::newRow("left") << QRect(48, 0, 1232, 800) << int(Qt::LeftEdge);
        QTest::newRow("right") << QRect(0, 0, 1232, 800) << int(Qt::RightEdge);
        // Two strips are reserved, 26 at the top and 800 - 760 = 40 at the bottom. The top wins
        // although it is the thinner one, so the order of the checks decides and not the size.
        QTest::newRow("a top bar and a dock: the top") << QRect(0, 26, 1280, 734) << int(Qt::TopEdge);
        // A work area wider than its screen cannot be measured against it, so no edge is reported
        // instead of one worked out from a negative strip.
        QTest::newRow("nonsense: outside the screen") << QRect(0, 0, 1400, 800) << 0;
        QTest::newRow("nonsense: empty") << QRect() << 0;
    }
    void panelEdge()
    {
        QFETCH(QRect, available);
        QFETCH(int, edge);
        const std::optional<Qt::Edge> found = PopoverPlacement::panelEdge(available, QRect(0, 0, 1280, 800));
        QCOMPARE(found ? int(*found) : 0, edge);
    }

    void clickAway_data()
    {
        // Three inputs decide: what the click or the focus went to, if known, how long ago the
        // character palette was opened, if it was, and the present time.
        QTest::addColumn<std::optional<QString>>("target");
        QTest::addColumn<std::optional<qint64>>("paletteOpenedSecondsAgo");
        QTest::addColumn<bool>("dismiss");
        using Seconds = std::optional<qint64>;
        QTest::newRow("a click elsewhere closes") << std::optional<QString>() << Seconds() << true;
        QTest::newRow("palette opened a minute ago keeps it")
            << std::optional<QString>() << Seconds(60) << false;
        // The end of the grace is exclusive: 120 seconds after the opening the click already
        // closes the popover.
        QTest::newRow("at 120 s the grace is over") << std::optional<QString>() << Seconds(120) << true;
        // A negative age puts the opening 5 seconds after the present, as when the system clock is
        // set back. Without this rule the grace would last until the clock caught up.
        QTest::newRow("a start in the future grants nothing")
            << std::optional<QString>() << Seconds(-5) << true;
        // The target's name alone keeps the popover open here, as no palette was opened. Clicking
        // in the list of an input method belongs to typing in the popover.
        QTest::newRow("the input method's panel keeps it")
            << std::optional<QString>(QStringLiteral("ibus-ui-gtk3")) << Seconds() << false;
        QTest::newRow("another application closes it")
            << std::optional<QString>(QStringLiteral("firefox")) << Seconds() << true;
    }
    void clickAway()
    {
        QFETCH(std::optional<QString>, target);
        QFETCH(std::optional<qint64>, paletteOpenedSecondsAgo);
        QFETCH(bool, dismiss);
        // A fixed moment instead of the real clock keeps the difference exact, so the row at 120
        // seconds cannot slip past the edge while the test runs.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        std::optional<QDateTime> openedAt;
        if (paletteOpenedSecondsAgo)
            openedAt = now.addSecs(-*paletteOpenedSecondsAgo);
        QCOMPARE(PopoverClickAwayPolicy::shouldDismiss(target, openedAt, now), dismiss);
    }

    void theIconClickThatClosedIt_data()
    {
        QTest::addColumn<std::optional<qint64>>("closedMsAgo");
        QTest::addColumn<QPoint>("pointerMoved");
        QTest::addColumn<bool>("closingClick");
        using Ms = std::optional<qint64>;
        // Read from the policy, so the rows just inside and at the end move with the constant when
        // it changes.
        const qint64 window = PopoverClickAwayPolicy::focusLossClickWindow.count();
        QTest::newRow("not closed by the focus") << Ms() << QPoint() << false;
        QTest::newRow("at the same moment") << Ms(0) << QPoint() << true;
        // This row and the next mark the window as half open: one millisecond before its end the
        // click still counts as the one that closed the popover, and at its end it does not.
        QTest::newRow("just inside") << Ms(window - 1) << QPoint() << true;
        QTest::newRow("a later click opens") << Ms(window) << QPoint() << false;
        QTest::newRow("a close in the future (the clock went back)") << Ms(-100) << QPoint() << false;
        // 100 ms is compared with the same window, but the pointer was elsewhere when the focus
        // left. Time alone would swallow this click, so the place must match as well.
        QTest::newRow("a click elsewhere, then quickly on the icon") << Ms(100) << QPoint(300, -2) << false;
    }
    void theIconClickThatClosedIt()
    {
        QFETCH(std::optional<qint64>, closedMsAgo);
        QFETCH(QPoint, pointerMoved);
        QFETCH(bool, closingClick);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        const QPoint pointer(1000, 12);
        std::optional<PopoverClickAwayPolicy::FocusLoss> loss;
        // The moment and the place of the loss are worked back from the click: with a movement of
        // (300, -2) the pointer stood at (700, 14) when the focus left and is at (1000, 12) now.
        // An empty age leaves the loss unset, as when the focus never closed the popover.
        if (closedMsAgo)
            loss = PopoverClickAwayPolicy::FocusLoss{now.addMSecs(-*closedMsAgo), pointer - pointerMoved};
        QCOMPARE(PopoverClickAwayPolicy::isTheClosingClick(loss, now, pointer), closingClick);
    }

    void rootShowsSectionsAndToasts()
    {
        SignedOutModel fixture;
        AppModel& model = *fixture.model;
        // The starting section matters to the steps below: the pair section has no entry in the
        // parts, so the root has to fall back to its placeholder.
        QCOMPARE(model.selectedSection(), AppSection::pair);

        PopoverRoot::Parts parts;
        parts.sections[AppSection::home] = namedSection(QStringLiteral("homeSection"));
        PopoverRoot root(model, parts);
        root.resize(PopoverPlacement::popoverSize);
        root.show();

        // A section without a screen shows the notice.
        QCOMPARE(root.sectionWidget()->objectName(), QStringLiteral("placeholderSection"));
        QVERIFY(root.sectionWidget()->findChild<QLabel*>(QStringLiteral("emptySection")));
        // The section widget is asked for again after the change, because the root puts another
        // widget in its place and a pointer kept from before would be out of date.
        model.setSelectedSection(AppSection::home);
        QCOMPARE(root.sectionWidget()->objectName(), QStringLiteral("homeSection"));

        QVERIFY(!root.toastView()->isVisible());
        // The model is the way in: the test does not touch the toast view, so this also checks
        // that the root listens to the model. The view is visible as soon as the call returns.
        model.showToast(QStringLiteral("Sent to Sam ✨"), ToastMessage::Kind::success);
        QVERIFY(root.toastView()->isVisible());
        QCOMPARE(root.toastView()->toast().text, QStringLiteral("Sent to Sam ✨"));
        // The capsule rests 74 pt above the bottom outside the pair section, 18 pt in it; its shadow reaches
        // below, so compare the bottoms of two placements rather than the frame itself.
        const int bottomOutsidePair = root.toastView()->restingGeometry().bottom();
        model.setSelectedSection(AppSection::pair);
        const int bottomInPair = root.toastView()->restingGeometry().bottom();
        // y grows downwards, so the smaller inset in the pair section gives the larger bottom.
        // Resting geometry is compared because the real one depends on how far the slide has come.
        QCOMPARE(bottomInPair - bottomOutsidePair,
                 PopoverRoot::toastBottomInset - PopoverRoot::toastBottomInsetInPair);

        const QImage picture = root.grab().toImage();
        QVERIFY(!picture.isNull());
        const QString folder = artifactFolder(QStringLiteral("shell"));
        picture.save(folder + "/popover-root-toast.png");
    }

    void createSectionLeadsBackToSend()
    {
        SignedOutModel fixture;
        AppModel& model = *fixture.model;
        // Chosen before the root is built, so the root must pick up a section that is already
        // selected and not wait for a change.
        model.setSelectedSection(AppSection::create);
        PopoverRoot root(model, standardPopoverParts());
        root.resize(PopoverPlacement::popoverSize);
        root.show();

        auto* bar = qobject_cast<ZuvTabBar*>(root.tabBarWidget());
        QVERIFY(bar && bar->isVisible());
        // The create section has no tab of its own; the bar shows it under Send, which is also
        // where the back button leads.
        QCOMPARE(bar->selection(), ZuvTab::send);

        // The back row on top, its label 18 pt in on the left (the button keeps room for its focus ring
        // around the label, and that room below is the row's bottom padding), the form filling the rest.
        auto* back = root.sectionWidget()->findChild<PressButton*>(QStringLiteral("backToSend"));
        auto* notice = root.sectionWidget()->findChild<QWidget*>(QStringLiteral("createContent"));
        QVERIFY(back && notice);
        // The button's frame starts left of its label by the room for the focus ring. Adding that
        // room back gives the place of the label, and that is what has to line up with the
        // padding.
        QCOMPARE(back->mapTo(root.sectionWidget(), QPoint(0, 0)).x() + int(focus_ring::room),
                 SectionBackRow::padding.left());
        // The point (0, height) of the button is the first row below it, so equality means that
        // the content starts without a gap or an overlap.
        QCOMPARE(notice->geometry().top(), back->mapTo(root.sectionWidget(), QPoint(0, back->height())).y());
        // QRect::bottom is the last row inside the rectangle, which is why the height less one is
        // expected.
        QCOMPARE(notice->geometry().bottom(), root.sectionWidget()->height() - 1);
        QCOMPARE(back->accessibleName(), QStringLiteral("Back to Send"));
        // Its label is drawn in the secondary ink.
        const QImage label = back->grab().toImage();
        const QColor ink = ZuvColor::inkSecondary.resolve(KitEnvironment::shared().colorScheme());
        // One pixel in the exact colour is enough. The edges of the letters are blended with the
        // background, so comparing all the pixels would not work. Both loops end at the first
        // match.
        bool inked = false;
        for (int y = 0; y < label.height() && !inked; ++y)
            for (int x = 0; x < label.width() && !inked; ++x)
                inked = label.pixelColor(x, y).rgb() == ink.rgb();
        QVERIFY(inked);
        const QString folder = artifactFolder(QStringLiteral("shell"));
        root.grab().save(folder + "/popover-root-create.png");

        // After the click the button is not used again, since the section that held it gives way
        // to another. The last check searches the new section for it instead.
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(model.selectedSection(), AppSection::send);
        QVERIFY(!root.sectionWidget()->findChild<PressButton*>(QStringLiteral("backToSend")));
    }

    void rootPaintsTheChosenWallpaper()
    {
        // The appearance is shared by the process, and the colours expected below are those of the
        // light scheme, so the default is set before anything is drawn.
        KitEnvironment::shared().setAppearance(SystemAppearance{});
        SignedOutModel fixture;
        AppModel& model = *fixture.model;
        PopoverRoot root(model, {});
        root.resize(PopoverPlacement::popoverSize);
        root.show();
        const QPoint corner(1, 1);
        // The default design: the ground in the top-left corner, no veil.
        QCOMPARE(root.grab().toImage().pixelColor(corner), ZuvColor::ground.resolve(ColorScheme::light));
        // A drawn design, under the readability veil.
        model.chooseWallpaper(WallpaperChoice::starglow);
        const QColor seen = root.grab().toImage().pixelColor(corner);
        const QColor night = QColor::fromRgbF(0.08f, 0.06f, 0.20f);
        // The expected colour is the night tone blended with a white veil: with a veil of 0.5, for
        // example, the red 20 would become 20 * 0.5 + 255 * 0.5 = 137.5. The veil's top value
        // serves because the sample lies one pixel below the top, and the tolerance of 4 takes up
        // the rounding and the slight change down to there.
        const qreal veil = readabilityVeil(WallpaperChoice::starglow, true, ColorScheme::light)->top.alphaF();
        QVERIFY(std::abs(seen.red() - (night.red() * (1 - veil) + 255 * veil)) < 4);
        QVERIFY(std::abs(seen.blue() - (night.blue() * (1 - veil) + 255 * veil)) < 4);
    }

    // The popover window is edged with a hairline in the kit's line colour, in either look; the wallpaper
    // starts right inside it.
    void thePopoverHasAHairlineEdge_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void thePopoverHasAHairlineEdge()
    {
        QFETCH(ColorScheme, scheme);
        SystemAppearance appearance;
        appearance.colorScheme = scheme;
        KitEnvironment::shared().setAppearance(appearance);
        // A failing QVERIFY or QCOMPARE returns from the function at once. The guard runs even
        // then, so a dark scheme cannot leak into later tests that expect light colours.
        const auto restore = qScopeGuard([] { KitEnvironment::shared().setAppearance(SystemAppearance{}); });
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, standardPopoverParts());
        controller.showPopover();
        const QImage picture = controller.popover()->grab().toImage();
        QVERIFY(picture.save(artifactFolder(QStringLiteral("shell")) +
                             (scheme == ColorScheme::light ? QStringLiteral("/popover-edge-light.png")
                                                           : QStringLiteral("/popover-edge-dark.png"))));
        const QColor line = ZuvColor::line.resolve(scheme);
        const QColor ground = ZuvColor::ground.resolve(scheme);
        // Beside the header on the right: lower down, the section's scroll bar may lie over the edge.
        const int middle = picture.height() / 2;
        // One point on each of the four sides: the left one and the top and bottom ones at the
        // middle, the right one near the top. The last column is width - 1, as pixels count from
        // 0.
        for (const QPoint edge :
             {QPoint(0, middle), QPoint(picture.width() - 1, 10), QPoint(picture.width() / 2, 0),
              QPoint(picture.width() / 2, picture.height() - 1)})
            QCOMPARE(picture.pixelColor(edge), line);
        // One column in from the left edge the colour must be the ground already, which shows that
        // the hairline is a single pixel wide.
        QCOMPARE(picture.pixelColor(1, 3), ground);
    }

    void tabsAndSections()
    {
        // Going from a tab to its section and back must return the same tab, otherwise clicking a
        // tab would make the bar select another one.
        for (const ZuvTab tab : allZuvTabs)
            QCOMPARE(tabForSection(sectionForTab(tab)), tab);
        QCOMPARE(tabForSection(AppSection::pair), std::nullopt);
        // Two sections share the Send tab, so the way from section to tab cannot be reversed in
        // general; just the way that starts from a tab is.
        QCOMPARE(tabForSection(AppSection::create), ZuvTab::send);
    }

    void rootShowsHeaderAndTabBar()
    {
        SignedOutModel fixture;
        AppModel& model = *fixture.model;
        model.setSelectedSection(AppSection::home);
        PopoverRoot root(model, standardPopoverParts());
        root.resize(PopoverPlacement::popoverSize);
        root.show();

        auto* header = root.findChild<ZuvHeaderView*>();
        auto* bar = qobject_cast<ZuvTabBar*>(root.tabBarWidget());
        QVERIFY(header && bar);
        QCOMPARE(header->geometry().topLeft(),
                 QPoint(PopoverRoot::headerPadding.left(), PopoverRoot::headerPadding.top()));
        // The bar's capsule stands 11 pt above the bottom and 14 pt from each side; the room the creature and
        // the shadow take around it is not taken from the section.
        const QRect capsule = bar->geometry().marginsRemoved(bar->contentsMargins());
        // One is added because QRect::bottom and right name the last pixel inside, while the
        // paddings are counted from the edge after it.
        QCOMPARE(capsule.bottom() + 1, root.height() - PopoverRoot::tabBarPadding.bottom());
        QCOMPARE(capsule.left(), PopoverRoot::tabBarPadding.left());
        QCOMPARE(capsule.right() + 1, root.width() - PopoverRoot::tabBarPadding.right());
        // The section ends above the visible capsule and its padding, not above the bar's own
        // larger frame, so the two widgets' frames overlap.
        QCOMPARE(root.sectionWidget()->geometry().bottom() + 1,
                 capsule.top() - PopoverRoot::tabBarPadding.top());

        QTest::mouseClick(bar->tabButton(ZuvTab::inbox), Qt::LeftButton, {},
                          bar->tabButton(ZuvTab::inbox)->rect().center());
        QCOMPARE(model.selectedSection(), AppSection::inbox);
        QCOMPARE(bar->selection(), ZuvTab::inbox);
        // The opposite direction of the click above: here the model changes first and the bar has
        // to follow.
        model.setSelectedSection(AppSection::play);
        QCOMPARE(bar->selection(), ZuvTab::play);

        QTest::mouseClick(header->gearButton(), Qt::LeftButton);
        QCOMPARE(model.selectedSection(), AppSection::pair);
        QVERIFY(!bar->isVisible());
        // The pair section has no tab, so the hidden bar keeps the last one instead of clearing
        // its selection.
        QCOMPARE(bar->selection(), ZuvTab::play);

        model.setSelectedSection(AppSection::home);
        QVERIFY(bar->isVisible());
        const QImage picture = root.grab().toImage();
        const QString folder = artifactFolder(QStringLiteral("shell"));
        picture.save(folder + "/popover-root-header-tabbar.png");
    }

    void toastTransitionPose_data()
    {
        QTest::addColumn<double>("presence");
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("gone: below the edge, transparent") << 0.0 << 120.0 << 0.0;
        QTest::newRow("halfway") << 0.5 << 60.0 << 0.5;
        QTest::newRow("in place") << 1.0 << 0.0 << 1.0;
        // A presence over 1 must not lift the toast above its resting place or give an opacity
        // over 1; it is treated as 1.
        QTest::newRow("past the ends is clamped") << 1.3 << 0.0 << 1.0;
    }
    void toastTransitionPose()
    {
        QFETCH(double, presence);
        QFETCH(qreal, offset);
        QFETCH(qreal, opacity);
        // Over a distance of 120 the offset is what remains of the way, so a presence of 0.5
        // leaves 60. The pose is linear in the presence; the easing is already in the presence
        // itself.
        const ToastLayout::TransitionPose pose = ToastLayout::transitionPose(presence, 120);
        QCOMPARE(pose.offset, offset);
        QCOMPARE(pose.opacity, opacity);
    }

    void toastSlidesInReplacesInPlaceAndSlidesOut()
    {
        double time = 0;
        FrameClock clock;
        // The clock reads the local variable, so the animation sees exactly the time the test
        // sets. With manual mode on the next line, frames come from advance and not from a running
        // timer.
        clock.setTimeSource([&time] { return time; });
        clock.setManual(true);
        // The time has to move before the frame is given, because the frame computes its progress
        // from the time it reads.
        const auto frame = [&](double seconds) {
            time += seconds;
            clock.advance();
        };
        const double duration = ToastLayout::transitionMotion.duration;
        // A little past the end, so that rounding in the summed frame times cannot leave the motion
        // unfinished.
        constexpr double margin = 0.01;

        QWidget popover;
        popover.resize(PopoverPlacement::popoverSize);
        // Made after its parent, so it is destroyed first when the test ends and takes itself off
        // the parent's list of children. The other order would have the parent delete an object on
        // the stack.
        ToastView view(&popover, &clock);
        // Showing a widget also shows its children unless they were hidden explicitly. Hidden
        // here, the toast can become visible just through enter.
        view.hide();
        popover.show();

        view.enter({QUuid::createUuid(), QStringLiteral("Sent"), ToastMessage::Kind::success});
        // The resting place comes from the area and the insets passed here, so the call has to
        // come before the resting geometry is read.
        view.place(popover.rect(), PopoverRoot::toastSideInset, PopoverRoot::toastBottomInset);
        const QRect resting = view.restingGeometry();
        // It starts below the bottom edge, out of sight.
        QVERIFY(view.isVisible());
        QCOMPARE(view.presence(), 0.0);
        QVERIFY(view.geometry().top() >= popover.height());

        frame(duration / 2);
        QVERIFY(view.presence() > 0.5); // ease-out: more than half the way at half the time
        // Halfway the toast must be strictly between the edge and its resting place, which catches
        // a jump to either end.
        QVERIFY(view.geometry().top() > resting.top() && view.geometry().top() < popover.height());
        frame(duration / 2 + margin);
        QCOMPARE(view.presence(), 1.0);
        QCOMPARE(view.geometry(), resting);

        // A newer toast takes the old one's place without leaving and entering again.
        view.enter({QUuid::createUuid(), QStringLiteral("Queued"), ToastMessage::Kind::queued});
        // A quarter of the duration is early enough to catch a restart: had the new toast begun
        // from below again, its presence would still be under 1 here.
        frame(duration / 4);
        QCOMPARE(view.presence(), 1.0);
        QCOMPARE(view.geometry(), resting);
        QCOMPARE(view.toast().text, QStringLiteral("Queued"));

        // Leaving takes as long as entering, and the view hides once it is gone.
        view.leave();
        frame(duration / 2);
        QVERIFY(view.isVisible());
        QVERIFY(view.geometry().top() > resting.top());
        frame(duration / 2 + margin);
        QVERIFY(!view.isVisible());
    }

    void longToastsWrapToTwoLines()
    {
        const QSizeF one = ToastLayout::sizeFor(QStringLiteral("Sent"), 350);
        // 25 characters repeated 12 times make 300, and the text below has 150. Texts of such
        // different length reach the same height, which shows that the height stops growing.
        const QSizeF many =
            ToastLayout::sizeFor(QString(QStringLiteral("a rather long toast text ")).repeated(12), 350);
        QVERIFY(many.width() <= 350);
        QVERIFY(many.height() > one.height());
        const QSizeF two = ToastLayout::sizeFor(QString(QStringLiteral("word ")).repeated(30), 350);
        QCOMPARE(many.height(), two.height()); // never more than two lines
    }

    // The capsule is sized from the same lines it paints: no line of text is drawn outside it, whatever the
    // width the wrapping lands on.
    void toastTextStaysInsideItsCapsule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one line that fills the capsule")
            << QStringLiteral("Enter an 8-character code or Twinkell invite link");
        QTest::newRow("two lines") << QStringLiteral(
            "That zuvmotion is no longer available. Pick another one "
            "from the launcher and try again.");
        QTest::newRow("longer than two lines")
            << QString(QStringLiteral("a rather long toast text ")).repeated(8);
    }

    void toastTextStaysInsideItsCapsule()
    {
        QFETCH(QString, text);
        // Steps of 3 give 64 widths from 200 to 389. As the width grows the line breaks fall at
        // other words, including the tight cases where sizing and painting could disagree about a
        // break.
        for (int width = 200; width <= 390; width += 3) {
            QWidget container;
            container.resize(width, 300);
            ToastView view(&container);
            view.enter({QUuid::createUuid(), text, ToastMessage::Kind::error});
            view.place(container.rect(), PopoverRoot::toastSideInset, PopoverRoot::toastBottomInset);
            QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
            // Black is far from both colours searched for, the fill and the near-white text, so
            // pixels the view leaves unpainted count as neither.
            image.fill(Qt::black);
            view.render(&image);
            const QColor fill = ZuvColor::attention.resolve(KitEnvironment::shared().colorScheme());
            // The bounds start the wrong way round, tops at the height and bottoms at -1, so the
            // first match sets both. If a colour is never found they stay reversed, and the first
            // check below fails.
            int fillTop = image.height(), fillBottom = -1, inkTop = image.height(), inkBottom = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // The three channel differences together must stay under 12, which accepts
                    // small rounding from the blending but not the soft edges of the letters.
                    if (qAbs(c.red() - fill.red()) + qAbs(c.green() - fill.green()) +
                            qAbs(c.blue() - fill.blue()) <
                        12) {
                        fillTop = std::min(fillTop, y);
                        fillBottom = std::max(fillBottom, y);
                    }
                    // Near-white in all three channels stands for the text. The dimmer pixels at
                    // the edges of the letters are left out, so the rows found are those of solid
                    // strokes.
                    if (c.red() > 235 && c.green() > 235 && c.blue() > 235) {
                        inkTop = std::min(inkTop, y);
                        inkBottom = std::max(inkBottom, y);
                    }
                }
            QVERIFY2(fillBottom > fillTop && inkBottom >= inkTop, qPrintable(QString::number(width)));
            // Strict comparisons: at least one row of fill must lie above the text and one below
            // it.
            QVERIFY2(inkTop > fillTop && inkBottom < fillBottom,
                     qPrintable(QStringLiteral("at %1: text rows %2-%3, capsule rows %4-%5")
                                    .arg(width)
                                    .arg(inkTop)
                                    .arg(inkBottom)
                                    .arg(fillTop)
                                    .arg(fillBottom)));
        }
    }

    // Follows one opening and closing through the controller, the window and the model, which all
    // have to agree on whether the popover is shown.
    void controllerFollowsThePopover()
    {
        SignedOutModel fixture;
        AppModel& model = *fixture.model;
        MenuBarController controller(model, {});
        QVERIFY(!controller.isPopoverShown());
        // The screens wait for the first opening.
        QVERIFY(!controller.popover()->content());

        controller.showPopover();
        QVERIFY(controller.isPopoverShown());
        QVERIFY(qobject_cast<PopoverRoot*>(controller.popover()->content()));
        QVERIFY(model.isPopoverVisible());
        QCOMPARE(controller.popover()->size(), PopoverPlacement::popoverSize);

        // Set to online by hand, so the away found at the end can come from the closing and is not
        // a value left from the start.
        model.socketClient().setLocalPresence(PartnerPresence::online);
        controller.togglePopover();
        QVERIFY(!controller.isPopoverShown());
        QVERIFY(!model.isPopoverVisible());
        QCOMPARE(model.socketClient().localPresence(), PartnerPresence::away);
    }

    // A tray that never tells where its icon is: the popover opens by the click on the icon, and a later
    // opening that no click caused (a notification, a second launch) comes back there, not to the pointer.
    void thePopoverOpensWhereTheIconWasClicked()
    {
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, {});
        controller.showTrayIcon();
        QVERIFY(!controller.lastIconClick());
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect available = screen->availableGeometry();
        // In the middle of the screen neither side margin comes into play, so x below is simply
        // the click less half the popover's width.
        const QPoint onIcon = available.topLeft() + QPoint(available.width() / 2, 4);
        QCursor::setPos(onIcon);
        // Makes sure the platform really moved the pointer. If it had not, the checks below would
        // fail for a reason that has nothing to do with the popover.
        QCOMPARE(QCursor::pos(), onIcon);

        Q_EMIT controller.trayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(controller.isPopoverShown());
        QCOMPARE(controller.lastIconClick(), onIcon);
        // The signal carries no position, so the controller has to take the place from the
        // pointer. The same placement is worked out here from that point, without an icon's
        // rectangle or a tray panel.
        const QPoint expected =
            PopoverPlacement::frame(std::nullopt, onIcon, std::nullopt, available, screen->geometry())
                .topLeft();
        QCOMPARE(controller.popover()->pos(), expected);
        QCOMPARE(controller.popover()->pos().x(), onIcon.x() - PopoverPlacement::popoverSize.width() / 2);

        controller.togglePopover();
        QVERIFY(!controller.isPopoverShown());
        // The pointer goes to the opposite corner, so an opening by the pointer would differ
        // clearly from one by the remembered click.
        QCursor::setPos(available.bottomRight() - QPoint(5, 5));
        controller.showPopover();
        QCOMPARE(controller.popover()->pos(), expected);
        controller.togglePopover();

        // A right click leaves nothing to anchor on.
        QCursor::setPos(available.topLeft() + QPoint(20, 4));
        // The pointer was moved first, so a context click that was remembered would replace the
        // earlier place and be seen.
        Q_EMIT controller.trayIcon()->activated(QSystemTrayIcon::Context);
        QCOMPARE(controller.lastIconClick(), onIcon);
    }

    void trayClicks_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<MenuBarController::TrayClickAction>("action");
        QTest::newRow("a click opens or closes")
            << QSystemTrayIcon::Trigger << MenuBarController::TrayClickAction::toggle;
        QTest::newRow("a double click opens, never closes")
            << QSystemTrayIcon::DoubleClick << MenuBarController::TrayClickAction::open;
        // The context click is left alone, so it neither opens nor closes the popover.
        QTest::newRow("the context click does nothing")
            << QSystemTrayIcon::Context << MenuBarController::TrayClickAction::none;
        QTest::newRow("the middle button does nothing")
            << QSystemTrayIcon::MiddleClick << MenuBarController::TrayClickAction::none;
    }
    void trayClicks()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(MenuBarController::TrayClickAction, action);
        QCOMPARE(MenuBarController::trayClickAction(reason), action);
    }

    void aQuickClickAfterClosingReopens()
    {
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, {});
        controller.showTrayIcon();
        controller.showPopover();
        // The icon clicked while open: the popover takes the click and closes.
        controller.popover()->close();
        // The popover is closed directly on its window, past the controller, which must notice it
        // all the same.
        QVERIFY(!controller.isPopoverShown());
        // Clicked again at once, the icon reports a double click: it opens all the same.
        Q_EMIT controller.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(controller.isPopoverShown());
        // And a double click's second half on the open popover leaves it open.
        Q_EMIT controller.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(controller.isPopoverShown());
    }

    void windowManagerPresence_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("supportingWm");
        QTest::addColumn<bool>("present");
        QTest::newRow("X with a window manager") << QStringLiteral("xcb") << true << true;
        QTest::newRow("bare X") << QStringLiteral("xcb") << false << false;
        // Off a real desktop the answer is no even when a supporting window was reported, so the
        // popover there does not wait for focus changes to close it.
        QTest::newRow("offscreen") << QStringLiteral("offscreen") << true << false;
        QTest::newRow("minimal") << QStringLiteral("minimal") << true << false;
        // The X check says nothing about Wayland, so its false is ignored and the compositor
        // counts as the manager.
        QTest::newRow("a Wayland compositor") << QStringLiteral("wayland") << false << true;
    }
    void windowManagerPresence()
    {
        QFETCH(QString, platform);
        QFETCH(bool, supportingWm);
        QFETCH(bool, present);
        QCOMPARE(WindowManagerPresence::decide(platform, supportingWm), present);
    }

    // Under a Wayland compositor's Xwayland the compositor manages the X windows but places a managed window
    // itself: the popover is a popup there, which opens where it is put.
    void theWindowsKind_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<bool>("xwayland");
        QTest::addColumn<int>("type");
        QTest::newRow("bare X") << false << false << int(Qt::Popup);
        QTest::newRow("X with a window manager") << true << false << int(Qt::Tool);
        QTest::newRow("Xwayland, its compositor managing") << true << true << int(Qt::Popup);
        QTest::newRow("Xwayland, the compositor's manager not up yet") << false << true << int(Qt::Popup);
    }
    void theWindowsKind()
    {
        QFETCH(bool, windowManager);
        QFETCH(bool, xwayland);
        QFETCH(int, type);
        // Two steps are tested together: the two facts choose the way of closing, and that choice
        // gives the window flags.
        const Qt::WindowFlags flags =
            PopoverWindow::windowFlagsFor(PopoverWindow::dismissalFor(windowManager, xwayland));
        // The type is compared as a whole under the mask, because the window types share bits:
        // Qt::Tool contains all the bits of Qt::Popup, and a test of the popup flag alone would
        // accept both.
        QCOMPARE(int(flags & Qt::WindowType_Mask), type);
    }

    void xwaylandClient_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<bool>("xwayland");
        QTest::newRow("X in a Wayland session") << QStringLiteral("xcb") << QByteArray("wayland-0") << true;
        QTest::newRow("an X session") << QStringLiteral("xcb") << QByteArray() << false;
        QTest::newRow("natively on Wayland") << QStringLiteral("wayland") << QByteArray("wayland-0") << false;
        QTest::newRow("offscreen") << QStringLiteral("offscreen") << QByteArray("wayland-0") << false;
    }
    void xwaylandClient()
    {
        QFETCH(QString, platform);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(bool, xwayland);
        // The third value is the same in all rows, so the result can differ by the platform and
        // the Wayland display alone.
        QCOMPARE(WindowingPlatform::isXwaylandClient(platform, {{}, waylandDisplay, QByteArray(":0")}),
                 xwayland);
    }

    void theWayItClosesFollowsTheWindowManager_data()
    {
        QTest::addColumn<std::optional<bool>>("windowManager");
        QTest::addColumn<int>("type");
        // Without a forced answer the platform itself is asked, so this row relies on the test
        // running where no window manager is found.
        QTest::newRow("offscreen: nothing moves the focus") << std::optional<bool>() << int(Qt::Popup);
        QTest::newRow("no window manager") << std::optional<bool>(false) << int(Qt::Popup);
        QTest::newRow("a window manager") << std::optional<bool>(true) << int(Qt::Tool);
    }
    void theWayItClosesFollowsTheWindowManager()
    {
        QFETCH(std::optional<bool>, windowManager);
        QFETCH(int, type);
        // Set before the controller exists, because the window's kind follows from it.
        WindowManagerPresence::setAnswerForTesting(windowManager);
        const auto reset = qScopeGuard([] { WindowManagerPresence::setAnswerForTesting(std::nullopt); });
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, {});
        controller.showPopover();
        QVERIFY(controller.isPopoverShown());
        PopoverWindow* popover = controller.popover();
        QCOMPARE(int(popover->windowType()), type);
        QVERIFY(popover->windowFlags().testFlag(Qt::FramelessWindowHint));
        // A tool window needs the hint to stay above the others, as a managed window would
        // otherwise go under them. The popup is expected without it.
        QCOMPARE(popover->windowFlags().testFlag(Qt::WindowStaysOnTopHint), type == int(Qt::Tool));
        QCOMPARE(popover->objectName(), QStringLiteral("popover"));
        // Shown either way with its screens and the focus in them.
        QVERIFY(controller.popoverRoot());
        // Activation arrives through the event loop, so it is awaited; a check right after showing
        // could run too early.
        QTRY_VERIFY(popover->isActiveWindow());
        controller.togglePopover();
        QVERIFY(!controller.isPopoverShown());
    }

    // Where a compositor blends windows the popover casts a shadow: its window grows by the shadow's reach
    // and is translucent there, the popover itself stays where the placement puts it with its hairline, and
    // a press on the shadow closes it as a press elsewhere does. Without a compositor it is its own size
    // again.
    void withACompositorThePopoverCastsAShadow_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("no window manager") << false;
        QTest::newRow("a window manager") << true;
    }
    void withACompositorThePopoverCastsAShadow()
    {
        QFETCH(bool, windowManager);
        WindowManagerPresence::setAnswerForTesting(windowManager);
        // The shadow depends on compositing and the way of closing on the window manager. The two
        // answers are forced apart, so the shadow is tested with both window kinds.
        WindowManagerPresence::setCompositedAnswerForTesting(true);
        const auto reset = qScopeGuard([] {
            WindowManagerPresence::setAnswerForTesting(std::nullopt);
            WindowManagerPresence::setCompositedAnswerForTesting(std::nullopt);
        });
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, standardPopoverParts());
        controller.showTrayIcon();
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect available = screen->availableGeometry();
        const QPoint onIcon = available.topLeft() + QPoint(available.width() / 2, 4);
        QCursor::setPos(onIcon);
        Q_EMIT controller.trayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(controller.isPopoverShown());

        PopoverWindow* popover = controller.popover();
        QVERIFY(popover->isShadowed());
        QVERIFY(popover->testAttribute(Qt::WA_TranslucentBackground));
        const QMargins reach = PopoverWindow::shadowReach();
        QVERIFY(reach.left() > 0 && reach.bottom() > reach.top());
        // The window grows by the reach on each side, for the width 390 plus left plus right,
        // while the content keeps its size.
        QCOMPARE(popover->size(), PopoverPlacement::popoverSize.grownBy(reach));
        QCOMPARE(popover->contentRect(),
                 QRect(QPoint(reach.left(), reach.top()), PopoverPlacement::popoverSize));
        QCOMPARE(popover->content()->geometry(), popover->contentRect());
        // The window's own position lies up and to the left by the reach. Adding the content's
        // offset gives the place the user sees, and that one must match the placement without a
        // shadow.
        QCOMPARE(popover->pos() + popover->contentRect().topLeft(),
                 PopoverPlacement::frame(std::nullopt, onIcon, std::nullopt, available, screen->geometry())
                     .topLeft());
        QCOMPARE(int(popover->windowType()), windowManager ? int(Qt::Tool) : int(Qt::Popup));

        const QImage picture = popover->grab().toImage();
        QVERIFY(
            picture.save(artifactFolder(QStringLiteral("shell")) + QStringLiteral("/popover-shadow.png")));
        const QRect content = popover->contentRect();
        const int middle = content.center().y();
        // Just outside the popover: shadow, partly see-through; the popover's own edge: the hairline.
        for (const QPoint outside : {QPoint(content.left() - 3, middle), QPoint(content.right() + 3, middle),
                                     QPoint(content.center().x(), content.bottom() + 3)}) {
            const QColor shade = picture.pixelColor(outside);
            QVERIFY2(shade.alpha() > 0 && shade.alpha() < 255, qPrintable(QString::number(shade.alpha())));
            // The shade must be dark as well as see-through, which rules out a light glow or the
            // popover's own ground showing there.
            QVERIFY(shade.lightness() < 64);
        }
        // Deeper below than above: the light falls from above.
        QVERIFY(picture.pixelColor(content.center().x(), content.bottom() + 3).alpha() >
                picture.pixelColor(content.center().x(), content.top() - 3).alpha());
        // The shadow has faded out completely at the window's corner, so the window's rectangle
        // leaves no visible edge.
        QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(picture.pixelColor(content.left(), middle), ZuvColor::line.resolve(ColorScheme::light));

        // A press on the shadow is a press outside the popover.
        QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(content.left() - 3, middle));
        QVERIFY(!controller.isPopoverShown());

        // Compositing can end while the application runs. The same window object is shown again
        // below, so the answer has to be read at each opening, and the size, the margins and the
        // translucency all have to go back.
        WindowManagerPresence::setCompositedAnswerForTesting(false);
        controller.showPopover();
        QVERIFY(!popover->isShadowed());
        QVERIFY(!popover->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(popover->size(), PopoverPlacement::popoverSize);
        QCOMPARE(popover->contentRect(), QRect(QPoint(), PopoverPlacement::popoverSize));
        controller.togglePopover();
    }

    // Beside a window manager, another window taking the focus is the click elsewhere; Escape closes it as it
    // closes a popup; the palette's grace holds against the focus moving to the palette.
    void besideAWindowManagerLosingTheFocusClosesIt()
    {
        WindowManagerPresence::setAnswerForTesting(true);
        const auto reset = qScopeGuard([] { WindowManagerPresence::setAnswerForTesting(std::nullopt); });
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, {});
        QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        controller.setNow([&now] { return now; });
        // A second window of this process stands in for another application: activating it takes
        // the focus off the popover.
        QWidget elsewhere;
        elsewhere.setObjectName(QStringLiteral("anotherApplication"));
        elsewhere.resize(200, 100);

        controller.showPopover();
        QTRY_VERIFY(controller.popover()->isActiveWindow());
        elsewhere.show();
        elsewhere.activateWindow();
        QTRY_VERIFY(!controller.isPopoverShown());
        QVERIFY(!fixture.model->isPopoverVisible());

        controller.showPopover();
        QTRY_VERIFY(controller.popover()->isActiveWindow());
        CharacterPaletteEvents::shared().postWillOpen();
        // 30 seconds are well inside the grace of 120.
        now = now.addSecs(30);
        elsewhere.activateWindow();
        // The focus change has to have happened before the popover is checked. Without the wait
        // the check would pass simply because nothing had moved yet.
        QTRY_VERIFY(elsewhere.isActiveWindow());
        QVERIFY(controller.isPopoverShown());

        controller.popover()->activateWindow();
        QTRY_VERIFY(controller.popover()->isActiveWindow());
        // The grace is still running at this moment, as the clock has not moved on. Escape closes
        // the popover regardless; the grace holds against clicks and focus changes.
        QTest::keyClick(controller.popover(), Qt::Key_Escape);
        QVERIFY(!controller.isPopoverShown());
    }

    // Beside a window manager the press on the icon can move the focus before the icon reports the click:
    // the popover closed for it, and the click does not open it again. A second click opens it.
    void besideAWindowManagerTheIconClickThatClosedItLeavesItClosed()
    {
        WindowManagerPresence::setAnswerForTesting(true);
        const auto reset = qScopeGuard([] { WindowManagerPresence::setAnswerForTesting(std::nullopt); });
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, {});
        controller.showTrayIcon();
        QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        controller.setNow([&now] { return now; });
        QWidget panel;
        panel.resize(200, 30);

        controller.showPopover();
        QTRY_VERIFY(controller.popover()->isActiveWindow());
        panel.show();
        panel.activateWindow();
        QTRY_VERIFY(!controller.isPopoverShown());
        // 40 ms later and with the pointer unmoved, the click passes for the one whose press took
        // the focus away.
        now = now.addMSecs(40);
        Q_EMIT controller.trayIcon()->activated(QSystemTrayIcon::Trigger);
        // Ignoring the click also uses up the remembered focus loss. That is why the next click
        // opens the popover although the clock has not moved.
        QVERIFY(!controller.isPopoverShown());
        // The next click, however soon, opens it.
        Q_EMIT controller.trayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(controller.isPopoverShown());

        // Closed by the focus leaving for a click elsewhere: a click on the icon a while later opens it.
        panel.activateWindow();
        QTRY_VERIFY(!controller.isPopoverShown());
        // After 3 seconds the loss is too old to be the same click. The pointer is still where it
        // was, so here the time alone decides.
        now = now.addSecs(3);
        Q_EMIT controller.trayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(controller.isPopoverShown());
    }

    // Beside a window manager, closing it from within (Escape, the icon) gives up the focus as the window
    // goes: that is no click elsewhere, and the next click on the icon, however soon and wherever, opens it.
    void besideAWindowManagerClosingItIsNoFocusLoss()
    {
        WindowManagerPresence::setAnswerForTesting(true);
        const auto reset = qScopeGuard([] { WindowManagerPresence::setAnswerForTesting(std::nullopt); });
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, {});
        controller.showTrayIcon();
        // The clock stands still for the whole test, the hardest case: if a closing from within
        // were taken for a focus loss, the next click would come at the same moment and be
        // swallowed.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        controller.setNow([&now] { return now; });
        int focusLosses = 0;
        // The window exists before the first opening, so the signal can be connected here and all
        // the closings below are counted.
        connect(controller.popover(), &PopoverWindow::focusLeft, this, [&focusLosses] { ++focusLosses; });

        controller.showPopover();
        QTRY_VERIFY(controller.popover()->isActiveWindow());
        QTest::keyClick(controller.popover(), Qt::Key_Escape);
        QVERIFY(!controller.isPopoverShown());
        Q_EMIT controller.trayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(controller.isPopoverShown());

        QTRY_VERIFY(controller.popover()->isActiveWindow());
        // The popover has the focus and the click comes with no focus change before it, so it is
        // an ordinary toggle and closes it.
        Q_EMIT controller.trayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!controller.isPopoverShown());
        Q_EMIT controller.trayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(controller.isPopoverShown());
        QCOMPARE(focusLosses, 0);
    }

    void controllerPushesTheIndicator_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("lowPower");
        QTest::newRow("reduce motion stops it") << true << false;
        QTest::newRow("low-power mode stops it") << false << true;
    }
    void controllerPushesTheIndicator()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, lowPower);
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, {});
        MenuBarIndicatorState state{3, MenuBarAvailability::online, MenuBarPresenceStyle::heartAura,
                                    QStringLiteral("Sam is online")};
        // Pushed while there is no icon yet: the controller has to keep the state and apply it
        // when the icon is made.
        controller.update(state);
        // Made after the first push (a tray that came later): it shows what was pushed.
        QVERIFY(!controller.trayIcon());
        controller.showTrayIcon();
        QVERIFY(controller.trayIcon()->isVisible());
        // Built from the pushed state: the count 3, then the status text, and a fixed second line.
        // The dashes are not ASCII, hence the conversion from UTF-8.
        QCOMPARE(controller.trayIcon()->toolTip(),
                 QString::fromUtf8("Twinkell — 3 unread zuvmotions — Sam is online\n"
                                   "Opens the Twinkell send list and inbox"));
        QVERIFY(!controller.trayIcon()->icon().isNull());
        QCOMPARE(controller.indicator().phase(), IndicatorAnimation::Phase::breathing);

        SystemAppearance still;
        still.reduceMotion = reduceMotion;
        still.lowPower = lowPower;
        controller.setAppearance(still);
        QCOMPARE(controller.indicator().phase(), IndicatorAnimation::Phase::still);
        // Besides the phase the timer must have stopped, or it would go on waking the process for
        // a picture that does not change.
        QVERIFY(!controller.indicator().isTimerRunning());
        // The heart still shows the unread count: filled, only not moving.
        QCOMPARE(controller.indicator().state()->unreadCount, 3);

        // Both off again: it breathes again at once.
        controller.setAppearance(SystemAppearance{});
        QCOMPARE(controller.indicator().phase(), IndicatorAnimation::Phase::breathing);
    }

    void paletteGraceKeepsThePopoverOpen()
    {
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, {});
        QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        controller.setNow([&now] { return now; });
        controller.showPopover();

        CharacterPaletteEvents::shared().postWillOpen();
        // The start is taken from the clock handed in, so it equals the test's time exactly.
        QCOMPARE(controller.characterPaletteInteractionStartedAt(), now);

        // A click outside within the grace does not close it.
        now = now.addSecs(30);
        // The position is relative to the popover, so (-20, -20) lies outside it. A popup receives
        // such presses itself, which is how it learns of a click elsewhere.
        QTest::mouseClick(controller.popover(), Qt::LeftButton, {}, QPoint(-20, -20));
        QVERIFY(controller.isPopoverShown());

        // After the grace, it does, and the palette start is forgotten.
        now = now.addSecs(100);
        // 30 + 100 = 130 seconds have passed since the palette opened, 10 more than the grace
        // allows.
        QTest::mouseClick(controller.popover(), Qt::LeftButton, {}, QPoint(-20, -20));
        QVERIFY(!controller.isPopoverShown());
        QVERIFY(!controller.characterPaletteInteractionStartedAt());
    }

    void choosingAnEmojiEndsTheGraceSoon()
    {
        SignedOutModel fixture;
        ManualTimers timers;
        MenuBarController controller(*fixture.model, {}, &timers);
        CharacterPaletteEvents& palette = CharacterPaletteEvents::shared();
        // The popover is never opened in this test: the grace is kept by the controller and
        // follows the palette's events alone.
        palette.postWillOpen();
        QVERIFY(controller.characterPaletteInteractionStartedAt());
        palette.postDidChooseEmoji();
        QVERIFY(controller.characterPaletteInteractionStartedAt()); // not at once
        // One millisecond short of the delay the grace must still hold; the single millisecond
        // further down ends it. Together they fix the delay exactly.
        timers.advance(PopoverClickAwayPolicy::paletteFinishDelay - std::chrono::milliseconds(1));
        QVERIFY(controller.characterPaletteInteractionStartedAt());
        timers.advance(std::chrono::milliseconds(1));
        QVERIFY(!controller.characterPaletteInteractionStartedAt());
    }

    void reopeningThePaletteKeepsTheGrace()
    {
        SignedOutModel fixture;
        ManualTimers timers;
        MenuBarController controller(*fixture.model, {}, &timers);
        CharacterPaletteEvents& palette = CharacterPaletteEvents::shared();
        palette.postWillOpen();
        palette.postDidChooseEmoji();
        timers.advance(PopoverClickAwayPolicy::paletteFinishDelay / 2);
        // Opened again within the half second: the pending end is cancelled.
        palette.postWillOpen();
        // Four times the delay is far past the moment the first emoji would have ended the grace,
        // so a timer that was not cancelled would show.
        timers.advance(PopoverClickAwayPolicy::paletteFinishDelay * 4);
        QVERIFY(controller.characterPaletteInteractionStartedAt());

        // A second emoji restarts the half second from its own moment.
        palette.postDidChooseEmoji();
        timers.advance(PopoverClickAwayPolicy::paletteFinishDelay / 2);
        palette.postDidChooseEmoji();
        timers.advance(PopoverClickAwayPolicy::paletteFinishDelay / 2);
        // Two halves have passed since the first emoji, which would have ended the grace, but just
        // one since the second. The grace still holds, so the earlier timer was replaced and not
        // joined by another.
        QVERIFY(controller.characterPaletteInteractionStartedAt());
        timers.advance(PopoverClickAwayPolicy::paletteFinishDelay / 2);
        QVERIFY(!controller.characterPaletteInteractionStartedAt());
    }

    void closingThePopoverEndsTheGrace()
    {
        SignedOutModel fixture;
        ManualTimers timers;
        MenuBarController controller(*fixture.model, {}, &timers);
        controller.showPopover();
        CharacterPaletteEvents::shared().postWillOpen();
        // Leaves a delayed end waiting, so the closing has two things to clear: the start of the
        // grace and the timer.
        CharacterPaletteEvents::shared().postDidChooseEmoji();
        controller.togglePopover();
        QVERIFY(!controller.characterPaletteInteractionStartedAt());
        // Nothing is left pending.
        QVERIFY(timers.pendingDelays().empty());
    }
};

// Makes the main function with an application object and runs the slots. The generated file is
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestPopover)
#include "tst_popover.moc"
