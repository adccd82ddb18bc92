/*
 * Checks the symbol catalogue from several sides: which names it knows, the geometry of each shape
 * on its 24-unit grid, the pixels that come out in one or several colours, the row widths, and the
 * store of built shapes. Most pixel tests go through one helper that fixes point size and
 * resolution, then measure the ink or sample single points. The built shapes are state shared by
 * the whole run, so a test that counts them or wants them freshly built must give them back first.
 * The last test paints the whole catalogue from two threads and compares the result with a
 * single-threaded run.
 */
#include "KitTestSupport.h"

#include "kit/Symbols.h"

#include <QPainter>
#include <QTest>

#include <latch>
#include <thread>

namespace {

// Every system symbol a screen of the application names.
const QStringList namedByScreens{
    QStringLiteral("arrow.clockwise"),
    QStringLiteral("arrow.right"),
    QStringLiteral("bell.fill"),
    QStringLiteral("checkmark"),
    QStringLiteral("checkmark.circle.fill"),
    QStringLiteral("chevron.left"),
    QStringLiteral("chevron.right"),
    QStringLiteral("circle.hexagongrid.fill"),
    QStringLiteral("clock.badge.exclamationmark.fill"),
    QStringLiteral("clock.fill"),
    QStringLiteral("doc.on.doc"),
    QStringLiteral("exclamationmark.circle.fill"),
    QStringLiteral("eye.fill"),
    QStringLiteral("face.smiling"),
    QStringLiteral("gearshape.fill"),
    QStringLiteral("gift"),
    QStringLiteral("heart"),
    QStringLiteral("heart.fill"),
    QStringLiteral("house.fill"),
    QStringLiteral("link.badge.plus"),
    QStringLiteral("lock.fill"),
    QStringLiteral("paintpalette.fill"),
    QStringLiteral("paperplane.fill"),
    QStringLiteral("person.2.circle.fill"),
    QStringLiteral("person.2.fill"),
    QStringLiteral("person.crop.circle"),
    QStringLiteral("person.crop.circle.badge.plus"),
    QStringLiteral("photo"),
    QStringLiteral("photo.on.rectangle.angled"),
    QStringLiteral("plus"),
    QStringLiteral("rectangle.portrait.and.arrow.right"),
    QStringLiteral("rectangle.split.2x1.fill"),
    QStringLiteral("sparkle"),
    QStringLiteral("sparkles"),
    QStringLiteral("square.grid.3x3.fill"),
    QStringLiteral("trash"),
    QStringLiteral("tray.and.arrow.down.fill"),
    QStringLiteral("tray.fill"),
};

// Sizes and sample positions in the tests are in logical points; at a ratio of 2 each point is two
// device pixels, so pixel measures are divided by dpr before they are compared with points.
constexpr qreal pointSize = 20;
constexpr qreal dpr = 2;

QImage renderSymbol(const QString& name, FontWeight weight, const SymbolColors& colors)
{
    return Symbols::render(name, pointSize, weight, colors, dpr);
}

} // namespace

class TestKitSymbols : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogueCoversTheScreens()
    {
        // The message carries the name, so a failure tells which symbol is absent from the
        // catalogue.
        for (const QString& name : namedByScreens)
            QVERIFY2(Symbols::contains(name), qPrintable(name));
        // An unknown name is answered with false and an empty shape, so a caller can ask for one
        // without checking first.
        QVERIFY(!Symbols::contains(QStringLiteral("no.such.symbol")));
        QVERIFY(Symbols::shape(QStringLiteral("no.such.symbol"), FontWeight::regular).isEmpty());
        const QStringList names = Symbols::names();
        QVERIFY(std::is_sorted(names.begin(), names.end()));
    }

    void everySymbolDrawsInsideItsBox_data()
    {
        QTest::addColumn<QString>("name");
        // The rows come from the catalogue itself, not from the list above, so a newly added
        // symbol is tested without a change here.
        for (const QString& name : Symbols::names())
            QTest::newRow(qPrintable(name)) << name;
    }

    void everySymbolDrawsInsideItsBox()
    {
        QFETCH(QString, name);
        // Thicker strokes push the ink outwards, so a shape that fits at regular weight can still
        // leave its box at black; both are checked.
        for (FontWeight weight : {FontWeight::regular, FontWeight::black}) {
            const SymbolShape shape = Symbols::shape(name, weight);
            QVERIFY(!shape.isEmpty());
            const QRectF bounds = shape.bounds();
            // The ink must keep half a unit clear of each side of the 24-unit grid: from 0.5 to
            // 23.5 both ways.
            QVERIFY2(QRectF(0.5, 0.5, 23, 23).contains(bounds),
                     qPrintable(QStringLiteral("%1 ink %2,%3 %4x%5")
                                    .arg(name)
                                    .arg(bounds.x())
                                    .arg(bounds.y())
                                    .arg(bounds.width())
                                    .arg(bounds.height())));
            // Big enough to read: most symbols span most of the grid one way or the other.
            QVERIFY2(std::max(bounds.width(), bounds.height()) > 14, qPrintable(name));
        }
        // The box is rounded up to whole device pixels, so a fractional box size never loses its
        // last column.
        const QImage image = renderSymbol(name, FontWeight::regular, SymbolColors::monochrome(Qt::black));
        QCOMPARE(image.width(), int(std::ceil(Symbols::boxSize(pointSize) * dpr)));
        // Coverage over the pixel count is the inked share of the picture: below 6% the symbol is
        // all but blank, above 80% it is nearly a solid block.
        const double ink = kittest::coverage(image) / (image.width() * image.height());
        QVERIFY2(ink > 0.06 && ink < 0.8, qPrintable(QStringLiteral("%1 covers %2").arg(name).arg(ink)));
    }

    void heavierWeightsDrawThickerLines_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name :
             {QStringLiteral("heart"), QStringLiteral("chevron.left"), QStringLiteral("plus"),
              QStringLiteral("trash"), QStringLiteral("doc.on.doc")})
            QTest::newRow(qPrintable(name)) << name;
    }

    void heavierWeightsDrawThickerLines()
    {
        QFETCH(QString, name);
        const double light =
            kittest::coverage(renderSymbol(name, FontWeight::light, SymbolColors::monochrome(Qt::black)));
        const double bold =
            kittest::coverage(renderSymbol(name, FontWeight::bold, SymbolColors::monochrome(Qt::black)));
        // The margin of 30% keeps a mere difference in antialiasing from passing as a heavier
        // line.
        QVERIFY2(bold > light * 1.3, qPrintable(QStringLiteral("%1 vs %2").arg(bold).arg(light)));
    }

    void filledVariantsCarryMoreInk()
    {
        const auto ink = [](const QString& name) {
            return kittest::coverage(
                renderSymbol(name, FontWeight::regular, SymbolColors::monochrome(Qt::black)));
        };
        QVERIFY(ink(QStringLiteral("heart.fill")) > 2 * ink(QStringLiteral("heart")));
    }

    void holesAreTransparent()
    {
        const QImage gear = renderSymbol(QStringLiteral("gearshape.fill"), FontWeight::regular,
                                         SymbolColors::monochrome(Qt::black));
        // pixelAt takes logical points, hence the division by dpr after halving the pixel size.
        const QPointF centre(gear.width() / 2.0 / dpr, gear.height() / 2.0 / dpr);
        QCOMPARE(kittest::pixelAt(gear, centre).alpha(), 0);
        // The body around the hole is solid.
        QCOMPARE(kittest::pixelAt(gear, centre + QPointF(Symbols::boxSize(pointSize) * 5.5 / 24, 0)).alpha(),
                 255);
    }

    void inlaysCutInOneColourAndPaintInTwo()
    {
        const QString name = QStringLiteral("checkmark.circle.fill");
        // Points per grid unit, so that the sample positions below can be written in the grid's
        // own coordinates.
        const qreal unit = Symbols::boxSize(pointSize) / 24;
        const QPointF tickCorner(10.7 * unit, 15.4 * unit); // on the tick's bend
        const QPointF disc(12 * unit, 4 * unit);            // on the disc, away from the tick
        const QImage mono =
            renderSymbol(name, FontWeight::bold, SymbolColors::monochrome(QColor(40, 40, 40)));
        // With a single colour the tick could not be told from the disc, so it is cut out and the
        // background shows through.
        QCOMPARE(kittest::pixelAt(mono, tickCorner).alpha(), 0);
        KIT_COMPARE_COLOR(kittest::pixelAt(mono, disc), QColor(40, 40, 40), 1);

        const QColor coral(242, 87, 110);
        // The first palette colour goes to the tick, the second to the disc.
        const QImage two = renderSymbol(name, FontWeight::bold, SymbolColors::palette(Qt::white, coral));
        KIT_COMPARE_COLOR(kittest::pixelAt(two, tickCorner), QColor(Qt::white), 2);
        KIT_COMPARE_COLOR(kittest::pixelAt(two, disc), coral, 1);

        // From one colour the hierarchical look makes two levels: the tick stays opaque and the
        // disc drops to about half, 128 of 255, with 2 allowed for rounding.
        const QImage layered =
            renderSymbol(name, FontWeight::bold, SymbolColors::hierarchical(QColor(0, 0, 200)));
        QCOMPARE(kittest::pixelAt(layered, tickCorner).alpha(), 255);
        QVERIFY(std::abs(kittest::pixelAt(layered, disc).alpha() - 128) <= 2);
    }

    void paintCentresTheSymbol()
    {
        const QImage image = kittest::render(QSize(60, 60), dpr, [](QPainter& p) {
            Symbols::paint(p, QPointF(30, 30), QStringLiteral("circle.hexagongrid.fill"), pointSize,
                           FontWeight::regular, SymbolColors::monochrome(Qt::black));
        });
        const QRect ink = kittest::inkBounds(image);
        // QRect::center works on whole pixels and falls slightly short of the true middle: ink
        // over pixels 40 to 79 gives 59, or 29.5 points instead of 30. That is half a point on
        // each axis, which the limit of 1.5 on their sum allows for.
        const QPointF inkCentre(ink.center().x() / dpr, ink.center().y() / dpr);
        QVERIFY((inkCentre - QPointF(30, 30)).manhattanLength() < 1.5);
        // The disc spans 20 of 24 units of a 24 pt box.
        QVERIFY(std::abs(ink.width() / dpr - Symbols::boxSize(pointSize) * 20 / 24) < 1.5);
    }

    void rowWidthFollowsTheInk()
    {
        // A row gives a narrow symbol only the room its ink needs, so the chevron must take well
        // under the width of the round clock, and neither a full box.
        const qreal chevron = Symbols::rowWidth(QStringLiteral("chevron.left"), pointSize, FontWeight::bold);
        const qreal circle = Symbols::rowWidth(QStringLiteral("clock.fill"), pointSize, FontWeight::bold);
        QVERIFY(chevron < circle * 0.6);
        QVERIFY(circle <= Symbols::boxSize(pointSize));
        QCOMPARE(Symbols::rowWidth(QStringLiteral("no.such.symbol"), pointSize, FontWeight::bold), 0.0);
    }

    // Measuring a symbol's row builds the symbol and keeps it for the frame that draws it: one shape kept,
    // whose ink gives the width at any size; given back, it is built again the same.
    void measuringARowKeepsItsSymbolForDrawing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<FontWeight>("weight");
        QTest::newRow("sparkles") << QStringLiteral("sparkles") << FontWeight::bold;
        QTest::newRow("grid") << QStringLiteral("square.grid.3x3.fill") << FontWeight::bold;
        QTest::newRow("chevron, light") << QStringLiteral("chevron.right") << FontWeight::light;
        QTest::newRow("chevron, black") << QStringLiteral("chevron.right") << FontWeight::black;
    }

    void measuringARowKeepsItsSymbolForDrawing()
    {
        QFETCH(QString, name);
        QFETCH(FontWeight, weight);
        // Earlier tests leave shapes behind; without this the count below would not start from
        // zero.
        Symbols::releaseShapes();
        const qreal first = Symbols::rowWidth(name, pointSize, weight);
        QCOMPARE(Symbols::cachedShapeCount(), 1);
        const SymbolShape shape = Symbols::shape(name, weight);
        // Still one: asking for the shape finds the one that measuring built instead of adding a
        // second.
        QCOMPARE(Symbols::cachedShapeCount(), 1);
        const qreal unit = Symbols::boxSize(pointSize) / symbol_metrics::grid;
        // The width is the ink plus a side bearing on both sides, in grid units, turned into
        // points. Nothing in it is a fixed number of points, so twice the size gives exactly twice
        // the width.
        QCOMPARE(first, (shape.bounds().width() + 2 * symbol_metrics::sideBearing) * unit);
        QCOMPARE(Symbols::rowWidth(name, 2 * pointSize, weight), 2 * first);

        Symbols::releaseShapes();
        QCOMPARE(Symbols::cachedShapeCount(), 0);
        QCOMPARE(Symbols::rowWidth(name, pointSize, weight), first);
        QCOMPARE(Symbols::cachedShapeCount(), 1);
    }

    // Two threads painting the same symbols at once (the main thread and a pool task preparing a machine)
    // each fill paths of their own: every round gives the shapes back so both meet freshly built ones, and
    // both draw exactly what one thread alone draws. A path shared between them would have its fill data
    // built by both at once, unlocked (a sanitizer reports the converter one of them leaks).
    void twoThreadsPaintTheSameSymbolsAsOneDoes()
    {
        const QStringList names = Symbols::names();
        // Each call has an image, a painter and a result list of its own; the two threads share
        // only the name list, which they just read, and whatever Symbols hands out.
        const auto paintAll = [&names] {
            QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
            QList<QImage> drawn;
            for (const QString& name : names) {
                // One image serves all symbols, so the previous one has to be wiped first.
                image.fill(Qt::transparent);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                // Stretches the grid over the 64 pixels, so the layers can be filled in their own
                // coordinates.
                p.scale(image.width() / symbol_metrics::grid, image.height() / symbol_metrics::grid);
                for (const SymbolLayer& layer : Symbols::shape(name, FontWeight::semibold).layers)
                    p.fillPath(layer.area, Qt::black);
                p.end();
                // A deep copy, so clearing the image for the next symbol leaves the stored picture
                // alone.
                drawn << image.copy();
            }
            return drawn;
        };
        Symbols::releaseShapes();
        const QList<QImage> alone = paintAll();
        QCOMPARE(alone.size(), names.size());
        constexpr int rounds = 6;
        for (int round = 0; round < rounds; ++round) {
            // Done while no worker is running, so the shapes are not taken away from a thread that
            // is painting.
            Symbols::releaseShapes();
            // Holds both threads until the other has arrived. Otherwise the main thread could
            // build many shapes before the worker even starts, and the two would hardly overlap. A
            // latch opens only once, so each round needs a new one.
            std::latch start(2);
            QList<QImage> other;
            std::thread worker([&] {
                start.arrive_and_wait();
                other = paintAll();
            });
            start.arrive_and_wait();
            const QList<QImage> mine = paintAll();
            // Must come before the comparisons: the worker writes its list until it ends, and a
            // failing QCOMPARE returns from the function, where destroying a thread not yet joined
            // would terminate the program.
            worker.join();
            QCOMPARE(mine, alone);
            QCOMPARE(other, alone);
        }
    }
};

// The class is declared in a source file, so the code moc generates for it has to be included
// below, after the class definition.
QTEST_MAIN(TestKitSymbols)
#include "tst_kitsymbols.moc"
