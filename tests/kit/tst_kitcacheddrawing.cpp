// Cached drawings and their banded copy: the copy puts the same pixels where a plain copy would, at the pixel
// grid and under a scale; a drawing renders once per key; a ball tilted inside its picture matches one drawn
// turned; a spinner is never kept.
#include "KitTestSupport.h"

#include "kit/CachedDrawing.h"
#include "kit/Cards.h"
#include "kit/Shapes.h"

#include <QPainter>
#include <QTest>

namespace {

constexpr qreal retina = 2;

QImage canvas(const QSize& size, qreal ratio = retina)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    return image;
}

// A picture tall enough to be copied in several bands, different on every row and column.
QImage stripes(const QSize& logical, qreal ratio)
{
    QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor((x * 7) % 256, (y * 3) % 256, (x + y) % 256, 255));
    return image;
}

// Pixels that differ by more than `tolerance` in any channel.
int differing(const QImage& a, const QImage& b, int tolerance)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > tolerance || std::abs(p.green() - q.green()) > tolerance ||
                std::abs(p.blue() - q.blue()) > tolerance || std::abs(p.alpha() - q.alpha()) > tolerance)
                ++count;
        }
    return count;
}

// The file a kept card's picture is saved to: what, which look, which scheme, which ratio.
QString cardArtifactName(const QString& what, bool raised, ColorScheme scheme, qreal ratio)
{
    return QStringLiteral("%1-%2-%3-%4x.png")
        .arg(what, raised ? QStringLiteral("raised") : QStringLiteral("soft"), kittest::schemeName(scheme))
        .arg(ratio);
}

} // namespace

class TestKitCachedDrawing : public QObject
{
    Q_OBJECT

private:
    // The card rows: each ratio, each colour scheme, a soft card and a raised one.
    static void addCardRows()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<bool>("raised");
        for (const qreal ratio : {1.0, 1.5, 2.0})
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
                for (const bool raised : {false, true})
                    QTest::addRow("%gx, %s, %s", ratio, qPrintable(kittest::schemeName(scheme)),
                                  raised ? "raised" : "soft")
                        << ratio << scheme << raised;
    }

private Q_SLOTS:
    void init() { sharedImageCache().clear(); }

    void bandsCopyWhatOneCopyWould_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("on the grid") << QPointF(10, 20) << 1.0 << retina;
        QTest::newRow("between pixels, snapped") << QPointF(10.25, 20.25) << 1.0 << retina;
        QTest::newRow("scaled down") << QPointF(10, 20) << 0.9 << retina;
        QTest::newRow("scaled up") << QPointF(4, 6) << 1.3 << retina;
        // Fractional ratios: a band's edge falls inside a point, but on a whole device pixel.
        QTest::newRow("on the grid at 1.25") << QPointF(10, 20) << 1.0 << 1.25;
        QTest::newRow("between pixels at 1.25") << QPointF(10.3, 20.5) << 1.0 << 1.25;
        QTest::newRow("on the grid at 1.5") << QPointF(10, 20) << 1.0 << 1.5;
        QTest::newRow("between pixels at 1.5") << QPointF(10.1, 20.9) << 1.0 << 1.5;
        QTest::newRow("at 1") << QPointF(10.4, 20.6) << 1.0 << 1.0;
    }
    void bandsCopyWhatOneCopyWould()
    {
        QFETCH(QPointF, at);
        QFETCH(qreal, scale);
        QFETCH(qreal, ratio);
        const QImage picture = stripes(QSize(60, 150), ratio); // 150 to 300 device rows: three to five bands
        QImage banded = canvas(QSize(120, 240), ratio);
        QImage plain = canvas(QSize(120, 240), ratio);
        {
            QPainter painter(&banded);
            painter.scale(scale, scale);
            drawImageInBands(painter, at, picture);
        }
        {
            QPainter painter(&plain);
            painter.scale(scale, scale);
            // On the pixel grid the banded copy lands where the corner rounds to.
            QPointF corner = at;
            if (scale == 1.0)
                corner = QPointF(std::round(at.x() * ratio), std::round(at.y() * ratio)) / ratio;
            painter.drawImage(QRectF(corner, picture.deviceIndependentSize()), picture);
        }
        QCOMPARE(differing(banded, plain, 2), 0);
        // Every row of the picture arrived: the last one too.
        const QPoint lastRow = QPointF((at + QPointF(30, 149.4)) * scale * ratio).toPoint();
        QVERIFY(banded.pixelColor(lastRow) != QColor(Qt::white));
    }

    void aDrawingIsRenderedAtItsScale_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("half") << 0.5;
        QTest::newRow("0.86") << 0.86;
        QTest::newRow("1.25") << 1.25;
        QTest::newRow("2") << 2.0;
    }

    // Below one pixel a unit too: the drawing fills the image as much as it fills its area.
    void aDrawingIsRenderedAtItsScale()
    {
        QFETCH(qreal, scale);
        const QImage image =
            cachedDrawing(ImageCacheKey("test-scale"), QRectF(-10, -10, 100, 40), scale,
                          [](QPainter& p) { p.fillRect(QRectF(-10, -10, 50, 40), Qt::red); });
        QCOMPARE(image.devicePixelRatio(), scale);
        // The left half of the area is red, the right half empty.
        QCOMPARE(image.pixelColor(int(45 * scale), int(20 * scale)), QColor(Qt::red));
        QCOMPARE(image.pixelColor(int(55 * scale), int(20 * scale)).alpha(), 0);
        QCOMPARE(image.pixelColor(int(2 * scale), int(38 * scale)), QColor(Qt::red));
    }

    void aDrawingRendersOncePerKey()
    {
        int renders = 0;
        QImage image = canvas(QSize(40, 40));
        QPainter painter(&image);
        const auto draw = [&](QPainter& p) {
            ++renders;
            p.fillRect(QRectF(0, 0, 10, 10), Qt::red);
        };
        const QRectF area(-2, -2, 14, 14);
        paintCached(painter, ImageCacheKey("test-square").add(1), area, QPointF(5, 5), draw);
        paintCached(painter, ImageCacheKey("test-square").add(1), area, QPointF(20, 20), draw);
        QCOMPARE(renders, 1);
        paintCached(painter, ImageCacheKey("test-square").add(2), area, QPointF(20, 20), draw);
        QCOMPARE(renders, 2);
        // A painter twice as fine asks for its own picture.
        QImage finer = canvas(QSize(40, 40), 4);
        QPainter finerPainter(&finer);
        paintCached(finerPainter, ImageCacheKey("test-square").add(1), area, QPointF(5, 5), draw);
        QCOMPARE(renders, 3);
        painter.end();
        // The drawing's own origin goes to `at`: its square covers (5, 5) to (15, 15).
        QCOMPARE(image.pixelColor(QPoint(6, 6) * int(retina)), QColor(Qt::red));
        QCOMPARE(image.pixelColor(QPoint(14, 14) * int(retina)), QColor(Qt::red));
        QCOMPARE(image.pixelColor(QPoint(16, 16) * int(retina)), QColor(Qt::white));
    }

    void aTiltedBallMatchesOneDrawnTurned_data()
    {
        QTest::addColumn<qreal>("tilt");
        QTest::addColumn<bool>("sealed");
        QTest::newRow("upright, open") << 0.0 << false;
        QTest::newRow("tilted, sealed") << 7.5 << true;
        QTest::newRow("tilted back, open") << -9.0 << false;
    }
    void aTiltedBallMatchesOneDrawnTurned()
    {
        QFETCH(qreal, tilt);
        QFETCH(bool, sealed);
        const RorazodovBallLook look{QColor(0x5250C9), sealed};
        const RorazodovArtworkFace face{QStringLiteral("🌷"), false, true, QImage()};
        const QRectF frame(20, 20, 46, 46);
        QImage cached = canvas(QSize(90, 90));
        QImage direct = canvas(QSize(90, 90));
        {
            QPainter painter(&cached);
            paintCachedBall(painter, frame, look, face, ColorScheme::light, 0, tilt);
        }
        {
            QPainter painter(&direct);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                   QPainter::SmoothPixmapTransform);
            painter.translate(frame.center());
            painter.rotate(tilt);
            painter.translate(-frame.center());
            paintRorazodovBall(painter, frame, look, face, ColorScheme::light);
        }
        // The same ball, pixel for pixel but for a few at its edge.
        const int apart = differing(cached, direct, 8);
        QVERIFY2(apart <= 10, qPrintable(QString::number(apart)));
        const int kept = sharedImageCache().count();
        QVERIFY(kept >= 1); // the picture is kept...
        {
            QPainter painter(&cached);
            paintCachedBall(painter, frame.translated(3, 0), look, face, ColorScheme::light, 0, tilt);
        }
        QCOMPARE(sharedImageCache().count(), kept); // ...and moving the ball reuses it.
    }

    // A card copied as nine slices of one small cached picture looks as the card drawn afresh: its shadow,
    // fill and outline, in each look, at each ratio, tall and short; the picture is smaller than the card,
    // and a card of the same look and size elsewhere copies it again.
    void aKeptCardLooksAsTheCardDrawnAfresh_data() { addCardRows(); }
    void aKeptCardLooksAsTheCardDrawnAfresh()
    {
        QFETCH(qreal, ratio);
        QFETCH(ColorScheme, scheme);
        QFETCH(bool, raised);
        const CardLook look = raised ? ZuvCardStyle{0, true}.look() : SoftCard{}.look();
        // A tall card, a short one (sliced along its width only) and one kept whole (too small to slice).
        const QList<QRectF> cards{QRectF(40, 40, 354, 439), QRectF(40, 530, 354, 97),
                                  QRectF(440, 40, 60, 44)};
        const QSize size(560, 680);
        const QColor background = scheme == ColorScheme::dark ? QColor(0x2A2628) : QColor(0xFBF7F8);
        const auto drawn = [&](const std::function<void(QPainter&, const QRectF&)>& paint) {
            return kittest::render(
                size, ratio,
                [&](QPainter& p) {
                    for (const QRectF& card : cards)
                        paint(p, card);
                },
                background);
        };
        // Drawn afresh on the device pixels nearest to it, as the kept card is (half a pixel off at 1.5x).
        const auto onPixels = [ratio](const QRectF& card) {
            const auto snap = [ratio](qreal value) { return std::round(value * ratio) / ratio; };
            return QRectF(snap(card.x()), snap(card.y()), snap(card.width()), snap(card.height()));
        };
        const QImage fresh =
            drawn([&](QPainter& p, const QRectF& card) { paintCard(p, onPixels(card), look, scheme); });
        sharedImageCache().clear();
        const QImage kept =
            drawn([&](QPainter& p, const QRectF& card) { paintCachedCard(p, card, look, scheme); });
        QVERIFY(kittest::saveArtifact(kept,
                                      cardArtifactName(QStringLiteral("kept-cards"), raised, scheme, ratio)));
        // A kept card is drawn over the page as one picture, a fresh one as a shadow and then a surface: the
        // two blends round apart by a level or two.
        QCOMPARE(differing(kept, fresh, 2), 0);
        // What is kept for all three is smaller than the tall card alone.
        QVERIFY(sharedImageCache().pixels() < qint64(354 * 439 * ratio * ratio));
        // Drawn again, the same cards copy what is kept.
        const int pictures = sharedImageCache().count();
        kittest::render(size, ratio, [&](QPainter& p) {
            for (const QRectF& card : cards)
                paintCachedCard(p, card.translated(0.3, 1), look, scheme);
        });
        QCOMPARE(sharedImageCache().count(), pictures);
    }

    // A card's fill and outline copied as slices of their kept pictures put the pixels the surface drawn
    // afresh puts, over any page, in each look, at each ratio, tall, short and too small to slice; a card
    // between device pixels (at 1.5x) is drawn where it is. The pictures are smaller than a card, and cards
    // of the same look elsewhere copy them again.
    void aKeptCardSurfaceIsTheSurfaceDrawnAfresh_data() { addCardRows(); }
    void aKeptCardSurfaceIsTheSurfaceDrawnAfresh()
    {
        QFETCH(qreal, ratio);
        QFETCH(ColorScheme, scheme);
        QFETCH(bool, raised);
        const CardLook look = raised ? ZuvCardStyle{0, true}.look() : SoftCard{}.look();
        const QList<QRectF> cards{QRectF(40, 40, 354, 439), QRectF(40, 530, 354, 97), QRectF(440, 40, 60, 44),
                                  QRectF(441, 121, 97, 203)};
        const QSize size(560, 680);
        // Over a page that is not plain, so that every blend shows its rounding.
        const QImage page = stripes(size, ratio);
        const auto drawn = [&](const std::function<void(QPainter&, const QRectF&)>& paint) {
            QImage image = page;
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            for (const QRectF& card : cards)
                paint(painter, card);
            return image;
        };
        const QImage fresh =
            drawn([&](QPainter& p, const QRectF& card) { paintCardSurface(p, card, look, scheme); });
        sharedImageCache().clear();
        const QImage kept =
            drawn([&](QPainter& p, const QRectF& card) { paintCachedCardSurface(p, card, look, scheme); });
        QVERIFY(kittest::saveArtifact(
            kept, cardArtifactName(QStringLiteral("kept-card-surfaces"), raised, scheme, ratio)));
        // The fill and the outline blend over the page as they do drawn there: at 2x to the very pixels; at
        // 1x a corner's curve, rasterised elsewhere, may cover a pixel of it a level or two apart.
        QCOMPARE(differing(kept, fresh, ratio == 2 ? 0 : 2), 0);
        if (ratio != 1.5) {
            QVERIFY(sharedImageCache().count() > 0);
            QVERIFY(sharedImageCache().pixels() < qint64(97 * 203 * ratio * ratio));
        }
        // Drawn again elsewhere, the same cards copy what is kept.
        const int pictures = sharedImageCache().count();
        drawn([&](QPainter& p, const QRectF& card) {
            paintCachedCardSurface(p, card.translated(20, 6), look, scheme);
        });
        QCOMPARE(sharedImageCache().count(), pictures);
        // A plate of a control's corners filled the same way.
        const QColor plate = look.fill.resolve(scheme);
        const QImage freshPlates = drawn([&](QPainter& p, const QRectF& card) {
            p.fillPath(continuousRoundedRect(card, card_metrics::controlCornerRadius), plate);
        });
        const QImage keptPlates = drawn([&](QPainter& p, const QRectF& card) {
            paintCachedRoundedRectFill(p, card, card_metrics::controlCornerRadius, plate);
        });
        QCOMPARE(differing(keptPlates, freshPlates, ratio == 2 ? 0 : 2), 0);
    }

    void aSpinnerIsDrawnAfresh()
    {
        const RorazodovArtworkFace loading{QStringLiteral("🌷"), true, false, QImage()};
        QCOMPARE(loading.content(), ArtworkContent::spinner);
        QImage image = canvas(QSize(60, 60));
        QPainter painter(&image);
        const int before = sharedImageCache().count();
        paintCachedBall(painter, QRectF(5, 5, 46, 46), {QColor(0x5250C9), false}, loading, ColorScheme::light,
                        0.5);
        // Only the shared pieces a ball is made of (its shadow) may be kept; no picture of the whole.
        for (int i = 0; i < 3; ++i)
            paintCachedBall(painter, QRectF(5, 5, 46, 46), {QColor(0x5250C9), false}, loading,
                            ColorScheme::light, 0.5 + i);
        QVERIFY(sharedImageCache().count() - before <= 1);
    }
};

QTEST_MAIN(TestKitCachedDrawing)
#include "tst_kitcacheddrawing.moc"
