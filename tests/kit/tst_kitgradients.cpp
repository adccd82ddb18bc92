// Hard colour edges in the kit's gradients: two stops at one location switch colours there, in linear, radial
// and angular gradients, where the painter would otherwise blend across the whole span.
#include "KitTestSupport.h"

#include "kit/Gradients.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);
const QColor green(0, 255, 0);

// Red up to the middle, blue after it.
const QGradientStops halfAndHalf{{0, red}, {0.5, red}, {0.5, blue}, {1, blue}};

QList<qreal> locations(const QGradientStops& stops)
{
    QList<qreal> result;
    for (const auto& stop : stops)
        result.append(stop.first);
    return result;
}

QPointF onCircle(QPointF center, qreal radius, qreal screenDegrees)
{
    const qreal radians = screenDegrees * std::numbers::pi / 180;
    return center + QPointF(std::cos(radians), std::sin(radians)) * radius;
}

} // namespace

class TestKitGradients : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Why the kit moves stops apart: the painter keeps one stop per location, the later colour replacing the
    // earlier, so an edge given as two stops would become a blend.
    void painterKeepsOneStopPerLocation()
    {
        QLinearGradient gradient(0, 0, 100, 0);
        gradient.setStops(halfAndHalf);
        QCOMPARE(gradient.stops().size(), qsizetype(3));
        QCOMPARE(gradient.stops().at(1).second, blue);
    }

    void edgesMoveApart_data()
    {
        QTest::addColumn<QGradientStops>("stops");
        QTest::addColumn<QList<qreal>>("expected");
        const qreal e = gradient_edge::separation;
        QTest::newRow("no shared location") << QGradientStops{{0, red}, {1, blue}} << QList<qreal>{0, 1};
        QTest::newRow("edge in the middle") << halfAndHalf << QList<qreal>{0, 0.5, 0.5 + e, 1};
        QTest::newRow("edge at the start")
            << QGradientStops{{0, red}, {0, blue}, {1, blue}} << QList<qreal>{0, e, 1};
        QTest::newRow("edge at the end")
            << QGradientStops{{0, red}, {1, red}, {1, blue}} << QList<qreal>{0, 1 - e, 1};
        QTest::newRow("three at one location")
            << QGradientStops{{0, red}, {0.5, red}, {0.5, green}, {0.5, blue}, {1, blue}}
            << QList<qreal>{0, 0.5, 0.5 + e, 0.5 + 2 * e, 1};
    }
    void edgesMoveApart()
    {
        QFETCH(QGradientStops, stops);
        QFETCH(QList<qreal>, expected);
        const QGradientStops separated = withHardEdges(stops);
        const QList<qreal> actual = locations(separated);
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i)
            QVERIFY2(
                std::abs(actual[i] - expected[i]) < 1e-12,
                qPrintable(
                    QStringLiteral("stop %1 at %2 instead of %3").arg(i).arg(actual[i]).arg(expected[i])));
        for (qsizetype i = 0; i < separated.size(); ++i)
            QCOMPARE(separated[i].second, stops[i].second);
        // The painter now keeps every stop.
        QLinearGradient gradient(0, 0, 1, 0);
        gradient.setStops(separated);
        QCOMPARE(gradient.stops().size(), stops.size());
    }

    // A linear gradient with an edge in the middle: each side keeps its colour up to the device pixel next to
    // the edge.
    void linearEdgeIsHard()
    {
        const QRectF rect(0, 0, 100, 10);
        const QImage image = kittest::render(rect.size().toSize(), 2, [&](QPainter& p) {
            p.fillRect(rect, linearGradient(halfAndHalf, unit_point::leading, unit_point::trailing, rect));
        });
        kittest::saveArtifact(image, QStringLiteral("gradient-hard-edge.png"));
        // The device pixels either side of x = 50 (pixels 99 and 100 at two pixels a point).
        KIT_COMPARE_COLOR(image.pixelColor(99, 10), red, 2);
        KIT_COMPARE_COLOR(image.pixelColor(100, 10), blue, 2);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {25, 5}), red, 2);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {75, 5}), blue, 2);
    }

    void radialEdgeIsHard()
    {
        const QRectF rect(0, 0, 100, 100);
        const QImage image = kittest::render(rect.size().toSize(), 2, [&](QPainter& p) {
            p.fillRect(rect, radialGradient(halfAndHalf, unit_point::center, 0, 40, rect));
        });
        // The edge lies 20 points from the centre.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {50 + 19.5, 50}), red, 2);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {50 + 20.5, 50}), blue, 2);
    }

    // Eight sectors turning clockwise from east, alternating red and blue, each edge sharp a degree either
    // side.
    void angularSectorsAreHard()
    {
        QGradientStops sectors;
        for (int k = 0; k < 8; ++k) {
            const QColor& color = k % 2 == 0 ? red : blue;
            sectors.append({k / 8.0, color});
            sectors.append({(k + 1) / 8.0, color});
        }
        const QRectF rect(0, 0, 120, 120);
        const QImage image = kittest::render(rect.size().toSize(), 2, [&](QPainter& p) {
            p.fillRect(rect, angularGradient(sectors, unit_point::center, 0, 360, rect));
        });
        kittest::saveArtifact(image, QStringLiteral("gradient-hard-sectors.png"));
        const QPointF center = rect.center();
        for (int edge = 1; edge < 8; ++edge) {
            const qreal degrees = edge * 45.0;
            const QColor before = edge % 2 == 1 ? red : blue;
            const QColor after = edge % 2 == 1 ? blue : red;
            KIT_COMPARE_COLOR(kittest::pixelAt(image, onCircle(center, 50, degrees - 1.5)), before, 2);
            KIT_COMPARE_COLOR(kittest::pixelAt(image, onCircle(center, 50, degrees + 1.5)), after, 2);
        }
        KIT_COMPARE_COLOR(kittest::pixelAt(image, onCircle(center, 50, 22.5)), red, 2);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, onCircle(center, 50, 67.5)), blue, 2);
    }
};

QTEST_MAIN(TestKitGradients)
#include "tst_kitgradients.moc"
