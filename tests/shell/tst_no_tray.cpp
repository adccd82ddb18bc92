// A desktop without a tray, as the tray controller meets it: the popover opens in the work area's top-right
// corner, says once what the person can do, and goes back to the icon when a tray comes.
#include "ArtifactFolder.h"
#include "ShellTestKit.h"

#include "shell/MenuBarController.h"
#include "shell/popover/PopoverParts.h"
#include "shell/popover/PopoverPlacement.h"
#include "shell/popover/PopoverRoot.h"
#include "shell/popover/PopoverWindow.h"

#include "kit/OverlayHost.h"
#include "kit/controls/Confirmation.h"

#include <QAbstractButton>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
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

    // The popover's content drawn at `ratio` device pixels a point, as it shows on the screen.
    static QImage picture(QWidget* root, qreal ratio)
    {
        QImage image(root->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        root->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    static double meanLightness(const QImage& image, const QRect& pixels, const QRect& except)
    {
        double sum = 0;
        int count = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); y += 2)
            for (int x = pixels.left(); x <= pixels.right(); x += 2)
                if (!except.contains(x, y)) {
                    sum += QColor(image.pixel(x, y)).lightnessF();
                    ++count;
                }
        return count ? sum / count : 0;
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

    // The notice is one card on top of whatever page the popover shows, the page dimmed under it, as every
    // overlay is: also over a page built after the notice came (at the start the saved state, read once the
    // notice is up, chooses the page).
    void theNoticeIsOneCardOverTheDimmedPage_data()
    {
        QTest::addColumn<AppSection>("section");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("welcome page, 1x") << AppSection::pair << qreal(1);
        QTest::newRow("welcome page, 2x") << AppSection::pair << qreal(2);
        QTest::newRow("home page, 1x") << AppSection::home << qreal(1);
        QTest::newRow("home page, 2x") << AppSection::home << qreal(2);
    }
    void theNoticeIsOneCardOverTheDimmedPage()
    {
        QFETCH(AppSection, section);
        QFETCH(qreal, ratio);
        SignedOutModel fixture;
        fixture.model->setSelectedSection(AppSection::send);
        MenuBarController controller(*fixture.model, standardPopoverParts());
        controller.setTrayHostPresent(false);
        controller.showPopover();
        QVERIFY(QTest::qWaitForWindowExposed(controller.popover()));
        ConfirmationDialog* shown = notice(controller);
        QVERIFY(shown);
        auto* host = qobject_cast<OverlayHost*>(shown->parentWidget());
        QVERIFY(host);
        QTRY_VERIFY(host->isSettled(shown));
        // The notice over another page, before the one looked at comes after it.
        const QImage overAnotherPage = picture(controller.popoverRoot(), ratio);
        fixture.model->setSelectedSection(section);
        PopoverRoot* root = controller.popoverRoot();
        QVERIFY(root->sectionWidget());
        // Laid out.
        QTRY_VERIFY(!root->sectionWidget()->geometry().isEmpty());
        QCoreApplication::sendPostedEvents();

        const QImage withNotice = picture(root, ratio);
        QVERIFY(withNotice.save(
            artifactFolder(QStringLiteral("shell")) +
            QStringLiteral("/no-tray-notice-%1-%2x.png")
                .arg(section == AppSection::pair ? QStringLiteral("welcome") : QStringLiteral("home"))
                .arg(ratio)));
        host->hide();
        const QImage pageAlone = picture(root, ratio);
        host->show();

        const QRect card(QRectF(QRectF(shown->mapTo(root, QPoint()), shown->size()).topLeft() * ratio,
                                QSizeF(shown->size()) * ratio)
                             .toAlignedRect());
        QVERIFY(!card.isEmpty());
        // Inside the card, past its rounded corners, nothing of the page shows: it looks as it does over
        // another.
        const QRect inside =
            card.adjusted(int(16 * ratio), int(16 * ratio), int(-16 * ratio), int(-16 * ratio));
        int differing = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                differing += withNotice.pixel(x, y) != overAnotherPage.pixel(x, y);
        QCOMPARE(differing, 0);
        // Around it the page shows, dimmed: darker than alone, yet still there.
        const QRect page(QPoint(0, 0), withNotice.size());
        const double dimmed = meanLightness(withNotice, page, card);
        const double alone = meanLightness(pageAlone, page, card);
        QVERIFY2(
            dimmed < alone * 0.85 && dimmed > alone * 0.5,
            qPrintable(QStringLiteral("lightness %1 under the notice, %2 alone").arg(dimmed).arg(alone)));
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
