// The sticker pet's counter tag measured at 1x and 2x: its count drawn at the 12.5 units it asks for (not
// rounded to a font's whole 13), a count of up to four digits kept inside the tag's dashed border beside
// the orb, shrunk as far as it must, and the turned tag from its kept picture drawing what a fresh drawing
// draws at 1x, 1.5x and 2x.
#include "SceneTestSupport.h"

#include "kit/ZuvType.h"
#include "scenes/families/ZuvballCounter.h"
#include "scenes/pet/ZuvballStickerPetScene.h"

#include <QDir>
#include <QFontMetricsF>
#include <QTest>
#include <QTransform>

#include <cmath>

using namespace scenetest;

class PetTagTest : public QObject
{
    Q_OBJECT

    ZuvballStickerPetScene m_scene;

private Q_SLOTS:
    void initTestCase() { QVERIFY(QDir().mkpath(artifactDir())); }

    void aShortCountIsDrawnAtTheSizeItAsks_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::newRow("0") << qint64(0);
        QTest::newRow("7") << qint64(7);
        QTest::newRow("12") << qint64(12);
        QTest::newRow("99") << qint64(99);
    }

    // A font's size is whole pixels: the count asks 12.5 units, and its text measures what 12.5 measures
    // (between 12 and 13).
    void aShortCountIsDrawnAtTheSizeItAsks()
    {
        QFETCH(qint64, count);
        const QFont font = zuvball_pet::counterFont(count);
        QCOMPARE(fontSize(font), 12.5);
        const QString digits = QString::number(count);
        const qreal drawn = TextMetrics(font).horizontalAdvance(digits);
        const qreal twelve =
            QFontMetricsF(zuvFont(12, FontWeight::black, FontDesign::rounded)).horizontalAdvance(digits);
        const qreal thirteen =
            QFontMetricsF(zuvFont(13, FontWeight::black, FontDesign::rounded)).horizontalAdvance(digits);
        QVERIFY2(twelve < drawn && drawn < thirteen,
                 qPrintable(QStringLiteral("%1 < %2 < %3").arg(twelve).arg(drawn).arg(thirteen)));
    }

    void theCountStaysInsideTheTag_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qreal>("ratio");
        for (const qint64 count : {qint64(12), qint64(999), qint64(1234), qint64(9999)})
            for (const qreal ratio : {1.0, 2.0})
                QTest::newRow(qPrintable(QStringLiteral("%1 at %2x").arg(count).arg(ratio)))
                    << count << ratio;
    }

    // Every pixel of the count's colour lies inside the tag, in the tag's own turned frame.
    void theCountStaysInsideTheTag()
    {
        QFETCH(qint64, count);
        QFETCH(qreal, ratio);
        const QFont font = zuvball_pet::counterFont(count);
        QVERIFY2(zuvball_pet::counterRowWidth(font, count) <= zuvball_pet::tagContentWidth + 1e-9,
                 qPrintable(QString::number(zuvball_pet::counterRowWidth(font, count))));

        ZuvballSceneInputs inputs = resting();
        inputs.capsules = count;
        ZuvballSceneSprites sprites;
        const QImage image = renderScene(m_scene, inputs, sprites, ColorScheme::light, stageSize, ratio);
        QVERIFY(saveArtifact(image, QStringLiteral("pet-tag-%1-%2x.png").arg(count).arg(ratio)));
        QTransform toTag;
        toTag.rotate(-zuvball_pet::tagTurn);
        toTag.translate(-zuvball_pet::tagCenter.x(), -zuvball_pet::tagCenter.y());
        // The tag and a few units around it (further lie the pet's other coral parts).
        const QRectF around(zuvball_pet::tagCenter - QPointF(27, 18), QSizeF(54, 36));
        const QRect pixels = QRectF(around.topLeft() * ratio, around.size() * ratio).toAlignedRect();
        const QSizeF half = zuvball_pet::tagSize / 2;
        int digits = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (!(c.red() > 150 && c.green() < 100 && c.blue() < 120))
                    continue;
                ++digits;
                const QPointF local = toTag.map(QPointF(x + 0.5, y + 0.5) / ratio);
                QVERIFY2(std::abs(local.x()) <= half.width() && std::abs(local.y()) <= half.height(),
                         qPrintable(QStringLiteral("(%1, %2) in the tag").arg(local.x()).arg(local.y())));
            }
        QVERIFY(digits > 10);
    }

    void theKeptTagDrawsWhatAFreshDrawDraws_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qreal>("ratio");
        for (const qint64 count : {qint64(3), qint64(1234)})
            for (const qreal ratio : {1.0, 1.5, 2.0})
                QTest::newRow(qPrintable(QStringLiteral("%1 at %2x").arg(count).arg(ratio)))
                    << count << ratio;
    }

    // The turned tag and its count drawn from the kept pictures are what drawing them afresh gives: no
    // picture made at another resolution and resampled by the turn softens or thins the small count.
    // Compared pixel by pixel over the tag and a few units around it.
    void theKeptTagDrawsWhatAFreshDrawDraws()
    {
        QFETCH(qint64, count);
        QFETCH(qreal, ratio);
        ZuvballSceneInputs inputs = resting();
        inputs.capsules = count;
        ZuvballSceneSprites kept;
        ZuvballSceneSprites fresh;
        fresh.setMode(ZuvballSceneSprites::Mode::direct);
        const QRectF around(zuvball_pet::tagCenter - QPointF(27, 18), QSizeF(54, 36));
        const QRect pixels = QRectF(around.topLeft() * ratio, around.size() * ratio).toAlignedRect();
        const QImage keptTag =
            renderScene(m_scene, inputs, kept, ColorScheme::light, stageSize, ratio).copy(pixels);
        const QImage freshTag =
            renderScene(m_scene, inputs, fresh, ColorScheme::light, stageSize, ratio).copy(pixels);
        const QString name = QStringLiteral("pet-tag-kept-%1-%2x").arg(count).arg(ratio);
        QVERIFY(saveArtifact(keptTag.scaled(keptTag.size() * 4), name + QStringLiteral("-kept.png")));
        QVERIFY(saveArtifact(freshTag.scaled(freshTag.size() * 4), name + QStringLiteral("-fresh.png")));
        const Difference d = difference(keptTag, freshTag, 24);
        QVERIFY2(d.largest <= 24 && d.mean < 1,
                 qPrintable(
                     QStringLiteral("differs by up to %1 levels, %2 on average").arg(d.largest).arg(d.mean)));
    }
};

QTEST_MAIN(PetTagTest)
#include "tst_pet_tag.moc"
