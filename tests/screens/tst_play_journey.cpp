// The play section's machine on two computers against the loopback backend, driven by the mouse, the
// keyboard and the accessible press action: the empty machine, the style menu, a free spin and a let-go
// outside that send nothing, a granted capsule on both, a held crank that pulls exactly one sticker and
// celebrates it, Space and the accessible press, a pull whose answer is held ending at six seconds, the
// partner's pull never celebrated here, a pending pull, a held press and a turn under way ended by closing
// the popover, and the style after a restart. The steps run in order and build on one another.
#include "PlayTestKit.h"

#include "kit/Announcements.h"
#include "scenes/ZuvballScenePreparation.h"
#include "scenes/ZuvballSceneView.h"
#include "screens/play/PlayRules.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QSignalSpy>

using namespace playtest;

namespace {

std::optional<StickerCatalogItem> firstOfRarity(const AppModel& model, StickerRarity rarity, int skip = 0)
{
    for (const StickerCatalogItem& item : model.stickerCatalog())
        if (item.rarity == rarity && skip-- == 0)
            return item;
    return std::nullopt;
}

QAccessibleInterface* accessibleOf(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

} // namespace

// The pair and both play sections are the test's own members.
class PlayJourneyTest : public QObject, PlayPair
{
    Q_OBJECT

    int adaPulls()
    {
        return int(backend.receivedFrames(pair.creator.id, QStringLiteral("pullSticker")).size());
    }

    bool control(const QString& endpoint, const QJsonObject& parameters)
    {
        return backend.control(endpoint, parameters).status == 200;
    }
    bool grant(int count)
    {
        return control(QStringLiteral("grant-capsules"),
                       {{QStringLiteral("code"), pair.roomCode}, {QStringLiteral("count"), count}});
    }
    // Grants capsules and waits until Ada's machine shows them ready.
    bool grantAndSee(int count, const QString& adaLine)
    {
        return grant(count) &&
               QTest::qWaitFor([&] { return adaScreen->view()->capsuleLineText() == adaLine; },
                               networkWaitMs);
    }
    // The server still does Ada's pulls but keeps their answers back until released.
    bool holdAdasPullAnswers()
    {
        return control(QStringLiteral("hold-acks"),
                       {{QStringLiteral("account"), pair.creator.id},
                        {QStringLiteral("type"), QStringLiteral("pullSticker")}});
    }
    bool forceNextPull(const StickerCatalogItem& sticker)
    {
        return control(QStringLiteral("next-pull"), {{QStringLiteral("sticker"), sticker.id}});
    }
    // Frames on Ada's machine until the condition holds (network events come in meanwhile).
    bool adaRunsUntil(const std::function<bool()>& condition, int timeoutMs = networkWaitMs)
    {
        return QTest::qWaitFor(
            [&] {
                adaScreen->run(PlayScreen::frameMs);
                return condition();
            },
            timeoutMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(startPlay(), qPrintable(backend.errorString()));
        setFullMotion();
    }

    void cleanupTestCase() { QVERIFY(stopPlay()); }

    void anEmptyMachine()
    {
        PlayView* view = adaScreen->view();
        QVERIFY(view);
        QTRY_COMPARE_WITH_TIMEOUT(view->unlockedCounterText(), QStringLiteral("0/12"), networkWaitMs);
        QCOMPARE(view->capsuleLineText(), QStringLiteral("0 capsules ready"));
        QCOMPARE(view->hintText(),
                 QStringLiteral("Free spins anytime. Answer the Daily Zuv together to earn a capsule."));
        QVERIFY(!adaScreen->find(QStringLiteral("lastPull")));
        // No zuvmotion of the pair's own has been used yet: no cabinet.
        QVERIFY(!adaScreen->find(QStringLiteral("classicsCard")));
        // Nothing stored: the sticker pet, drawn once its scene exists.
        QCOMPARE(view->machineStyle(), ZuvballMachineStyle::stickerPet);
        QVERIFY(showsItsStyle(view->stage(), ZuvballMachineStyle::stickerPet));
        QCOMPARE(view->styleButton()->accessibleValue(), QStringLiteral("Sticker Pet"));

        QAccessibleInterface* machine = accessibleOf(view->stage());
        QVERIFY(machine);
        QCOMPARE(machine->role(), QAccessible::Button);
        QCOMPARE(machine->text(QAccessible::Name), QStringLiteral("Zuvball crank"));
        QCOMPARE(machine->text(QAccessible::Value), QStringLiteral("Free spin"));
        QCOMPARE(machine->text(QAccessible::Description), play_rules::stageHint(false));
        QVERIFY(machine->actionInterface());
        QCOMPARE(machine->actionInterface()->actionNames(),
                 QStringList{QAccessibleActionInterface::pressAction()});
        // The scene inside is decoration: the stage alone speaks for the machine.
        QCOMPARE(machine->childCount(), 0);
    }

    void theStyleMenuRedrawsAtOnceAndIsKept()
    {
        PlayView* view = adaScreen->view();
        // The rows' symbols are drawn as the menu first opens, not with the page.
        for (QAction* action : view->styleMenu()->actions())
            QVERIFY(action->icon().isNull());
        QVERIFY(adaScreen->click(QStringLiteral("machineStyleButton")));
        QMenu* menu = view->styleMenu();
        QTRY_VERIFY(menu->isVisible());
        QStringList titles;
        for (QAction* action : menu->actions()) {
            titles << action->text();
            QCOMPARE(action->isChecked(), action->text() == QStringLiteral("Sticker Pet"));
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("Sticker Pet"), QStringLiteral("Toy Shop"),
                                      QStringLiteral("Neon Jackpot")}));
        // Each row shows its style's symbol, drawn in the menu's text colour: three different pictures.
        QList<QImage> symbols;
        for (QAction* action : menu->actions()) {
            QVERIFY(!action->icon().isNull());
            const QImage symbol = action->icon().pixmap(QSize(16, 16)).toImage();
            int ink = 0;
            for (int y = 0; y < symbol.height(); ++y)
                for (int x = 0; x < symbol.width(); ++x)
                    if (symbol.pixelColor(x, y).alpha() > 128) {
                        ++ink;
                        QVERIFY(qAbs(symbol.pixelColor(x, y).lightness() -
                                     menu->palette().color(QPalette::Text).lightness()) < 40);
                    }
            QVERIFY2(ink > 12, qPrintable(action->text()));
            QVERIFY(!symbols.contains(symbol));
            symbols << symbol;
        }
        QVERIFY(menu->grab().save(artifactDir() + QStringLiteral("/play-02-menu-open.png")));
        snapshotMoving(adaScreen->root.get(), QStringLiteral("play-02-menu-behind"));
        QAction* neon = menu->findChild<QAction*>(QStringLiteral("machineStyle-neon-jackpot"));
        QVERIFY(neon);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(neon).center());
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(view->machineStyle(), ZuvballMachineStyle::neonJackpot);
        QCOMPARE(ada->defaults.string(QStringLiteral("zuvballMachineStyle")), QStringLiteral("neon-jackpot"));
        QVERIFY(showsItsStyle(view->stage(), ZuvballMachineStyle::neonJackpot));
        QCOMPARE(view->styleButton()->accessibleValue(), QStringLiteral("Neon Jackpot"));
        QVERIFY(neon->isChecked());
        // Bo keeps his own choice.
        QCOMPARE(boScreen->view()->machineStyle(), ZuvballMachineStyle::stickerPet);
        // A value this version does not know reads as the sticker pet.
        bo->defaults.setString(QStringLiteral("zuvballMachineStyle"), QStringLiteral("retro"));
        QCOMPARE(boScreen->view()->machineStyle(), ZuvballMachineStyle::stickerPet);
        boScreen->view()->setMachineStyle(ZuvballMachineStyle::neonJackpot);
        QVERIFY(showsItsStyle(boScreen->stage(), ZuvballMachineStyle::neonJackpot));
        snapshotMoving(adaScreen->root.get(), QStringLiteral("play-01-empty"));
    }

    void aFreeSpinAndALetGoOutsideSendNothing()
    {
        ZuvballMachineStage* stage = adaScreen->stage();
        adaScreen->crank(300);
        QVERIFY(adaScreen->runUntilAtRest());
        QVERIFY(adaScreen->sound.count(QStringLiteral("click")) > 0);
        // At rest the machine asks for no frames and its scene repaints nothing.
        adaScreen->run(100);
        QCOMPARE(adaScreen->frames.registeredCount(), 0);
        QVERIFY(!stage->sceneView()->isAnimating());
        QCOMPARE(adaScreen->sound.count(QStringLiteral("dispense")), 0);
        // A let-go outside the machine drops the wind: nothing is thrown.
        const qsizetype clicks = adaScreen->sound.count(QStringLiteral("click"));
        const int windings = stage->model().physics().windCount();
        adaScreen->crank(600, false);
        QVERIFY(!stage->model().windStart());
        QVERIFY(!stage->isPressed());
        QVERIFY(adaScreen->runUntilAtRest());
        QCOMPARE(stage->model().physics().windCount(), windings);
        QVERIFY(adaScreen->sound.count(QStringLiteral("click")) - clicks < 10);
        // Neither sent anything.
        QTest::qWait(200);
        QCOMPARE(adaPulls(), 0);
        QVERIFY(!adaScreen->view()->isDispensing());
    }

    void aGrantedCapsuleShowsOnBoth()
    {
        QVERIFY(grant(1));
        for (PlayScreen* screen : {adaScreen.get(), boScreen.get()}) {
            QTRY_COMPARE_WITH_TIMEOUT(screen->view()->capsuleLineText(), QStringLiteral("1 capsule ready"),
                                      networkWaitMs);
            QCOMPARE(screen->view()->hintText(), QStringLiteral("Press and hold the machine, then let go."));
            QAccessibleInterface* machine = accessibleOf(screen->stage());
            QCOMPARE(machine->text(QAccessible::Value), QStringLiteral("1 capsule ready"));
            QCOMPARE(machine->text(QAccessible::Description), play_rules::stageHint(true));
            QVERIFY(screen->stage()->inputs().canDispense);
            // Both draw the neon machine: its counter and porthole read the capsule.
            QCOMPARE(screen->stage()->sceneView()->inputs().capsules, 1);
            QVERIFY(screen->stage()->sceneView()->inputs().showWindRing);
        }
    }

    void aHeldCrankPullsOneStickerAndCelebrates()
    {
        const std::optional<StickerCatalogItem> rare = firstOfRarity(*ada->model, StickerRarity::rare);
        QVERIFY(rare);
        QVERIFY(forceNextPull(*rare));
        ZuvballMachineStage* stage = adaScreen->stage();
        QSignalSpy dispensed(stage, &ZuvballMachineStage::dispenseRequested);
        const QPoint centre = stage->machineRect().center().toPoint();
        QTest::mousePress(stage, Qt::LeftButton, {}, centre);
        adaScreen->run(450);
        QVERIFY(stage->isPressed());
        QVERIFY(stage->pressScale() < 0.99);
        adaScreen->scrollTo(adaScreen->stage());
        snapshotMoving(adaScreen->root.get(), QStringLiteral("play-03-pressed"));
        adaScreen->run(450);
        QTest::mouseRelease(stage, Qt::LeftButton, {}, centre);
        QVERIFY(adaRunsUntil([&] { return adaPulls() == 1; }));
        QCOMPARE(dispensed.count(), 1);
        QVERIFY(adaRunsUntil([&] { return adaScreen->view()->celebration().has_value(); }));
        const ZuvballCelebration celebration = *adaScreen->view()->celebration();
        QCOMPARE(celebration.title, rare->title);
        QVERIFY(celebration.isNew);
        QVERIFY(celebration.isRare);
        QCOMPARE(stage->lastAnnouncement(),
                 QStringLiteral("New sticker: rare ") + rare->title + QLatin1Char('.'));
        QCOMPARE(adaScreen->sound.count(QStringLiteral("dispense")), 1);
        QCOMPARE(adaScreen->sound.count(QStringLiteral("flourish rare")), 1);
        auto* row = adaScreen->find<LastPullRow>(QStringLiteral("lastPull"));
        QVERIFY(row);
        QCOMPARE(row->title(), QStringLiteral("New! ") + rare->title);
        QVERIFY(row->detail().endsWith(QStringLiteral(" · Rare")));
        // The celebration plays in the scene.
        adaScreen->run(1600);
        if (stage->sceneView())
            QCOMPARE(stage->sceneView()->inputs().celebration,
                     std::optional<ZuvballCelebration>(celebration));
        adaScreen->scrollTo(adaScreen->stage());
        snapshotMoving(adaScreen->root.get(), QStringLiteral("play-04-celebration"));
        QVERIFY(adaScreen->runUntilAtRest());
        // One pull, one capsule gone on both, the sticker counted on both.
        QCOMPARE(adaPulls(), 1);
        for (PlayScreen* screen : {adaScreen.get(), boScreen.get()}) {
            QTRY_COMPARE_WITH_TIMEOUT(screen->view()->capsuleLineText(), QStringLiteral("0 capsules ready"),
                                      networkWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(screen->view()->unlockedCounterText(), QStringLiteral("1/12"),
                                      networkWaitMs);
        }
        // Bo saw Ada's pull: his row shows it, his machine did not celebrate.
        QTRY_VERIFY_WITH_TIMEOUT(boScreen->find<LastPullRow>(QStringLiteral("lastPull")), networkWaitMs);
        QVERIFY(!boScreen->view()->celebration());
        adaScreen->scrollTo(adaScreen->stage());
        snapshotMoving(adaScreen->root.get(), QStringLiteral("play-05-last-pull"));
    }

    void spaceAndTheAccessiblePressEachPullOnce()
    {
        QVERIFY(grantAndSee(2, QStringLiteral("2 capsules ready")));
        ZuvballMachineStage* stage = adaScreen->stage();
        const QUuid before = adaScreen->view()->celebration()->id;
        adaScreen->root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(adaScreen->root.get()));
        stage->setFocus(Qt::TabFocusReason);
        QVERIFY(stage->hasFocus());
        QTest::keyPress(stage, Qt::Key_Space);
        QVERIFY(stage->isPressed());
        adaScreen->run(900);
        QTest::keyRelease(stage, Qt::Key_Space);
        QVERIFY(!stage->isPressed());
        QVERIFY(adaRunsUntil([&] { return adaPulls() == 2; }));
        QVERIFY(adaRunsUntil([&] { return adaScreen->view()->celebration()->id != before; }));
        QVERIFY(adaScreen->runUntilAtRest());
        QTRY_COMPARE_WITH_TIMEOUT(adaScreen->view()->capsuleLineText(), QStringLiteral("1 capsule ready"),
                                  networkWaitMs);

        // The accessible press plays the scripted turn and pulls once.
        const QUuid second = adaScreen->view()->celebration()->id;
        accessibleOf(stage)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(stage->lastAnnouncement(), QStringLiteral("Turning the crank. A capsule is dispensing."));
        // Said through the popover's announcer, a notification that appears with the words.
        QWidget* announcer = kit_announcements::announcerOf(stage->window());
        QVERIFY(announcer && announcer->isVisible());
        QCOMPARE(accessibleOf(announcer)->role(), QAccessible::Notification);
        QCOMPARE(accessibleOf(announcer)->text(QAccessible::Name), stage->lastAnnouncement());
        QVERIFY(adaRunsUntil([&] { return adaPulls() == 3; }));
        QVERIFY(adaRunsUntil([&] { return adaScreen->view()->celebration()->id != second; }));
        QVERIFY(adaScreen->runUntilAtRest());
        QCOMPARE(adaPulls(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(adaScreen->view()->capsuleLineText(), QStringLiteral("0 capsules ready"),
                                  networkWaitMs);
        // Without a capsule the accessible press is a free spin.
        accessibleOf(stage)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(stage->lastAnnouncement(),
                 QStringLiteral("Turning the crank. Free spin, no capsules ready."));
        QVERIFY(adaScreen->runUntilAtRest());
        QTest::qWait(200);
        QCOMPARE(adaPulls(), 3);
    }

    void aPullWithoutAnAnswerEndsAtSixSeconds()
    {
        QVERIFY(grantAndSee(1, QStringLiteral("1 capsule ready")));
        QVERIFY(holdAdasPullAnswers());
        const QUuid before = adaScreen->view()->celebration()->id;
        adaScreen->crank(900);
        QVERIFY(adaRunsUntil([&] { return adaPulls() == 4; }));
        PlayView* view = adaScreen->view();
        QVERIFY(view->isDispensing());
        // The queued pull holds its capsule back: another turn cannot spend it again.
        QCOMPARE(view->capsuleLineText(), QStringLiteral("0 capsules ready"));
        QVERIFY(!adaScreen->stage()->inputs().canDispense);
        ada->timers.advance(std::chrono::milliseconds(5999));
        QVERIFY(view->isDispensing());
        ada->timers.advance(std::chrono::milliseconds(1));
        QVERIFY(!view->isDispensing());
        QVERIFY(adaScreen->runUntilAtRest());
        // Still queued, so still not spendable, though nothing is pending any more.
        QCOMPARE(view->capsuleLineText(), QStringLiteral("0 capsules ready"));
        adaScreen->crank(900);
        QVERIFY(adaScreen->runUntilAtRest());
        QCOMPARE(adaPulls(), 4);
        // The late answer only changes the row.
        const std::optional<StickerPullResult> shownBefore = ada->model->lastStickerPull();
        QVERIFY(control(QStringLiteral("release-acks"), {{QStringLiteral("account"), pair.creator.id}}));
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->lastStickerPull() != shownBefore, networkWaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(view->celebration()->id, before);
        QCOMPARE(adaScreen->find<LastPullRow>(QStringLiteral("lastPull"))->title(),
                 play_rules::lastPullTitle(*ada->model->lastStickerPull()));
    }

    void thePartnersPullIsNotCelebratedHere()
    {
        QVERIFY(grantAndSee(2, QStringLiteral("2 capsules ready")));
        QTRY_COMPARE_WITH_TIMEOUT(boScreen->view()->capsuleLineText(), QStringLiteral("2 capsules ready"),
                                  networkWaitMs);
        QVERIFY(holdAdasPullAnswers());
        const QUuid before = adaScreen->view()->celebration()->id;
        adaScreen->crank(900);
        QVERIFY(adaRunsUntil([&] { return adaPulls() == 5; }));
        QVERIFY(adaScreen->view()->isDispensing());
        // Bo pulls meanwhile: Ada's row shows his sticker, her machine waits for her own.
        const std::optional<StickerPullResult> adaRowBefore = ada->model->lastStickerPull();
        bo->model->pullSticker();
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->lastStickerPull() != adaRowBefore, networkWaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(adaScreen->view()->celebration()->id, before);
        QVERIFY(adaScreen->view()->isDispensing());
        // Her own answer comes after his newer one: the model keeps the newer collection and row, and the
        // answer ends her pending pull without a celebration of someone else's sticker.
        QVERIFY(control(QStringLiteral("release-acks"), {{QStringLiteral("account"), pair.creator.id}}));
        QVERIFY(adaRunsUntil([&] { return !adaScreen->view()->isDispensing(); }));
        QCOMPARE(adaScreen->view()->celebration()->id, before);
        QVERIFY(adaScreen->runUntilAtRest());
        QTRY_COMPARE_WITH_TIMEOUT(adaScreen->view()->capsuleLineText(), QStringLiteral("0 capsules ready"),
                                  networkWaitMs);
    }

    void closingThePopoverEndsAPendingPull()
    {
        QVERIFY(grantAndSee(1, QStringLiteral("1 capsule ready")));
        QVERIFY(holdAdasPullAnswers());
        const QUuid before = adaScreen->view()->celebration()->id;
        adaScreen->crank(900);
        QVERIFY(adaRunsUntil([&] { return adaPulls() == 6; }));
        PlayView* view = adaScreen->view();
        QVERIFY(view->isDispensing());
        adaScreen->root->popoverHidden();
        QVERIFY(!view->isDispensing());
        adaScreen->root->popoverShown();
        // The pull is still queued, so its capsule stays spent until the server answers.
        QCOMPARE(view->capsuleLineText(), QStringLiteral("0 capsules ready"));
        QVERIFY(!adaScreen->stage()->inputs().canDispense);
        QVERIFY(adaScreen->runUntilAtRest());
        // The answer that comes later changes the row only.
        const std::optional<StickerPullResult> shownBefore = ada->model->lastStickerPull();
        QVERIFY(control(QStringLiteral("release-acks"), {{QStringLiteral("account"), pair.creator.id}}));
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->lastStickerPull() != shownBefore, networkWaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(view->celebration()->id, before);
        QCOMPARE(view->capsuleLineText(), QStringLiteral("0 capsules ready"));
    }

    void closingThePopoverDropsAHeldPress()
    {
        QVERIFY(grantAndSee(1, QStringLiteral("1 capsule ready")));
        ZuvballMachineStage* stage = adaScreen->stage();
        const QPoint centre = stage->machineRect().center().toPoint();
        QTest::mousePress(stage, Qt::LeftButton, {}, centre);
        adaScreen->run(900);
        adaScreen->root->popoverHidden();
        QVERIFY(!stage->isPressed());
        QVERIFY(!stage->model().windStart());
        adaScreen->root->popoverShown();
        // The release that follows throws nothing.
        QTest::mouseRelease(stage, Qt::LeftButton, {}, centre);
        QVERIFY(adaScreen->runUntilAtRest());
        QTest::qWait(200);
        QCOMPARE(adaPulls(), 6);
        QCOMPARE(adaScreen->view()->capsuleLineText(), QStringLiteral("1 capsule ready"));
    }

    // Closing the popover stops the machine where it stands: a screen reader's press in the middle of its
    // scripted turn, and a turn wound with Space whose dispense has just sounded, both end with the sound
    // quieted and no pull sent; the capsule stays ready.
    void hidingThePopoverMidTurnStopsTheSoundAndPullsNothing()
    {
        QCOMPARE(adaScreen->view()->capsuleLineText(), QStringLiteral("1 capsule ready"));
        ZuvballMachineStage* stage = adaScreen->stage();
        RecordingSound& sound = adaScreen->sound;
        const auto closeAndReopen = [&] {
            adaScreen->root->hide();
            adaScreen->root->popoverHidden();
            const QStringList heardWhenClosed = sound.calls;
            QVERIFY(!heardWhenClosed.isEmpty());
            QCOMPARE(heardWhenClosed.last(), QStringLiteral("quiet"));
            QVERIFY(!stage->isLive());
            // Long past the end of the turn and of any dispense: nothing more sounds, nothing is pulled.
            adaScreen->scheduler.advanceBy(8000);
            QTest::qWait(300);
            QCOMPARE(sound.calls, heardWhenClosed);
            QCOMPARE(adaPulls(), 6);
            adaScreen->root->show();
            adaScreen->root->popoverShown();
            QCOMPARE(adaScreen->view()->capsuleLineText(), QStringLiteral("1 capsule ready"));
            QVERIFY(adaScreen->stage()->inputs().canDispense);
        };

        sound.calls.clear();
        accessibleOf(stage)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        adaScreen->run(450);
        QVERIFY(stage->model().isAccessibleRunActive());
        QVERIFY(sound.count(QStringLiteral("click")) >= 2);
        closeAndReopen();
        QVERIFY(!stage->model().isAccessibleRunActive());

        sound.calls.clear();
        adaScreen->root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(adaScreen->root.get()));
        stage->setFocus(Qt::TabFocusReason);
        QTest::keyPress(stage, Qt::Key_Space);
        adaScreen->run(900);
        QTest::keyRelease(stage, Qt::Key_Space);
        // Frame by frame until the dispense sounds; its notice to the section waits for the next turn.
        QVERIFY(QTest::qWaitFor(
            [&] {
                adaScreen->scheduler.advanceBy(PlayScreen::frameMs);
                adaScreen->frames.advance();
                return sound.count(QStringLiteral("dispense")) == 1;
            },
            networkWaitMs));
        closeAndReopen();
        QVERIFY(adaScreen->runUntilAtRest());
        QCOMPARE(adaPulls(), 6);
    }

    void approachingThePlayTabPreparesTheMachine()
    {
        ZuvballScenePreparation& preparation = ZuvballScenePreparation::shared();
        preparation.cancel();
        QWidget* playTab = adaScreen->root->findChild<QWidget*>(QStringLiteral("tab-play"));
        QVERIFY(playTab);
        const auto approach = [&](QEvent::Type type) {
            if (type == QEvent::Enter) {
                QEnterEvent enter(QPointF(2, 2), playTab->mapTo(playTab->window(), QPointF(2, 2)),
                                  playTab->mapToGlobal(QPointF(2, 2)));
                QCoreApplication::sendEvent(playTab, &enter);
            } else {
                QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
                QCoreApplication::sendEvent(playTab, &focus);
            }
        };
        // On the play page already: nothing to prepare.
        QVERIFY(adaScreen->view());
        QTRY_VERIFY(!preparation.isPreparing());
        approach(QEvent::Enter);
        QVERIFY(!preparation.isPreparing());

        for (const QEvent::Type type : {QEvent::Enter, QEvent::FocusIn}) {
            // The page that goes leaves its images for the next page when it is deleted, on a later turn of
            // the event loop: after the approach, or (the pool's task done first on a busy computer) after
            // the new page's first frame, when they would spare the next approach its task. It is gone and
            // nothing is held before the approach: the approach alone prepares.
            const QPointer<PlayView> shown = adaScreen->view();
            adaScreen->model.setSelectedSection(AppSection::home);
            QTRY_VERIFY(!shown);
            QVERIFY(!adaScreen->find(QStringLiteral("playView")));
            preparation.cancel();
            approach(type);
            QVERIFY(preparation.isPreparing());
            // The page's first frame takes the machine that was prepared for it.
            PlayView* view = adaScreen->view();
            QVERIFY(view);
            QTRY_VERIFY(view->stage()->sceneView()->sprites().count() > 0);
            QVERIFY(!preparation.isPreparing());
            QVERIFY(showsItsStyle(view->stage(), view->machineStyle()));
        }
    }

    void theStyleSurvivesARestart()
    {
        adaScreen.reset();
        ada->restart();
        adaScreen = std::make_unique<PlayScreen>(*ada->model, *ada);
        QCOMPARE(adaScreen->view()->machineStyle(), ZuvballMachineStyle::neonJackpot);
        QVERIFY(showsItsStyle(adaScreen->stage(), ZuvballMachineStyle::neonJackpot));
        QCOMPARE(adaScreen->view()->styleButton()->accessibleValue(), QStringLiteral("Neon Jackpot"));
    }
};

QTEST_MAIN(PlayJourneyTest)
#include "tst_play_journey.moc"
