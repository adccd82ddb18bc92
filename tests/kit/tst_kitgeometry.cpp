/*
 * Checks the kit's outlines, 3D rotations and gradients against numbers worked out by hand.
 * Outlines are probed with points just inside and just outside, or rasterised to compare areas.
 * Rotations are tested by mapping corner points through the resulting QTransform. Angular
 * gradients are checked in three steps: the defining function against known colours, the converted
 * conical form against that function, and a painted picture against it as well. The helpers at the
 * top hold no state, so the tests can run in any order.
 */
#include "KitTestSupport.h"

#include "kit/Gradients.h"
#include "kit/Shapes.h"
#include "kit/Transform3D.h"

#include <QPainter>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

// The area a path covers when drawn, in square points (rasterised at 4 pixels a point).
double area(const QPainterPath& path)
{
    constexpr qreal scale = 4;
    // The image gets 4 pixels more than the path needs, and the path is shifted by 0.25 points,
    // one pixel, so that antialiased edges are not cut off.
    const QRectF bounds = path.boundingRect();
    QImage image((bounds.size() * scale).toSize() + QSize(4, 4), QImage::Format_Alpha8);
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.translate(-bounds.topLeft() + QPointF(0.25, 0.25));
    painter.fillPath(path, Qt::black);
    painter.end();
    // Each byte is the coverage of one pixel from 0 to 255, so a pixel half covered counts as
    // about half. A square of 10 points covers 40 × 40 = 1600 pixels, and dividing by 16 gives 100
    // square points again.
    double total = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            total += image.constScanLine(y)[x] / 255.0;
    return total / (scale * scale);
}

// Screen angle (clockwise from east) of a probe point at a radius from a centre.
QPointF onCircle(QPointF centre, qreal radius, qreal screenDegrees)
{
    // y grows downwards on screen, so a positive sine leads south: radius 70 at 90° around (100,
    // 100) gives (100, 170).
    const qreal radians = screenDegrees * std::numbers::pi / 180;
    return centre + QPointF(std::cos(radians), std::sin(radians)) * radius;
}

const QGradientStops redToBlue{{0, QColor(255, 0, 0)}, {1, QColor(0, 0, 255)}};
const QGradientStops threeStops{{0, QColor(255, 0, 0)}, {0.5, QColor(0, 255, 0)}, {1, QColor(0, 0, 255)}};

} // namespace

class TestKitGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundedRectFillsItsBounds_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<qreal>("radius");
        // A full continuous corner of radius 20 takes up about 1.53 × 20 = 30.6 along an edge, so
        // two of them need a height of about 61.15. The rows cover a side well above that, one
        // right at it, one of 50 between it and the 40 of a capsule, a radius larger than half the
        // height, and none.
        QTest::newRow("card") << QRectF(10, 20, 300, 120) << 20.0;
        QTest::newRow("corner just fits") << QRectF(0, 0, 200, 61.15) << 20.0;
        QTest::newRow("blended") << QRectF(5, 5, 100, 50) << 20.0;
        QTest::newRow("radius beyond half") << QRectF(0, 0, 80, 30) << 40.0;
        QTest::newRow("no radius") << QRectF(1, 2, 30, 40) << 0.0;
    }

    void roundedRectFillsItsBounds()
    {
        QFETCH(QRectF, rect);
        QFETCH(qreal, radius);
        const QPainterPath path = continuousRoundedRect(rect, radius);
        const QRectF bounds = path.boundingRect();
        QVERIFY2(std::abs(bounds.left() - rect.left()) < 1e-6 &&
                     std::abs(bounds.right() - rect.right()) < 1e-6,
                 "horizontal extent");
        QVERIFY2(std::abs(bounds.top() - rect.top()) < 1e-6 &&
                     std::abs(bounds.bottom() - rect.bottom()) < 1e-6,
                 "vertical extent");
        const QPointF c = rect.center();
        QVERIFY(path.contains(c));
        // The middle of every edge is on the outline: just inside is in, just outside is out.
        const qreal e = 0.05;
        QVERIFY(path.contains(QPointF(c.x(), rect.top() + e)));
        QVERIFY(!path.contains(QPointF(c.x(), rect.top() - e)));
        QVERIFY(path.contains(QPointF(rect.right() - e, c.y())));
        QVERIFY(path.contains(QPointF(c.x(), rect.bottom() - e)));
        QVERIFY(path.contains(QPointF(rect.left() + e, c.y())));
        if (radius > 0) {
            // A circular corner leaves out this point: at 0.1 r from both edges it is 0.9 × 1.414
            // = 1.27 r from the corner's centre. With a radius of 40 on a height of 30 the probe
            // at (4, 4) is still outside the largest corner that fits, of radius 15.
            QVERIFY(!path.contains(rect.topLeft() + QPointF(radius * 0.1, radius * 0.1)));
            QVERIFY(!path.contains(rect.bottomRight() - QPointF(radius * 0.1, radius * 0.1)));
        }
    }

    void continuousCornerEasesInFurtherThanCircle()
    {
        // Two corners of 1.53 × 100 need 306, less than the side of 400, so the continuous corner
        // is tested at its full form without blending.
        const QRectF rect(0, 0, 400, 400);
        const qreal r = 100;
        const QPainterPath continuous = continuousRoundedRect(rect, r);
        const QPainterPath circular = circularRoundedRect(rect, r);
        // At 0.8 r from the corner the circle has curved 0.02 r away from the edge, the continuous corner
        // 0.03 r.
        const QPointF probe(80, 2.5);
        QVERIFY(circular.contains(probe));
        QVERIFY(!continuous.contains(probe));
        // Beyond 1.53 r the continuous outline is straight.
        QVERIFY(continuous.contains(QPointF(continuous_corner::extent * r + 1, 0.05)));
        QVERIFY(continuous.contains(QPointF(rect.width() - continuous_corner::extent * r - 1, 0.05)));
        // Same straight edges, softer corners: slightly less area than the circular rectangle.
        QVERIFY(area(continuous) < area(circular));
    }

    void shapeChangesSmoothlyWithSize()
    {
        // Between the full continuous corner and a capsule the corner blends; the area never jumps. Each step
        // of height takes off about a strip of the width, plus a little while the corners change their form.
        constexpr qreal step = 0.25;
        // Areas are never negative, so -1 marks the first round, which has nothing to compare
        // with. The heights from 70 to 38 pass both changes of form, near 61 and at 40. A step of
        // 0.25 is also exactly one pixel row in area(), which keeps rasterising noise out of the
        // differences.
        double previous = -1;
        for (qreal height = 70; height >= 38; height -= step) {
            const double a = area(continuousRoundedRect(QRectF(0, 0, 200, height), 20));
            if (previous >= 0) {
                QVERIFY2(a < previous, "area shrinks with the height");
                // The strip taken off is 200 × 0.25 = 50 square points, and the limit of 55 leaves
                // a tenth for the changing corners.
                QVERIFY2(previous - a < 200 * step * 1.1,
                         qPrintable(QStringLiteral("jump at height %1").arg(height)));
            }
            previous = a;
        }
    }

    void capsuleEndsAreHalfCircles()
    {
        const QRectF rect(0, 0, 40, 40);
        const QPainterPath capsule = capsulePath(rect);
        // A square capsule is a circle.
        for (qreal angle = 0; angle < 360; angle += 15) {
            // The radius is 20, so the outline may stray by less than 0.4 either way at each of
            // the 24 angles.
            QVERIFY(capsule.contains(onCircle(rect.center(), 19.6, angle)));
            QVERIFY(!capsule.contains(onCircle(rect.center(), 20.4, angle)));
        }
        const QPainterPath wide = capsulePath(QRectF(0, 0, 120, 30));
        QVERIFY(wide.contains(QPointF(0.3, 15)));
        // The left end is a half circle of radius 15 around (15, 15). The point (2, 2) is 13 ×
        // 1.414 = 18.4 away from that centre and so lies outside.
        QVERIFY(!wide.contains(QPointF(2, 2)));
        QCOMPARE(wide.boundingRect(), QRectF(0, 0, 120, 30));
    }

    void rotationWithoutAngleIsIdentity()
    {
        QVERIFY(rotation3DTransform(Rotation3D{}, QSizeF(100, 60)).isIdentity());
    }

    void hingeWithoutPerspectiveFolds()
    {
        const QSizeF size(100, 60);
        // The last value is the perspective, and zero means no foreshortening: a point 60 below
        // the hinge lands at 60 × cos 60° = 30 while its x is unchanged.
        const Rotation3D fold{60, {1, 0, 0}, unit_point::top, 0, 0};
        const QTransform t = rotation3DTransform(fold, size);
        // The hinge line stays, the lower edge comes up by cos 60°, widths keep.
        QVERIFY((t.map(QPointF(0, 0)) - QPointF(0, 0)).manhattanLength() < 1e-4);
        QVERIFY((t.map(QPointF(100, 0)) - QPointF(100, 0)).manhattanLength() < 1e-4);
        QVERIFY((t.map(QPointF(0, 60)) - QPointF(0, 30)).manhattanLength() < 1e-4);
        QVERIFY((t.map(QPointF(100, 60)) - QPointF(100, 30)).manhattanLength() < 1e-4);
    }

    void hingePerspective_data()
    {
        QTest::addColumn<qreal>("degrees");
        QTest::addColumn<bool>("lowerEdgeWider");
        QTest::newRow("lower edge comes forward") << 40.0 << true;
        QTest::newRow("lower edge recedes") << -40.0 << false;
        QTest::newRow("flap opening") << -75.0 << false;
    }

    void hingePerspective()
    {
        QFETCH(qreal, degrees);
        QFETCH(bool, lowerEdgeWider);
        const QSizeF size(38, 26);
        const QTransform t =
            rotation3DTransform(Rotation3D{degrees, {1, 0, 0}, unit_point::top, 0, 0.6}, size);
        // Each width is the distance between the mapped left and right corner of one edge. Only
        // perspective can make the two differ.
        const qreal top = t.map(QPointF(38, 0)).x() - t.map(QPointF(0, 0)).x();
        const qreal bottom = t.map(QPointF(38, 26)).x() - t.map(QPointF(0, 26)).x();
        QVERIFY(std::abs(top - 38) < 1e-3); // the hinge is in the view's plane
        QCOMPARE(bottom > top, lowerEdgeWider);
        // The lower edge, turned about the hinge, seen from max(w, h) / perspective in front of the anchor.
        const qreal radians = degrees * std::numbers::pi / 180;
        const qreal eye = 38 / 0.6;
        // At 40° the lower edge is 26 × cos 40° = 19.9 down and 16.7 towards an eye 63.3 away, so
        // it appears at 19.9 × 63.3 / 46.6 = 27.1, lower than the unturned 26. At -40° the same
        // distance is added to the eye's and the result is about 15.8.
        const qreal expected = 26 * std::cos(radians) * eye / (eye - 26 * std::sin(radians));
        QVERIFY2(std::abs(t.map(QPointF(19, 26)).y() - expected) < 1e-3,
                 qPrintable(QStringLiteral("%1 vs %2").arg(t.map(QPointF(19, 26)).y()).arg(expected)));
        QVERIFY(std::abs(t.map(QPointF(19, 26)).x() - 19) < 1e-3);
    }

    void turnAboutVerticalAxisRecedesRightEdge()
    {
        const QSizeF size(100, 100);
        const QTransform t = rotation3DTransform(Rotation3D{30, {0, 1, 0}, unit_point::center, 0, 1}, size);
        // With the hinge test's rule the eye is 100 / 1 away. The right edge lies 50 × sin 30° =
        // 25 behind the plane and comes out 100 × 100 / 125 = 80 high, the left one about 133.
        const qreal left = t.map(QPointF(0, 100)).y() - t.map(QPointF(0, 0)).y();
        const qreal right = t.map(QPointF(100, 100)).y() - t.map(QPointF(100, 0)).y();
        QVERIFY(right < left);
        // Half a turn without perspective is a plain mirror image about the middle at x 50, so x
        // 10 goes to 90 and y stays.
        const QTransform flipped =
            rotation3DTransform(Rotation3D{180, {0, 1, 0}, unit_point::center, 0, 0}, size);
        QVERIFY((flipped.map(QPointF(10, 20)) - QPointF(90, 20)).manhattanLength() < 1e-3);
    }

    void angularFormMatchesDefinition_data()
    {
        QTest::addColumn<QGradientStops>("stops");
        QTest::addColumn<qreal>("start");
        QTest::addColumn<qreal>("end");
        QTest::newRow("full turn from east") << redToBlue << 0.0 << 360.0;
        QTest::newRow("full turn from north") << threeStops << -90.0 << 270.0;
        QTest::newRow("half turn") << threeStops << 0.0 << 180.0;
        QTest::newRow("quarter from south") << redToBlue << 90.0 << 180.0;
        QTest::newRow("more than a turn") << threeStops << 0.0 << 540.0;
    }

    void angularFormMatchesDefinition()
    {
        QFETCH(QGradientStops, stops);
        QFETCH(qreal, start);
        QFETCH(qreal, end);
        const ConicalForm form = conicalFromAngular(stops, start, end);
        // Starting at 0.5 and stepping by 7 keeps the probes off whole degrees, where the ranges
        // begin and end and the colour may jump from one side to the other.
        for (qreal angle = 0.5; angle < 360; angle += 7) {
            const QColor expected = angularColorAt(stops, start, end, angle);
            const QColor actual = conicalColorAt(form, angle);
            if (!kittest::near(actual, expected, 4))
                QFAIL(qPrintable(QStringLiteral("at %1°: %2, expected %3")
                                     .arg(angle)
                                     .arg(kittest::describe(actual), kittest::describe(expected))));
        }
        // QGradient keeps one colour for each position, so a hard jump has to be written as two
        // stops slightly apart; two at the same position would lose one of them.
        for (qsizetype i = 1; i < form.stops.size(); ++i)
            QVERIFY2(form.stops[i].first > form.stops[i - 1].first, "strictly increasing stop positions");
    }

    void angularDefinitionRunsClockwise()
    {
        // Clockwise on screen from east: south is a quarter of the way, west half, north three quarters.
        KIT_COMPARE_COLOR(angularColorAt(redToBlue, 0, 360, 90), colorAt(redToBlue, 0.25), 1);
        KIT_COMPARE_COLOR(angularColorAt(redToBlue, 0, 360, 180), colorAt(redToBlue, 0.5), 1);
        KIT_COMPARE_COLOR(angularColorAt(redToBlue, 0, 360, 270), colorAt(redToBlue, 0.75), 1);
        // A half turn leaves a gap: the last colour up to its middle, then the first.
        KIT_COMPARE_COLOR(angularColorAt(redToBlue, 0, 180, 260), QColor(0, 0, 255), 0);
        KIT_COMPARE_COLOR(angularColorAt(redToBlue, 0, 180, 280), QColor(255, 0, 0), 0);
        // Over a full turn only the last turn shows.
        KIT_COMPARE_COLOR(angularColorAt(redToBlue, 0, 720, 90), colorAt(redToBlue, 0.25), 1);
    }

    void angularGradientRendersClockwise()
    {
        const QRectF rect(0, 0, 200, 200);
        const QImage image = kittest::render(QSize(200, 200), 1, [&](QPainter& p) {
            p.fillRect(rect, angularGradient(threeStops, unit_point::center, -90, 270, rect));
        });
        kittest::saveArtifact(image, QStringLiteral("gradient-angular.png"));
        // The range begins and ends at the north, -90° or 270°, and the probes stay at least 10°
        // away from that seam. South is at (90 + 90) / 360 = 0.5 and must be green.
        for (qreal angle : {-80.0, 0.0, 45.0, 90.0, 135.0, 180.0, 225.0, 260.0}) {
            const QColor expected = angularColorAt(threeStops, -90, 270, angle);
            const QColor actual = kittest::pixelAt(image, onCircle(rect.center(), 70, angle));
            if (!kittest::near(actual, expected, 12))
                QFAIL(qPrintable(QStringLiteral("at %1°: %2, expected %3")
                                     .arg(angle)
                                     .arg(kittest::describe(actual), kittest::describe(expected))));
        }
    }

    void linearGradientUsesUnitPoints()
    {
        // The rectangle does not start at the origin, so a gradient laid over the image and not
        // over the rectangle would miss these colours. y 110 is (110 − 10) / 200 = 0.5 of the way.
        const QRectF rect(20, 10, 100, 200);
        const QImage image = kittest::render(QSize(140, 220), 2, [&](QPainter& p) {
            p.fillRect(rect, linearGradient(redToBlue, unit_point::top, unit_point::bottom, rect));
        });
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {70, 10.5}), QColor(255, 0, 0), 6);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {70, 209.4}), QColor(0, 0, 255), 6);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {70, 110}), colorAt(redToBlue, 0.5), 6);
        QCOMPARE(unit_point::bottomTrailing.in(rect), rect.bottomRight());
    }

    void radialGradientHoldsFirstColourInsideStartRadius()
    {
        const QRectF rect(0, 0, 200, 200);
        const QImage image = kittest::render(QSize(200, 200), 1, [&](QPainter& p) {
            p.fillRect(rect, radialGradient(redToBlue, unit_point::center, 20, 80, rect));
        });
        // Distances from the centre are 0, 12, 50 and 90. The first two are within the start
        // radius of 20, 50 is (50 − 20) / (80 − 20) = 0.5 of the way, and 90 is past the end
        // radius, where the last colour goes on.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {100, 100}), QColor(255, 0, 0), 6);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {112, 100}), QColor(255, 0, 0), 6);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {150, 100}), colorAt(redToBlue, 0.5), 10);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {190, 100}), QColor(0, 0, 255), 6);
    }

    void standardGradientIsLighterAtTop()
    {
        const QGradientStops stops = standardGradient(QColor(242, 87, 110));
        // The front stop is the top once the gradient is laid from unit_point::top to
        // unit_point::bottom, as the gallery's button does.
        QVERIFY(stops.front().second.lightness() > stops.back().second.lightness());
        QCOMPARE(stops.front().first, 0.0);
        QCOMPARE(stops.back().first, 1.0);
    }
};

QTEST_MAIN(TestKitGeometry)
#include "tst_kitgeometry.moc"
