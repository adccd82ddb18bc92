/*
 * Drives the wallpaper code at three levels: pure functions compared with worked values, whole
 * pictures rendered off screen and probed at single points, and a live widget grabbed on screen.
 * The expected colours are computed here by a small model, a gradient projected on the diagonal
 * and a linear blend, so a probe checks the painter against separate arithmetic. The probes carry
 * small per-channel tolerances for rounding and antialiasing. Two pieces of state outlive a test:
 * the wallpaper image cache, cleared before its entries are counted, and the shared appearance,
 * set before the widget is shown and put back to its default afterwards.
 */
#include "KitTestSupport.h"

#include "kit/Gradients.h"
#include "kit/ImageCache.h"
#include "kit/KitEnvironment.h"
#include "kit/Shapes.h"
#include "kit/WallpaperBackground.h"

#include <QTest>

#include <numbers>

// The popover's wallpaper: the motif lattice and the veil as pure rules, each design drawn and probed at
// named points, the photo's fill, the cache, and a picture of every design for a person to look at.

Q_DECLARE_METATYPE(ColorScheme)
Q_DECLARE_METATYPE(WallpaperChoice)
Q_DECLARE_METATYPE(WallpaperCell)

namespace {

// designGradientAt measures its diagonal with this size, so its answers hold only for pictures
// drawn at the popover's size.
constexpr QSizeF popover(390, 570);
// Pixels per point: the 390 by 570 popover becomes a 780 by 1140 image.
constexpr qreal retina = 2;

// Plain source-over blending per channel, with alpha from 0 (below unchanged) to 1 (over alone).
// The alpha stored in either colour is ignored and the result is opaque, so a veil's strength has
// to be passed separately. Red under white at 0.64 gives red 1, green 0.64 and blue 0.64.
QColor mix(const QColor& below, const QColor& over, qreal alpha)
{
    return QColor::fromRgbF(float(below.redF() * (1 - alpha) + over.redF() * alpha),
                            float(below.greenF() * (1 - alpha) + over.greenF() * alpha),
                            float(below.blueF() * (1 - alpha) + over.blueF() * alpha));
}

QColor unitColor(const WallpaperColor& c)
{
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
}

// The design's own gradient at a point of the popover, top-leading to bottom-trailing.
QColor designGradientAt(WallpaperChoice choice, QPointF point)
{
    // The first two colours are read without a check, so this must be called with a choice that
    // has at least two.
    const QList<WallpaperColor> colors = wallpaperChoiceColors(choice);
    // Projects the point on the diagonal and divides by the diagonal's squared length: 0 at the
    // origin and 1 at (390, 570). The top-right corner (390, 0) gives 152100 / 477000, about 0.32,
    // not one half, because the popover is taller than wide.
    const qreal t = (point.x() * popover.width() + point.y() * popover.height()) /
                    (popover.width() * popover.width() + popover.height() * popover.height());
    return colorAt(evenStops({unitColor(colors[0]), unitColor(colors[1])}), t);
}

// Renders straight to an image at the retina scale. The test of the cached paint uses this picture
// as its reference.
QImage draw(const ZuvWallpaperBackground& background, ColorScheme scheme, QSizeF size = popover)
{
    return renderWallpaperBackground(background, size, retina, scheme);
}

// A background with the popover's default colours and ground but an empty photo. Tests that want a
// picture for the photo choice assign photoImage themselves; one test leaves it empty to see the
// fallback.
ZuvWallpaperBackground design(WallpaperChoice choice, bool veil = false)
{
    return {choice, QImage(), popoverWallpaperColors(), veil, ZuvColor::ground};
}

// A landscape photo twice as wide as high: red on the left half, blue on the right.
QImage halvesPhoto()
{
    // Scaled to fill the popover, this becomes 1140 by 570 with its left edge at -375, so the
    // change from red to blue falls at -375 + 570 = 195, the middle of the view. Probes on either
    // side of 195 therefore show whether the crop is centred.
    QImage photo(QSize(800, 400), QImage::Format_RGB32);
    photo.fill(Qt::red);
    QPainter p(&photo);
    p.fillRect(QRect(400, 0, 400, 400), Qt::blue);
    return photo;
}

// The top of the gallery photo's sky.
const QColor galleryPhotoSky(0x2B, 0x3A, 0x78);

// Something that looks like a photo for the gallery: a dusk sky, hills and a sun.
QImage galleryPhoto()
{
    QImage photo(QSize(1600, 1200), QImage::Format_RGB32);
    QPainter p(&photo);
    p.setRenderHint(QPainter::Antialiasing);
    // The first stop is also the colour the gallery test expects at the corner, so the sky has to
    // start exactly at the photo's top edge.
    QLinearGradient sky(0, 0, 0, 1200);
    sky.setColorAt(0, galleryPhotoSky);
    sky.setColorAt(0.6, QColor(0xF0, 0x8A, 0x5D));
    p.fillRect(photo.rect(), sky);
    p.setBrush(QColor(0xFF, 0xD8, 0x6B));
    // Without this the sun and the hills would get the painter's default black outline.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(1100, 620), 160, 160);
    p.setBrush(QColor(0x2E, 0x5E, 0x3A));
    // Both hill ellipses run below the photo's 1200 pixels, so only their upper arcs show.
    p.drawEllipse(QRectF(-300, 800, 1400, 900));
    p.setBrush(QColor(0x1F, 0x45, 0x2A));
    p.drawEllipse(QRectF(600, 860, 1400, 900));
    return photo;
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot whose name ends
// in _data fills the table for the slot of the same name, which then runs once for each row.
class TestKitWallpaper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void latticeCells_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<WallpaperCell>("expected");
        // The expected cells follow two rules. The centre is (76 * column, 76 * row), moved right
        // by 34.2 when row + column is even. The size factor is 0.84 plus 0.1 times |7 * row + 11
        // * column| mod 3, so row 0, column 1 gives 11 mod 3 = 2 and 1.04.
        QTest::newRow("0, 0: shifted, smallest") << 0 << 0 << WallpaperCell{{34.2, 0}, 0.84};
        QTest::newRow("0, 1: 11 mod 3 = 2") << 0 << 1 << WallpaperCell{{76, 0}, 1.04};
        QTest::newRow("1, 0: 7 mod 3 = 1") << 1 << 0 << WallpaperCell{{0, 76}, 0.94};
        // Negative indices need the absolute value before the remainder: in C++ the remainder of a
        // negative number is zero or negative, which could give a factor below 0.84.
        QTest::newRow("-1, -1: |-18| mod 3 = 0") << -1 << -1 << WallpaperCell{{-41.8, -76}, 0.84};
        QTest::newRow("2, 4: shifted, 58 mod 3 = 1") << 2 << 4 << WallpaperCell{{76 * 4 + 34.2, 152}, 0.94};
        QTest::newRow("2, 3: not shifted, 47 mod 3 = 2") << 2 << 3 << WallpaperCell{{76 * 3, 152}, 1.04};
        QTest::newRow("-1, 2: |-7 + 22| mod 3 = 0") << -1 << 2 << WallpaperCell{{152, -76}, 0.84};
    }

    void latticeCells()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(WallpaperCell, expected);
        const WallpaperCell cell = wallpaperCell(row, column);
        // An absolute tolerance for x, which carries the rounding of the shift. QCOMPARE on
        // doubles is relative, and would reject even a tiny error where the expected value is 0.
        QVERIFY2(std::abs(cell.center.x() - expected.center.x()) < 1e-9,
                 qPrintable(QString::number(cell.center.x())));
        QCOMPARE(cell.center.y(), expected.center.y());
        QCOMPARE(cell.scale, expected.scale);
    }

    void latticeCoversTheCanvasAndOneCellBeyond_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("count");
        // The counts fit indices from -1 through the length divided by 76, rounded up, plus one.
        // 390 / 76 = 5.13 gives columns -1 to 7, nine of them; 570 / 76 = 7.5 gives rows -1 to 9,
        // eleven.
        QTest::newRow("the popover: 9 by 11") << popover << 99;
        QTest::newRow("zero size: -1 through 1 both ways") << QSizeF(0, 0) << 9;
        // An exact multiple is not rounded up further: 76 / 76 = 1 gives -1 through 2, four each
        // way.
        QTest::newRow("exactly one cell") << QSizeF(76, 76) << 16;
        QTest::newRow("a settings tile") << QSizeF(96, 64) << 20;
    }

    void latticeCoversTheCanvasAndOneCellBeyond()
    {
        QFETCH(QSizeF, size);
        QFETCH(int, count);
        const std::vector<WallpaperCell> cells = wallpaperCells(size);
        // Checked first because a failed QCOMPARE leaves the function, so the element accesses
        // below never meet a list that is too short.
        QCOMPARE(int(cells.size()), count);
        // Rows are the outer loop, from row -1.
        QCOMPARE(cells.front(), wallpaperCell(-1, -1));
        QCOMPARE(cells[1], wallpaperCell(-1, 0));
    }

    void veil_data()
    {
        QTest::addColumn<WallpaperChoice>("choice");
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("bottom");
        // Builds the expected shade by the same setAlphaF rounding a QColor applies, since the
        // comparison of two colours in the test is exact.
        auto alpha = [](Qt::GlobalColor base, qreal a) {
            QColor c(base);
            c.setAlphaF(float(a));
            return c;
        };
        // The strength depends on the look and on whether the choice is the photo, which gets the
        // heavier veil in both looks. One design per look represents the rest. The bottom is
        // stronger than the top in the four rows.
        QTest::newRow("dark photo") << WallpaperChoice::photo << ColorScheme::dark << alpha(Qt::black, 0.56)
                                    << alpha(Qt::black, 0.70);
        QTest::newRow("dark design") << WallpaperChoice::starglow << ColorScheme::dark
                                     << alpha(Qt::black, 0.46) << alpha(Qt::black, 0.62);
        QTest::newRow("light photo") << WallpaperChoice::photo << ColorScheme::light << alpha(Qt::white, 0.64)
                                     << alpha(Qt::white, 0.76);
        QTest::newRow("light design") << WallpaperChoice::sweethearts << ColorScheme::light
                                      << alpha(Qt::white, 0.55) << alpha(Qt::white, 0.67);
    }

    void veil()
    {
        QFETCH(WallpaperChoice, choice);
        QFETCH(ColorScheme, scheme);
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        const std::optional<ReadabilityVeil> veil = readabilityVeil(choice, true, scheme);
        QVERIFY(veil.has_value());
        QCOMPARE(veil->top, top);
        QCOMPARE(veil->bottom, bottom);
        // The same choice and look without the request must give no veil at all, rather than one
        // with zero alpha.
        QVERIFY(!readabilityVeil(choice, false, scheme));
    }

    void classicNeverHasAVeil()
    {
        // The rule is asked with the veil requested, so an empty answer comes from the choice and
        // not from the flag.
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
            QVERIFY(!readabilityVeil(WallpaperChoice::zuvClassic, true, scheme));
        // Drawn: the same picture with and without asking.
        const QImage asked = draw(design(WallpaperChoice::zuvClassic, true), ColorScheme::light);
        const QImage notAsked = draw(design(WallpaperChoice::zuvClassic, false), ColorScheme::light);
        for (QPointF point : {QPointF(5, 5), QPointF(195, 285), QPointF(385, 565)})
            QCOMPARE(kittest::pixelAt(asked, point), kittest::pixelAt(notAsked, point));
    }

    void motifPaths()
    {
        // Placed away from the origin and not square, so a path that ignores the rectangle's
        // position or swaps width and height would fail.
        const QRectF rect(10, 20, 28, 26);
        const QPainterPath heart = wallpaperHeartPath(rect);
        QCOMPARE(heart.elementAt(0).x, rect.center().x());
        QCOMPARE(heart.elementAt(0).y, rect.bottom());
        // Its lobes reach the rectangle's sides and top; its dip sits 0.28 of the height below the top.
        QVERIFY(std::abs(heart.boundingRect().left() - rect.left()) < 0.01);
        QVERIFY(std::abs(heart.boundingRect().right() - rect.right()) < 0.01);
        QVERIFY(heart.boundingRect().top() > rect.top());
        // The dip lies at 20 + 0.28 * 26 = 27.28 on the centre line. One unit below it, at 28.28,
        // is inside the heart, and one unit above, at 26.28, is in the notch between the lobes.
        QVERIFY(heart.contains(QPointF(rect.center().x(), rect.top() + 0.28 * 26 + 1)));
        QVERIFY(!heart.contains(QPointF(rect.center().x(), rect.top() + 0.28 * 26 - 1)));

        const QRectF square(0, 0, 100, 100);
        const QPainterPath star = starPath(square.center(), 5, 50, wallpaper_pattern::starInnerRadius * 100);
        // Five points and five notches make ten corners, and the return to the start is the
        // eleventh element.
        QCOMPARE(star.elementCount(), 11);
        QVERIFY(std::abs(star.elementAt(0).x - 50) < 1e-9);
        QVERIFY(std::abs(star.elementAt(0).y - 0) < 1e-9);
        // The points reach half the width, the notches 0.21 of it.
        const QRectF bounds = star.boundingRect();
        // With one point straight up, the widest pair lies 18 degrees above the horizontal, so the
        // width is 100 * cos 18°, about 95.1. The two lowest points are 36 degrees off straight
        // down, which puts the bottom at 50 + 50 * cos 36°, about 90.45, not at 100.
        QVERIFY(std::abs(bounds.width() - 100 * std::cos(std::numbers::pi / 10)) < 1e-6);
        QVERIFY(std::abs(bounds.bottom() - (50 + 50 * std::cos(std::numbers::pi / 5))) < 1e-6);
        QVERIFY(std::abs(QLineF(QPointF(50, 50), star.elementAt(1)).length() - 21) < 1e-9);
    }

    void photoFillsAndCrops_data()
    {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<QRectF>("expected");
        // The larger of the two scales wins: 390 / 800 = 0.49 against 570 / 400 = 1.425, so the
        // photo becomes 1140 by 570. The 750 extra points are split evenly, which gives the left
        // edge -375.
        QTest::newRow("wide photo, tall view")
            << QSizeF(800, 400) << QRectF(0, 0, 390, 570) << QRectF(-375, 0, 1140, 570);
        // Here the width decides, 200 / 300 against 100 / 900. The height becomes 600, and the top
        // is 10 + (100 - 600) / 2 = -240, so the target's own offset has to be included.
        QTest::newRow("tall photo, wide view")
            << QSizeF(300, 900) << QRectF(10, 10, 200, 100) << QRectF(10, -240, 200, 600);
        QTest::newRow("same aspect") << QSizeF(78, 114) << QRectF(0, 0, 390, 570) << QRectF(0, 0, 390, 570);
    }

    void photoFillsAndCrops()
    {
        QFETCH(QSizeF, image);
        QFETCH(QRectF, target);
        QFETCH(QRectF, expected);
        const QRectF fill = aspectFillRect(image, target);
        QVERIFY2(std::abs(fill.left() - expected.left()) < 1e-6 &&
                     std::abs(fill.top() - expected.top()) < 1e-6 &&
                     std::abs(fill.width() - expected.width()) < 1e-6 &&
                     std::abs(fill.height() - expected.height()) < 1e-6,
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(fill.left())
                                .arg(fill.top())
                                .arg(fill.width())
                                .arg(fill.height())));
        // The property behind the numbers: no part of the target may stay uncovered. QRectF counts
        // shared edges as contained, which the row with the same aspect needs.
        QVERIFY(fill.contains(target));
    }

    void classicGradientOverTheGround_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }

    void classicGradientOverTheGround()
    {
        QFETCH(ColorScheme, scheme);
        // The veil is requested on purpose: the colours expected below contain none, so the
        // request must have no effect in either look.
        const QImage image = draw(design(WallpaperChoice::zuvClassic, true), scheme);
        QVERIFY(!image.hasAlphaChannel());
        const QColor ground = ZuvColor::ground.resolve(scheme);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {0, 0}), ground, 2);
        // The far corner: the partner's wash at a quarter over the ground.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {389.5, 569.5}),
                          mix(ground, ZuvColor::themWash.resolve(scheme), 0.25), 3);
    }

    void designsDrawTheirMotifs_data()
    {
        QTest::addColumn<WallpaperChoice>("choice");
        QTest::addColumn<QPointF>(
            "offset"); // from the centre of cell (1, 1), in multiples of its size factor
        QTest::addColumn<QColor>("paint");
        QTest::addColumn<qreal>("alpha"); // of the motif within the group, before the pattern's opacity
        const QColor white(Qt::white);
        QTest::newRow("sweethearts: heart") << WallpaperChoice::sweethearts << QPointF(0, 0) << white << 0.72;
        QTest::newRow("sillyKittens: head")
            << WallpaperChoice::sillyKittens << QPointF(0, 6) << white << 0.78;
        // Two layers at 0.78 overlap here. Each lets 0.22 through, together 0.22 * 0.22 = 0.048,
        // so the group covers 0.952 before the pattern's opacity is applied once to the whole.
        // Applying that opacity to each shape separately would give a different colour.
        QTest::newRow("sillyKittens: ear under the head")
            << WallpaperChoice::sillyKittens << QPointF(-5.98, -8.74) << white << 1 - 0.22 * 0.22;
        QTest::newRow("daydream: body under the large puff")
            << WallpaperChoice::daydream << QPointF(8, -2) << white << 1 - 0.26 * 0.26;
        QTest::newRow("daydream: body alone") << WallpaperChoice::daydream << QPointF(14, 5) << white << 0.74;
        QTest::newRow("bubblegum: ring") << WallpaperChoice::bubblegum << QPointF(15.5, 0) << white << 0.68;
        // An alpha of 0 makes the expected colour the bare gradient, so this row fails if the ring
        // is filled.
        QTest::newRow("bubblegum: hollow middle")
            << WallpaperChoice::bubblegum << QPointF(0, 4) << white << 0.0;
        QTest::newRow("starglow: star")
            << WallpaperChoice::starglow << QPointF(0, 0) << QColor::fromRgbF(1.0f, 0.8f, 0.32f) << 0.86;
    }

    void designsDrawTheirMotifs()
    {
        QFETCH(WallpaperChoice, choice);
        QFETCH(QPointF, offset);
        QFETCH(QColor, paint);
        QFETCH(qreal, alpha);
        const QImage image = draw(design(choice), ColorScheme::light);
        QVERIFY(!image.hasAlphaChannel());
        const WallpaperCell cell = wallpaperCell(1, 1);
        // Guards the offsets of the table, which are multiplied by this factor. Cell (1, 1) has an
        // even sum, so its centre is (76 + 34.2, 76) = (110.2, 76), and the ring's offset of 15.5
        // lands at x = 110.2 + 13.02 = 123.22.
        QCOMPARE(cell.scale, 0.84);
        const QPointF point = cell.center + offset * cell.scale;
        const QColor expected =
            mix(designGradientAt(choice, point), paint, alpha * wallpaper_pattern::opacity);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, point), expected, 4);
        // Between motifs the design's gradient shows plainly: the top-left corner is its first colour.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {1, 1}), designGradientAt(choice, {1, 1}), 3);
    }

    void stampedPatternMatchesDrawingInPlace_data()
    {
        QTest::addColumn<WallpaperChoice>("choice");
        QTest::addColumn<qreal>("scale");
        // The choices that have a motif pattern, at a whole and at a fractional scale. At 1.25 the
        // 76 point spacing is 95 pixels, but the 34.2 point shift is 42.75, so motifs fall between
        // pixels.
        for (WallpaperChoice choice :
             {WallpaperChoice::sweethearts, WallpaperChoice::sillyKittens, WallpaperChoice::daydream,
              WallpaperChoice::bubblegum, WallpaperChoice::starglow}) {
            const QByteArray name = json::rawValue(choice).toUtf8();
            QTest::addRow("%s at 2", name.constData()) << choice << 2.0;
            QTest::addRow("%s at 1.25", name.constData()) << choice << 1.25;
        }
    }

    // Stamping each motif is only a faster way to the same picture.
    void stampedPatternMatchesDrawingInPlace()
    {
        QFETCH(WallpaperChoice, choice);
        QFETCH(qreal, scale);
        auto pattern = [&](PatternDrawing drawing) {
            return kittest::render(popover.toSize(), scale, [&](QPainter& p) {
                // Shifted by a fraction of a pixel, as a tile inside a sheet may be.
                p.translate(0.3, 0.7);
                // One point smaller each way, so that the shifted pattern, ending at 389.3 and
                // 569.7, still fits the canvas.
                paintWallpaperPattern(p, choice, popover - QSizeF(1, 1), drawing);
            });
        };
        const QImage stamped = pattern(PatternDrawing::stamped);
        const QImage direct = pattern(PatternDrawing::direct);
        int largest = 0;
        for (int y = 0; y < stamped.height(); ++y)
            for (int x = 0; x < stamped.width(); ++x) {
                const QRgb a = stamped.pixel(x, y);
                const QRgb b = direct.pixel(x, y);
                largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        // The largest difference of any channel at any pixel, not an average, so one misplaced
        // motif is enough to fail. Two steps are allowed for the extra rounding of stamping.
        QVERIFY2(largest <= 2, qPrintable(QString::number(largest)));
        // Two empty pictures would also match, so this makes sure that something was drawn.
        QVERIFY(kittest::coverage(stamped) > 1000);
    }

    void veilOverDesignsAndPhoto_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }

    void veilOverDesignsAndPhoto()
    {
        QFETCH(ColorScheme, scheme);
        const QColor base = scheme == ColorScheme::dark ? QColor(Qt::black) : QColor(Qt::white);
        // A design's corner, top and bottom.
        const QImage veiled = draw(design(WallpaperChoice::daydream, true), scheme);
        const ReadabilityVeil designVeil = *readabilityVeil(WallpaperChoice::daydream, true, scheme);
        // The probe is in the top row of pixels, where the veil has its top strength; further down
        // the alpha moves towards the bottom value.
        KIT_COMPARE_COLOR(
            kittest::pixelAt(veiled, {1, 0}),
            mix(designGradientAt(WallpaperChoice::daydream, {1, 0}), base, designVeil.top.alphaF()), 4);
        // The photo: red on the left, blue on the right, cropped rather than letterboxed; the veil on top.
        ZuvWallpaperBackground photo = design(WallpaperChoice::photo, true);
        photo.photoImage = halvesPhoto();
        const QImage image = draw(photo, scheme);
        const ReadabilityVeil photoVeil = *readabilityVeil(WallpaperChoice::photo, true, scheme);
        // In the dark look red becomes 1 - 0.56 = 0.44 of full strength; in the light look red
        // stays full while green and blue rise to 0.64. A letterboxed photo would be 195 points
        // high and leave this corner to the ground colour.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {0, 0}), mix(Qt::red, base, photoVeil.top.alphaF()), 4);
        // x = 180 and x = 210 lie 15 points to either side of the colour change at 195, so a crop
        // that is off centre by more than that is noticed.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {180, 0}), mix(Qt::red, base, photoVeil.top.alphaF()), 4);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {210, 569.5}),
                          mix(Qt::blue, base, photoVeil.bottom.alphaF()), 4);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {389.5, 569.5}),
                          mix(Qt::blue, base, photoVeil.bottom.alphaF()), 4);
        // Without the veil: the photo's own colours.
        photo.addsReadabilityVeil = false;
        const QImage plain = draw(photo, scheme);
        KIT_COMPARE_COLOR(kittest::pixelAt(plain, {100, 300}), QColor(Qt::red), 2);
        KIT_COMPARE_COLOR(kittest::pixelAt(plain, {300, 300}), QColor(Qt::blue), 2);
    }

    void photoChoiceWithoutAPhotoShowsTheDefaultColours()
    {
        const QImage image = draw(design(WallpaperChoice::photo, true), ColorScheme::light);
        const ReadabilityVeil veil = *readabilityVeil(WallpaperChoice::photo, true, ColorScheme::light);
        // The veil follows the choice and not what was drawn: the photo's white at 0.64, over the
        // ground where the default gradient begins.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {0, 0}),
                          mix(ZuvColor::ground.resolve(ColorScheme::light), Qt::white, veil.top.alphaF()), 3);
    }

    void cachedPaintMatchesAndRendersOnce()
    {
        ImageCache& cache = wallpaperImageCache();
        // The cache is shared by the whole process and may hold pictures of earlier tests; the
        // counts below are absolute, so it has to start empty.
        cache.clear();
        const ZuvWallpaperBackground background = design(WallpaperChoice::starglow, true);
        auto paint = [&](ColorScheme scheme) {
            return kittest::render(popover.toSize(), retina, [&](QPainter& p) {
                paintWallpaperBackground(p, QRectF(QPointF(), popover), background, scheme);
            });
        };
        // The first paint adds the entry and the second must reuse it, so the count stays at 1.
        // Comparing the two with no tolerance shows that painting from a fresh entry and from a
        // stored one gives the same pixels.
        const QImage first = paint(ColorScheme::dark);
        QCOMPARE(cache.count(), 1);
        const QImage second = paint(ColorScheme::dark);
        QCOMPARE(cache.count(), 1);
        const QImage direct = draw(background, ColorScheme::dark);
        // The probes take in a corner, the centre of a star and a place near the bottom where the
        // veil is stronger, so the gradient, the pattern and the veil are compared.
        const WallpaperCell cell = wallpaperCell(2, 2);
        for (QPointF point : {QPointF(3, 3), cell.center, QPointF(200, 560)}) {
            KIT_COMPARE_COLOR(kittest::pixelAt(second, point), kittest::pixelAt(direct, point), 1);
            KIT_COMPARE_COLOR(kittest::pixelAt(first, point), kittest::pixelAt(second, point), 0);
        }
        // The look, the size and the resolution are inputs of the picture.
        paint(ColorScheme::light);
        QCOMPARE(cache.count(), 2);
        // Size and scale change together here, from 390 by 570 at 2 to 96 by 64 at 1, and add one
        // entry.
        kittest::render(QSize(96, 64), 1, [&](QPainter& p) {
            paintWallpaperBackground(p, QRectF(0, 0, 96, 64), background, ColorScheme::light);
        });
        QCOMPARE(cache.count(), 3);
        // A new photo is a new picture; the same photo is not.
        ZuvWallpaperBackground photo = design(WallpaperChoice::photo, true);
        photo.photoImage = halvesPhoto();
        auto paintPhoto = [&](const ZuvWallpaperBackground& bg) {
            return kittest::render(QSize(96, 64), 1, [&](QPainter& p) {
                paintWallpaperBackground(p, QRectF(0, 0, 96, 64), bg, ColorScheme::light);
            });
        };
        // Both calls hand over the same image, so together they add one entry: from 3 to 4.
        paintPhoto(photo);
        paintPhoto(photo);
        QCOMPARE(cache.count(), 4);
        // Same size and settings with the halves swapped, so nothing but the image's content tells
        // this picture from the one before. Taking the old entry would leave the count at 4 and
        // show red on the left.
        photo.photoImage = halvesPhoto().mirrored(true, false);
        const QImage mirrored = paintPhoto(photo);
        QCOMPARE(cache.count(), 5);
        // The light veil lifts red and blue alike, so the check asks only which is larger at the
        // left edge.
        QVERIFY(kittest::pixelAt(mirrored, {2, 32}).blue() > kittest::pixelAt(mirrored, {2, 32}).red());
    }

    void viewFollowsTheLook()
    {
        // Starts from the default appearance, which counts as light, whatever an earlier test left
        // behind.
        KitEnvironment::shared().setAppearance(SystemAppearance{});
        ZuvWallpaperView view(design(WallpaperChoice::bubblegum, true));
        view.resize(96, 64);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPointF corner(1, 1);
        // designGradientAt assumes the popover's size, so this small view is compared with the
        // gradient's first colour. At (1, 1) of 96 by 64 the gradient has gone 160 / 13312, about
        // 1 percent, which the tolerance absorbs.
        const QColor gradient = unitColor(wallpaperChoiceColors(WallpaperChoice::bubblegum).front());
        const auto veilTop = [](ColorScheme scheme) {
            return readabilityVeil(WallpaperChoice::bubblegum, true, scheme)->top;
        };
        const QImage light = view.grab().toImage();
        KIT_COMPARE_COLOR(kittest::pixelAt(light, corner),
                          mix(gradient, Qt::white, veilTop(ColorScheme::light).alphaF()), 5);
        KitEnvironment::shared().setAppearance(SystemAppearance{ColorScheme::dark, false, false, false});
        // The same view is grabbed again without being rebuilt or given a new background, so the
        // changed picture can come only from the appearance. grab renders the widget at once, with
        // no need to wait for a paint event.
        const QImage dark = view.grab().toImage();
        KIT_COMPARE_COLOR(kittest::pixelAt(dark, corner),
                          mix(gradient, Qt::black, veilTop(ColorScheme::dark).alphaF()), 5);
        KitEnvironment::shared().setAppearance(SystemAppearance{});
    }

    void zeroSizeDrawsNothing()
    {
        QImage image(QSize(10, 10), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // The empty rectangle lies inside the image, so a stray stamp or fill would show up in the
        // coverage.
        paintWallpaperBackground(p, QRectF(5, 5, 0, 0), design(WallpaperChoice::sweethearts, true),
                                 ColorScheme::light);
        paintWallpaperPattern(p, WallpaperChoice::sweethearts, QSizeF(0, 0));
        // The painter has to be finished before the image is read.
        p.end();
        QCOMPARE(kittest::coverage(image), 0.0);
    }

    void gallery_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<bool>("veil");
        QTest::newRow("light") << ColorScheme::light << false;
        QTest::newRow("light, veiled") << ColorScheme::light << true;
        QTest::newRow("dark") << ColorScheme::dark << false;
        QTest::newRow("dark, veiled") << ColorScheme::dark << true;
    }

    // Every choice at the popover's size, for a person to look at.
    void gallery()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(bool, veil);
        const QImage photo = galleryPhoto();
        const QString look = scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (WallpaperChoice choice : allWallpaperChoices) {
            ZuvWallpaperBackground background = design(choice, veil);
            if (choice == WallpaperChoice::photo)
                background.photoImage = photo;
            const QImage image = draw(background, scheme);
            // Look and veil are part of the name, so the four rows do not overwrite one another's
            // pictures.
            const QString name =
                QStringLiteral("wallpaper-%1-%2%3.png")
                    .arg(json::rawValue(choice), look, veil ? QStringLiteral("-veil") : QString());
            QVERIFY(kittest::saveArtifact(image, name));
            // Nothing is left undrawn.
            QCOMPARE(image.size(), (popover * retina).toSize());
            QVERIFY(!image.hasAlphaChannel());

            if (choice == WallpaperChoice::zuvClassic) {
                // The default design never takes a veil, whatever was asked.
                QCOMPARE(image, draw(design(choice, false), scheme));
                continue;
            }
            // Near the top-leading corner, between the motifs: the picture's own colour (the photo's sky, or
            // the design's gradient, the same in both looks), under the veil when one was asked for.
            const QPointF corner(1, 1);
            // The photo is scaled by 570 / 1200 = 0.475, so y = 1 is about 2 pixels down its sky,
            // and the next stop is 720 pixels down. Red, the channel that changes most, moves by
            // 197 * 2.1 / 720, about 0.6, well within the tolerance.
            QColor expected =
                choice == WallpaperChoice::photo ? galleryPhotoSky : designGradientAt(choice, corner);
            if (veil) {
                const std::optional<ReadabilityVeil> shade = readabilityVeil(choice, true, scheme);
                QVERIFY(shade);
                expected =
                    mix(expected, scheme == ColorScheme::dark ? Qt::black : Qt::white, shade->top.alphaF());
            }
            KIT_COMPARE_COLOR(kittest::pixelAt(image, corner), expected, 3);
        }
    }
};

// Supplies main with the application object the widget test needs. The moc output is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestKitWallpaper)
#include "tst_kitwallpaper.moc"
