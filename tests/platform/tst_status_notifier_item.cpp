// The application's own StatusNotifierItem, read over the test's private session bus as a tray host reads
// it: it registers with the watcher (and again with one that comes back), its current pictures, tooltip and
// interface are there to read, a wrong request gets the bus's error for it, the first read of the icon after
// a registration is told once, and a click reaches the application with the place the host gave, none for
// (0, 0). Every read here is made with this thread blocked, out of its event loop: the item answers reads
// without the thread it lives on.
#include "StatusNotifierWatcher.h"

#include "platform/desktop/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Bounds both the blocking calls and the polling checks. A passing poll ends as soon as its
// condition holds, so the length costs time only on failure.
constexpr int waitMs = 5000;
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

using Picture = StatusNotifierItem::Picture;

// Four bytes a pixel, each set to `value`: side 22 gives 22 * 22 * 4 = 1936 bytes and side 44
// gives 7744. Different values make pictures of one size compare unequal.
Picture filled(int side, char value)
{
    return {side, side, QByteArray(side * side * 4, value)};
}

// The pictures where `argument` stands, an array of (width, height, bytes).
QList<Picture> readPictures(const QDBusArgument& argument)
{
    QList<Picture> pictures;
    // Reading a QDBusArgument moves its position even through a const reference. The begin and end
    // calls must pair up, and after endArray() the position is just past the array, which
    // toolTipTitleOf() relies on.
    argument.beginArray();
    while (!argument.atEnd()) {
        Picture picture;
        argument.beginStructure();
        // The order is that of the (iiay) structure on the bus; reading the fields in another
        // order would not match their types.
        argument >> picture.width >> picture.height >> picture.argb;
        argument.endStructure();
        pictures << picture;
    }
    argument.endArray();
    return pictures;
}

// Qt has no built-in type for an array of such structures, so the variant holds the still packed
// QDBusArgument, which is unpacked here.
QList<Picture> picturesOf(const QVariant& value)
{
    return readPictures(value.value<QDBusArgument>());
}

// The title of a tooltip as the bus carries it: (icon name, pictures, title, text).
QString toolTipTitleOf(const QVariant& value)
{
    const QDBusArgument toolTip = value.value<QDBusArgument>();
    QString iconName;
    QString title;
    QString text;
    toolTip.beginStructure();
    toolTip >> iconName;
    // The result is dropped on purpose: the call moves the position past the pictures, and without
    // it the next read would meet an array where the title is expected.
    readPictures(toolTip);
    toolTip >> title >> text;
    toolTip.endStructure();
    return title;
}

} // namespace

// Counts the item's NewIcon signals, as a host hears them.
class NewIconListener : public QObject
{
    Q_OBJECT

public:
    int newIcons = 0;

public Q_SLOTS:
    // Has to be a slot, because QDBusConnection::connect() finds it by its text signature,
    // SLOT(heard()).
    void heard() { ++newIcons; }
};

// The item and its host share this process but use different bus connections, so calls really
// cross the bus. m_host lasts for the whole run and plays both sides of a panel: it serves the
// watcher that items register with, and it reads and clicks the item. Each test makes its own
// item. ask() blocks this thread, while call() keeps its event loop turning; the tests choose
// between them by whether the item's thread may take part in the answer.
class StatusNotifierItemTest : public QObject
{
    Q_OBJECT

private:
    // Another client of the bus, as the tray panel is.
    QDBusConnection m_host =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("host"));

    // Asks the item, with this thread (the item's) blocked until the answer comes, or the wait ends with an
    // error.
    QDBusMessage ask(const StatusNotifierItem& item, const QString& interface, const QString& member,
                     const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(item.serviceName(), itemPath, interface, member);
        call.setArguments(arguments);
        // QDBus::Block does not run the event loop, so an item that needed this thread to answer
        // would run into the timeout and return an error message. Signals the item queues for this
        // thread stay undelivered until a test processes events.
        return m_host.call(call, QDBus::Block, waitMs);
    }

    // Goes through the standard Properties interface. An error reply becomes an invalid QVariant,
    // which toString() would also turn into an empty string, so a test that expects an empty value
    // must check the type as well.
    QVariant property(const StatusNotifierItem& item, const QString& name)
    {
        const QDBusReply<QDBusVariant> reply =
            ask(item, propertiesInterface, QStringLiteral("Get"), {itemInterface, name});
        return reply.isValid() ? reply.value().variant() : QVariant();
    }

    // The reply's map arrives packed, hence qdbus_cast. An error reply gives an empty map, which
    // fails the checks on its size and contents.
    QVariantMap allProperties(const StatusNotifierItem& item)
    {
        const QDBusMessage reply = ask(item, propertiesInterface, QStringLiteral("GetAll"), {itemInterface});
        return reply.type() == QDBusMessage::ReplyMessage
                   ? qdbus_cast<QVariantMap>(reply.arguments().value(0))
                   : QVariantMap();
    }

    // Unlike ask(), sends without blocking and runs the event loop while it waits, so the item's
    // thread can work in the meantime. Gives true only for a reply that is no error and comes
    // within waitMs.
    bool call(const StatusNotifierItem& item, const QString& method, int x, int y)
    {
        QDBusMessage click =
            QDBusMessage::createMethodCall(item.serviceName(), itemPath, itemInterface, method);
        click << x << y;
        QDBusPendingCall pending = m_host.asyncCall(click, waitMs);
        // The order matters: whether the call failed is known only once it has finished, and on a
        // timeout the && skips that question.
        return QTest::qWaitFor([&] { return pending.isFinished(); }, waitMs) && !pending.isError();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
        QVERIFY(m_host.isConnected());
    }

    // Runs after each test and data row, also when a check ended the test early, so the watcher's
    // name and path are free for the next one. Where no watcher was served there is nothing to
    // remove.
    void cleanup()
    {
        m_host.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        m_host.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

    void itRegistersWithTheWatcherAndAgainWithOneThatComesBack()
    {
        StatusNotifierWatcher watcher;
        QVERIFY(serveStatusNotifierWatcher(m_host, watcher));
        // The watcher is already being served here, so this covers an item that starts with a
        // panel present.
        StatusNotifierItem item;
        QVERIFY(item.start());
        QVERIFY(item.serviceName().startsWith(QStringLiteral("org.kde.StatusNotifierItem-")));
        // The watcher lives in this thread, so the registration arrives only while the event loop
        // runs, which this polling macro does. Comparing the whole list also rejects a wrong or
        // doubled entry.
        QTRY_COMPARE_WITH_TIMEOUT(watcher.items(), QStringList{item.serviceName()}, waitMs);

        // The panel restarts: its new watcher hears of the item too.
        QVERIFY(m_host.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        // The path must be given up as well as the name: a second object cannot be registered at a
        // path still in use. The old watcher object itself lives on until the test ends.
        m_host.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        StatusNotifierWatcher again;
        QVERIFY(serveStatusNotifierWatcher(m_host, again));
        QTRY_COMPARE_WITH_TIMEOUT(again.items(), QStringList{item.serviceName()}, waitMs);
    }

    // No watcher is served here. The item is read directly at its own service name, so its
    // properties do not depend on a registration.
    void aHostReadsTheCurrentIconAndTooltip()
    {
        StatusNotifierItem item;
        QVERIFY(item.start());
        QCOMPARE(property(item, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QCOMPARE(property(item, QStringLiteral("ItemIsMenu")).toBool(), false);
        // Before the first setIcon() the property is an empty array.
        QCOMPARE(picturesOf(property(item, QStringLiteral("IconPixmap"))), QList<Picture>());

        NewIconListener listener;
        // Connected before the first setIcon(), so both changes are counted.
        QVERIFY(m_host.connect(item.serviceName(), itemPath, itemInterface, QStringLiteral("NewIcon"),
                               &listener, SLOT(heard())));
        // Each set has two sizes, and the four fill values differ, so a stale picture or one from
        // the wrong set shows up in the comparison.
        const QList<Picture> rest{filled(22, 1), filled(44, 2)};
        const QList<Picture> peak{filled(22, 3), filled(44, 4)};
        item.setIcon(rest);
        // Read straight after setIcon(), with no events processed between: the new picture has to
        // be readable by the time setIcon() returns.
        QCOMPARE(picturesOf(property(item, QStringLiteral("IconPixmap"))), rest);
        item.setIcon(peak);
        QCOMPARE(picturesOf(property(item, QStringLiteral("IconPixmap"))), peak);
        // The two signals have been waiting while the reads blocked this thread; the polling lets
        // them reach the listener, one for each setIcon().
        QTRY_COMPARE_WITH_TIMEOUT(listener.newIcons, 2, waitMs);

        item.setToolTip(QStringLiteral("Twinkell — online"));
        QCOMPARE(toolTipTitleOf(property(item, QStringLiteral("ToolTip"))),
                 QStringLiteral("Twinkell — online"));

        // Read all at once, as xfce4-panel and GNOME's extension do.
        const QVariantMap all = allProperties(item);
        QCOMPARE(picturesOf(all.value(QStringLiteral("IconPixmap"))), peak);
        QCOMPARE(toolTipTitleOf(all.value(QStringLiteral("ToolTip"))), QStringLiteral("Twinkell — online"));
        QCOMPARE(all.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QCOMPARE(all.value(QStringLiteral("Category")).toString(), QStringLiteral("ApplicationStatus"));
        QCOMPARE(all.value(QStringLiteral("Id")).toString(), QCoreApplication::applicationName());
        QCOMPARE(all.value(QStringLiteral("ItemIsMenu")).toBool(), false);
        // An object path, not a string, so it is read as QDBusObjectPath.
        QCOMPARE(all.value(QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
                 QStringLiteral("/NO_DBUSMENU"));
        // The introspection test expects the same number, so a property added or removed must
        // change in both places and in what the item answers.
        QCOMPARE(all.size(), 16);
    }

    // Hosts read these one by one after every picture; a refused read is an error in some hosts' logs, an
    // empty one sends them to the pictures.
    void theNamesAHostReadsAfterEachPictureAreEmpty_data()
    {
        QTest::addColumn<QString>("name");
        // The same text serves as the row's label and as the property's name on the bus.
        for (const char* name : {"IconName", "IconThemePath", "AttentionIconName", "OverlayIconName"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void theNamesAHostReadsAfterEachPictureAreEmpty()
    {
        QFETCH(QString, name);
        StatusNotifierItem item;
        QVERIFY(item.start());
        // A picture is set first, because the names must stay empty while there is one to show.
        item.setIcon({filled(22, 1)});
        const QVariant value = property(item, name);
        // Tells a real empty string from a refused read, for which property() gives an invalid
        // variant.
        QCOMPARE(value.typeId(), QMetaType::QString);
        QCOMPARE(value.toString(), QString());
    }

    // Plasma reads the interface before it reads the item.
    void introspectionDescribesTheItemsInterface()
    {
        StatusNotifierItem item;
        QVERIFY(item.start());
        const QDBusReply<QString> reply = ask(item, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                              QStringLiteral("Introspect"), {});
        QVERIFY2(reply.isValid(), qPrintable(reply.error().message()));

        QStringList interfaces;
        QMap<QString, QString> propertyTypes;
        QStringList members;
        QXmlStreamReader xml(reply.value());
        // Remembers the interface whose element was opened last. Properties, methods and signals
        // are nested inside it, so this is what assigns them to the right one.
        QString interface;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // Empty for an element without a name, such as the root. Arguments have names too but
            // match none of the branches below, so they do not end up among the members.
            const QString name = xml.attributes().value(QStringLiteral("name")).toString();
            if (xml.name() == u"interface") {
                interface = name;
                interfaces << name;
            } else if (interface == itemInterface && xml.name() == u"property") {
                propertyTypes.insert(name, xml.attributes().value(QStringLiteral("type")).toString());
            } else if (interface == itemInterface && (xml.name() == u"method" || xml.name() == u"signal")) {
                members << name;
            }
        }
        // The loop also ends on malformed XML, where atEnd() turns true as well, so the error has
        // to be checked before the results mean anything.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(interfaces.contains(itemInterface));
        QVERIFY(interfaces.contains(propertiesInterface));
        // An array of structures of two 32-bit integers and a byte array, the same layout that
        // readPictures() unpacks.
        QCOMPARE(propertyTypes.value(QStringLiteral("IconPixmap")), QStringLiteral("a(iiay)"));
        QCOMPARE(propertyTypes.value(QStringLiteral("ToolTip")), QStringLiteral("(sa(iiay)ss)"));
        QCOMPARE(propertyTypes.value(QStringLiteral("Menu")), QStringLiteral("o"));
        QCOMPARE(propertyTypes.size(), 16);
        // The name is passed as the message too, so a failure says which member is absent.
        for (const char* member :
             {"Activate", "SecondaryActivate", "ContextMenu", "Scroll", "NewIcon", "NewToolTip", "NewStatus"})
            QVERIFY2(members.contains(QLatin1StringView(member)), member);
    }

    // Each row spoils one part of a request, so the error can be put down to that part.
    void aWrongRequestGetsTheBussError_data()
    {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QDBusError::ErrorType>("error");
        QTest::newRow("a property the item does not have")
            << propertiesInterface << QStringLiteral("Get")
            << QVariantList{itemInterface, QStringLiteral("XAyatanaLabel")} << QDBusError::UnknownProperty;
        // The property's name is one the item has, so an answer that ignored the interface
        // argument would show here.
        QTest::newRow("a property of another interface")
            << propertiesInterface << QStringLiteral("Get")
            << QVariantList{QStringLiteral("org.example.Other"), QStringLiteral("IconPixmap")}
            << QDBusError::UnknownInterface;
        QTest::newRow("all properties of another interface")
            << propertiesInterface << QStringLiteral("GetAll")
            << QVariantList{QStringLiteral("org.example.Other")} << QDBusError::UnknownInterface;
        // IconName can be read, so the refusal comes from the writing and not from an unknown
        // name.
        QTest::newRow("a property written")
            << propertiesInterface << QStringLiteral("Set")
            << QVariantList{itemInterface, QStringLiteral("IconName"),
                            QVariant::fromValue(QDBusVariant(QStringLiteral("heart")))}
            << QDBusError::PropertyReadOnly;
        QTest::newRow("a property read without its name")
            << propertiesInterface << QStringLiteral("Get") << QVariantList{itemInterface}
            << QDBusError::InvalidArgs;
        QTest::newRow("a method the item does not have")
            << itemInterface << QStringLiteral("ProvideXdgActivationToken")
            << QVariantList{QStringLiteral("t")} << QDBusError::UnknownMethod;
        // A string where the coordinates belong: the method exists, so the error is about its
        // arguments.
        QTest::newRow("a click without its place")
            << itemInterface << QStringLiteral("Activate") << QVariantList{QStringLiteral("here")}
            << QDBusError::InvalidArgs;
        // Differs from the row with the absent method: there the interface is known, here it is
        // not, and the error says which.
        QTest::newRow("another interface")
            << QStringLiteral("org.example.Other") << QStringLiteral("Activate") << QVariantList{1, 2}
            << QDBusError::UnknownInterface;
    }
    void aWrongRequestGetsTheBussError()
    {
        QFETCH(QString, interface);
        QFETCH(QString, member);
        QFETCH(QVariantList, arguments);
        QFETCH(QDBusError::ErrorType, error);
        StatusNotifierItem item;
        QVERIFY(item.start());
        QSignalSpy clicks(&item, &StatusNotifierItem::clicked);
        const QDBusMessage reply = ask(item, interface, member, arguments);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        // errorString() turns the enum into the name used on the bus, for example UnknownProperty
        // into "org.freedesktop.DBus.Error.UnknownProperty".
        QCOMPARE(reply.errorName(), QDBusError::errorString(error));
        // Delivers whatever the item may have queued for this thread. Without it the count below
        // would be 0 even if a click had been sent.
        QCoreApplication::processEvents();
        QCOMPARE(clicks.size(), 0);
    }

    // Follows one item through two registrations. After each, a single iconRead is expected, and
    // only for a read that returns a picture; reads that do not qualify must not use it up.
    void theFirstReadOfTheIconAfterARegistrationIsTold()
    {
        StatusNotifierWatcher watcher;
        QVERIFY(serveStatusNotifierWatcher(m_host, watcher));
        StatusNotifierItem item;
        QSignalSpy told(&item, &StatusNotifierItem::iconRead);
        QVERIFY(item.start());
        // The registration has to be over before the reads begin, as the signal belongs to the
        // first read after it.
        QTRY_COMPARE_WITH_TIMEOUT(watcher.items(), QStringList{item.serviceName()}, waitMs);

        // Anything the item tells of a read is posted before the host has its answer: the events processed
        // after each answer hold it.
        QCOMPARE(picturesOf(property(item, QStringLiteral("IconPixmap"))), QList<Picture>());
        QCoreApplication::processEvents();
        QCOMPARE(told.size(), 0); // no picture yet
        item.setIcon({filled(22, 1)});
        QCOMPARE(property(item, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QCoreApplication::processEvents();
        QCOMPARE(told.size(), 0); // not a read of the icon
        // The earlier empty read did not count, so this first read with a picture is still the one
        // that is told.
        QCOMPARE(picturesOf(property(item, QStringLiteral("IconPixmap"))), QList<Picture>{filled(22, 1)});
        QCoreApplication::processEvents();
        QCOMPARE(told.size(), 1);

        // The breath's next pictures are read, and nobody needs to hear of it.
        item.setIcon({filled(22, 2)});
        QCOMPARE(picturesOf(property(item, QStringLiteral("IconPixmap"))), QList<Picture>{filled(22, 2)});
        // GetAll includes the icon and so is a read of it too, but within the same registration it
        // adds nothing to the count.
        QVERIFY(allProperties(item).contains(QStringLiteral("IconPixmap")));
        QCoreApplication::processEvents();
        QCOMPARE(told.size(), 1);

        // The panel restarts: the new one's first read is told, as GetAll.
        QVERIFY(m_host.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        m_host.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        StatusNotifierWatcher again;
        QVERIFY(serveStatusNotifierWatcher(m_host, again));
        // Waits for the second registration, which makes the next read a first one again.
        QTRY_COMPARE_WITH_TIMEOUT(again.items(), QStringList{item.serviceName()}, waitMs);
        // The picture was set before the panel came back and is still served, so the new host
        // needs no further setIcon().
        QCOMPARE(picturesOf(allProperties(item).value(QStringLiteral("IconPixmap"))),
                 QList<Picture>{filled(22, 2)});
        QCoreApplication::processEvents();
        QCOMPARE(told.size(), 2);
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
        // The pair (0, 0) stands for a host that gives no place, so the application gets an empty
        // optional and not a point in the corner.
        QTest::newRow("a host that does not tell the place")
            << QStringLiteral("Activate") << QPoint(0, 0) << StatusNotifierItem::Click::primary
            << std::optional<QPoint>();
        // Here x is 0 but y is not, and the point is kept: only both zeros together mean no place.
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
        // Uses call() and not ask(), so the event loop runs while the click is under way.
        QVERIFY(call(item, method, sent.x(), sent.y()));
        // The reply and the clicked signal are separate events, so the signal may still be on its
        // way when call() returns.
        QTRY_COMPARE_WITH_TIMEOUT(clicks.size(), 1, waitMs);
        QCOMPARE(clicks.first().at(0).value<StatusNotifierItem::Click>(), click);
        // The optional itself is compared, so an absent place and the point (0, 0) would not pass
        // for each other.
        QCOMPARE(clicks.first().at(1).value<std::optional<QPoint>>(), at);
    }

    // A scroll over the icon is answered and opens nothing.
    void aScrollIsNotAClick()
    {
        StatusNotifierItem item;
        QVERIFY(item.start());
        QSignalSpy clicks(&item, &StatusNotifierItem::clicked);
        const QDBusMessage reply =
            ask(item, itemInterface, QStringLiteral("Scroll"), {120, QStringLiteral("vertical")});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // Lets a click queued by mistake arrive before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(clicks.size(), 0);
    }
};

QTEST_GUILESS_MAIN(StatusNotifierItemTest)
#include "tst_status_notifier_item.moc"
