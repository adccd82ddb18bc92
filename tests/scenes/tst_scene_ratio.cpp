// The machine at the play page's real size (258 points wide, below the design's 300, so the scene paints at
// less than one device pixel a unit on an ordinary screen) at the pixel ratios desktops run at: every style
// looks like the same drawing made at three times the pixels and averaged down, and the cached images made
// for a fractional ratio draw what a fresh drawing draws there.
#include "SceneTestSupport.h"

#include "scenes/ZuvballMachineScene.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cmath>

using namespace scenetest;

Q_DECLARE_METATYPE(ZuvballMachineStyle)

namespace {

// The play page's stage: 258 points wide at the design's proportions.
constexpr QSize pageStage{258, 327};
// The finer drawing's pixels per pixel of the drawing it is compared with, on each axis.
constexpr int finer = 3;

QString ratioName(qreal ratio)
{
    return QString::number(ratio) + QLatin1Char('x');
}

// The scene over the stage drawn into exactly `pixels`, at `ratio` device pixels a point.
QImage renderAt(const ZuvballScenePainter& scene, const ZuvballSceneInputs& inputs, QSize pixels, qreal ratio)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(groundColor(ColorScheme::light));
    ZuvballSceneSprites sprites;
    const ZuvballSceneInputs entered = zuvballSceneInputsAtEntry(inputs);
    const ZuvballSceneMotion motion = ZuvballSceneMotion::settled(scene.lightTargets(entered), entered);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    paintZuvballScene(painter, QRectF(QPointF(), QSizeF(pageStage)), scene, entered, motion, sprites);
    painter.end();
    return image;
}

void addStyleAndRatioRows(std::initializer_list<qreal> ratios)
{
    QTest::addColumn<ZuvballMachineStyle>("style");
    QTest::addColumn<qreal>("ratio");
    for (const ZuvballMachineStyle style :
         {ZuvballMachineStyle::stickerPet, ZuvballMachineStyle::toyRender, ZuvballMachineStyle::neonJackpot})
        for (const qreal ratio : ratios)
            QTest::newRow(qPrintable(styleName(style) + QLatin1Char(' ') + ratioName(ratio)))
                << style << ratio;
}

} // namespace

class TestSceneRatio : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(QDir().mkpath(artifactDir())); }

    void eachStyleMatchesAFinerDrawingAveragedDown_data() { addStyleAndRatioRows({1, 1.25, 1.5, 2}); }

    // Soft things (blurs, glows, antialiased edges, emoji drawn at another size) differ a little between the
    // two resolutions; a layer drawn at the wrong size or cut at its edge differs by a whole shape.
    void eachStyleMatchesAFinerDrawingAveragedDown()
    {
        QFETCH(ZuvballMachineStyle, style);
        QFETCH(qreal, ratio);
        const std::unique_ptr<ZuvballScenePainter> scene = makeZuvballScenePainter(style);
        const ZuvballSceneInputs inputs = wound();
        const QSize pixels(int(std::ceil(pageStage.width() * ratio)),
                           int(std::ceil(pageStage.height() * ratio)));
        const QImage drawn = renderAt(*scene, inputs, pixels, ratio);
        const QImage reference =
            picturetest::averagedDown(renderAt(*scene, inputs, pixels * finer, ratio * finer), finer);
        const QString name = QStringLiteral("ratio-%1-%2").arg(styleName(style), ratioName(ratio));
        QVERIFY(saveArtifact(drawn, name + QStringLiteral(".png")));
        QVERIFY(saveArtifact(reference, name + QStringLiteral("-reference.png")));

        // Compared where a point may sit half a device pixel apart in the two drawings (each snaps the scene
        // and its cached images to its own pixel grid): edges move, shapes do not.
        const Difference d = difference(drawn, reference, 48);
        const double unmatched = double(pixelsUnmatchedWithinOnePixel(drawn, reference, 48)) /
                                 (double(drawn.width()) * drawn.height());
        QVERIFY2(
            unmatched < 0.0015 && d.mean < 3.5,
            qPrintable(QStringLiteral("%1% of the pixels match none near them; they differ by %2 on average")
                           .arg(unmatched * 100)
                           .arg(d.mean)));
    }

    void keptImagesHoldAtEveryRatio_data()
    {
        QTest::addColumn<ZuvballMachineStyle>("style");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<ZuvballSceneInputs>("inputs");
        for (const ZuvballMachineStyle style :
             {ZuvballMachineStyle::stickerPet, ZuvballMachineStyle::toyRender,
              ZuvballMachineStyle::neonJackpot})
            for (const qreal ratio : {1.0, 1.25, 1.5}) {
                const QString row = styleName(style) + QLatin1Char(' ') + ratioName(ratio);
                QTest::newRow(qPrintable(row + QStringLiteral(" resting"))) << style << ratio << resting();
                QTest::newRow(qPrintable(row + QStringLiteral(" wound"))) << style << ratio << wound();
                QTest::newRow(qPrintable(row + QStringLiteral(" chasing"))) << style << ratio << chasing(1);
            }
    }

    // The cached images are keyed by the device scale and copied to whole device pixels in bands: at a
    // fractional scale they must neither blur (an image made for another scale, resampled) nor show a seam
    // between bands.
    void keptImagesHoldAtEveryRatio()
    {
        QFETCH(ZuvballMachineStyle, style);
        QFETCH(qreal, ratio);
        QFETCH(ZuvballSceneInputs, inputs);
        const std::unique_ptr<ZuvballScenePainter> scene = makeZuvballScenePainter(style);
        const QString problem = keptImagesDiffer(*scene, inputs, pageStage, ratio);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_MAIN(TestSceneRatio)
#include "tst_scene_ratio.moc"
