// The leaning, turning machine: the upright drawing is turned onto the device's pixels by the scenes' own
// resampling, which must show what the painter's perspective drawing of the same image shows, and show it
// the same in a widget placed anywhere in its window as in an image.
#include "SceneTestSupport.h"

#include "scenes/ZuvballResample.h"
#include "scenes/ZuvballScenePreparation.h"
#include "scenes/ZuvballSceneView.h"
#include "scenes/neon/ZuvballNeonJackpotScene.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QTest>

using namespace scenetest;

namespace {

// A picture with what resampling can spoil: hard edges at every angle, thin lines, gradients, soft glows,
// translucent areas and its own border.
QImage testPicture(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(QPointF(0, 0), QSizeF(size));
    QLinearGradient shade(all.topLeft(), all.bottomRight());
    shade.setColorAt(0, QColor(120, 20, 140, 90));
    shade.setColorAt(1, QColor(250, 120, 180, 200));
    p.fillRect(all.adjusted(20, 30, -20, -40), shade);
    QRadialGradient glow(all.center(), size.width() / 3.0);
    glow.setColorAt(0, QColor(255, 240, 200, 255));
    glow.setColorAt(1, QColor(255, 240, 200, 0));
    p.fillRect(all, glow);
    p.setPen(QPen(QColor(20, 200, 220), 1.5));
    for (int i = 0; i < 12; ++i)
        p.drawLine(QPointF(size.width() / 2.0, size.height() / 2.0),
                   QPointF(size.width() / 2.0 + 250 * std::cos(i * 0.52),
                           size.height() / 2.0 + 250 * std::sin(i * 0.52)));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 10, 40));
    p.drawEllipse(QRectF(60, 300, 140, 90));
    p.fillRect(QRectF(0, 0, 40, 40), QColor(255, 200, 0));
    return image;
}

ZuvballSceneFrame tiltedFrame(double tilt, double squash)
{
    ZuvballSceneFrame frame;
    frame.box = QRectF(0, 0, zuvball_canvas::width, zuvball_canvas::height);
    frame.scale = 1;
    frame.tilt = tilt;
    frame.squash = squash;
    return frame;
}

} // namespace

class TestSceneTurn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void turnedImageShowsWhatThePainterDraws_data()
    {
        QTest::addColumn<double>("tilt");
        QTest::addColumn<double>("squash");
        QTest::newRow("full lean right") << 2.2 << 1.0;
        QTest::newRow("full lean left") << -2.2 << 1.0;
        QTest::newRow("slow turn") << 0.34 << 1.0;
        QTest::newRow("squashed only") << 0.0 << 0.9;
        QTest::newRow("stretched and leaning") << -1.4 << 1.08;
    }

    void turnedImageShowsWhatThePainterDraws()
    {
        QFETCH(double, tilt);
        QFETCH(double, squash);
        constexpr double ratio = 2;
        const QImage upright = testPicture(QSize(600, 792));
        // Upright pixels to design units (the picture reaches 4 units past the canvas's top), then the frame,
        // then the device's pixels.
        const QTransform map = QTransform::fromTranslate(0, -8) *
                               QTransform::fromScale(1 / ratio, 1 / ratio) *
                               tiltedFrame(tilt, squash).transform() * QTransform::fromScale(ratio, ratio) *
                               QTransform::fromTranslate(30, 90);

        QImage reference(QSize(680, 980), QImage::Format_ARGB32_Premultiplied);
        reference.fill(Qt::transparent);
        {
            QPainter p(&reference);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            p.setTransform(map);
            p.drawImage(QPointF(0, 0), upright);
        }
        const QRect covered = zuvballResampledBounds(upright.size(), map);
        QVERIFY(reference.rect().contains(covered));
        // Every painted pixel of the reference lies inside the bounds.
        const QRect inked = kittest::inkBounds(reference, 1);
        QVERIFY2(covered.contains(inked), qPrintable(QStringLiteral("ink reaches past the bounds")));
        QImage turned(covered.size(), QImage::Format_ARGB32_Premultiplied);
        zuvballResample(upright, map, turned, covered.topLeft());
        QImage ours(reference.size(), QImage::Format_ARGB32_Premultiplied);
        ours.fill(Qt::transparent);
        {
            QPainter p(&ours);
            p.drawImage(covered.topLeft(), turned);
        }
        saveArtifact(ours, QStringLiteral("turned-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'));
        const Difference d = difference(ours, reference, 12);
        QVERIFY2(d.mean < 0.5, qPrintable(QStringLiteral("mean difference %1").arg(d.mean)));
        QVERIFY2(d.share < 0.0005, qPrintable(QStringLiteral("%1 of the pixels differ").arg(d.share)));
        // Away from the picture's border (which the painter antialiases its own way) no pixel stands out: 16
        // levels is a hard black-to-white edge moved by a sixteenth of a pixel.
        const Difference inner = difference(ours.copy(covered.adjusted(40, 40, -40, -40)),
                                            reference.copy(covered.adjusted(40, 40, -40, -40)), 12);
        QVERIFY2(inner.largest <= 16, qPrintable(QStringLiteral("largest difference %1").arg(inner.largest)));
    }

    // A cached image drawn turned and enlarged (a crank wheel, a pulsing mascot) shows what the painter's own
    // antialiased drawing of it shows, band after band of rows with no seam.
    void aKeptImageDrawnThroughATransformShowsWhatThePainterDraws_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<double>("scale");
        QTest::newRow("turned") << 33.0 << 1.0;
        QTest::newRow("turned upside down") << 181.0 << 1.0;
        QTest::newRow("enlarged") << 0.0 << 1.13;
        QTest::newRow("turned and shrunk") << -71.0 << 0.87;
    }

    void aKeptImageDrawnThroughATransformShowsWhatThePainterDraws()
    {
        QFETCH(double, degrees);
        QFETCH(double, scale);
        // A picture with a transparent margin, as every cached image has.
        QImage picture(QSize(240, 240), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.drawImage(QPointF(10, 10), testPicture(QSize(220, 220)));
        }
        const QRectF target(-60, -60, 120, 120);
        const auto draw = [&](bool ours) {
            QImage image(QSize(300, 300) * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            p.translate(150, 150);
            p.rotate(degrees);
            p.scale(scale, scale);
            if (ours)
                zuvballDrawImageThrough(p, target, picture);
            else
                p.drawImage(target, picture, QRectF(picture.rect()));
            return image;
        };
        const QImage ours = draw(true);
        const QImage reference = draw(false);
        const Difference d = difference(ours, reference, 12);
        QVERIFY2(d.share < 0.0005, qPrintable(QStringLiteral("%1 of the pixels differ").arg(d.share)));
        QVERIFY2(d.mean < 0.2, qPrintable(QStringLiteral("mean difference %1").arg(d.mean)));
    }

    // Turned by a map that cannot show it (folded behind the eye, or singular), nothing is drawn.
    void aMapThatCannotShowTheImageCoversNothing()
    {
        QTransform behind;
        behind.setMatrix(1, 0, -0.01, 0, 1, 0, 0, 0, 1);
        QVERIFY(zuvballResampledBounds(QSize(200, 200), behind).isEmpty());
        QImage turned(QSize(20, 20), QImage::Format_ARGB32_Premultiplied);
        turned.fill(Qt::red);
        zuvballResample(testPicture(QSize(200, 200)), QTransform(0, 0, 0, 0, 0, 0), turned, QPoint(0, 0));
        QCOMPARE(kittest::inkBounds(turned, 1), QRect());
        // Around the horizon of a steep perspective the source lies at infinity or behind the eye: nothing.
        turned.fill(Qt::red);
        zuvballResample(testPicture(QSize(200, 200)), behind, turned, QPoint(-110, 0));
        QCOMPARE(kittest::inkBounds(turned, 1), QRect());
    }

    // A leaning machine in a widget that is not at its window's origin lands where the same frame lands in an
    // image, also when the window is drawn into an image of more pixels than its screen has (its painter then
    // carries that image's ratio, not the widget's).
    void aTurnedFrameShowsTheSameInAWidgetAsInAnImage_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("as on its screen") << qreal(0);
        QTest::newRow("into twice the pixels") << qreal(2);
    }

    void aTurnedFrameShowsTheSameInAWidgetAsInAnImage()
    {
        QFETCH(qreal, ratio);
        QWidget window;
        window.resize(scenetest::stageSize + QSize(60, 50));
        QPalette ground = window.palette();
        ground.setColor(QPalette::Window, groundColor(ColorScheme::light));
        window.setPalette(ground);
        window.setAutoFillBackground(true);
        auto* view = new ZuvballSceneView(std::make_unique<ZuvballNeonJackpotScene>(), &window);
        view->setGeometry(QRect(QPoint(37, 23), scenetest::stageSize));
        // Without the wind ring, whose glow eases in over the view's own time.
        ZuvballSceneInputs inputs = fullSpeed();
        inputs.showWindRing = false;
        view->setInputs(inputs, false);
        const auto shownPart = [&] {
            QImage shown;
            if (ratio > 0) {
                shown = QImage(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
                shown.setDevicePixelRatio(ratio);
                window.render(&shown);
            } else {
                shown = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
                ratio = shown.devicePixelRatio();
            }
            return shown.copy(QRect(QPoint(37, 23) * ratio, scenetest::stageSize * ratio));
        };
        // A frame drawn afresh, and the frames after the cached images have been made (by a pool task the
        // first cached frame started, showing the resting form meanwhile) and the machine has faded in: both
        // land where the image's frame drawn the same way lands.
        for (const auto mode : {ZuvballSceneSprites::Mode::direct, ZuvballSceneSprites::Mode::cached}) {
            view->sprites().setMode(mode);
            if (mode == ZuvballSceneSprites::Mode::cached) {
                shownPart();
                QTRY_VERIFY_WITH_TIMEOUT(!ZuvballScenePreparation::shared().isPreparing(), 20'000);
                shownPart();
                QTRY_VERIFY(!view->isFadingIn());
            }
            const QImage part = shownPart();
            ZuvballSceneSprites sprites;
            sprites.setMode(mode);
            const QImage drawn = renderScene(ZuvballNeonJackpotScene(), inputs, sprites, ColorScheme::light,
                                             scenetest::stageSize, ratio);
            const Difference d = difference(part, drawn, 2);
            QVERIFY2(d.share < 0.001, qPrintable(QStringLiteral("%1 of the pixels differ").arg(d.share)));
        }
    }
};

QTEST_MAIN(TestSceneTurn)
#include "tst_scene_turn.moc"
