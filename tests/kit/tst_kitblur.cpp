#include "KitTestSupport.h"

#include "kit/Blur.h"
#include "kit/Cards.h"
#include "kit/Layer.h"
#include "kit/Shadow.h"
#include "kit/Shapes.h"

#include <QTest>
#include <QWidget>

namespace {

QImage alphaSquare(int canvas, QRect square)
{
    QImage image(canvas, canvas, QImage::Format_Alpha8);
    image.fill(0);
    QPainter p(&image);
    p.fillRect(square, Qt::black);
    return image;
}

double alphaSum(const QImage& image)
{
    double total = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            total += line[x];
    }
    return total / 255.0;
}

int alphaAt(const QImage& alpha8, int x, int y)
{
    return alpha8.constScanLine(y)[x];
}

// The largest difference of any channel of any pixel between two images of one size.
int largestChannelDifference(const QImage& one, const QImage& other)
{
    int largest = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y), b = other.pixel(x, y);
            for (const int shift : {0, 8, 16, 24})
                largest = std::max(largest, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
        }
    return largest;
}

} // namespace

class TestKitBlur : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boxesApproachTheGaussianVariance_data()
    {
        QTest::addColumn<qreal>("sigma");
        for (qreal sigma : {1.0, 2.0, 3.7, 9.0, 18.0, 40.0})
            QTest::newRow(qPrintable(QString::number(sigma))) << sigma;
    }

    void boxesApproachTheGaussianVariance()
    {
        QFETCH(qreal, sigma);
        const auto halves = boxHalfWidthsForGauss(sigma);
        const qreal variance = boxesVariance(halves);
        // Odd box widths change the variance in steps of (4w + 4) / 12 from the narrower width w: the boxes
        // come within half a step of σ².
        const int narrow = 2 * *std::min_element(halves.begin(), halves.end()) + 1;
        QVERIFY2(std::abs(variance - sigma * sigma) <= (narrow + 1) / 6.0 + 1e-9,
                 qPrintable(QStringLiteral("variance %1 for sigma %2").arg(variance).arg(sigma)));
        if (sigma >= 3)
            QVERIFY(std::abs(variance - sigma * sigma) / (sigma * sigma) < 0.1);
        QVERIFY(*std::max_element(halves.begin(), halves.end()) -
                    *std::min_element(halves.begin(), halves.end()) <=
                1);
    }

    void noBlurWithoutSigma()
    {
        const auto halves = boxHalfWidthsForGauss(0);
        QCOMPARE(halves, (std::array<int, 3>{0, 0, 0}));
        QImage image = alphaSquare(20, QRect(5, 5, 10, 10));
        const QImage before = image;
        blurImage(image, 0);
        QCOMPARE(image, before);
    }

    void blurKeepsCoverage()
    {
        QImage image = alphaSquare(200, QRect(90, 90, 20, 20));
        blurImage(image, 6);
        QVERIFY2(std::abs(alphaSum(image) - 400) < 400 * 0.01, qPrintable(QString::number(alphaSum(image))));
        // Symmetric about the square's centre.
        QCOMPARE(alphaAt(image, 70, 100), alphaAt(image, 129, 100));
        QCOMPARE(alphaAt(image, 100, 70), alphaAt(image, 100, 129));
    }

    void blurSpreadsAsFarAsItsRadius_data()
    {
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("card shadow at 1x") << 18.0 << 1.0;
        QTest::newRow("card shadow at 2x") << 18.0 << 2.0;
        QTest::newRow("small at 2x") << 4.0 << 2.0;
    }

    void blurSpreadsAsFarAsItsRadius()
    {
        QFETCH(qreal, radius);
        QFETCH(qreal, dpr);
        const int spread = blurSpreadPixels(radius, dpr);
        QCOMPARE(spread, int(std::ceil(radius * 0.5 * 3 * dpr)));
        // A square much larger than the blur, so its edge is half covered.
        const int side = 2 * spread + 40;
        const int canvas = 4 * spread + side;
        const QRect square(2 * spread, 2 * spread, side, side);
        QImage image = alphaSquare(canvas, square);
        blurImage(image, radius * blur_model::sigmaPerRadius * dpr);
        const int y = square.center().y();
        // Visible well inside the spread, gone beyond it.
        QVERIFY(alphaAt(image, square.left() - spread / 3, y) > 20);
        QVERIFY(alphaAt(image, square.left() - spread - 1, y) <= 1);
        QVERIFY(alphaAt(image, square.right() + spread + 1, y) <= 1);
        // The edge itself is half covered.
        QVERIFY(std::abs(alphaAt(image, square.left(), y) - 128) < 24);
    }

    void premultipliedBlurKeepsItsColour()
    {
        QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.fillRect(QRect(30, 30, 20, 20), QColor(200, 40, 90));
        }
        blurImage(image, 4);
        const QColor soft = image.pixelColor(27, 40);
        QVERIFY(soft.alpha() > 30 && soft.alpha() < 220);
        KIT_COMPARE_COLOR(QColor(soft.red(), soft.green(), soft.blue()), QColor(200, 40, 90), 4);
    }

    void edgesFadeOrExtend()
    {
        QImage faded(60, 60, QImage::Format_ARGB32_Premultiplied);
        faded.fill(QColor(20, 40, 200));
        QImage extended = faded;
        blurImage(faded, 5, BlurEdge::transparent);
        blurImage(extended, 5, BlurEdge::extend);
        QVERIFY(faded.pixelColor(0, 0).alpha() < 128);
        QCOMPARE(faded.pixelColor(30, 30).alpha(), 255);
        KIT_COMPARE_COLOR(extended.pixelColor(0, 0), QColor(20, 40, 200), 1);
        KIT_COMPARE_COLOR(extended.pixelColor(59, 30), QColor(20, 40, 200), 1);
    }

    void otherFormatsAreBlurredAsPremultiplied()
    {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setDevicePixelRatio(2);
        blurImage(image, 2);
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(image.devicePixelRatio(), 2.0);
    }

    void shadowBleedCoversBlurAndOffset()
    {
        const QMarginsF bleed = shadowBleed(card_shadows::raised);
        // Spread 3σ = 27 points; the shadow moves 8 down.
        QCOMPARE(bleed.top(), 19.0);
        QCOMPARE(bleed.bottom(), 35.0);
        QCOMPARE(bleed.left(), 27.0);
        QCOMPARE(bleed.right(), 27.0);
    }

    void cardShadowFallsBelow()
    {
        const QRectF card(60, 60, 200, 100);
        const QImage image = kittest::render(QSize(320, 240), 2, [&](QPainter& p) {
            paintRoundedRectShadow(p, card, 20, card_shadows::raised, ColorScheme::light);
        });
        const int above = kittest::pixelAt(image, {160, card.top() - 6}).alpha();
        const int below = kittest::pixelAt(image, {160, card.bottom() + 6}).alpha();
        QVERIFY2(below > above, qPrintable(QStringLiteral("below %1 above %2").arg(below).arg(above)));
        // Under the middle of the card the shadow has its full strength: black at 10 %.
        QVERIFY(std::abs(kittest::pixelAt(image, {160, 110}).alpha() - 26) <= 2);
        // Nothing beyond its reach.
        QCOMPARE(kittest::pixelAt(image, {160, card.top() - 22}).alpha(), 0);
        QCOMPARE(kittest::pixelAt(image, {card.right() + 30, 110}).alpha(), 0);
    }

    void cachedAndDirectShadowsAgree()
    {
        const QRectF card(40, 30, 120, 80);
        const ShadowStyle style{SystemColor::black.withOpacity(0.3), 12, {0, 4}};
        const QImage cached = kittest::render(QSize(200, 160), 2, [&](QPainter& p) {
            paintRoundedRectShadow(p, card, 20, style, ColorScheme::light);
        });
        const QImage direct = kittest::render(QSize(200, 160), 2, [&](QPainter& p) {
            paintShadow(p, continuousRoundedRect(card, 20), style, ColorScheme::light);
        });
        for (QPointF probe : {QPointF(100, 70), QPointF(100, 118), QPointF(30, 70), QPointF(165, 40)})
            KIT_COMPARE_COLOR(kittest::pixelAt(cached, probe), kittest::pixelAt(direct, probe), 2);
    }

    // A rounded rectangle's shadow drawn from a small tile looks as the shape's shadow blurred whole: under
    // the whole rectangle (a see-through card shows its middle), or only outside it for an opaque one.
    void slicedShadowMatchesTheWholeOne_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("cornerRadius");
        QTest::addColumn<bool>("opaque");
        for (const qreal scale : {1.0, 1.5, 2.0})
            for (const qreal radius : {0.0, 12.0, 20.0})
                for (const bool opaque : {false, true})
                    QTest::addRow("%gx, corners %g, %s", scale, radius, opaque ? "opaque" : "see-through")
                        << scale << radius << opaque;
    }
    void slicedShadowMatchesTheWholeOne()
    {
        QFETCH(qreal, scale);
        QFETCH(qreal, cornerRadius);
        QFETCH(bool, opaque);
        const ShadowStyle style{SystemColor::black.withOpacity(0.28), 22, {0, 6}};
        const QRectF card(40, 40, 260, 320);
        const QImage whole = kittest::render(QSize(340, 420), scale, [&](QPainter& p) {
            paintShadow(p, continuousRoundedRect(card, cornerRadius), style, ColorScheme::light);
        });
        ImageCache::clearAll();
        const QImage sliced = kittest::render(QSize(340, 420), scale, [&](QPainter& p) {
            if (opaque)
                paintOpaqueRoundedRectShadow(p, card, cornerRadius, style, ColorScheme::light);
            else
                paintRoundedRectShadow(p, card, cornerRadius, style, ColorScheme::light);
        });
        // Drawn from the tile: no image of the whole shadow was made.
        const int spread = blurSpreadPixels(style.radius, scale);
        const qint64 wholePixels =
            qint64(card.width() * scale + 2 * spread) * qint64(card.height() * scale + 2 * spread);
        QCOMPARE(sharedImageCache().count(), 1);
        QVERIFY(sharedImageCache().pixels() < wholePixels / 2);
        // What is kept is the blurred tile itself, no picture of it drawn again: the shadow of a square as
        // wide as the corners' reach on both sides and a pixel between, and its spread all round.
        const int reach =
            int(std::ceil((spread / scale + cornerRadius * continuous_corner::extent) * scale - 1e-6)) + 1;
        const qint64 tile = 2 * reach + 1 + 2 * spread;
        QCOMPARE(sharedImageCache().pixels(), tile * tile);
        QCOMPARE(sliced.size(), whole.size());
        const QRect covered(QPointF(card.topLeft() * scale).toPoint(),
                            QPointF(card.bottomRight() * scale).toPoint());
        int largest = 0;
        int shadowed = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                if (opaque && covered.contains(x, y))
                    continue;
                const QRgb a = whole.pixel(x, y), b = sliced.pixel(x, y);
                largest = std::max({largest, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b))});
                shadowed += qAlpha(a) > 0 ? 1 : 0;
            }
        QVERIFY(shadowed > 1000);
        QVERIFY2(largest <= 1, qPrintable(QStringLiteral("largest difference %1").arg(largest)));
        if (!opaque) {
            // Under the middle: the colour at full strength.
            QCOMPARE(qAlpha(sliced.pixel(covered.center())), qRound(0.28 * 255));
        } else {
            QCOMPARE(qAlpha(sliced.pixel(covered.center())), 0);
        }
    }

    // A shape's shadow is its coverage blurred whole and tinted: to the level for a narrow blur, within
    // three levels of an opaque colour for a wide one (worked out on half the pixels each way; the kit's
    // shadows are at most a sixth opaque, where that is half a level), at every ratio and wherever the shape
    // starts between pixels.
    void aShapesShadowIsItsCoverageBlurredWhole_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("tolerance");
        for (const qreal scale : {1.0, 1.5, 2.0})
            for (const QPointF at : {QPointF(0, 0), QPointF(3.3, 7.75)}) {
                QTest::addRow("%gx at %g,%g, narrow", scale, at.x(), at.y()) << scale << 3.0 << at << 0;
                QTest::addRow("%gx at %g,%g, wide", scale, at.x(), at.y()) << scale << 18.0 << at << 3;
                QTest::addRow("%gx at %g,%g, wider", scale, at.x(), at.y()) << scale << 32.0 << at << 3;
            }
    }
    void aShapesShadowIsItsCoverageBlurredWhole()
    {
        QFETCH(qreal, scale);
        QFETCH(qreal, radius);
        QFETCH(QPointF, at);
        QFETCH(int, tolerance);
        const ShadowStyle style{AdaptiveColor::fixed(QColor(255, 110, 80)), radius, {0, 6}};
        QPainterPath shape = continuousRoundedRect(QRectF(at, QSizeF(70, 45)), 14);
        shape.addEllipse(QRectF(at + QPointF(50, 30), QSizeF(40, 26)));
        QPointF origin;
        const QImage shadow = renderShadowImage(shape, style, ColorScheme::light, scale, &origin);

        QImage coverage(shadow.size(), QImage::Format_Alpha8);
        coverage.fill(0);
        {
            QPainter p(&coverage);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(-origin * scale);
            p.scale(scale, scale);
            p.fillPath(shape, Qt::black);
        }
        blurImage(coverage, radius * blur_model::sigmaPerRadius * scale);
        const QImage expected = tintedCoverage(coverage, style.color.resolve(ColorScheme::light));
        QCOMPARE(shadow.devicePixelRatio(), scale);
        QCOMPARE(origin * scale, (origin * scale).toPoint());
        const int largest = largestChannelDifference(expected, shadow);
        QVERIFY2(largest <= tolerance, qPrintable(QStringLiteral("largest difference %1").arg(largest)));
        // Dark under the shape, clear at the image's corner.
        QVERIFY(qAlpha(shadow.pixel(shadow.width() / 4, shadow.height() / 2)) > 80);
        QCOMPARE(qAlpha(shadow.pixel(0, 0)), 0);
    }

    // A rectangle between whole device pixels is sliced on the nearest ones: no picture of the whole shadow,
    // and a shadow that moved by under half a pixel.
    void aShadowOffThePixelGridIsSlicedOnTheNearestPixels()
    {
        ImageCache::clearAll();
        const ShadowStyle style{SystemColor::black.withOpacity(0.28), 22, {0, 6}};
        const QRectF card(40.25, 40, 260, 320);
        const QImage whole = kittest::render(QSize(340, 420), 2, [&](QPainter& p) {
            paintShadow(p, continuousRoundedRect(card, 12), style, ColorScheme::light);
        });
        const QImage drawn = kittest::render(QSize(340, 420), 2, [&](QPainter& p) {
            paintRoundedRectShadow(p, card, 12, style, ColorScheme::light);
        });
        const int spread = blurSpreadPixels(style.radius, 2);
        const qreal wholePixels = (card.width() * 2 + 2 * spread) * (card.height() * 2 + 2 * spread);
        QVERIFY(sharedImageCache().pixels() < wholePixels / 2);
        for (const QPointF probe : {QPointF(170, 200), QPointF(40, 200), QPointF(170, 370), QPointF(30, 30)})
            KIT_COMPARE_COLOR(kittest::pixelAt(drawn, probe), kittest::pixelAt(whole, probe), 2);
    }

    // The shadow added under an image in place is the image drawn over its own blurred, tinted and moved
    // silhouette, as two layers drawn one over the other make it: to the level for a narrow blur, within two
    // levels for a wide one (worked out on half the pixels).
    void aShadowAddedInPlaceIsTheImageOverItsShadow_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<qreal>("sigma");
        QTest::addColumn<int>("tolerance");
        const QList<std::tuple<const char*, QPoint, QColor>> shadows{
            {"under", QPoint(0, 0), QColor(255, 120, 90, 160)},
            {"down", QPoint(0, 4), QColor(0, 0, 0, 70)},
            {"up and left", QPoint(-5, -3), QColor(255, 255, 255, 90)},
            {"opaque tint", QPoint(3, 1), QColor(40, 200, 255)}};
        for (const auto& [name, offset, color] : shadows) {
            QTest::addRow("%s, narrow", name) << offset << color << 2.5 << 1;
            QTest::addRow("%s, wide", name) << offset << color << 4.5 << 2;
            QTest::addRow("%s, wider", name) << offset << color << 9.0 << 2;
            // Worked out on fewer pixels than half: within three levels, as every blur.
            QTest::addRow("%s, widest", name) << offset << color << 17.0 << 3;
        }
    }
    void aShadowAddedInPlaceIsTheImageOverItsShadow()
    {
        QFETCH(QPoint, offset);
        QFETCH(QColor, color);
        QFETCH(qreal, sigma);
        QFETCH(int, tolerance);
        // See-through and opaque parts, antialiased edges and a gradient.
        QImage content(120, 90, QImage::Format_ARGB32_Premultiplied);
        content.fill(Qt::transparent);
        {
            QPainter p(&content);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(30, 160, 90));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(20.5, 15.3, 50, 40));
            QLinearGradient fade(60, 0, 100, 0);
            fade.setColorAt(0, QColor(200, 40, 40, 220));
            fade.setColorAt(1, QColor(200, 40, 40, 0));
            p.setBrush(fade);
            p.drawRoundedRect(QRectF(55, 30, 45, 35), 8, 8);
        }
        QImage coverage = content.convertToFormat(QImage::Format_Alpha8);
        blurImage(coverage, sigma);
        QImage expected(content.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.drawImage(offset, tintedCoverage(coverage, color));
            p.drawImage(0, 0, content);
        }
        QImage shadowed = content;
        addShadowUnder(shadowed, sigma, color, offset);
        const int largest = largestChannelDifference(expected, shadowed);
        QVERIFY2(largest <= tolerance, qPrintable(QStringLiteral("largest difference %1").arg(largest)));
        // The shadow shows where the content leaves the image clear, and reaches no further than its blur.
        int shadowOnly = 0;
        for (int y = 0; y < content.height(); ++y)
            for (int x = 0; x < content.width(); ++x)
                shadowOnly += qAlpha(content.pixel(x, y)) == 0 && qAlpha(shadowed.pixel(x, y)) > 0 ? 1 : 0;
        QVERIFY(shadowOnly > 100);
        QCOMPARE(qAlpha(shadowed.pixel(118, 2)), 0);
    }

    // The one blur rule: worked out whole below 4 device pixels' deviation; from there on half the pixels
    // each way, or the fewest pixels (a power of two fewer each way, at most 64) that keep the blur 3 worked
    // pixels wide and spread it within 2.5 % of the whole blur's variance. Most blurs past 16 go further than
    // half.
    void blurReductionKeepsTheWorkedBlurLikeTheWholeOne()
    {
        QCOMPARE(blurReduction(0), 1);
        QCOMPARE(blurReduction(3.99), 1);
        QCOMPARE(blurReduction(4), 2);
        const auto spreadBy = [](qreal sigma, int k) {
            const qreal worked = boxesVariance(boxHalfWidthsForGauss(reducedBlurSigma(sigma, k)));
            return k * k * worked + k * k / 4.0;
        };
        int furtherThanHalf = 0, count = 0;
        for (qreal sigma = 4; sigma < 200; sigma += 0.25) {
            const int k = blurReduction(sigma);
            const QString row = QStringLiteral("sigma %1 by %2").arg(sigma).arg(k);
            QVERIFY2(k >= 2 && (k & (k - 1)) == 0 && k <= blur_model::largestReduction, qPrintable(row));
            const qreal whole = boxesVariance(boxHalfWidthsForGauss(sigma));
            if (k > 2) {
                QVERIFY2(sigma / k >= blur_model::finestWorkedSigma, qPrintable(row));
                QVERIFY2(std::abs(spreadBy(sigma, k) / whole - 1) <= blur_model::reducedVarianceTolerance,
                         qPrintable(row));
            }
            // No larger reduction would have done.
            for (int larger = std::max(4, 2 * k);
                 larger <= blur_model::largestReduction && sigma / larger >= blur_model::finestWorkedSigma;
                 larger *= 2)
                QVERIFY2(std::abs(spreadBy(sigma, larger) / whole - 1) > blur_model::reducedVarianceTolerance,
                         qPrintable(row));
            if (sigma >= 16) {
                ++count;
                furtherThanHalf += k > 2 ? 1 : 0;
            }
        }
        QVERIFY2(furtherThanHalf * 4 > count * 3,
                 qPrintable(QStringLiteral("%1 of %2").arg(furtherThanHalf).arg(count)));
    }

    // Reducing, blurring and sampling back up spreads an edge as far as the whole blur does, and leaves it
    // where it was, wherever it falls between worked pixels: across the edge the fall's variance is the whole
    // blur's within a sixteenth (the narrowest halved blur, 2 worked pixels, is furthest off), its middle
    // within a fifth of a pixel of the whole blur's.
    void aReducedBlurSpreadsAsTheWholeOne_data()
    {
        QTest::addColumn<qreal>("sigma");
        QTest::addColumn<int>("edge");
        for (const qreal sigma : {4.0, 6.0, 9.0, 13.0, 20.0, 41.0})
            for (const int edge : {150, 151, 153})
                QTest::addRow("sigma %g, edge at %d", sigma, edge) << sigma << edge;
    }
    void aReducedBlurSpreadsAsTheWholeOne()
    {
        QFETCH(qreal, sigma);
        QFETCH(int, edge);
        QVERIFY(blurReduction(sigma) > 1);
        QImage whole(300, 160, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter p(&whole);
            p.fillRect(QRect(10, 0, edge - 10, 160), Qt::white);
        }
        QImage reduced = whole;
        blurImage(whole, sigma);
        blurImageByRule(reduced, sigma);
        QCOMPARE(reduced.size(), whole.size());
        QCOMPARE(reduced.format(), QImage::Format_ARGB32_Premultiplied);
        // The fall across the edge along the middle row (far from the image's top, bottom and left edges):
        // its middle and its variance.
        const auto fall = [](const QImage& image) {
            double total = 0, sum = 0, sumSquares = 0;
            for (int x = 90; x + 1 < image.width(); ++x) {
                const double drop = qAlpha(image.pixel(x, 80)) - qAlpha(image.pixel(x + 1, 80));
                total += drop;
                sum += drop * (x + 0.5);
                sumSquares += drop * (x + 0.5) * (x + 0.5);
            }
            const double middle = sum / total;
            return std::pair(middle, sumSquares / total - middle * middle);
        };
        const auto [wholeMiddle, wholeVariance] = fall(whole);
        const auto [middle, variance] = fall(reduced);
        QVERIFY2(std::abs(middle - wholeMiddle) < 0.2,
                 qPrintable(QStringLiteral("middle %1, whole %2").arg(middle).arg(wholeMiddle)));
        QVERIFY2(std::abs(variance / wholeVariance - 1) < 1.0 / 16,
                 qPrintable(QStringLiteral("variance %1, whole %2").arg(variance).arg(wholeVariance)));
    }

    // A layer's blur follows the rule, and stays within three levels of an opaque colour of the layer blurred
    // whole, at both ratios; a narrow one is the whole blur exactly.
    void aLayersBlurIsTheWholeBlurWithinTolerance_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<int>("tolerance");
        for (const qreal ratio : {1.0, 2.0}) {
            QTest::addRow("%gx, narrow", ratio) << ratio << 3.0 << 0;
            QTest::addRow("%gx, ground shadow", ratio) << ratio << 9.0 << 3;
            QTest::addRow("%gx, wide", ratio) << ratio << 24.0 << 3;
        }
    }
    void aLayersBlurIsTheWholeBlurWithinTolerance()
    {
        QFETCH(qreal, ratio);
        QFETCH(qreal, radius);
        QFETCH(int, tolerance);
        const QRectF bounds(0, 0, 150, 110);
        const auto draw = [](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(230, 60, 40));
            p.drawEllipse(QRectF(30.3, 25.6, 60, 40));
            p.setBrush(QColor(20, 90, 220, 180));
            p.drawRoundedRect(QRectF(70, 50, 50, 35), 9, 9);
        };
        const QImage blurred = kittest::render(bounds.size().toSize(), ratio, [&](QPainter& p) {
            PaintLayer layer(p, bounds);
            draw(layer.painter());
            layer.blur(radius);
            layer.composite();
        });
        QImage whole(blurred.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter p(&whole);
            p.scale(ratio, ratio);
            draw(p);
        }
        blurImage(whole, radius * blur_model::sigmaPerRadius * ratio);
        const QImage expected = kittest::render(bounds.size().toSize(), ratio, [&](QPainter& p) {
            whole.setDevicePixelRatio(ratio);
            p.drawImage(QPointF(), whole);
        });
        QVERIFY(
            kittest::saveArtifact(blurred, QStringLiteral("layer-blur-%1-%2x.png").arg(radius).arg(ratio)));
        const int largest = largestChannelDifference(expected, blurred);
        QVERIFY2(largest <= tolerance, qPrintable(QStringLiteral("largest difference %1").arg(largest)));
    }

    // A cached shadow is made at the one resolution rule's scale (cachedDrawingScale): a card's shadow turned
    // and magnified by any amount up to twice is one picture, not one for each magnification.
    void aCachedShadowIsKeptAtTheCachedDrawingScale()
    {
        ImageCache::clearAll();
        const ShadowStyle style{SystemColor::black.withOpacity(0.3), 12, {0, 4}};
        for (const qreal magnification : {1.2, 1.45, 1.7, 2.0})
            kittest::render(QSize(200, 160), 1, [&](QPainter& p) {
                p.translate(100, 80);
                p.rotate(10);
                p.scale(magnification, magnification);
                paintRoundedRectShadow(p, QRectF(-40, -25, 80, 50), 12, style, ColorScheme::light);
            });
        QCOMPARE(sharedImageCache().count(), 1);
    }

    void groupOpacityDoesNotShowOverlaps()
    {
        const QImage image = kittest::render(QSize(100, 60), 2, [&](QPainter& p) {
            paintWithOpacity(p, QRectF(0, 0, 100, 60), 0.5, [](QPainter& g) {
                g.fillRect(QRectF(10, 10, 50, 40), QColor(255, 0, 0));
                g.fillRect(QRectF(40, 10, 50, 40), QColor(0, 0, 255));
            });
        });
        // In the overlap only the blue shows, at half opacity, as it does outside the overlap.
        const QColor overlap = kittest::pixelAt(image, {50, 30});
        const QColor blueOnly = kittest::pixelAt(image, {80, 30});
        KIT_COMPARE_COLOR(overlap, blueOnly, 2);
        QVERIFY(std::abs(overlap.alpha() - 128) <= 2);
        QCOMPARE(overlap.red(), 0);
    }

    void maskKeepsContentInsideWithSoftEdges()
    {
        const QImage image = kittest::render(QSize(100, 100), 1, [&](QPainter& p) {
            paintMasked(
                p, QRectF(0, 0, 100, 100),
                [](QPainter& c) { c.fillRect(QRectF(0, 0, 100, 100), QColor(30, 160, 90)); },
                [](QPainter& m) {
                    m.setRenderHint(QPainter::Antialiasing);
                    m.setBrush(Qt::black);
                    m.setPen(Qt::NoPen);
                    m.drawEllipse(QPointF(50, 50), 30, 30);
                });
        });
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {50, 50}), QColor(30, 160, 90), 1);
        QCOMPARE(kittest::pixelAt(image, {5, 5}).alpha(), 0);
        QCOMPARE(kittest::pixelAt(image, {50, 85}).alpha(), 0);
        int partial = 0;
        for (int x = 15; x < 25; ++x) {
            const int a = image.pixelColor(x, 50).alpha();
            partial += (a > 0 && a < 255) ? 1 : 0;
        }
        QVERIFY2(partial >= 1, "antialiased edge");
    }

    void layerMatchesPainterResolution()
    {
        QImage target(QSize(300, 200), QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(2);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.scale(1.5, 1.5);
        PaintLayer layer(painter, QRectF(10, 10, 40.3, 20));
        QCOMPARE(layer.scale(), 3.0);
        const QImage image = layer.take();
        QCOMPARE(image.size(), QSize(121, 60));
        QCOMPARE(image.devicePixelRatio(), 3.0);
    }

    void drawingThroughALayerLandsWhereDrawingDirectlyDoes_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("1x") << 1.0 << 1.0;
        QTest::newRow("1x, scaled to 0.86") << 1.0 << 0.86;
        QTest::newRow("1x, scaled to half") << 1.0 << 0.5;
        QTest::newRow("1.25x") << 1.25 << 1.0;
        QTest::newRow("1.5x, scaled to 0.86") << 1.5 << 0.86;
        QTest::newRow("2x") << 2.0 << 1.0;
    }

    // At any paint scale, below one device pixel a unit and fractional too, a layer's content covers the
    // pixels the same drawing covers without the layer (it is neither enlarged nor cut at the layer's edge).
    void drawingThroughALayerLandsWhereDrawingDirectlyDoes()
    {
        QFETCH(qreal, ratio);
        QFETCH(qreal, scale);
        const auto draw = [](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.fillRect(QRectF(10, 10, 30, 20), QColor(200, 40, 60));
            p.setBrush(QColor(30, 90, 200));
            p.drawEllipse(QRectF(50, 5, 40, 40));
        };
        const QImage direct = kittest::render(QSize(100, 60), ratio, [&](QPainter& p) {
            p.scale(scale, scale);
            draw(p);
        });
        const QImage layered = kittest::render(QSize(100, 60), ratio, [&](QPainter& p) {
            p.scale(scale, scale);
            PaintLayer layer(p, QRectF(0, 0, 100, 60));
            QCOMPARE(layer.scale(), ratio * scale);
            draw(layer.painter());
            layer.composite();
        });
        int differing = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x)
                differing += kittest::near(direct.pixelColor(x, y), layered.pixelColor(x, y), 2) ? 0 : 1;
        QCOMPARE(differing, 0);
        // The image a layer gives back has its scale for pixel ratio and the layer's size in units.
        QImage target(QSize(10, 10), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&target);
        painter.scale(scale, scale);
        PaintLayer layer(painter, QRectF(0, 0, 8, 8));
        const QImage image = layer.take();
        QCOMPARE(image.devicePixelRatio(), scale);
        QVERIFY(std::abs(image.deviceIndependentSize().width() - 8) < 1 / scale);
    }

    void layerBlurSoftensItsContent()
    {
        const QImage image = kittest::render(QSize(120, 60), 2, [&](QPainter& p) {
            PaintLayer layer(p, QRectF(0, 0, 120, 60));
            layer.painter().fillRect(QRectF(40, 20, 40, 20), Qt::black);
            layer.blur(8);
            layer.composite();
        });
        const int inside = kittest::pixelAt(image, {60, 30}).alpha();
        const int edge = kittest::pixelAt(image, {40, 30}).alpha();
        const int outside = kittest::pixelAt(image, {34, 30}).alpha();
        QVERIFY(inside > edge && edge > outside && outside > 0);
    }
};

QTEST_MAIN(TestKitBlur)
#include "tst_kitblur.moc"
