// The real popover window on small screens at large scales: a 1280 by 800 screen at 150 % beside a 1366 by
// 768 laptop screen at 100 % (the offscreen platform with two screens of a given size, each with its own
// scale). Opened by a click on either screen, it lies wholly on that screen, shorter where the screen is
// short, with its header and tab bar in full; each section scrolls to every control it holds. A picture of
// each is kept.
#include "ArtifactFolder.h"
#include "ShellTestKit.h"

#include "kit/KeyboardFocus.h"
#include "shell/popover/PopoverPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>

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
            QWidget* header = root->headerWidget();
            QVERIFY(header && header->isVisible());
            QVERIFY(root->rect().contains(rectIn(header, root)));
            QWidget* tabBar = root->tabBarWidget();
            const bool tabs = tabBar && tabBar->isVisible();
            // The tab bar's own box: it may draw beyond it into its margins (a shadow, a peeking creature).
            const QRect tabBox =
                tabs ? rectIn(tabBar, root).marginsRemoved(tabBar->contentsMargins()) : QRect();
            if (tabs)
                QVERIFY2(root->rect().contains(tabBox), qPrintable(describe(tabBox)));
            SectionView* shown = root->sectionWidget();
            QVERIFY(shown);
            const QRect room = rectIn(shown, root);
            QVERIFY(room.height() > 0);
            QVERIFY(room.top() >= rectIn(header, root).bottom());
            if (tabs)
                QVERIFY(room.bottom() < tabBox.top());
            for (QWidget* control : tabStopsWithin(shown)) {
                if (!control->isVisibleTo(shown))
                    continue;
                for (QWidget* up = control->parentWidget(); up && up != shown; up = up->parentWidget())
                    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                        scroll->ensureWidgetVisible(control, 0, 0);
                        break;
                    }
                const QRect at = rectIn(control, root);
                QVERIFY2(room.contains(at.center()),
                         qPrintable(QStringLiteral("%1 in %2: %3 outside %4")
                                        .arg(control->objectName().isEmpty()
                                                 ? QString::fromLatin1(control->metaObject()->className())
                                                 : control->objectName())
                                        .arg(shown->objectName())
                                        .arg(describe(at))
                                        .arg(describe(room))));
            }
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
