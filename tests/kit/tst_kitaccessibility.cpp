// What assistive technologies find of the kit's drawn controls, asked through QAccessible: the roles, names,
// descriptions and values of the header and the tab bar, and press actions that do what a click does.
#include "FakeCoupleModel.h"
#include "KitTestSupport.h"

#include "kit/Accessibility.h"
#include "kit/KitEnvironment.h"
#include "kit/PressButton.h"
#include "kit/chrome/ZuvHeaderView.h"
#include "kit/chrome/ZuvTabBar.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The header and the tab bar over one model, in one window, with what their actions reported.
struct Chrome
{
    // Declared before the window, so it is destroyed after it: the header and the tab bar were
    // built on this model and go down with the window as its children.
    FakeCoupleModel model;
    QWidget window;
    ZuvHeaderView* header = nullptr; // owned by the window
    ZuvTabBar* tabs = nullptr;       // owned by the window
    int gearPresses = 0;
    QList<ZuvTab> selected;

    // The mood, the credits and the unread count are set before the controls are built, and the
    // expected texts below rest on them: chill gives "pip, feeling chill", 7 gives "7 creation
    // credits" and 3 gives "Inbox, 3 unread". Changing a value here means changing those rows too.
    Chrome()
    {
        model.mood = MoodKind::chill;
        model.credits = 7;
        model.setUnreadCount(3);
        auto* layout = new QVBoxLayout(&window);
        // Neither control gets a parent here. Adding them to the layout installed on the window
        // makes the window their parent, and with that their owner.
        header = new ZuvHeaderView(model, [this] { ++gearPresses; });
        tabs = new ZuvTabBar(model, ZuvTab::home, [this](ZuvTab tab) { selected << tab; });
        layout->addWidget(header);
        layout->addStretch();
        layout->addWidget(tabs);
        window.resize(390, 570);
        model.announce();
        window.show();
    }

    // Searches the whole widget tree under the window, so nested parts such as a single tab are
    // found too. The result is null when no widget has the name; the interface belongs to
    // QAccessible and must not be deleted by the caller.
    QAccessibleInterface* find(const QString& objectName)
    {
        auto* widget = window.findChild<QWidget*>(objectName);
        return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    }
};

// Hexadecimal text, so that a failed comparison prints the role as Qt's own enum writes it:
// QAccessible::Button is 0x2B and reads "2b".
QString roleName(QAccessible::Role role)
{
    return QString::number(int(role), 16);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Tests that need the header or the tab bar build their own Chrome, so presses and
// selections do not carry over from one row to the next.
class TestKitAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every data row. The environment is shared by the whole process,
    // so an appearance left over from one test would otherwise reach the next.
    void init() { KitEnvironment::shared().setAppearance(SystemAppearance{}); }

    // The role travels as an int and is turned back into the enum by the test. The pressable
    // column decides two checks at once: whether there is a press action and whether the part can
    // take the focus.
    void drawnPartsAreDescribed_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("pressable");
        QTest::newRow("own creature") << "headerCreature" << int(QAccessible::Graphic)
                                      << QStringLiteral("pip, feeling chill") << QString() << false;
        QTest::newRow("title") << "headerTitle" << int(QAccessible::Heading) << QStringLiteral("twinkell")
                               << QString() << false;
        QTest::newRow("partner status") << "headerStatus" << int(QAccessible::StaticText)
                                        << QStringLiteral("Sam is here") << QString() << false;
        // The count belongs to the name only; the description explains the credits without it, so
        // it stays the same when the number changes.
        QTest::newRow("credits") << "headerCredits" << int(QAccessible::StaticText)
                                 << QStringLiteral("7 creation credits — they buy custom zuvmotions")
                                 << QStringLiteral("Creation credits — they buy custom zuvmotions") << false;
        QTest::newRow("gear") << "headerGear" << int(QAccessible::Button)
                              << QStringLiteral("Pairing and settings")
                              << QStringLiteral("Pairing & settings") << true;
        QTest::newRow("home tab") << "tab-home" << int(QAccessible::PageTab)
                                  << QStringLiteral("Home, Sam is here") << QString() << true;
        QTest::newRow("inbox tab") << "tab-inbox" << int(QAccessible::PageTab)
                                   << QStringLiteral("Inbox, 3 unread") << QString() << true;
        QTest::newRow("send tab") << "tab-send" << int(QAccessible::PageTab) << QStringLiteral("Send")
                                  << QString() << true;
        QTest::newRow("play tab") << "tab-play" << int(QAccessible::PageTab) << QStringLiteral("Play")
                                  << QString() << true;
        QTest::newRow("tab bar") << "zuvTabBar" << int(QAccessible::PageTabList) << QString() << QString()
                                 << false;
    }

    void drawnPartsAreDescribed()
    {
        QFETCH(QString, objectName);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(bool, pressable);
        Chrome chrome;
        // QVERIFY leaves the test when the part is missing, so the lines below may use the pointer
        // freely.
        QAccessibleInterface* part = chrome.find(objectName);
        QVERIFY(part);
        QCOMPARE(roleName(part->role()), roleName(QAccessible::Role(role)));
        QCOMPARE(part->text(QAccessible::Name), name);
        QCOMPARE(part->text(QAccessible::Description), description);
        // A part without actions may have no action interface at all. The test for null comes
        // first, so such a part counts as not pressable instead of being dereferenced.
        QAccessibleActionInterface* actions = part->actionInterface();
        const bool hasPress =
            actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
        QCOMPARE(hasPress, pressable);
        QCOMPARE(part->state().focusable, pressable);
        QVERIFY(!part->state().invisible);
        QVERIFY(!part->rect().isEmpty());
    }

    // The header reads from the creature to the gear, as it is drawn.
    void theHeaderReadsInOrder()
    {
        Chrome chrome;
        QAccessibleInterface* header = QAccessible::queryAccessibleInterface(chrome.header);
        QStringList names;
        // The whole list is compared, so an additional, missing or misplaced child fails the test
        // as surely as a wrong name.
        for (int i = 0; i < header->childCount(); ++i)
            names << header->child(i)->object()->objectName();
        QCOMPARE(names, (QStringList{QStringLiteral("headerCreature"), QStringLiteral("headerTitle"),
                                     QStringLiteral("headerStatus"), QStringLiteral("headerCredits"),
                                     QStringLiteral("headerGear")}));
    }

    // The fields are changed directly, and announce() follows to tell the controls. The second
    // text keeps its plural at a count of 1: only the number in it changes.
    void theStatusFollowsTheModel()
    {
        Chrome chrome;
        chrome.model.statusLabel = QStringLiteral("Offline · sends will queue");
        chrome.model.credits = 1;
        chrome.model.announce();
        QCOMPARE(chrome.find(QStringLiteral("headerStatus"))->text(QAccessible::Name),
                 QStringLiteral("Offline · sends will queue"));
        QCOMPARE(chrome.find(QStringLiteral("headerCredits"))->text(QAccessible::Name),
                 QStringLiteral("1 creation credits — they buy custom zuvmotions"));
    }

    void theSelectedTabIsSelected()
    {
        Chrome chrome;
        // Asks for the state anew on each call, so the same helper can be used before and after
        // the selection moves.
        const auto selected = [&](const char* name) {
            return chrome.find(QString::fromLatin1(name))->state().selected;
        };
        QVERIFY(selected("tab-home"));
        QVERIFY(!selected("tab-inbox"));
        QVERIFY(chrome.find(QStringLiteral("tab-inbox"))->state().selectable);
        // Checked on both tabs afterwards, because selecting one must also release the other.
        chrome.tabs->setSelection(ZuvTab::inbox);
        QVERIFY(!selected("tab-home"));
        QVERIFY(selected("tab-inbox"));
    }

    void pressingDoesWhatAClickDoes_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<int>("gearPresses");
        QTest::addColumn<QList<ZuvTab>>("selected");
        QTest::newRow("gear") << "headerGear" << 1 << QList<ZuvTab>{};
        QTest::newRow("send tab") << "tab-send" << 0 << QList<ZuvTab>{ZuvTab::send};
        // Home is selected from the start, yet pressing it still reports home once: the callback
        // tells of presses, not only of changes.
        QTest::newRow("selected tab") << "tab-home" << 0 << QList<ZuvTab>{ZuvTab::home};
    }

    void pressingDoesWhatAClickDoes()
    {
        QFETCH(QString, objectName);
        QFETCH(int, gearPresses);
        QFETCH(QList<ZuvTab>, selected);
        Chrome chrome;
        chrome.find(objectName)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(chrome.gearPresses, gearPresses);
        QCOMPARE(chrome.selected, selected);
        // The presses end in the callbacks given to Chrome; the model must not have counted any
        // operation of its own.
        QCOMPARE(chrome.model.operations, 0);
    }

    void aPressButtonTellsItsValueAndState()
    {
        QWidget window;
        auto* button = new PressButton(&window);
        button->setObjectName(QStringLiteral("sample"));
        button->setAccessibleName(QStringLiteral("Sound"));
        button->setToolTip(QStringLiteral("Turns the machine's sound on and off"));
        button->setAccessibleValue(QStringLiteral("On"));
        button->setCheckable(true);
        button->setChecked(true);
        button->setGeometry(10, 10, 80, 30);
        window.show();
        // Created after setChecked(true), so that first change is not counted and the 1 expected
        // below is the action's alone.
        QSignalSpy toggled(button, &QAbstractButton::toggled);
        QAccessibleInterface* part = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(part->role(), QAccessible::Button);
        QCOMPARE(part->text(QAccessible::Value), QStringLiteral("On"));
        QCOMPARE(part->text(QAccessible::Description),
                 QStringLiteral("Turns the machine's sound on and off"));
        QVERIFY(part->state().checkable && part->state().checked);
        // A checkable button toggles, as a click would.
        QVERIFY(part->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        part->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(toggled.count(), 1);
        QVERIFY(!part->state().checked);
        // Until now the tool tip served as the description. An explicit accessible description
        // takes its place, though the tool tip is still set.
        button->setAccessibleDescription(QStringLiteral("Sound of the machine"));
        QCOMPARE(part->text(QAccessible::Description), QStringLiteral("Sound of the machine"));
        // Disabled, it offers no press and does nothing when asked.
        button->setEnabled(false);
        QVERIFY(part->state().disabled);
        QVERIFY(!part->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        part->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // Still 1, the toggle from before: the action asked of the disabled button added nothing.
        QCOMPARE(toggled.count(), 1);
    }

    void keysPressAButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("clicks");
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
        // The keypad's Enter arrives with KeypadModifier set, so a button that accepted only keys
        // without modifiers would miss it, while Control has to keep Return from pressing.
        QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
        QTest::newRow("Ctrl+Return is not a press") << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
        QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << 0;
    }

    void keysPressAButton()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, clicks);
        QWidget window;
        auto* button = new PressButton(&window);
        button->setGeometry(10, 10, 80, 30);
        window.show();
        window.activateWindow();
        // A widget gets the keyboard focus only in an active window, so the wait has to come
        // before setFocus().
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus(Qt::TabFocusReason);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(clicked.count(), clicks);
    }

    // Tab goes from control to control in the order they are drawn; the stand-ins of drawn parts are no
    // stops.
    void tabVisitsOnlyControls()
    {
        Chrome chrome;
        chrome.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&chrome.window));
        chrome.header->gearButton()->setFocus(Qt::TabFocusReason);
        QStringList visited;
        // Each round notes the focused control before pressing Tab, so five rounds name five stops
        // and where the last Tab leads is not checked. Send comes before inbox in this order.
        for (int i = 0; i < 5; ++i) {
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited, (QStringList{QStringLiteral("headerGear"), QStringLiteral("tab-home"),
                                       QStringLiteral("tab-send"), QStringLiteral("tab-inbox"),
                                       QStringLiteral("tab-play")}));
    }

    // A hidden part is not in the tree at all, not merely marked invisible; shown again, it is back in
    // place.
    void hiddenPartsAreLeftOutOfTheTree()
    {
        Chrome chrome;
        QVERIFY(QTest::qWaitForWindowExposed(&chrome.window));
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&chrome.window);
        QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(chrome.tabs);
        // Rebuilds the list on each call by walking childCount() and child(), so it shows the tree
        // as it is at that moment. Objects are compared, not names.
        const auto children = [window] {
            QList<QObject*> objects;
            for (int i = 0; i < window->childCount(); ++i)
                objects << window->child(i)->object();
            return objects;
        };
        QCOMPARE(children(), (QList<QObject*>{chrome.header, chrome.tabs}));
        QCOMPARE(window->indexOfChild(tabs), 1);

        chrome.tabs->hide();
        QCOMPARE(children(), QList<QObject*>{chrome.header});
        // The interface is held from before the hiding and its widget still exists, so -1 says
        // that the window no longer counts it as a child. The count, the index and child(1) must
        // agree.
        QCOMPARE(window->indexOfChild(tabs), -1);
        QCOMPARE(window->child(1), nullptr);

        chrome.tabs->show();
        QCOMPARE(children(), (QList<QObject*>{chrome.header, chrome.tabs}));
        QCOMPARE(window->indexOfChild(tabs), 1);
        QCOMPARE(tabs->childCount(), 4);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so moc's output has to be included after it.
QTEST_MAIN(TestKitAccessibility)
#include "tst_kitaccessibility.moc"
