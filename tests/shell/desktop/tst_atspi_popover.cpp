// The real application as a screen reader meets it: started for the first time on an X display with
// accessibility switched on, it registers with the desktop's accessibility bus; the popover that opens is
// found from the application's own tree, a control inside it holds the focus and is said after the window,
// the form's fields are named by their captions, and a press action sent over the bus does what a click
// does.
#include "AccessibilityBus.h"
#include "TrayAppProcess.h"
#include "VirtualDesktop.h"

#include <QTest>

namespace {

constexpr int waitMs = 15000;

} // namespace

class AtspiPopoverTest : public QObject
{
    Q_OBJECT

private:
    VirtualDesktop m_desktop;
    std::unique_ptr<TrayAppProcess> m_app;
    std::unique_ptr<AccessibilityBus> m_a11y;
    AtspiObject m_application;

    // The popover's window among the application's children (a frame to AT-SPI), with everything in it.
    QList<AtspiNode> popoverTree() const
    {
        return m_a11y->windowTree(m_application, QStringLiteral("Twinkell"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_a11y = std::make_unique<AccessibilityBus>();
        const QString missing = startDesktopWithAccessibility(m_desktop, *m_a11y);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        // Listening as a screen reader does, from before the application starts.
        QVERIFY2(m_a11y->listenFor({QStringLiteral("object:state-changed"), QStringLiteral("focus:"),
                                    QStringLiteral("window:")}),
                 qPrintable(m_a11y->errorString()));

        // The application finds the accessibility bus through the session bus, as on a desktop; an address
        // in its own environment would keep it from registering.
        qunsetenv("AT_SPI_BUS_ADDRESS");
        m_app = std::make_unique<TrayAppProcess>(QStringLiteral(TWINKELL_APP));
        QVERIFY(m_app->isReady());
        // A first launch, signed out: the popover opens by itself. No backend is needed for that.
        QVERIFY2(m_app->start(m_desktop.display(), QUrl(QStringLiteral("http://127.0.0.1:9"))),
                 qPrintable(m_app->errorString()));

        std::optional<AtspiObject> application;
        QTRY_VERIFY_WITH_TIMEOUT((application = m_a11y->application(QStringLiteral("Twinkell"))).has_value(),
                                 waitMs);
        m_application = *application;
    }

    void cleanupTestCase()
    {
        const QByteArray report = TrayAppProcess::end(m_app);
        m_a11y.reset();
        m_desktop.stop();
        QVERIFY2(report.isEmpty(), report.constData());
    }

    void thePopoverIsFoundFromTheApplicationWithTheFocusInside()
    {
        QList<AtspiNode> popover;
        (void)QTest::qWaitFor([&] { return !(popover = popoverTree()).isEmpty(); }, waitMs);
        QVERIFY2(!popover.isEmpty(),
                 qPrintable(listing(m_a11y->tree(m_application, 3)) + QString::fromUtf8(m_app->log())));
        // The focus lands on a named control as the popover opens.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                popover = popoverTree();
                return std::any_of(popover.begin(), popover.end(), [](const AtspiNode& node) {
                    return node.focused && !node.name.isEmpty();
                });
            }(),
            waitMs);
        // What is said last as the popover opens is the focused control: a focus event about it comes after
        // the window's activation, which a screen reader answers by saying the window's name.
        QList<AtspiEvent> events;
        const bool focusSaidLast = QTest::qWaitFor(
            [&] {
                events = m_a11y->events();
                const auto activation =
                    std::find_if(events.rbegin(), events.rend(), [](const AtspiEvent& event) {
                        return event.category == QLatin1String("Window") &&
                               event.signal == QLatin1String("Activate");
                    });
                const auto focus = std::find_if(events.rbegin(), activation, [](const AtspiEvent& event) {
                    return event.category == QLatin1String("Focus");
                });
                return focus != activation && !m_a11y->describe(focus->source).name.isEmpty();
            },
            waitMs);
        QStringList said;
        for (const AtspiEvent& event : std::as_const(events))
            if (event.category != QLatin1String("Object") || event.detail == QLatin1String("focused"))
                said << QStringLiteral("%1:%2:%3=%4 %5")
                            .arg(event.category, event.signal, event.detail)
                            .arg(event.detail1)
                            .arg(m_a11y->describe(event.source).name);
        QVERIFY2(focusSaidLast, qPrintable(said.join(u"; ")));
        // The header reads the application's title.
        QVERIFY2(std::any_of(popover.begin(), popover.end(),
                             [](const AtspiNode& node) { return node.name == QLatin1String("Twinkell"); }),
                 qPrintable(listing(popover)));
        // Only what is on screen is in the tree: not the tab bar, which the pair section hides, nor its tabs.
        QVERIFY2(
            std::all_of(popover.begin(), popover.end(), [](const AtspiNode& node) { return node.showing; }),
            qPrintable(listing(popover)));
        QVERIFY2(std::none_of(popover.begin(), popover.end(),
                              [](const AtspiNode& node) { return node.roleName.startsWith(u"page tab"); }),
                 qPrintable(listing(popover)));
    }

    void aPressOverTheBusOpensTheFormWithNamedFields()
    {
        QList<AtspiNode> popover = popoverTree();
        const AtspiNode* create =
            findNode(popover, QStringLiteral("push button"), QStringLiteral("Create account"));
        QVERIFY2(create, qPrintable(listing(popover)));
        QVERIFY(m_a11y->press(create->reference));

        const AtspiNode* email = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((email = findNode(popover = popoverTree(), QStringLiteral("text"),
                                                   QStringLiteral("EMAIL"))) != nullptr,
                                 waitMs);
        const AtspiNode* password = findNode(popover, QStringLiteral("text"), QStringLiteral("PASSWORD"));
        QVERIFY2(password, qPrintable(listing(popover)));
        QCOMPARE(password->description, QStringLiteral("Use 12–128 characters."));
        QVERIFY2(findNode(popover, QStringLiteral("text"), QStringLiteral("YOUR NAME")),
                 qPrintable(listing(popover)));
    }
};

QTEST_GUILESS_MAIN(AtspiPopoverTest)
#include "tst_atspi_popover.moc"
