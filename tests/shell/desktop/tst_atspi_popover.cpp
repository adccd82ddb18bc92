// The real application as a screen reader meets it: started for the first time on an X display with
// accessibility switched on, it registers with the desktop's accessibility bus; the popover that opens is
// found from the application's own tree, a control inside it holds the focus, the form's fields are named by
// their captions, and a press action sent over the bus does what a click does.
#include "AccessibilityBus.h"
#include "TrayAppProcess.h"
#include "VirtualDesktop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QTest>

namespace {

constexpr int waitMs = 15000;

} // namespace

using namespace atspi;

class AtspiPopoverTest : public QObject
{
    Q_OBJECT

private:
    VirtualDesktop m_desktop;
    std::unique_ptr<TrayAppProcess> m_app;
    std::unique_ptr<AccessibilityBus> m_a11y;
    ObjectReference m_application;

    // The popover's window among the application's children (a frame to AT-SPI), with everything in it.
    QList<Node> popoverTree() const
    {
        for (const ObjectReference& window : m_a11y->children(m_application)) {
            const Node node = m_a11y->describe(window);
            if (node.roleName == QLatin1String("frame") && node.name == QLatin1String("Twinkell"))
                return m_a11y->tree(window);
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        AccessibilityBus::registerTypes();
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
        if (!QFileInfo(busLauncher).isExecutable())
            QSKIP("at-spi2-core is not installed (scripts/install-deps.sh installs it)");
        const QStringList missing = VirtualDesktop::missingTools();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
        QVERIFY2(m_desktop.start(), qPrintable(m_desktop.errorString()));

        // Accessibility switched on as a screen reader does it: the desktop's accessibility status says so.
        QString error;
        m_a11y = std::make_unique<AccessibilityBus>(
            AccessibilityBus::switchOn(QStringLiteral("accessibility"), waitMs, error));
        QVERIFY2(m_a11y->isConnected(), qPrintable(error));

        // The application finds the accessibility bus through the session bus, as on a desktop; an address
        // in its own environment would keep it from registering.
        qunsetenv("AT_SPI_BUS_ADDRESS");
        m_app = std::make_unique<TrayAppProcess>(QStringLiteral(TWINKELL_APP));
        QVERIFY(m_app->isReady());
        // A first launch, signed out: the popover opens by itself. No backend is needed for that.
        QVERIFY2(m_app->start(m_desktop.display(), QUrl(QStringLiteral("http://127.0.0.1:9"))),
                 qPrintable(m_app->errorString()));

        std::optional<ObjectReference> application;
        QTRY_VERIFY_WITH_TIMEOUT((application = m_a11y->application(QStringLiteral("Twinkell"))).has_value(),
                                 waitMs);
        m_application = *application;
    }

    void cleanupTestCase()
    {
        const QByteArray report = TrayAppProcess::end(m_app);
        m_a11y.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("accessibility"));
        m_desktop.stop();
        QVERIFY2(report.isEmpty(), report.constData());
    }

    void thePopoverIsFoundFromTheApplicationWithTheFocusInside()
    {
        QList<Node> popover;
        (void)QTest::qWaitFor([&] { return !(popover = popoverTree()).isEmpty(); }, waitMs);
        QVERIFY2(!popover.isEmpty(),
                 qPrintable(listing(m_a11y->tree(m_application, 3)) + QString::fromUtf8(m_app->log())));
        // The focus lands on a named control as the popover opens.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                popover = popoverTree();
                return std::any_of(popover.begin(), popover.end(),
                                   [](const Node& node) { return node.focused && !node.name.isEmpty(); });
            }(),
            waitMs);
        // The header reads the application's title.
        QVERIFY2(std::any_of(popover.begin(), popover.end(),
                             [](const Node& node) { return node.name == QLatin1String("Twinkell"); }),
                 qPrintable(listing(popover)));
        // Only what is on screen is in the tree: not the tab bar, which the pair section hides, nor its tabs.
        QVERIFY2(std::all_of(popover.begin(), popover.end(), [](const Node& node) { return node.showing; }),
                 qPrintable(listing(popover)));
        QVERIFY2(std::none_of(popover.begin(), popover.end(),
                              [](const Node& node) { return node.roleName.startsWith(u"page tab"); }),
                 qPrintable(listing(popover)));
    }

    void aPressOverTheBusOpensTheFormWithNamedFields()
    {
        QList<Node> popover = popoverTree();
        const Node* create = find(popover, QStringLiteral("push button"), QStringLiteral("Create account"));
        QVERIFY2(create, qPrintable(listing(popover)));
        QVERIFY(m_a11y->press(create->reference));

        const Node* email = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((email = find(popover = popoverTree(), QStringLiteral("text"),
                                               QStringLiteral("EMAIL"))) != nullptr,
                                 waitMs);
        const Node* password = find(popover, QStringLiteral("text"), QStringLiteral("PASSWORD"));
        QVERIFY2(password, qPrintable(listing(popover)));
        QCOMPARE(password->description, QStringLiteral("Use 12–128 characters."));
        QVERIFY2(find(popover, QStringLiteral("text"), QStringLiteral("YOUR NAME")),
                 qPrintable(listing(popover)));
    }
};

QTEST_GUILESS_MAIN(AtspiPopoverTest)
#include "tst_atspi_popover.moc"
