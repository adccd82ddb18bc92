// A desktop without a tray, as the tray controller meets it: the popover opens in the work area's top-right
// corner, says once what the person can do, and goes back to the icon when a tray comes.
#include "ShellTestKit.h"

#include "shell/MenuBarController.h"
#include "shell/popover/PopoverPlacement.h"
#include "shell/popover/PopoverRoot.h"
#include "shell/popover/PopoverWindow.h"

#include "kit/controls/Confirmation.h"

#include <QAbstractButton>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

class NoTrayTest : public QObject
{
    Q_OBJECT

private:
    static ConfirmationDialog* notice(MenuBarController& controller)
    {
        PopoverRoot* root = controller.popoverRoot();
        return root ? root->findChild<ConfirmationDialog*>(QStringLiteral("noTrayNotice")) : nullptr;
    }

private Q_SLOTS:
    void withoutATrayThePopoverSaysSoOnceInTheCorner()
    {
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, {});
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // Wherever the pointer rests, and even after a click reported from somewhere.
        QCursor::setPos(available.center());
        controller.setTrayHostPresent(false);
        QCOMPARE(controller.isTrayHostPresent(), std::optional(false));

        controller.showPopover();
        QVERIFY(controller.isPopoverShown());
        QCOMPARE(controller.popover()->pos(), PopoverPlacement::cornerFrame(available).topLeft());
        QCOMPARE(controller.popover()->pos(), QPoint(available.right() + 1 - PopoverPlacement::margin -
                                                         PopoverPlacement::popoverSize.width(),
                                                     available.top() + PopoverPlacement::margin));

        ConfirmationDialog* shown = notice(controller);
        QVERIFY(shown);
        QTRY_VERIFY(shown->isVisible());
        // What the person can do, in the notice's own words.
        const QString message = shown->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text();
        QVERIFY(message.contains(QLatin1String("start it from your applications menu")));
        QVERIFY(message.contains(QLatin1String("install or turn on a tray")));
        // A notice, not a question: one answer only.
        QVERIFY(!shown->findChild<QAbstractButton*>(QStringLiteral("cancelAction"))->isVisibleTo(shown));
        auto* ok = shown->findChild<QAbstractButton*>(QStringLiteral("confirmAction"));
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        ok->click();
        QTRY_VERIFY(!notice(controller));

        // Closed and opened again (a second launch): the same corner, and nothing said a second time.
        controller.togglePopover();
        QVERIFY(!controller.isPopoverShown());
        controller.showPopover();
        QCOMPARE(controller.popover()->pos(), PopoverPlacement::cornerFrame(available).topLeft());
        QVERIFY(!notice(controller));
    }

    void theNoticeComesWhenTheAnswerFindsThePopoverOpen()
    {
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, {});
        QCursor::setPos(QPoint(40, 300));
        // Opened before the desktop answered (a relaunch at start).
        controller.showPopover();
        QVERIFY(!notice(controller));
        controller.setTrayHostPresent(false);
        QVERIFY(notice(controller));
        // Moved to where it opens from now on.
        QCOMPARE(
            controller.popover()->pos(),
            PopoverPlacement::cornerFrame(QGuiApplication::primaryScreen()->availableGeometry()).topLeft());
    }

    void aTrayThatComesTakesTheNoticeAway()
    {
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, {});
        controller.setTrayHostPresent(false);
        controller.showPopover();
        QVERIFY(notice(controller));
        QVERIFY(!controller.trayIcon());
        controller.setTrayHostPresent(true);
        QTRY_VERIFY(!notice(controller));
        QCOMPARE(controller.isTrayHostPresent(), std::optional(true));
        QVERIFY(controller.trayIcon());
        // The icon is where it opens from again: a click on it anchors the popover there.
        controller.togglePopover();
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint onIcon = available.topLeft() + QPoint(available.width() / 3, 4);
        QCursor::setPos(onIcon);
        Q_EMIT controller.trayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(controller.isPopoverShown());
        QCOMPARE(controller.popover()->pos(),
                 PopoverPlacement::frame(std::nullopt, onIcon, std::nullopt, available,
                                         QGuiApplication::primaryScreen()->geometry())
                     .topLeft());
    }

    // Qt's tray icon picks its kind of tray once, when the first is made: the icon is made only once a tray
    // is known to be there, and kept when the tray goes (its own tray may come back).
    void theIconIsMadeOnceATrayIsThere()
    {
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, {});
        controller.update(
            {1, MenuBarAvailability::online, MenuBarPresenceStyle::heartAura, QStringLiteral("Sam")});
        QVERIFY(!controller.trayIcon());
        controller.setTrayHostPresent(false);
        QVERIFY(!controller.trayIcon());
        controller.setTrayHostPresent(true);
        QSystemTrayIcon* icon = controller.trayIcon();
        QVERIFY(icon);
        QVERIFY(icon->isVisible());
        QVERIFY(!icon->icon().isNull());
        controller.setTrayHostPresent(false);
        controller.setTrayHostPresent(true);
        QCOMPARE(controller.trayIcon(), icon);
    }

    // At login under load the panel may offer its tray only after the application has given up waiting: the
    // popover it showed for want of a tray closes once the icon docks. One the person asked for stays.
    void aPopoverShownForWantOfATrayClosesWhenOneComes_data()
    {
        QTest::addColumn<bool>("askedForMeanwhile");
        QTest::addColumn<bool>("closedAndOpenedAgain");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("shown for want of a tray") << false << false << false;
        QTest::newRow("asked for again while shown (a second launch)") << true << false << true;
        QTest::newRow("closed, then opened by the person") << false << true << true;
    }
    void aPopoverShownForWantOfATrayClosesWhenOneComes()
    {
        QFETCH(bool, askedForMeanwhile);
        QFETCH(bool, closedAndOpenedAgain);
        QFETCH(bool, staysOpen);
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, {});
        controller.setTrayHostPresent(false);
        controller.showPopoverForMissingTray();
        QVERIFY(controller.isPopoverShown());
        if (askedForMeanwhile)
            controller.showPopover();
        if (closedAndOpenedAgain) {
            controller.togglePopover();
            QVERIFY(!controller.isPopoverShown());
            controller.showPopover();
        }
        controller.setTrayHostPresent(true);
        QCOMPARE(controller.isPopoverShown(), staysOpen);
        QVERIFY(controller.trayIcon());
    }

    void aDesktopWithATraySaysNothing()
    {
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, {});
        controller.setTrayHostPresent(true);
        controller.showPopover();
        QVERIFY(!notice(controller));
    }
};

QTEST_MAIN(NoTrayTest)
#include "tst_no_tray.moc"
