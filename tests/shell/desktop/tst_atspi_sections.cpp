// The real application, paired and with two unread zuvmotions from the partner, read over the desktop's
// accessibility bus the way a screen reader reads a Qt application: of the changes to controls it hears a
// focus move and a selected state, and of the objects that appear only those with the notification role.
// Choosing each section by a press over the bus is heard; after each section's main action, done by the bus
// alone, its confirmation appears as a notification named with its words (the mood, the send, the answer,
// the machine's turn and its sticker); the opened zuvmotion's card holds no unnamed element. The steps run
// in order on one running application.
#include "AccessibilityBus.h"
#include "TestBackendProcess.h"
#include "TrayAppProcess.h"
#include "VirtualDesktop.h"

#include "backend/BackendSocketClient.h"

#include <QJsonObject>
#include <QTest>

namespace {

constexpr int waitMs = 15000;

bool isNamed(const AtspiNode& node, const QString& role, const QString& start)
{
    return node.roleName == role && node.name.startsWith(start, Qt::CaseInsensitive);
}

} // namespace

class AtspiSectionsTest : public QObject
{
    Q_OBJECT

private:
    VirtualDesktop m_desktop;
    TestBackendProcess m_backend;
    TestPair m_pair;
    std::unique_ptr<TrayAppProcess> m_app;
    std::unique_ptr<AccessibilityBus> m_a11y;
    AtspiObject m_application;

    QList<AtspiNode> popoverTree() const
    {
        return m_a11y->windowTree(m_application, QStringLiteral("Twinkell"));
    }

    // The popover's control of `role` whose name starts with `start`, once it is there.
    std::optional<AtspiNode> waitFor(const QString& role, const QString& start) const
    {
        std::optional<AtspiNode> found;
        (void)QTest::qWaitFor(
            [&] {
                const QList<AtspiNode> nodes = popoverTree();
                for (const AtspiNode& node : nodes)
                    if (isNamed(node, role, start) && node.showing)
                        found = node;
                return found.has_value();
            },
            waitMs);
        return found;
    }

    // The words of every notification that appeared since the events were last cleared, in order.
    QStringList heardNotifications() const
    {
        QStringList heard;
        for (const AtspiEvent& event : m_a11y->events()) {
            if (event.signal != QLatin1String("StateChanged") || event.detail != QLatin1String("showing") ||
                event.detail1 != 1)
                continue;
            const AtspiNode node = m_a11y->describe(event.source);
            if (node.roleName == QLatin1String("notification"))
                heard << node.name;
        }
        return heard;
    }

    bool heardNotificationStarting(const QString& start) const
    {
        return QTest::qWaitFor(
            [&] {
                const QStringList heard = heardNotifications();
                return std::any_of(heard.begin(), heard.end(),
                                   [&](const QString& words) { return words.startsWith(start); });
            },
            waitMs);
    }

    // Whether the object's selected state was heard turning on.
    bool heardSelected(const AtspiObject& object) const
    {
        const QList<AtspiEvent>& events = m_a11y->events();
        return std::any_of(events.begin(), events.end(), [&](const AtspiEvent& event) {
            return event.signal == QLatin1String("StateChanged") &&
                   event.detail == QLatin1String("selected") && event.detail1 == 1 && event.source == object;
        });
    }

    // Presses the popover's section tab that starts with `title` and checks that the choice is heard.
    void chooseSection(const QString& title)
    {
        const std::optional<AtspiNode> tab = waitFor(QStringLiteral("page tab"), title);
        QVERIFY2(tab, qPrintable(listing(popoverTree())));
        m_a11y->clearEvents();
        QVERIFY(m_a11y->press(tab->reference));
        QVERIFY2(QTest::qWaitFor([&] { return heardSelected(tab->reference); }, waitMs),
                 qPrintable(QStringLiteral("nothing said when %1 was chosen").arg(title)));
    }

    void press(const QString& role, const QString& start)
    {
        const std::optional<AtspiNode> control = waitFor(role, start);
        QVERIFY2(control, qPrintable(start + QStringLiteral(" not in ") + listing(popoverTree())));
        QVERIFY(m_a11y->press(control->reference));
    }

    bool control(const QString& endpoint, const QJsonObject& parameters)
    {
        return m_backend.control(endpoint, parameters).status == 200;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_a11y = std::make_unique<AccessibilityBus>();
        const QString missing = startDesktopWithAccessibility(m_desktop, *m_a11y);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY2(m_backend.start(), qPrintable(m_backend.errorString()));
        // As a screen reader starts listening: the application sends these events from now on.
        QVERIFY2(m_a11y->listenFor({QStringLiteral("object:state-changed"), QStringLiteral("focus:")}),
                 qPrintable(m_a11y->errorString()));

        // The application's computer is the creator's; the test plays the partner, who sends two zuvmotions.
        m_pair = m_backend.makePair(QStringLiteral("Ada"), QStringLiteral("Bo"));
        QVERIFY(m_pair.creator.isValid() && m_pair.partner.isValid());
        BackendSocketClient partner;
        partner.connectUsing(m_backend.credentials(m_pair.partner, m_pair.roomCode));
        QVERIFY(QTest::qWaitFor([&] { return partner.status() == ConnectionStatus::online; }, waitMs));
        const std::optional<RoomSnapshot> room = m_backend.roomSnapshot(m_pair.roomCode, m_pair.partner.id);
        QVERIFY(room && !room->definitions.isEmpty());
        for (int i = 0; i < 2; ++i)
            QVERIFY(!partner.send(BackendAction::send(room->definitions.at(i).id)));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const std::optional<RoomSnapshot> now =
                    m_backend.roomSnapshot(m_pair.roomCode, m_pair.creator.id);
                return now && now->messages.size() >= 2;
            },
            waitMs));
        QVERIFY(control(QStringLiteral("grant-capsules"),
                        {{QStringLiteral("code"), m_pair.roomCode}, {QStringLiteral("count"), 1}}));

        qunsetenv("AT_SPI_BUS_ADDRESS");
        m_app = std::make_unique<TrayAppProcess>(QStringLiteral(TWINKELL_APP));
        QVERIFY(m_app->isReady());
        QVERIFY(m_app->prepareAsCreator(m_backend, m_pair));
        // A first launch: the popover opens by itself.
        QVERIFY2(m_app->start(m_desktop.display(), m_backend.serverURL()), qPrintable(m_app->errorString()));
        std::optional<AtspiObject> application;
        QTRY_VERIFY_WITH_TIMEOUT((application = m_a11y->application(QStringLiteral("Twinkell"))).has_value(),
                                 waitMs);
        m_application = *application;
        // Paired, online and with both unread: the inbox tab says so.
        QVERIFY2(waitFor(QStringLiteral("page tab"), QStringLiteral("Inbox, 2 unread")),
                 qPrintable(listing(popoverTree()) + QString::fromUtf8(m_app->log())));
    }

    void cleanupTestCase()
    {
        const QByteArray report = TrayAppProcess::end(m_app);
        if (QTest::currentTestFailed() && m_app)
            qInfo("application output:\n%s", m_app->log().constData());
        m_a11y.reset();
        m_backend.stop();
        m_desktop.stop();
        QVERIFY2(report.isEmpty(), report.constData());
    }

    void sendIsHeard()
    {
        chooseSection(QStringLiteral("Send"));
        m_a11y->clearEvents();
        press(QStringLiteral("push button"), QStringLiteral("Load "));
        press(QStringLiteral("push button"), QStringLiteral("Plunger"));
        QVERIFY2(heardNotificationStarting(QStringLiteral("Sent to Bo")),
                 qPrintable(heardNotifications().join(u"; ")));
    }

    // The opened zuvmotion's card: a dialog named with its words, and nothing unnamed inside it.
    void inboxIsHeardAndItsCardHasNoUnnamedElement()
    {
        chooseSection(QStringLiteral("Inbox"));
        press(QStringLiteral("push button"), QStringLiteral("Sealed zuvmotion from Bo"));
        std::optional<AtspiNode> card;
        QTRY_VERIFY_WITH_TIMEOUT((card = waitFor(QStringLiteral("dialog"), QString())).has_value(), waitMs);
        QVERIFY(!card->name.isEmpty());
        const QList<AtspiNode> inside = m_a11y->tree(card->reference);
        for (const AtspiNode& node : inside)
            QVERIFY2(!node.name.trimmed().isEmpty(), qPrintable(listing(inside)));
    }

    void playIsHeard()
    {
        chooseSection(QStringLiteral("Play"));
        m_a11y->clearEvents();
        // An answer to today's question, its choice found inside the group (a panel) its question names.
        const QList<AtspiNode> page = popoverTree();
        const auto question = std::find_if(page.begin(), page.end(), [](const AtspiNode& node) {
            return node.roleName == QLatin1String("panel") && !node.name.isEmpty();
        });
        QVERIFY2(question != page.end(), qPrintable(listing(page)));
        const QList<AtspiObject> choices = m_a11y->children(question->reference);
        QVERIFY(!choices.isEmpty());
        QVERIFY(m_a11y->press(choices.first()));
        QVERIFY2(heardNotificationStarting(QStringLiteral("Answer tucked away")),
                 qPrintable(heardNotifications().join(u"; ")));

        // The machine's turn, pressed as a screen reader presses it, and the sticker it brings.
        m_a11y->clearEvents();
        press(QStringLiteral("push button"), QStringLiteral("Zuvball crank"));
        QVERIFY2(heardNotificationStarting(QStringLiteral("Turning the crank. A capsule is dispensing.")),
                 qPrintable(heardNotifications().join(u"; ")));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QStringList heard = heardNotifications();
                         return std::any_of(heard.begin(), heard.end(), [](const QString& words) {
                             return words.startsWith(u"New sticker: ") ||
                                    words.startsWith(u"Duplicate upgraded: ");
                         });
                     },
                     waitMs),
                 qPrintable(heardNotifications().join(u"; ")));
    }

    void homeIsHeard()
    {
        chooseSection(QStringLiteral("Home"));
        m_a11y->clearEvents();
        press(QStringLiteral("push button"), QStringLiteral("Your creature"));
        press(QStringLiteral("push button"), QStringLiteral("Set mood to happy"));
        QVERIFY2(heardNotificationStarting(QStringLiteral("Mood set to Happy")),
                 qPrintable(heardNotifications().join(u"; ")));
    }
};

QTEST_GUILESS_MAIN(AtspiSectionsTest)
#include "tst_atspi_sections.moc"
