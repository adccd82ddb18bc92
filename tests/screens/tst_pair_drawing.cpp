// The pair section's painted parts, rendered offscreen and probed at named points: the main button's coral,
// the destructive row's colour, the avatar's ring, the wallpaper tile's selection outline and the QR
// picture's modules.
#include "screens/pair/InviteQr.h"
#include "screens/pair/PairParts.h"
#include "screens/pair/WallpaperSettingsSheet.h"

#include "domain/rules/ZuvInvite.h"
#include "kit/KitEnvironment.h"

#include <QApplication>
#include <QTest>

#include <cmath>

namespace {

QImage renderWidget(QWidget& widget, QSize size)
{
    widget.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of an image close to a colour.
int countNear(const QImage& image, const QColor& color, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && near(pixel, color, tolerance))
                ++count;
        }
    return count;
}

} // namespace

class PairDrawingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SystemAppearance light;
        KitEnvironment::shared().setAppearance(light);
    }

    void primaryButtonIsCoral()
    {
        PrimaryButton button(QStringLiteral("Create account"), QStringLiteral("arrow.right"));
        const QImage image = renderWidget(button, {300, control_metrics::primaryButtonHeight});
        // Away from the text and the corners: the gradient's middle is the coral itself.
        const QColor middle = image.pixelColor(20, control_metrics::primaryButtonHeight / 2);
        QVERIFY2(near(middle, ZuvPalette::coral.color(), 20), qPrintable(middle.name()));
        // The rounded corner leaves the very corner empty.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    // In the coral's text colour, which reads on the card as small text must.
    void deletePairIsDrawnInCoral()
    {
        SettingsRow remove(QStringLiteral("trash"), QStringLiteral("Delete pair"), true);
        SettingsRow reconnect(QStringLiteral("arrow.clockwise"), QStringLiteral("Reconnect now"), false);
        const QSize size(300, control_metrics::settingsRowHeight);
        const QColor coralText = readable_text::coral.resolve(ColorScheme::light);
        QVERIFY(countNear(renderWidget(remove, size), coralText, 30) > 20);
        QCOMPARE(countNear(renderWidget(reconnect, size), coralText, 30), 0);
    }

    void avatarIsRingedInTheWindowColour()
    {
        AvatarBadge badge(QStringLiteral("ada"), ZuvColor::you);
        QCOMPARE(badge.initial(), QStringLiteral("A"));
        const QImage image = renderWidget(badge, badge.sizeHint());
        const int side = pair_metrics::avatarSide;
        // The top of the ring.
        const QColor ring = image.pixelColor(side / 2, 1);
        QVERIFY2(near(ring, SystemColor::windowBackground.resolve(ColorScheme::light), 12),
                 qPrintable(ring.name()));
        // Inside the ring, left of the letter: the member's colour.
        const QColor fill = image.pixelColor(7, side / 2);
        QVERIFY2(near(fill, ZuvColor::you.resolve(ColorScheme::light), 30), qPrintable(fill.name()));
    }

    void selectedTileHasTheCoralOutline()
    {
        WallpaperTile selected(WallpaperChoice::starglow, true, {});
        WallpaperTile plain(WallpaperChoice::starglow, false, {});
        const QSize size(110, selected.sizeHint().height());
        const QImage on = renderWidget(selected, size);
        const QImage off = renderWidget(plain, size);
        // The middle of the preview's left edge: the 2-point coral outline, or the thin faint one.
        const QPoint edge(0, wallpaper_sheet::previewHeight / 2);
        QVERIFY2(near(on.pixelColor(edge), ZuvPalette::coral.color(), 25),
                 qPrintable(on.pixelColor(edge).name()));
        QVERIFY(!near(off.pixelColor(edge), ZuvPalette::coral.color(), 60));
        // The tick sits in the top-right corner of the selected tile only.
        const QPoint tick(110 - wallpaper_sheet::tickInset - 9, wallpaper_sheet::tickInset + 9);
        QVERIFY(countNear(on.copy(QRect(tick - QPoint(8, 8), QSize(16, 16))), Qt::white, 10) > 5);
        QCOMPARE(countNear(off.copy(QRect(tick - QPoint(8, 8), QSize(16, 16))), Qt::white, 10), 0);
    }

    void classicTileUsesTheSheetColours()
    {
        WallpaperTile classic(WallpaperChoice::zuvClassic, false, {});
        const QImage image = renderWidget(classic, {110, classic.sizeHint().height()});
        // The gradient starts at the window colour in the top-left corner (inside the rounded corner).
        const QColor start = image.pixelColor(6, 6);
        QVERIFY2(near(start, SystemColor::windowBackground.resolve(ColorScheme::light), 8),
                 qPrintable(start.name()));
        QCOMPARE(wallpaperSheetBackground(WallpaperChoice::zuvClassic, {}, false).defaultColors.size(), 3);
        QVERIFY(!readabilityVeil(WallpaperChoice::zuvClassic, true, ColorScheme::light));
    }

    void qrModulesAreEightPixels()
    {
        const std::optional<QImage> qr = inviteQrImage(ZuvInvite::shareURL(QStringLiteral("ABCD2345")));
        QVERIFY(qr);
        const int quiet = invite_qr::quietZoneModules * invite_qr::pixelsPerModule;
        // White quiet zone, then the top-left finder pattern: 7 dark modules in a row, 8 pixels each.
        QCOMPARE(qr->pixelColor(quiet - 1, quiet).name(), QStringLiteral("#ffffff"));
        for (int x = quiet; x < quiet + 7 * invite_qr::pixelsPerModule; ++x)
            QCOMPARE(qr->pixelColor(x, quiet).name(), QStringLiteral("#000000"));
        // The finder's inner white ring starts one module in.
        QCOMPARE(
            qr->pixelColor(quiet + invite_qr::pixelsPerModule, quiet + invite_qr::pixelsPerModule).name(),
            QStringLiteral("#ffffff"));
        QCOMPARE(qr->width() % invite_qr::pixelsPerModule, 0);
        QCOMPARE(qr->width(), qr->height());
    }
};

QTEST_MAIN(PairDrawingTest)
#include "tst_pair_drawing.moc"
