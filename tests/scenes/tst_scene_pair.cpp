// The machines of all three styles driven by two computers of one pair against the loopback backend: the
// capsules the room is granted light the counter and the window of the next capsule on both, the partner's
// mascot appears in the globe and goes when cleared, and a pulled sticker's celebration pops gold with the
// badge when it is rare and new, pink alone when it is a common duplicate. The scene's inputs are read from
// each computer's model, as the play stage will.
#include "ModelTestKit.h"
#include "SceneTestSupport.h"

#include "TestBackendProcess.h"
#include "domain/machine/ZuvballStagePose.h"
#include "scenes/neon/ZuvballNeonJackpotScene.h"
#include "scenes/pet/ZuvballStickerPetScene.h"
#include "scenes/toy/ZuvballToyRenderScene.h"

#include <QSignalSpy>
#include <QTest>

using namespace scenetest;

namespace {

constexpr int networkWaitMs = 15000;

// What the stage hands the scene from the model: the room's capsules and mascot.
ZuvballSceneInputs inputsOf(const AppModel& model)
{
    ZuvballSceneInputs inputs;
    inputs.capsules = model.stickerCollection().capsules;
    inputs.mascotEmoji = mascotEmoji(model);
    inputs.showWindRing = zuvballShowsWindRing(inputs.capsules > 0, inputs.pose);
    return inputs;
}

// The celebration the play section makes of a pull's result, at a moment of it (reduced motion, so the
// glow and the badge are all that changes the picture).
ZuvballSceneInputs celebrationOf(const AppModel& model, const StickerPullResult& pull, double phase)
{
    ZuvballSceneInputs inputs = inputsOf(model);
    inputs.pose.dispense =
        ZuvballDispenseChoreography::pose(ZuvballDispenseChoreography::reducedDuration, true);
    inputs.pose.celebrationPhase = phase;
    inputs.reduceMotion = true;
    inputs.celebration = ZuvballCelebration{QUuid::createUuid(), pull.sticker.emoji, pull.sticker.title,
                                            pull.isNew, pull.sticker.rarity != StickerRarity::common};
    return inputs;
}

std::optional<StickerCatalogItem> firstOfRarity(const AppModel& model, StickerRarity rarity)
{
    for (const StickerCatalogItem& item : model.stickerCatalog())
        if (item.rarity == rarity)
            return item;
    return std::nullopt;
}

const QRectF aroundTheCelebratedEmoji(125, 258, 50, 46);
const QRectF underTheCelebratedEmoji(125, 300, 50, 30);

int coralBadgePixels(const QImage& image)
{
    return countWhere(image, underTheCelebratedEmoji,
                      [](const QColor& c) { return c.red() > 190 && c.green() < 110 && c.blue() < 130; });
}

bool isCoral(const QColor& c)
{
    return c.red() > 180 && c.green() < 150 && c.blue() < 160;
}

// The other two styles, checked beside the neon one: where each shows the next capsule, its count, its
// mascot.
struct OtherStyle
{
    const ZuvballScenePainter& scene;
    QString name;
    QPointF nextCapsule; // a point on the coral of the waiting capsule
    QRectF count;        // the digits
    QPointF mascot;
};

int coralPixels(const QImage& image, const QRectF& region)
{
    return countWhere(image, region,
                      [](const QColor& c) { return c.red() > 150 && c.green() < 120 && c.blue() < 130; });
}

} // namespace

class TestScenePair : public QObject
{
    Q_OBJECT

    TestBackendProcess backend;
    TestPair pair;
    std::unique_ptr<Computer> ada;
    std::unique_ptr<Computer> bo;
    const ZuvballNeonJackpotScene scene;
    const ZuvballStickerPetScene pet;
    const ZuvballToyRenderScene toy;

    std::vector<OtherStyle> otherStyles() const
    {
        return {
            {pet, QStringLiteral("pet"),
             zuvball_pet::windowCenter + zuvball_pet::windowCapsuleOffset(0) + QPointF(1, 3.5),
             QRectF(zuvball_pet::tagCenter.x() - 6, zuvball_pet::tagCenter.y() - 7, 22, 14),
             zuvball_pet::domeCenter + QPointF(-26, -18)},
            {toy, QStringLiteral("toy"),
             zuvball_toy::portholeCenter + zuvball_toy::portholeCapsuleOffset(0) + QPointF(2, -3),
             QRectF(zuvball_toy::counterCenter.x() - 14, zuvball_toy::counterCenter.y() - 6, 28, 12),
             zuvball_toy::globeCenter + QPointF(-25, 30)},
        };
    }

    QImage sceneOf(const AppModel& model) { return renderScene(scene, inputsOf(model)); }

    // Pulls with the next sticker forced and waits for its result on the puller's computer.
    std::optional<StickerPullResult> pull(const StickerCatalogItem& sticker)
    {
        if (backend.control(QStringLiteral("next-pull"), {{QStringLiteral("sticker"), sticker.id}}).status !=
            200)
            return std::nullopt;
        QSignalSpy arrived(ada->model.get(), &AppModel::lastStickerPullChanged);
        ada->model->pullSticker();
        if (!QTest::qWaitFor([&arrived] { return arrived.count() > 0; }, networkWaitMs))
            return std::nullopt;
        return ada->model->lastStickerPull();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(startServer(backend), qPrintable(backend.errorString()));
        pair = backend.makePair();
        QVERIFY(pair.creator.isValid() && pair.partner.isValid());
        ada = std::make_unique<Computer>(QDateTime::currentDateTimeUtc());
        bo = std::make_unique<Computer>(QDateTime::currentDateTimeUtc());
        startConnected(*ada, backend, pair.creator, pair.roomCode);
        startConnected(*bo, backend, pair.partner, pair.roomCode);
    }

    void cleanupTestCase()
    {
        ada.reset();
        bo.reset();
        QVERIFY(backend.stop());
    }

    void grantedCapsulesLightTheCounterAndThePortholeOnBoth()
    {
        // Nothing granted yet: both machines are empty.
        QCOMPARE(ada->model->stickerCollection().capsules, 0);
        const QImage emptyMachine = renderScene(scene, ZuvballSceneInputs{});
        QCOMPARE(sceneOf(*ada->model), emptyMachine);
        QCOMPARE(sceneOf(*bo->model), emptyMachine);

        QCOMPARE(backend
                     .control(QStringLiteral("grant-capsules"),
                              {{QStringLiteral("code"), pair.roomCode}, {QStringLiteral("count"), 3}})
                     .status,
                 200);
        QTRY_COMPARE_WITH_TIMEOUT(ada->model->stickerCollection().capsules, 3, networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(bo->model->stickerCollection().capsules, 3, networkWaitMs);

        for (Computer* computer : {ada.get(), bo.get()}) {
            const QImage machine = sceneOf(*computer->model);
            QVERIFY(saveArtifact(
                machine, QStringLiteral("pair-capsules-%1.png")
                             .arg(computer == ada.get() ? QStringLiteral("ada") : QStringLiteral("bo"))));
            // The porthole's capsule waits at the top of its window; the count is gold.
            const QPointF capsule = zuvball_neon::portholeCenter + zuvball_neon::portholeCapsuleOffset(0);
            QVERIFY(probe(machine, capsule + QPointF(0, 3.5)).lightnessF() > 0.75);
            QVERIFY(probe(emptyMachine, capsule + QPointF(0, 3.5)).lightnessF() < 0.3);
            const QRectF counter(zuvball_neon::counterCenter.x() - 20, zuvball_neon::counterCenter.y() - 8,
                                 40, 16);
            QVERIFY(countWhere(machine, counter, isGoldish) > 10);
            QCOMPARE(countWhere(emptyMachine, counter, isGoldish), 0);
            // The pet's cheek window and tag, the toy's porthole and count pill, likewise.
            for (const OtherStyle& style : otherStyles()) {
                const QImage filled = renderScene(style.scene, inputsOf(*computer->model));
                const QImage none = renderScene(style.scene, ZuvballSceneInputs{});
                QVERIFY(
                    saveArtifact(filled, QStringLiteral("pair-capsules-%1-%2.png")
                                             .arg(style.name, computer == ada.get() ? QStringLiteral("ada")
                                                                                    : QStringLiteral("bo"))));
                QVERIFY2(isCoral(probe(filled, style.nextCapsule)), qPrintable(style.name));
                QVERIFY2(!isCoral(probe(none, style.nextCapsule)), qPrintable(style.name));
                QVERIFY2(coralPixels(filled, style.count) > 10, qPrintable(style.name));
                QCOMPARE(coralPixels(none, style.count), 0);
            }
        }
    }

    void thePartnersMascotAppearsInTheGlobeAndGoes()
    {
        const std::optional<StickerCatalogItem> common = firstOfRarity(*ada->model, StickerRarity::common);
        QVERIFY(common);
        const std::optional<StickerPullResult> pulled = pull(*common);
        QVERIFY(pulled);
        QCOMPARE(pulled->sticker.id, common->id);
        QTRY_VERIFY_WITH_TIMEOUT(bo->model->stickerCollection().inventory.contains(common->id),
                                 networkWaitMs);

        const QImage without = sceneOf(*bo->model);
        ada->model->setMascot(common->id);
        QTRY_COMPARE_WITH_TIMEOUT(mascotEmoji(*bo->model), std::optional<QString>(common->emoji),
                                  networkWaitMs);
        const QImage with = sceneOf(*bo->model);
        QVERIFY(saveArtifact(with, QStringLiteral("pair-partners-mascot.png")));
        ZuvballSceneInputs expected = inputsOf(*bo->model);
        expected.mascotEmoji = common->emoji;
        QCOMPARE(with, renderScene(scene, expected));
        const QPointF mascot = zuvball_neon::globeCenter + QPointF(-26, -18);
        QVERIFY(!kittest::near(probe(with, mascot), probe(without, mascot), 20));
        for (const OtherStyle& style : otherStyles()) {
            ZuvballSceneInputs none = expected;
            none.mascotEmoji.reset();
            const QImage shown = renderScene(style.scene, inputsOf(*bo->model));
            QVERIFY(saveArtifact(shown, QStringLiteral("pair-partners-mascot-%1.png").arg(style.name)));
            QVERIFY2(!kittest::near(probe(shown, style.mascot),
                                    probe(renderScene(style.scene, none), style.mascot), 20),
                     qPrintable(style.name));
        }

        ada->model->setMascot(std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(mascotEmoji(*bo->model), std::optional<QString>(), networkWaitMs);
        QCOMPARE(sceneOf(*bo->model), without);
    }

    void aRareNewStickerPopsGoldWithTheBadge()
    {
        const std::optional<StickerCatalogItem> rare = firstOfRarity(*ada->model, StickerRarity::rare);
        QVERIFY(rare);
        const std::optional<StickerPullResult> pulled = pull(*rare);
        QVERIFY(pulled);
        QVERIFY(pulled->isNew);
        QCOMPARE(pulled->sticker.rarity, StickerRarity::rare);

        const ZuvballSceneInputs celebration = celebrationOf(*ada->model, *pulled, 0.6);
        QVERIFY(celebration.celebration->isRare && celebration.celebration->isNew);
        const QImage gold = renderScene(scene, celebration);
        QVERIFY(saveArtifact(gold, QStringLiteral("pair-rare-new-sticker.png")));
        // The same moment as if the sticker were common: only the glow's colour differs.
        ZuvballSceneInputs asCommon = celebration;
        asCommon.celebration->isRare = false;
        const double greener =
            meanGreenGain(gold, renderScene(scene, asCommon), aroundTheCelebratedEmoji, QRectF());
        QVERIFY2(greener > 6, qPrintable(QString::number(greener)));
        QVERIFY(coralBadgePixels(gold) > 150);
        // In the other styles a first copy shows the badge under the emoji too; the toy's rays are gold for a
        // rare sticker.
        for (const OtherStyle& style : otherStyles()) {
            const QImage rare = renderScene(style.scene, celebration);
            QVERIFY(saveArtifact(rare, QStringLiteral("pair-rare-new-sticker-%1.png").arg(style.name)));
            ZuvballSceneInputs duplicate = celebration;
            duplicate.celebration->isNew = false;
            // Only the emoji's stack tells them apart: the badge under it, which lifts the emoji a little.
            QPainterPath badge;
            badge.addRect(QRectF(105, 240, 90, 100));
            const RegionDifference differs =
                differenceAround(rare, renderScene(style.scene, duplicate), badge, 10);
            QVERIFY2(differs.inside > 150 && differs.outside == 0,
                     qPrintable(QStringLiteral("%1: %2 inside, %3 outside")
                                    .arg(style.name)
                                    .arg(differs.inside)
                                    .arg(differs.outside)));
        }
        QVERIFY(meanGreenGain(renderScene(toy, celebration), renderScene(toy, asCommon),
                              QRectF(100, 246, 100, 100), QRectF(128, 272, 44, 48)) > 2);
    }

    void aCommonDuplicatePopsPinkAlone()
    {
        const std::optional<StickerCatalogItem> common = firstOfRarity(*ada->model, StickerRarity::common);
        QVERIFY(common);
        const std::optional<StickerPullResult> pulled = pull(*common);
        QVERIFY(pulled);
        QVERIFY(!pulled->isNew);
        QCOMPARE(pulled->sticker.rarity, StickerRarity::common);

        const ZuvballSceneInputs celebration = celebrationOf(*ada->model, *pulled, 0.6);
        const QImage pink = renderScene(scene, celebration);
        QVERIFY(saveArtifact(pink, QStringLiteral("pair-common-duplicate.png")));
        ZuvballSceneInputs asRare = celebration;
        asRare.celebration->isRare = true;
        QVERIFY(meanGreenGain(renderScene(scene, asRare), pink, aroundTheCelebratedEmoji, QRectF()) > 6);
        // No badge: the same moment for a first copy has it.
        ZuvballSceneInputs asNew = celebration;
        asNew.celebration->isNew = true;
        QVERIFY(coralBadgePixels(renderScene(scene, asNew)) > coralBadgePixels(pink) + 150);

        // Three pulls spent the three capsules: both machines are empty again.
        QTRY_COMPARE_WITH_TIMEOUT(bo->model->stickerCollection().capsules, 0, networkWaitMs);
        QCOMPARE(ada->model->stickerCollection().capsules, 0);
        QCOMPARE(sceneOf(*bo->model), renderScene(scene, ZuvballSceneInputs{}));
        for (const OtherStyle& style : otherStyles())
            QCOMPARE(renderScene(style.scene, inputsOf(*bo->model)),
                     renderScene(style.scene, ZuvballSceneInputs{}));
    }
};

QTEST_MAIN(TestScenePair)
#include "tst_scene_pair.moc"
