// The real application under a StatusNotifierItem tray (what KDE Plasma, XFCE and GNOME's AppIndicator
// extension host), with a host of the test's own on the session bus: the icon reaches the host at 22 and 44
// px with its tooltip; a click on it opens the popover by the place the host gives with it (by the pointer
// when the host gives 0,0) and a second click closes it; and a popover that no click opened (the first
// launch, a second launch handing over a link) never lands by the pointer wherever it happens to be. Such a
// tray never tells where its icon is but with a click.
#include "StatusNotifierWatcher.h"
#include "TrayAppProcess.h"
#include "VirtualDesktop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <algorithm>

namespace {

constexpr int waitMs = 15000;
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
constexpr QSize popoverSize{390, 570};
constexpr int largestIconSide = 64;

} // namespace

class SniTrayTest : public QObject
{
    Q_OBJECT

private:
    VirtualDesktop m_desktop;
    StatusNotifierWatcher m_watcher;
    std::unique_ptr<TrayAppProcess> m_app;
    QString m_item;

    std::optional<QRect> popover() const
    {
        for (const VirtualDesktop::Window& window : m_desktop.visibleWindows(QStringLiteral("twinkell")))
            if (window.geometry.width() > largestIconSide)
                return window.geometry;
        return std::nullopt;
    }

    QVariant itemProperty(const QString& name) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            m_item, itemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << itemInterface << name;
        const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(get, QDBus::Block, waitMs);
        return reply.isValid() ? reply.value().variant() : QVariant();
    }

    // A click on the icon as the host reports it: the pointer is on the icon, and the host calls Activate.
    bool clickIcon(QPoint at) const { return m_desktop.movePointer(at) && m_watcher.activateLatestItem(at); }

private Q_SLOTS:
    void initTestCase()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "run on a private session bus");
        QVERIFY(serveStatusNotifierWatcher(bus, m_watcher));
        const QStringList missing = VirtualDesktop::missingTools();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
        QVERIFY2(m_desktop.start(), qPrintable(m_desktop.errorString()));

        m_app = std::make_unique<TrayAppProcess>(QStringLiteral(TWINKELL_APP));
        QVERIFY(m_app->isReady());
        // The pointer rests far from where a tray would be.
        QVERIFY(m_desktop.movePointer({100, 700}));
        QVERIFY2(m_app->start(m_desktop.display(), QUrl(QStringLiteral("http://127.0.0.1:9"))),
                 qPrintable(m_app->errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_watcher.items().isEmpty(), waitMs);
        m_item = m_watcher.items().first();
    }

    void cleanupTestCase()
    {
        const QByteArray report = TrayAppProcess::end(m_app);
        m_desktop.stop();
        QDBusConnection::sessionBus().unregisterService(watcherService);
        QVERIFY2(report.isEmpty(), report.constData());
    }

    void theFirstLaunchPopoverIsNotPlacedByThePointer()
    {
        std::optional<QRect> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = popover()).has_value(), waitMs);
        QCOMPARE(shown->size(), popoverSize);
        // Nothing tells where the icon is and no click happened: below the desktop's tray panel at the top
        // right (it takes no room from the screen, but its window is there), not by the pointer at the bottom
        // left.
        QCOMPARE(shown->topLeft(), QPoint(1280 - 8 - 390, 26 + 6));
    }

    void theHostGetsTheIconAtEachSizeAndTheTooltip()
    {
        const QDBusArgument pixmaps = itemProperty(QStringLiteral("IconPixmap")).value<QDBusArgument>();
        QList<int> sides;
        pixmaps.beginArray();
        while (!pixmaps.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray argb;
            pixmaps.beginStructure();
            pixmaps >> width >> height >> argb;
            pixmaps.endStructure();
            QCOMPARE(width, height);
            QCOMPARE(argb.size(), width * height * 4);
            sides << width;
        }
        pixmaps.endArray();
        // A panel's icon at one device pixel a point and at two, and nothing larger to send with each frame.
        std::sort(sides.begin(), sides.end());
        QCOMPARE(sides, (QList<int>{22, 44}));

        const QDBusArgument tooltip = itemProperty(QStringLiteral("ToolTip")).value<QDBusArgument>();
        QString icon;
        QString title;
        QString text;
        tooltip.beginStructure();
        tooltip >> icon;
        tooltip.beginArray();
        while (!tooltip.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray argb;
            tooltip.beginStructure();
            tooltip >> width >> height >> argb;
            tooltip.endStructure();
        }
        tooltip.endArray();
        tooltip >> title >> text;
        tooltip.endStructure();
        QVERIFY2(title.startsWith(QStringLiteral("Twinkell — ")), qPrintable(title));
        // The help is read with it: what a press on the icon does.
        QVERIFY2(title.endsWith(QStringLiteral("\nOpens the Twinkell send list and inbox")),
                 qPrintable(title));
    }

    void aClickOnTheIconTogglesThePopoverByTheClick()
    {
        // The first-launch popover is open: a click on the icon closes it.
        QVERIFY(popover());
        const QPoint onIcon(600, 12);
        QVERIFY(clickIcon(onIcon));
        QTRY_VERIFY_WITH_TIMEOUT(!popover(), waitMs);

        QVERIFY(clickIcon(onIcon));
        std::optional<QRect> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = popover()).has_value(), waitMs);
        QCOMPARE(shown->topLeft(), QPoint(onIcon.x() - 390 / 2, onIcon.y() + 1 + 6));

        QVERIFY(clickIcon(onIcon));
        QTRY_VERIFY_WITH_TIMEOUT(!popover(), waitMs);
    }

    // A click in a Wayland compositor's own bar never moves the pointer an X client sees: the place the host
    // gives with the click tells where the icon is. A host that gives 0,0 tells nothing: the pointer does.
    void theHostsPlaceComesBeforeThePointer()
    {
        QVERIFY(!popover());
        const QPoint pointerOnIcon(700, 12);
        QVERIFY(m_desktop.movePointer(pointerOnIcon));
        QVERIFY(m_watcher.activateLatestItem({0, 0}));
        std::optional<QRect> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = popover()).has_value(), waitMs);
        QCOMPARE(shown->topLeft(), QPoint(pointerOnIcon.x() - 390 / 2, pointerOnIcon.y() + 1 + 6));
        QVERIFY(m_watcher.activateLatestItem({0, 0}));
        QTRY_VERIFY_WITH_TIMEOUT(!popover(), waitMs);

        QVERIFY(m_desktop.movePointer({640, 400}));
        const QPoint onIcon(600, 12);
        QVERIFY(m_watcher.activateLatestItem(onIcon));
        QTRY_VERIFY_WITH_TIMEOUT((shown = popover()).has_value(), waitMs);
        QCOMPARE(shown->topLeft(), QPoint(onIcon.x() - 390 / 2, onIcon.y() + 1 + 6));
        QVERIFY(m_watcher.activateLatestItem(onIcon));
        QTRY_VERIFY_WITH_TIMEOUT(!popover(), waitMs);
    }

    void aSecondLaunchOpensItWhereTheIconWasClicked()
    {
        QVERIFY(!popover());
        QVERIFY(m_desktop.movePointer({100, 700}));
        // A second launch hands its link over to the running application, which opens the popover.
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_desktop.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(TWINKELL_APP), {QStringLiteral("twinkell://join/ABCD2345")});
        QVERIFY(second.waitForFinished(waitMs));
        QCOMPARE(second.exitCode(), 0);

        std::optional<QRect> shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = popover()).has_value(), waitMs);
        QCOMPARE(shown->topLeft(), QPoint(600 - 390 / 2, 12 + 1 + 6));
    }
};

QTEST_GUILESS_MAIN(SniTrayTest)
#include "tst_sni_tray.moc"
