// The real popover window on small screens at large scales: a 1280 by 800 screen at 150 % beside a 1366 by
// 768 laptop screen at 100 % (the offscreen platform with two screens of a given size, each with its own
// scale). Opened by a click on either screen, it lies wholly on that screen, shorter where the screen is
// short, with its header and tab bar in full; each section scrolls to every control it holds. A picture of
// each is kept.
#include "ArtifactFolder.h"
#include "ModelTestKit.h"
#include "ShellTestKit.h"

#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"
#include "shell/popover/PopoverPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace {

QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

// `inner`'s rectangle in `outer`'s coordinates.
QRect rectIn(const QWidget* inner, const QWidget* outer)
{
    return QRect(inner->mapTo(outer, QPoint(0, 0)), inner->size());
}

QString describe(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Scrolls `scroll` until `control` shows whole, or its middle where it is taller than the view (Qt's
// ensureWidgetVisible shows only a text field's cursor).
void scrollToWhole(QScrollArea* scroll, const QWidget* control)
{
    const QRect place(control->mapTo(scroll->widget(), QPoint()), control->size());
    const QSize view = scroll->viewport()->size();
    scroll->ensureVisible(place.center().x(), place.center().y(), std::min(place.width(), view.width()) / 2,
                          std::min(place.height(), view.height()) / 2);
}

// What keeps a person from the shown section's every control in a popover this size: the header or the tab
// bar not whole, a control that no scrolling brings between them, a scrolled page that cuts off what it
// holds at its end. Empty when nothing does.
QString sectionProblem(PopoverRoot* root)
{
    QWidget* header = root->headerWidget();
    if (!header || !header->isVisible() || !root->rect().contains(rectIn(header, root)))
        return QStringLiteral("the header is not whole");
    QWidget* tabBar = root->tabBarWidget();
    const bool tabs = tabBar && tabBar->isVisible();
    // The tab bar's own box: it may draw beyond it into its margins (a shadow, a peeking creature).
    const QRect tabBox = tabs ? rectIn(tabBar, root).marginsRemoved(tabBar->contentsMargins()) : QRect();
    if (tabs && !root->rect().contains(tabBox))
        return QStringLiteral("the tab bar is not whole: ") + describe(tabBox);
    SectionView* shown = root->sectionWidget();
    if (!shown)
        return QStringLiteral("no section");
    const QRect room = rectIn(shown, root);
    if (room.height() <= 0 || room.top() < rectIn(header, root).bottom() ||
        (tabs && room.bottom() >= tabBox.top()))
        return QStringLiteral("the section lies outside its room: ") + describe(room);
    for (QWidget* control : tabStopsWithin(shown)) {
        if (!control->isVisibleTo(shown))
            continue;
        for (QWidget* up = control->parentWidget(); up && up != shown; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scrollToWhole(scroll, control);
                break;
            }
        const QRect at = rectIn(control, root);
        if (!room.contains(at.center()))
            return QStringLiteral("%1 in %2: %3 outside %4")
                .arg(control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                     : control->objectName(),
                     shown->objectName(), describe(at), describe(room));
    }
    // Scrolled to its end, each page shows its last line: nothing it holds reaches past its bottom.
    for (QScrollArea* scroll : shown->findChildren<QScrollArea*>()) {
        QWidget* page = scroll->widget();
        if (!scroll->isVisible() || !page)
            continue;
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const QRect pageInView = rectIn(page, scroll->viewport());
        if (pageInView.bottom() > scroll->viewport()->height() + 1)
            return QStringLiteral("%1 ends at %2, below its view of %3")
                .arg(scroll->objectName())
                .arg(pageInView.bottom())
                .arg(scroll->viewport()->height());
        for (QWidget* part : page->findChildren<QWidget*>()) {
            if (!part->isVisibleTo(page) || part->isWindow() || part->inherits("FocusRingFrame") ||
                part->inherits("ShadowUnderlay"))
                continue;
            const QRect at = rectIn(part, page);
            if (at.bottom() > page->height() + 1)
                return QStringLiteral("%1 in %2 reaches %3, past the page's end at %4")
                    .arg(part->objectName().isEmpty() ? QString::fromLatin1(part->metaObject()->className())
                                                      : part->objectName(),
                         scroll->objectName())
                    .arg(at.bottom())
                    .arg(page->height());
        }
        scroll->verticalScrollBar()->setValue(0);
    }
    return {};
}

} // namespace

class PopoverSmallScreensTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theScreensAreAsGiven()
    {
        QScreen* small = screenNamed(QStringLiteral("small"));
        QScreen* laptop = screenNamed(QStringLiteral("laptop"));
        QVERIFY(small && laptop);
        QCOMPARE(small->devicePixelRatio(), 1.5);
        QCOMPARE(small->geometry().size(), QSize(853, 533));
        QCOMPARE(laptop->devicePixelRatio(), 1.0);
        QCOMPARE(laptop->geometry().size(), QSize(1366, 768));
    }

    void thePopoverFitsTheScreenItOpensOn_data()
    {
        QTest::addColumn<QString>("screenName");
        QTest::addColumn<int>("height");
        QTest::newRow("1280x800 at 1.5") << QStringLiteral("small") << 533 - 8 - 19;
        QTest::newRow("1366x768 at 1")
            << QStringLiteral("laptop") << int(PopoverPlacement::popoverSize.height());
    }
    void thePopoverFitsTheScreenItOpensOn()
    {
        QFETCH(QString, screenName);
        QFETCH(int, height);
        QScreen* screen = screenNamed(screenName);
        QVERIFY(screen);
        SignedOutModel fixture;
        MenuBarController controller(*fixture.model, standardPopoverParts());
        controller.showTrayIcon();
        // A click on the icon at the top right of that screen, in a tray that reserves no room.
        const QRect area = screen->availableGeometry();
        const QPoint onIcon(area.right() - 30, area.top() + 12);
        QCursor::setPos(onIcon);
        Q_EMIT controller.trayIcon()->activated(QSystemTrayIcon::Trigger);
        PopoverWindow* popover = controller.popover();
        QVERIFY(QTest::qWaitForWindowExposed(popover));

        const QRect content(popover->pos() + popover->contentRect().topLeft(), popover->contentRect().size());
        QCOMPARE(popover->screen(), screen);
        QVERIFY2(area.contains(content),
                 qPrintable(describe(content) + QStringLiteral(" in ") + describe(area)));
        QCOMPARE(content.height(), height);
        QCOMPARE(content.width(), PopoverPlacement::popoverSize.width());
        QCOMPARE(content.top(), onIcon.y() + 1 + PopoverPlacement::gap);

        PopoverRoot* root = controller.popoverRoot();
        QVERIFY(root);
        const QString name = QStringLiteral("popover-%1-%2x%3.png")
                                 .arg(screenName)
                                 .arg(screen->size().width())
                                 .arg(screen->size().height());
        QVERIFY(popover->grab().toImage().save(artifactFolder(QStringLiteral("shell")) + u'/' + name));

        // Each section: the header and the tab bar whole; every control the section holds in view once
        // scrolled to, inside the room between them.
        for (const AppSection section : {AppSection::pair, AppSection::home, AppSection::send,
                                         AppSection::inbox, AppSection::play, AppSection::create}) {
            fixture.model->setSelectedSection(section);
            QCoreApplication::processEvents();
            const QString problem = sectionProblem(root);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            // Home has room for its door here: it shows as in the full popover, with nothing to scroll.
            if (section == AppSection::home) {
                auto* scroll = root->sectionWidget()->findChild<QScrollArea*>(QStringLiteral("homeContent"));
                QVERIFY(scroll);
                QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
            }
        }
        controller.togglePopover();
    }

    // A paired computer at the desktop's text size 1.5, in the popover at the shortest it gets: every
    // section, reached by its tab (the pair section by the gear), keeps its header and tab bar whole and
    // scrolls to every control and to its end.
    void aPairedPopoverAtItsShortestWithLargeText()
    {
        ConnectedPair pair;
        QVERIFY(pair.startPair());
        AppModel& model = *pair.bo->model;
        for (int i = 0; i < 2; ++i) {
            pair.ada->timers.advance(std::chrono::milliseconds(800));
            pair.ada->model->send(RorazodovDefinition::defaults().at(i));
        }
        QTRY_COMPARE_WITH_TIMEOUT(model.unreadMessages().size(), 2, ConnectedPair::networkWaitMs);
        SystemAppearance appearance = KitEnvironment::shared().appearance();
        appearance.textScale = 1.5;
        KitEnvironment::shared().setAppearance(appearance);
        const auto normalText = qScopeGuard([] {
            SystemAppearance normal = KitEnvironment::shared().appearance();
            normal.textScale = 1.0;
            KitEnvironment::shared().setAppearance(normal);
        });
        model.setSelectedSection(AppSection::home);
        MenuBarController controller(model, standardPopoverParts());
        controller.showPopover();
        PopoverWindow* popover = controller.popover();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        const QRect content(popover->pos() + popover->contentRect().topLeft(),
                            QSize(PopoverPlacement::popoverSize.width(), PopoverPlacement::minimumHeight));
        popover->setContentGeometry(content);
        QTRY_COMPARE(popover->contentRect().height(), PopoverPlacement::minimumHeight);
        PopoverRoot* root = controller.popoverRoot();
        QVERIFY(root);
        QTRY_COMPARE(root->height(), PopoverPlacement::minimumHeight);

        for (const AppSection section : {AppSection::home, AppSection::send, AppSection::inbox,
                                         AppSection::play, AppSection::pair, AppSection::create}) {
            // Reached as a person reaches it: its tab, the gear for the pair section, Send's tile for Create.
            QString way = section == AppSection::pair     ? QStringLiteral("headerGear")
                          : section == AppSection::create ? QStringLiteral("createTile")
                                                          : QStringLiteral("tab-") + json::rawValue(section);
            if (section == AppSection::create) {
                model.setSelectedSection(AppSection::send);
                QCoreApplication::processEvents();
            }
            QAbstractButton* control = nullptr;
            for (QAbstractButton* candidate : root->findChildren<QAbstractButton*>(way))
                if (candidate->isVisible())
                    control = candidate;
            QVERIFY2(control, qPrintable(way));
            for (QWidget* up = control->parentWidget(); up; up = up->parentWidget())
                if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                    scroll->ensureWidgetVisible(control, 0, 0);
                    break;
                }
            QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
            QTRY_COMPARE(model.selectedSection(), section);
            QCoreApplication::processEvents();
            QVERIFY(popover->grab().toImage().save(
                artifactFolder(QStringLiteral("shell")) +
                QStringLiteral("/popover-shortest-text-1.5-%1.png").arg(json::rawValue(section))));
            const QString problem = sectionProblem(root);
            QVERIFY2(problem.isEmpty(), qPrintable(json::rawValue(section) + QStringLiteral(": ") + problem));
        }
        controller.togglePopover();
    }
};

int main(int argc, char* argv[])
{
    // Two screens side by side, each with its own scale: the platform is chosen before the application.
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly))
        return EXIT_FAILURE;
    file.write(R"({"screens": [
        {"name": "small", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "laptop", "x": 1280, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    qputenv("QT_SCREEN_SCALE_FACTORS", "small=1.5;laptop=1");
    QApplication application(argc, argv);
    PopoverSmallScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_popover_small_screens.moc"
