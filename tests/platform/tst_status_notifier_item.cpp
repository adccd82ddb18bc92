// The application's own StatusNotifierItem, read over the test's private session bus as a tray host reads
// it: it registers with the watcher (and again with one that comes back), its icon's pictures and tooltip
// are there to read, a new icon is announced and drawn once however often it is read, and a click reaches
// the application with the place the host gave, none for (0, 0).
#include "StatusNotifierWatcher.h"

#include "platform/desktop/StatusNotifierItem.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int waitMs = 5000;
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString itemPath = QStringLiteral("/StatusNotifierItem");

using Picture = StatusNotifierItem::Picture;

Picture filled(int side, char value)
{
    return {side, side, QByteArray(side * side * 4, value)};
}

} // namespace

// Counts the item's NewIcon signals, as a host hears them.
class NewIconListener : public QObject
{
    Q_OBJECT

public:
    int newIcons = 0;

public Q_SLOTS:
    void heard() { ++newIcons; }
};

class StatusNotifierItemTest : public QObject
{
    Q_OBJECT

private:
    // Another client of the bus, as the tray panel is.
    QDBusConnection m_host =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("host"));

    QVariant property(const StatusNotifierItem& item, const QString& name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(item.serviceName(), itemPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << itemInterface << name;
        // Answered by this thread's event loop, which the pending call runs meanwhile.
        QDBusPendingCall pending = m_host.asyncCall(get, waitMs);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, waitMs))
            return {};
        const QDBusReply<QDBusVariant> reply = pending.reply();
        return reply.isValid() ? reply.value().variant() : QVariant();
    }

    QList<Picture> iconPictures(const StatusNotifierItem& item)
    {
        const QDBusArgument argument = property(item, QStringLiteral("IconPixmap")).value<QDBusArgument>();
        QList<Picture> pictures;
        argument.beginArray();
        while (!argument.atEnd()) {
            Picture picture;
            argument.beginStructure();
            argument >> picture.width >> picture.height >> picture.argb;
            argument.endStructure();
            pictures << picture;
        }
        argument.endArray();
        return pictures;
    }

    bool call(const StatusNotifierItem& item, const QString& method, int x, int y)
    {
        QDBusMessage click =
            QDBusMessage::createMethodCall(item.serviceName(), itemPath, itemInterface, method);
        click << x << y;
        QDBusPendingCall pending = m_host.asyncCall(click, waitMs);
        return QTest::qWaitFor([&] { return pending.isFinished(); }, waitMs) && !pending.isError();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
        QVERIFY(m_host.isConnected());
    }

    void cleanup()
    {
        m_host.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        m_host.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

    void itRegistersWithTheWatcherAndAgainWithOneThatComesBack()
    {
        StatusNotifierWatcher watcher;
        QVERIFY(serveStatusNotifierWatcher(m_host, watcher));
        StatusNotifierItem item;
        QVERIFY(item.start());
        QVERIFY(item.serviceName().startsWith(QStringLiteral("org.kde.StatusNotifierItem-")));
        QTRY_COMPARE_WITH_TIMEOUT(watcher.items(), QStringList{item.serviceName()}, waitMs);

        // The panel restarts: its new watcher hears of the item too.
        QVERIFY(m_host.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        m_host.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        StatusNotifierWatcher again;
        QVERIFY(serveStatusNotifierWatcher(m_host, again));
        QTRY_COMPARE_WITH_TIMEOUT(again.items(), QStringList{item.serviceName()}, waitMs);
    }

    void theHostReadsTheIconDrawnOnceAndItsTooltip()
    {
        StatusNotifierItem item;
        QVERIFY(item.start());
        QCOMPARE(property(item, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QCOMPARE(property(item, QStringLiteral("ItemIsMenu")).toBool(), false);

        int draws = 0;
        QSignalSpy drawn(&item, &StatusNotifierItem::picturesDrawn);
        NewIconListener listener;
        QVERIFY(m_host.connect(item.serviceName(), itemPath, itemInterface, QStringLiteral("NewIcon"),
                               &listener, SLOT(heard())));
        item.setIcon([&draws] {
            ++draws;
            return QList<Picture>{filled(22, 1), filled(44, 2)};
        });
        QTRY_COMPARE_WITH_TIMEOUT(listener.newIcons, 1, waitMs);
        // Nothing is drawn until a host reads it.
        QCOMPARE(draws, 0);
        const QList<Picture> read = iconPictures(item);
        QCOMPARE(read, (QList<Picture>{filled(22, 1), filled(44, 2)}));
        QCOMPARE(iconPictures(item), read);
        QCOMPARE(draws, 1);
        QCOMPARE(drawn.size(), 1);

        item.setToolTip(QStringLiteral("Twinkell — online"));
        const QDBusArgument toolTip = property(item, QStringLiteral("ToolTip")).value<QDBusArgument>();
        QString iconName;
        QString title;
        QString text;
        toolTip.beginStructure();
        toolTip >> iconName;
        toolTip.beginArray();
        while (!toolTip.atEnd()) {
            Picture ignored;
            toolTip.beginStructure();
            toolTip >> ignored.width >> ignored.height >> ignored.argb;
            toolTip.endStructure();
        }
        toolTip.endArray();
        toolTip >> title >> text;
        toolTip.endStructure();
        QCOMPARE(title, QStringLiteral("Twinkell — online"));
    }

    void aClickComesWithTheHostsPlace_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QPoint>("sent");
        QTest::addColumn<StatusNotifierItem::Click>("click");
        QTest::addColumn<std::optional<QPoint>>("at");
        QTest::newRow("a click on the icon")
            << QStringLiteral("Activate") << QPoint(1266, 11) << StatusNotifierItem::Click::primary
            << std::optional(QPoint(1266, 11));
        QTest::newRow("a host that does not tell the place")
            << QStringLiteral("Activate") << QPoint(0, 0) << StatusNotifierItem::Click::primary
            << std::optional<QPoint>();
        QTest::newRow("on the screen's left edge")
            << QStringLiteral("Activate") << QPoint(0, 790) << StatusNotifierItem::Click::primary
            << std::optional(QPoint(0, 790));
        QTest::newRow("the middle button")
            << QStringLiteral("SecondaryActivate") << QPoint(600, 12) << StatusNotifierItem::Click::secondary
            << std::optional(QPoint(600, 12));
        QTest::newRow("the context menu")
            << QStringLiteral("ContextMenu") << QPoint(600, 12) << StatusNotifierItem::Click::contextMenu
            << std::optional(QPoint(600, 12));
    }
    void aClickComesWithTheHostsPlace()
    {
        QFETCH(QString, method);
        QFETCH(QPoint, sent);
        QFETCH(StatusNotifierItem::Click, click);
        QFETCH(std::optional<QPoint>, at);
        StatusNotifierItem item;
        QVERIFY(item.start());
        QSignalSpy clicks(&item, &StatusNotifierItem::clicked);
        QVERIFY(call(item, method, sent.x(), sent.y()));
        QTRY_COMPARE_WITH_TIMEOUT(clicks.size(), 1, waitMs);
        QCOMPARE(clicks.first().at(0).value<StatusNotifierItem::Click>(), click);
        QCOMPARE(clicks.first().at(1).value<std::optional<QPoint>>(), at);
    }
};

QTEST_GUILESS_MAIN(StatusNotifierItemTest)
#include "tst_status_notifier_item.moc"
