// The play section's smaller cards drawn offscreen: the classics cabinet lists the first four classics with
// their counts in mint, coral or amber, and the Zuvdex's tiles follow the collection (owned, finish, pins,
// mascot, undiscovered), six to a row.
#include "ScreenTestKit.h"

#include "screens/play/ClassicsCard.h"
#include "screens/play/ZuvdexCard.h"

using namespace screentest;

namespace {

ClassicDefinition classic(int index, qint64 uses)
{
    RorazodovDefinition definition;
    definition.id = QStringLiteral("def-%1").arg(index);
    definition.text = QStringLiteral("Classic number %1").arg(index);
    definition.emoji = QStringLiteral("🌟");
    definition.creatorID = QStringLiteral("ada");
    return ClassicDefinition{definition, uses};
}

StickerCatalogItem sticker(int index, StickerRarity rarity = StickerRarity::common)
{
    StickerCatalogItem item;
    item.id = QStringLiteral("s%1").arg(index);
    item.title = QStringLiteral("Sticker %1").arg(index);
    item.emoji = QStringLiteral("🍩");
    item.rarity = rarity;
    return item;
}

// How much of a colour's hue the count of a row shows: pixels close to it in the count's rectangle.
int pixelsNear(const QImage& image, const QRectF& rect, const QColor& colour)
{
    int count = 0;
    const QRect area = rect.toAlignedRect().intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40 &&
                std::abs(pixel.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}

} // namespace

class PlayCardsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setLook(ColorScheme::light); }

    void theCabinetListsFourWithColouredCounts()
    {
        ClassicsCard card;
        card.resize(336, 200);
        const QList<ClassicDefinition> classics{classic(1, 20), classic(2, 15), classic(3, 14),
                                                classic(4, 5),  classic(5, 4),  classic(6, 1)};
        card.setClassics(classics);
        card.show();
        QCoreApplication::processEvents();
        const QList<ClassicRow*> rows = card.rows();
        QCOMPARE(rows.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rows[i]->classic(), classics[i]);
            QCOMPARE(rows[i]->accessibleDescription(),
                     QString::number(classics[i].uses) + QStringLiteral(" partner uses"));
        }
        const QList<QColor> expected{ZuvPalette::amber.color(), ZuvPalette::amber.color(),
                                     ZuvPalette::coral.color(), ZuvPalette::coral.color()};
        for (int i = 0; i < 4; ++i) {
            const QImage picture = rows[i]->grab().toImage();
            const qreal ratio = picture.devicePixelRatio();
            const QRectF count(rows[i]->countRect().topLeft() * ratio, rows[i]->countRect().size() * ratio);
            QVERIFY2(pixelsNear(picture, count, expected[i]) > 3, qPrintable(QString::number(i)));
            for (const QColor& other :
                 {ZuvPalette::mint.color(), ZuvPalette::amber.color(), ZuvPalette::coral.color()})
                if (other != expected[i])
                    QCOMPARE(pixelsNear(picture, count, other), 0);
        }
        QVERIFY(card.grab().save(artifactDir() + QStringLiteral("/play-classics-light.png")));
        // Fewer classics: fewer rows; a count under five is mint.
        card.setClassics({classic(7, 4)});
        QCoreApplication::processEvents();
        QCOMPARE(card.rows().size(), 1);
        const QImage picture = card.rows().first()->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        const QRectF count(card.rows().first()->countRect().topLeft() * ratio,
                           card.rows().first()->countRect().size() * ratio);
        QVERIFY(pixelsNear(picture, count, ZuvPalette::mint.color()) > 3);
    }

    void tilesFollowTheCollection()
    {
        const QList<StickerCatalogItem> catalog{sticker(1),
                                                sticker(2, StickerRarity::rare),
                                                sticker(3, StickerRarity::legendary),
                                                sticker(4),
                                                sticker(5),
                                                sticker(6),
                                                sticker(7)};
        StickerCollection collection;
        collection.inventory.insert(QStringLiteral("s1"), {QStringLiteral("s1"), 1, {}});
        collection.inventory.insert(QStringLiteral("s2"), {QStringLiteral("s2"), 3, {}});
        collection.inventory.insert(QStringLiteral("s3"), {QStringLiteral("s3"), 9, {}});
        // An entry for a sticker the catalog does not list shows nowhere.
        collection.inventory.insert(QStringLiteral("gone"), {QStringLiteral("gone"), 2, {}});
        collection.pinnedStickerIDs = {QStringLiteral("s2")};
        collection.mascotStickerID = QStringLiteral("s3");
        const QList<ZuvdexTileContent> tiles = zuvdexTiles(catalog, collection);
        QCOMPARE(tiles.size(), 7);
        QCOMPARE(tiles[0].help(), QStringLiteral("Sticker 1 · Plain"));
        QCOMPARE(tiles[1].help(), QStringLiteral("Sticker 2 · Holographic"));
        QCOMPARE(tiles[2].help(), QStringLiteral("Sticker 3 · Prismatic"));
        QCOMPARE(tiles[3].help(), QStringLiteral("Undiscovered sticker"));
        QVERIFY(!tiles[3].owned());
        QVERIFY(tiles[1].pinned && !tiles[0].pinned);
        QVERIFY(tiles[2].isMascot && !tiles[1].isMascot);

        ZuvdexCard card;
        card.resize(336, 200);
        card.setTiles(tiles);
        card.show();
        QCoreApplication::processEvents();
        // Seven tiles: a full row of six and one below.
        QCOMPARE(card.tiles().size(), 7);
        const int firstRow = card.tiles()[0]->y();
        for (int i = 1; i < 6; ++i)
            QCOMPARE(card.tiles()[i]->y(), firstRow);
        QVERIFY(card.tiles()[6]->y() > firstRow);
        QCOMPARE(card.tiles()[6]->x(), card.tiles()[0]->x());
        QVERIFY(card.tiles()[0]->isEnabled());
        QVERIFY(!card.tiles()[3]->isEnabled());
        // The pinned tile carries the coral dot in its corner; the others do not.
        const auto dotPixels = [](ZuvdexTile* tile) {
            const QImage picture = tile->grab().toImage();
            const qreal ratio = picture.devicePixelRatio();
            const QRectF dot((tile->width() - ZuvdexTile::pinInset - ZuvdexTile::pinDot) * ratio,
                             ZuvdexTile::pinInset * ratio, ZuvdexTile::pinDot * ratio,
                             ZuvdexTile::pinDot * ratio);
            return pixelsNear(picture, dot, ZuvPalette::coral.color());
        };
        QVERIFY(dotPixels(card.tiles()[1]) > 6);
        QCOMPARE(dotPixels(card.tiles()[0]), 0);
        QVERIFY(card.grab().save(artifactDir() + QStringLiteral("/play-zuvdex-tiles-light.png")));
        // An empty catalog: the warming-up line instead of the grid.
        card.setTiles({});
        QCOMPARE(card.tiles().size(), 0);
        QVERIFY(card.findChild<QWidget*>(QStringLiteral("zuvdexEmpty"))->isVisibleTo(&card));
    }
};

QTEST_MAIN(PlayCardsTest)
#include "tst_play_cards.moc"
