// The Zuvdex on two computers against the loopback backend: after Ada's pulls her grid shows the owned
// stickers tinted and the rest as faint undiscovered tiles that take no click; clicks pin up to six (a
// seventh is refused with the model's toast); Alt-click and the context menu's "Make mascot" choose the
// mascot; every change reaches Bo's grid and machine.
#include "PlayTestKit.h"

#include "screens/play/ZuvdexCard.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>

#include <algorithm>

using namespace playtest;

// The pair and both play sections are the test's own members.
class PlayZuvdexTest : public QObject, PlayPair
{
    Q_OBJECT

    QList<StickerCatalogItem> owned;

    ZuvdexTile* adaTile(const QString& id) { return adaScreen->view()->zuvdexCard()->tile(id); }
    ZuvdexTile* boTile(const QString& id) { return boScreen->view()->zuvdexCard()->tile(id); }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(startPlay(), qPrintable(backend.errorString())); }

    void cleanupTestCase() { QVERIFY(stopPlay()); }

    void everyStickerUndiscoveredAtFirst()
    {
        ZuvdexCard* card = adaScreen->view()->zuvdexCard();
        QCOMPARE(card->tiles().size(), 12);
        for (ZuvdexTile* tile : card->tiles()) {
            QVERIFY(!tile->isEnabled());
            QCOMPARE(tile->toolTip(), QStringLiteral("Undiscovered sticker"));
            QCOMPARE(tile->accessibleName(), QStringLiteral("Undiscovered sticker"));
        }
        // A click on an undiscovered tile does nothing.
        const qsizetype queued = ada->model->state().pendingActions.size();
        QTest::mouseClick(card->tiles().first(), Qt::LeftButton);
        QTest::mouseClick(card->tiles().first(), Qt::LeftButton, Qt::AltModifier);
        QCOMPARE(ada->model->state().pendingActions.size(), queued);
    }

    void pulledStickersShowTheirFinish()
    {
        QStringList ids;
        for (const StickerCatalogItem& item : ada->model->stickerCatalog())
            if (ids.size() < 7)
                ids << item.id;
        QCOMPARE(backend
                     .control(QStringLiteral("grant-capsules"),
                              {{QStringLiteral("code"), pair.roomCode}, {QStringLiteral("count"), 8}})
                     .status,
                 200);
        // Seven different stickers, then the first again.
        const QString order = QStringList(ids + QStringList{ids.first()}).join(QLatin1Char(','));
        QCOMPARE(backend.control(QStringLiteral("next-pull"), {{QStringLiteral("sticker"), order}}).status,
                 200);
        QTRY_COMPARE_WITH_TIMEOUT(ada->model->stickerCollection().capsules, 8, networkWaitMs);
        for (int i = 0; i < 8; ++i)
            ada->model->pullSticker();
        QTRY_COMPARE_WITH_TIMEOUT(ada->model->stickerCollection().inventory.size(), 7, networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ada->model->stickerCollection().inventory.value(ids.first()).copies, 2,
                                  networkWaitMs);
        for (const StickerCatalogItem& item : ada->model->stickerCatalog())
            if (ids.contains(item.id))
                owned << item;
        QCOMPARE(owned.size(), 7);
        for (const StickerCatalogItem& item : owned) {
            ZuvdexTile* tile = adaTile(item.id);
            QVERIFY(tile->isEnabled());
            QCOMPARE(tile->accessibleName(), item.title);
            const QString finish =
                item.id == ids.first() ? QStringLiteral("Sparkle") : QStringLiteral("Plain");
            QCOMPARE(tile->toolTip(), item.title + QStringLiteral(" · ") + finish);
        }
        QTRY_VERIFY_WITH_TIMEOUT(boTile(owned.first().id)->isEnabled(), networkWaitMs);
        QCOMPARE(adaScreen->view()->unlockedCounterText(), QStringLiteral("7/12"));
    }

    void clicksPinUpToSix()
    {
        for (int i = 0; i < 6; ++i)
            QTest::mouseClick(adaTile(owned[i].id), Qt::LeftButton);
        QCOMPARE(ada->model->stickerCollection().pinnedStickerIDs.size(), 6);
        for (int i = 0; i < 6; ++i)
            QVERIFY(adaTile(owned[i].id)->content().pinned);
        QCOMPARE(adaTile(owned[0].id)->accessibleValue(), QStringLiteral("pinned"));
        // The seventh is refused, and nothing changes.
        QTest::mouseClick(adaTile(owned[6].id), Qt::LeftButton);
        QCOMPARE(toastText(*ada->model), QStringLiteral("The cabinet has six sticker spots"));
        QCOMPARE(ada->model->stickerCollection().pinnedStickerIDs.size(), 6);
        QVERIFY(!adaTile(owned[6].id)->content().pinned);
        // The pins reach Bo.
        QTRY_COMPARE_WITH_TIMEOUT(bo->model->stickerCollection().pinnedStickerIDs.size(), 6, networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(boTile(owned[5].id)->content().pinned, networkWaitMs);
        // A click on a pinned one unpins it.
        QTest::mouseClick(adaTile(owned[5].id), Qt::LeftButton);
        QVERIFY(!adaTile(owned[5].id)->content().pinned);
        QTRY_VERIFY_WITH_TIMEOUT(!boTile(owned[5].id)->content().pinned, networkWaitMs);
    }

    void altClickAndTheMenuMakeTheMascot()
    {
        const StickerCatalogItem first = owned[6];
        QTest::mouseClick(adaTile(first.id), Qt::LeftButton, Qt::AltModifier);
        QCOMPARE(ada->model->stickerCollection().mascotStickerID, std::optional<QString>(first.id));
        // Not a pin.
        QVERIFY(!adaTile(first.id)->content().pinned);
        QTRY_COMPARE_WITH_TIMEOUT(bo->model->stickerCollection().mascotStickerID,
                                  std::optional<QString>(first.id), networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(boScreen->stage()->inputs().mascotEmoji,
                                  std::optional<QString>(first.emoji), networkWaitMs);
        QCOMPARE(adaScreen->stage()->inputs().mascotEmoji, std::optional<QString>(first.emoji));

        const StickerCatalogItem second = owned[1];
        ZuvdexTile* tile = adaTile(second.id);
        QContextMenuEvent event(QContextMenuEvent::Mouse, tile->rect().center(),
                                tile->mapToGlobal(tile->rect().center()));
        QApplication::sendEvent(tile, &event);
        QMenu* menu = tile->findChild<QMenu*>(QStringLiteral("zuvdexMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QAction* make = menu->findChild<QAction*>(QStringLiteral("makeMascot"));
        QVERIFY(make);
        QCOMPARE(make->text(), QStringLiteral("Make mascot"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(make).center());
        QCOMPARE(ada->model->stickerCollection().mascotStickerID, std::optional<QString>(second.id));
        QTRY_COMPARE_WITH_TIMEOUT(bo->model->stickerCollection().mascotStickerID,
                                  std::optional<QString>(second.id), networkWaitMs);
        QCOMPARE(adaTile(second.id)->accessibleValue(), QStringLiteral("pinned, mascot"));
    }

    // The menu a keyboard opens (Shift+F10, the Menu key) offers what the right button's does: pinning or
    // unpinning, as a click does, and the mascot.
    void theKeyboardMenuOffersPinAndMascot_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
        QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    }
    void theKeyboardMenuOffersPinAndMascot()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const StickerCatalogItem sticker = owned[2];
        const auto pinnedNow = [&] {
            return ada->model->stickerCollection().pinnedStickerIDs.contains(sticker.id);
        };
        for (int round = 0; round < 2; ++round) {
            const bool wasPinned = pinnedNow();
            ZuvdexTile* tile = adaTile(sticker.id);
            tile->window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(tile->window()));
            tile->setFocus(Qt::TabFocusReason);
            QVERIFY(tile->showsFocusRing());
            // The Menu key reaches a widget as a menu request from the window; Shift+F10 as a key.
            if (key == Qt::Key_Menu) {
                QContextMenuEvent request(QContextMenuEvent::Keyboard, tile->rect().center(),
                                          tile->mapToGlobal(tile->rect().center()));
                QApplication::sendEvent(tile, &request);
            } else {
                QTest::keyClick(tile, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            }
            QPointer<QMenu> menu = tile->findChild<QMenu*>(QStringLiteral("zuvdexMenu"));
            QVERIFY(menu);
            QTRY_VERIFY(menu->isVisible());
            QStringList offered;
            for (QAction* action : menu->actions())
                offered << action->text();
            QCOMPARE(offered, QStringList({wasPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
                                           QStringLiteral("Make mascot")}));
            // Its first action is ready for Return, which pins or unpins as a click would.
            QCOMPARE(menu->activeAction(), menu->actions().first());
            QTest::keyClick(menu, Qt::Key_Return);
            QCOMPARE(pinnedNow(), !wasPinned);
            // Closed, it goes.
            QTRY_VERIFY(menu.isNull());
            QCOMPARE(adaTile(sticker.id)->content().pinned, !wasPinned);
        }
    }

    // The picture the page shows once the refused pin's toast has gone: the twelve tiles whole inside the
    // scrolled page, in two rows of six; the five pinned ones (the first five owned: the sixth was unpinned)
    // with the coral pin dot at their top-right and no other; each owned tile its emoji standing out from its
    // fill (in one look or the other: a white emoji is faint on the light fill), each undiscovered one only
    // its faint mark.
    void aPictureOfTheZuvdex()
    {
        ZuvdexCard* card = adaScreen->view()->zuvdexCard();
        adaScreen->scrollTo(card);
        ada->timers.advance(AppModel::toastDuration);
        QVERIFY(!ada->model->toast().has_value());
        QWidget* root = adaScreen->root.get();
        snapshot(root, QStringLiteral("play-zuvdex-pins-and-last-pull"));
        QList<QImage> pictures;
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            setLook(scheme);
            QCoreApplication::processEvents();
            pictures << root->grab().toImage();
        }
        setLook(ColorScheme::light);
        QCoreApplication::processEvents();
        const QImage& light = pictures.first();
        const qreal ratio = light.devicePixelRatio();
        const QList<ZuvdexTile*> tiles = card->tiles();
        QCOMPARE(tiles.size(), 12);
        const QWidget* page = card->parentWidget();
        while (page && !qobject_cast<const QAbstractScrollArea*>(page->parentWidget()))
            page = page->parentWidget();
        QVERIFY(page);
        const QRect viewRect(page->mapTo(root, QPoint()), page->size());

        const auto distance = [](const QColor& a, const QColor& b) {
            return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                             std::abs(a.blue() - b.blue())});
        };
        const auto pixel = [&](const QImage& picture, QPointF logical) {
            return picture.pixelColor((logical * ratio).toPoint());
        };
        // How many pixels of the square of the emoji's size round a tile's centre stand out from the tile's
        // fill (read just inside its bottom-left corner) by more than `by`.
        const auto standingOut = [&](const QImage& picture, const QRect& tile, int by) {
            const QColor fill = pixel(picture, QPointF(tile.left() + 6, tile.bottom() - 6));
            const qreal half = ZuvdexTile::emojiSize / 2;
            const QRect pixels = QRectF((QPointF(tile.center()) - QPointF(half, half)) * ratio,
                                        QSizeF(2 * half, 2 * half) * ratio)
                                     .toAlignedRect();
            int count = 0;
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x)
                    count += distance(picture.pixelColor(x, y), fill) > by ? 1 : 0;
            return count;
        };
        const QColor coral = ZuvPalette::coral.resolve(ColorScheme::light);
        int pinned = 0;
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            const ZuvdexTile* tile = tiles[i];
            const QRect at(tile->mapTo(root, QPoint()), tile->size());
            const QString name = QStringLiteral("tile %1").arg(i);
            QVERIFY2(viewRect.contains(at), qPrintable(name + QStringLiteral(" not whole in view")));
            // Two rows of six, in the catalog's order.
            QCOMPARE(tile->y(), tiles[i - i % 6]->y());
            if (i % 6 > 0)
                QVERIFY(tile->x() > tiles[i - 1]->geometry().right());
            if (i >= 6) {
                QCOMPARE(tile->x(), tiles[i - 6]->x());
                QVERIFY(tile->y() > tiles[i - 6]->geometry().bottom());
            }

            const QColor dot =
                pixel(light, QPointF(at.right() + 1 - ZuvdexTile::pinInset - ZuvdexTile::pinDot / 2,
                                     at.top() + ZuvdexTile::pinInset + ZuvdexTile::pinDot / 2));
            if (tile->content().pinned) {
                ++pinned;
                QVERIFY2(distance(dot, coral) <= 24, qPrintable(name + QStringLiteral(": ") + dot.name()));
            } else {
                QVERIFY2(distance(dot, coral) > 60, qPrintable(name + QStringLiteral(": ") + dot.name()));
            }
            if (tile->content().owned()) {
                QVERIFY2(std::max(standingOut(pictures[0], at, 60), standingOut(pictures[1], at, 60)) > 20,
                         qPrintable(name + QStringLiteral(" shows no emoji")));
            } else {
                QCOMPARE(standingOut(pictures[0], at, 45), 0);
                QCOMPARE(standingOut(pictures[1], at, 45), 0);
            }
        }
        QCOMPARE(pinned, 5);
    }
};

QTEST_MAIN(PlayZuvdexTest)
#include "tst_play_zuvdex.moc"
