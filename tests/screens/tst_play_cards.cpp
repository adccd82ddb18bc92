// The play section's smaller cards drawn offscreen: the classics cabinet lists the first four classics with
// their counts in mint, coral or amber, and the Zuvdex's tiles follow the collection (owned, finish, pins,
// mascot, undiscovered), six to a row.
#include "ScreenTestKit.h"

#include "../kit/KitTestSupport.h"

#include "kit/Contrast.h"
#include "screens/play/ClassicsCard.h"
#include "screens/play/PlayRules.h"
#include "screens/play/ZuvdexCard.h"

#include <QScopeGuard>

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

void setTextScale(qreal scale)
{
    SystemAppearance appearance = KitEnvironment::shared().appearance();
    appearance.textScale = scale;
    KitEnvironment::shared().setAppearance(appearance);
    QCoreApplication::processEvents();
}

// A widget and its children drawn over the page's ground at a pixel ratio.
QImage onGround(QWidget& widget, qreal ratio, const QColor& ground)
{
    QImage image(int(std::ceil(widget.width() * ratio)), int(std::ceil(widget.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(ground);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Pixels of a logical rectangle that stand apart from the colour under the text.
int inkPixels(const QImage& image, const QRectF& logical, const QColor& under)
{
    const qreal ratio = image.devicePixelRatio();
    const QRect area =
        QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect() & image.rect();
    return area.width() * area.height() - kittest::countNear(image, logical, under, 24);
}

// The ink of the same words in the same style with room to spare on one line.
int inkAlone(const PlayText& shown, qreal ratio, const QColor& under)
{
    PlayText text(shown.style(), shown.color());
    text.setText(shown.text());
    text.resize(text.sizeHint().width() + 40, text.sizeHint().height());
    return inkPixels(onGround(text, ratio, under), QRectF(text.rect()), under);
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
        const QList<QColor> expected{readable_text::amber.color(), readable_text::amber.color(),
                                     readable_text::coral.color(), readable_text::coral.color()};
        for (int i = 0; i < 4; ++i) {
            const QImage picture = rows[i]->grab().toImage();
            const qreal ratio = picture.devicePixelRatio();
            const QRectF count(rows[i]->countRect().topLeft() * ratio, rows[i]->countRect().size() * ratio);
            QVERIFY2(pixelsNear(picture, count, expected[i]) > 3, qPrintable(QString::number(i)));
            for (const QColor& other :
                 {readable_text::mint.color(), readable_text::amber.color(), readable_text::coral.color()})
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
        QVERIFY(pixelsNear(picture, count, readable_text::mint.color()) > 3);
    }

    // The cabinet in the page's width at the normal and the largest text size, at 1x and 2x, in either look:
    // each count reads at 4.5:1 on the card under it, measured on its pixels, and the title and the note
    // show whole.
    void theCabinetReadsWholeAtEveryTextSize_data()
    {
        QTest::addColumn<qreal>("textScale");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<ColorScheme>("scheme");
        for (const qreal textScale : {1.0, 1.5})
            for (const qreal ratio : {1.0, 2.0})
                for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
                    QTest::addRow("text %g, %gx, %s", textScale, ratio,
                                  scheme == ColorScheme::light ? "light" : "dark")
                        << textScale << ratio << scheme;
    }
    void theCabinetReadsWholeAtEveryTextSize()
    {
        QFETCH(qreal, textScale);
        QFETCH(qreal, ratio);
        QFETCH(ColorScheme, scheme);
        setLook(scheme);
        setTextScale(textScale);
        const auto restore = qScopeGuard([] {
            setTextScale(1);
            setLook(ColorScheme::light);
        });
        ClassicsCard card;
        card.setClassics({classic(1, 20), classic(2, 5), classic(3, 1)});
        // The page's width: the popover's 390 less the page's sides.
        card.resize(362, card.heightForWidth(362) > 0 ? card.heightForWidth(362) : card.sizeHint().height());
        card.show();
        QCoreApplication::processEvents();
        const QColor ground = ZuvColor::ground.resolve(scheme);
        const QImage picture = onGround(card, ratio, ground);
        QVERIFY(picture.save(artifactDir() + QStringLiteral("/play-classics-text-%1-%2x-%3.png")
                                                 .arg(textScale)
                                                 .arg(ratio)
                                                 .arg(kittest::schemeName(scheme))));

        // The counts: the pixels of each that stand out most from the card beside it read at 4.5:1.
        const QList<ClassicRow*> rows = card.rows();
        QCOMPARE(rows.size(), 3);
        for (ClassicRow* row : rows) {
            const QRectF count = row->countRect().translated(row->mapTo(&card, QPoint(0, 0)));
            const QColor under = kittest::pixelAt(
                picture, QPointF(count.left() - ClassicRow::spacing / 2, count.center().y()));
            qreal best = 1;
            const QRect pixels = QRectF(count.topLeft() * ratio, count.size() * ratio).toAlignedRect();
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x)
                    best = std::max(best, contrast::ratio(picture.pixelColor(x, y), under));
            const QColor colour = play_rules::classicCountColor(row->classic().uses).resolve(scheme);
            QVERIFY2(contrast::ratio(colour, under) >= contrast::textMinimum,
                     qPrintable(QStringLiteral("%1 uses: %2 on %3 reads at %4:1")
                                    .arg(row->classic().uses)
                                    .arg(colour.name(), under.name())
                                    .arg(contrast::ratio(colour, under))));
            QVERIFY2(best >= contrast::textMinimum - 0.05,
                     qPrintable(QStringLiteral("%1 uses: at most %2:1 on the pixels")
                                    .arg(row->classic().uses)
                                    .arg(best)));
        }

        // The title and the note: each as much ink as the same words drawn with room to spare, side by side.
        PlayText* title = nullptr;
        PlayText* note = nullptr;
        for (PlayText* text : card.findChildren<PlayText*>())
            (text->text() == QStringLiteral("Classics Cabinet") ? title : note) = text;
        QVERIFY(title && note);
        QCOMPARE(note->text(), QStringLiteral("partner uses"));
        QVERIFY2(title->geometry().right() < note->geometry().left() + 1,
                 qPrintable(QStringLiteral("title ends at %1, note starts at %2")
                                .arg(title->geometry().right())
                                .arg(note->geometry().left())));
        const QColor cardFill = kittest::pixelAt(picture, QPointF(card.width() / 2.0, 6));
        for (PlayText* text : {title, note}) {
            const QRect shown = text->geometry();
            const int inCard = inkPixels(picture, QRectF(shown), cardFill);
            const int whole = inkAlone(*text, ratio, cardFill);
            QVERIFY2(inCard >= whole * 0.98,
                     qPrintable(QStringLiteral("\"%1\": %2 of %3 ink pixels shown in %4 points")
                                    .arg(text->text())
                                    .arg(inCard)
                                    .arg(whole)
                                    .arg(shown.width())));
        }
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
