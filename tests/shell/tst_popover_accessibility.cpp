// What a screen reader and a keyboard meet in the real popover: it is one of the application's windows while
// it is shown, it gives the focus to its first control as it opens, its fields are named by their captions,
// and Tab walks each section in reading order (header, content, tab bar) over named controls only.
#include "ModelTestKit.h"
#include "ShellTestKit.h"

#include "shell/MenuBarController.h"
#include "shell/popover/PopoverAccessibility.h"
#include "shell/popover/PopoverParts.h"
#include "shell/popover/PopoverRoot.h"
#include "shell/popover/PopoverWindow.h"
#include "shell/popover/ToastView.h"

#include "kit/Announcements.h"
#include "kit/KitEnvironment.h"
#include "model/AppModel.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

constexpr int networkWaitMs = 15000;

QAccessibleInterface* applicationInterface()
{
    return QAccessible::queryAccessibleInterface(qApp);
}

// The application's windows as assistive technologies list them.
QList<QObject*> applicationWindows()
{
    QList<QObject*> windows;
    QAccessibleInterface* application = applicationInterface();
    for (int i = 0; i < application->childCount(); ++i)
        windows.append(application->child(i)->object());
    return windows;
}

// Whether `widget` lies in `part` (or is it).
bool within(const QWidget* part, const QWidget* widget)
{
    return part && (part == widget || part->isAncestorOf(widget));
}

// The focus widget's accessible name, as a screen reader would say it when Tab lands there.
QString spokenName(QWidget* widget)
{
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
    return control ? control->text(QAccessible::Name) : QString();
}

// Whether `later` comes after `earlier` as a page is read: further down, or on the same line further right.
bool readsAfter(const QRect& earlier, const QRect& later)
{
    const int overlap = std::min(earlier.bottom(), later.bottom()) - std::max(earlier.top(), later.top());
    const bool sameLine = overlap >= std::min(earlier.height(), later.height()) / 2;
    return sameLine ? later.left() >= earlier.left() : later.center().y() > earlier.center().y();
}

// The words of each notification as it appears: a widget shown is what the desktop's bridge reports as an
// object appearing (its "showing" state), and a screen reader reads a notification that appears.
struct NotificationsShown : QObject
{
    QStringList heard;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->inherits("AccessibleElement"))
            if (QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(watched);
                shown && shown->role() == QAccessible::Notification)
                heard << shown->text(QAccessible::Name);
        return false;
    }
};

QRect placeIn(const QWidget* widget, const QWidget* root)
{
    return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size());
}

// Presses Tab (or Shift+Tab) on the focused widget, as a person would, and returns where the focus went.
QWidget* pressTab(QWidget* window, bool forward = true)
{
    QWidget* focused = window->focusWidget();
    QTest::keyClick(focused ? focused : window, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                    forward ? Qt::NoModifier : Qt::ShiftModifier);
    return window->focusWidget();
}

} // namespace

class PopoverAccessibilityTest : public QObject
{
    Q_OBJECT

private:
    TestBackendProcess m_backend;
    TestPair m_pair;
    std::unique_ptr<Computer> m_paired;

    // A model of a paired computer, connected to its room; started once and shared by the tests.
    AppModel* pairedModel()
    {
        if (!m_paired) {
            if (!startServer(m_backend))
                return nullptr;
            m_pair = m_backend.makePair(QStringLiteral("Ada"), QStringLiteral("Bo"));
            m_paired = std::make_unique<Computer>(QDateTime::currentDateTimeUtc());
            startConnected(*m_paired, m_backend, m_pair.creator, m_pair.roomCode);
        }
        return m_paired->model.get();
    }

    // The popover opened on a section, over a signed-out model or the paired one; none if it did not open.
    std::unique_ptr<MenuBarController> openOn(AppSection section, bool paired, SignedOutModel& signedOut)
    {
        AppModel* model = paired ? pairedModel() : signedOut.model.get();
        return model ? openPopoverOn(*model, section) : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { prepareForAssistiveTechnologies(); }

    void cleanupTestCase() { m_paired.reset(); }

    void listsWindow_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("listed");
        QTest::newRow("a window") << int(Qt::Window) << true << true;
        QTest::newRow("a hidden window, as Qt lists it") << int(Qt::Window) << false << true;
        QTest::newRow("the shown popover") << int(Qt::Popup) << true << true;
        QTest::newRow("the closed popover") << int(Qt::Popup) << false << false;
        QTest::newRow("the shown popover beside a window manager") << int(Qt::Tool) << true << true;
        QTest::newRow("the closed popover beside a window manager") << int(Qt::Tool) << false << false;
        QTest::newRow("a tool tip") << int(Qt::ToolTip) << true << true;
        QTest::newRow("the desktop") << int(Qt::Desktop) << true << false;
    }

    void listsWindow()
    {
        QFETCH(int, type);
        QFETCH(bool, visible);
        QFETCH(bool, listed);
        QCOMPARE(shell_accessibility::listsWindow(Qt::WindowType(type), visible), listed);
    }

    void theShownPopoverIsOneOfTheApplicationsWindows()
    {
        SignedOutModel signedOut;
        MenuBarController controller(*signedOut.model, standardPopoverParts());
        PopoverWindow* popover = controller.popover();
        QVERIFY(!applicationWindows().contains(popover));

        controller.showPopover();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QVERIFY(applicationWindows().contains(popover));
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(popover);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Twinkell"));
        // The tree reads the same both ways: up from the popover to the application and down again.
        QCOMPARE(window->parent()->object(), qApp);
        QCOMPARE(applicationInterface()->indexOfChild(window), applicationWindows().indexOf(popover));
        QCOMPARE(applicationInterface()->focusChild() ? applicationInterface()->focusChild()->object()
                                                      : nullptr,
                 popover);

        popover->close();
        QTRY_VERIFY(!applicationWindows().contains(popover));
        QCOMPARE(applicationInterface()->indexOfChild(window), -1);
    }

    void theOpeningPopoverFocusesItsFirstControl()
    {
        SignedOutModel signedOut;
        MenuBarController controller(*signedOut.model, standardPopoverParts());
        controller.showPopover();
        PopoverWindow* popover = controller.popover();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QCOMPARE(focused->window(), popover);
        QVERIFY(within(controller.popoverRoot()->sectionWidget(), focused));
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(focused);
        QVERIFY(control->state().focused);
        QVERIFY2(!control->text(QAccessible::Name).isEmpty(), focused->metaObject()->className());

        // Again after closing and opening.
        popover->close();
        QTRY_VERIFY(!popover->isVisible());
        controller.showPopover();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == popover);
    }

    void fieldsAreNamedByTheirCaptionsAndDescribedByTheirHints_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        // Without a hint of their own, the example in the empty field describes it.
        QTest::newRow("name") << "nameField"
                              << "YOUR NAME"
                              << "e.g. Robin";
        QTest::newRow("email") << "emailField"
                               << "EMAIL"
                               << "robin@example.com";
        QTest::newRow("password") << "passwordField"
                                  << "PASSWORD"
                                  << "Use 12–128 characters.";
    }

    void fieldsAreNamedByTheirCaptionsAndDescribedByTheirHints()
    {
        QFETCH(QString, field);
        QFETCH(QString, name);
        QFETCH(QString, description);
        SignedOutModel signedOut;
        MenuBarController controller(*signedOut.model, standardPopoverParts());
        controller.showPopover();
        PopoverWindow* popover = controller.popover();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        // The register form, as a person reaches it.
        QAbstractButton* choose = popover->findChild<QAbstractButton*>(QStringLiteral("chooseCreateAccount"));
        QVERIFY(choose);
        QTest::mouseClick(choose, Qt::LeftButton, {}, choose->rect().center());

        QLineEdit* edit = nullptr;
        for (QLineEdit* candidate : popover->findChildren<QLineEdit*>(field))
            if (candidate->isVisibleTo(popover))
                edit = candidate;
        QVERIFY2(edit, qPrintable(field));
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(edit);
        QCOMPARE(control->role(), QAccessible::EditableText);
        QCOMPARE(control->text(QAccessible::Name), name);
        QCOMPARE(control->text(QAccessible::Description), description);
        // The caption a person sees is the field's label.
        bool captioned = false;
        for (QLabel* label : popover->findChildren<QLabel*>())
            if (label->buddy() == edit && label->text() == name)
                captioned = true;
        QVERIFY(captioned);
    }

    // A toast is said as it appears, and again when another replaces it in place, by the popover's announcer:
    // a notification that appears named with the words, as screen readers read them. Nothing is said while
    // the popover is closed, and an old notice is not said again when it reopens.
    void toastsAreSpokenAsNotificationsThatAppear()
    {
        NotificationsShown shown;
        qApp->installEventFilter(&shown);
        const QStringList& heard = shown.heard;
        SignedOutModel signedOut;
        AppModel& model = *signedOut.model;
        MenuBarController controller(model, standardPopoverParts());
        controller.showPopover();
        PopoverWindow* popover = controller.popover();
        QVERIFY(QTest::qWaitForWindowExposed(popover));

        model.showToast(QStringLiteral("Wallpaper updated"), ToastMessage::Kind::success);
        QTRY_COMPARE(heard, QStringList{QStringLiteral("Wallpaper updated")});
        QWidget* announcer = kit_announcements::announcerOf(popover);
        QVERIFY(announcer);
        QAccessibleInterface* notice = QAccessible::queryAccessibleInterface(announcer);
        QCOMPARE(notice->role(), QAccessible::Notification);
        QCOMPARE(notice->text(QAccessible::Name), QStringLiteral("Wallpaper updated"));
        QVERIFY(!notice->state().invisible);
        QVERIFY(!notice->state().focusable);
        // The toast on screen is read as a line of text, not said a second time.
        QAccessibleInterface* toast =
            QAccessible::queryAccessibleInterface(controller.popoverRoot()->toastView());
        QCOMPARE(toast->role(), QAccessible::StaticText);
        QCOMPARE(toast->text(QAccessible::Name), QStringLiteral("Wallpaper updated"));

        model.showToast(QStringLiteral("Copied"), ToastMessage::Kind::success);
        QTRY_COMPARE(heard, (QStringList{QStringLiteral("Wallpaper updated"), QStringLiteral("Copied")}));
        // The same words again are said again.
        model.showToast(QStringLiteral("Copied"), ToastMessage::Kind::success);
        QTRY_COMPARE(heard.size(), 3);

        popover->close();
        QTRY_VERIFY(!popover->isVisible());
        QVERIFY(announcer->isHidden());
        model.showToast(QStringLiteral("Sent"), ToastMessage::Kind::success);
        QCoreApplication::processEvents();
        controller.showPopover();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QCoreApplication::processEvents();
        QCOMPARE(heard.size(), 3);
    }

    void tabFollowsReadingOrder_data()
    {
        QTest::addColumn<AppSection>("section");
        QTest::addColumn<bool>("paired");
        QTest::newRow("pair, signed out") << AppSection::pair << false;
        QTest::newRow("pair, paired") << AppSection::pair << true;
        QTest::newRow("home") << AppSection::home << true;
        QTest::newRow("inbox") << AppSection::inbox << true;
        QTest::newRow("send") << AppSection::send << true;
    }

    void tabFollowsReadingOrder()
    {
        QFETCH(AppSection, section);
        QFETCH(bool, paired);
        SignedOutModel signedOut;
        const std::unique_ptr<MenuBarController> controller = openOn(section, paired, signedOut);
        QVERIFY(controller);
        PopoverWindow* popover = controller->popover();
        PopoverRoot* root = controller->popoverRoot();

        const QList<QWidget*> stops = root->tabStops();
        QVERIFY(stops.size() >= 2);
        // The popover opens with the focus on one of its stops, or, opened by a click, on the section itself.
        QVERIFY(stops.contains(popover->focusWidget()) || popover->focusWidget() == root->sectionWidget());

        // Tab from the first stop visits every stop once, in the root's order, and comes round again.
        stops.first()->setFocus(Qt::TabFocusReason);
        QStringList visited{stops.first()->objectName()};
        for (int i = 1; i <= stops.size(); ++i) {
            QWidget* reached = pressTab(popover);
            QCOMPARE(reached, stops.at(i % stops.size()));
            if (i < stops.size())
                visited << reached->objectName();
        }
        // Shift+Tab walks back the same way.
        for (int i = stops.size() - 1; i >= 0; --i)
            QCOMPARE(pressTab(popover, false), stops.at(i));

        // Reading order: the header's controls, then the section's, then the tab bar's.
        const QWidget* header = root->headerWidget();
        const QWidget* tabBar = root->tabBarWidget();
        int part = 0; // 0 header, 1 section, 2 tab bar
        for (QWidget* stop : stops) {
            const int stopPart = within(header, stop) ? 0 : within(tabBar, stop) ? 2 : 1;
            QVERIFY2(stopPart >= part, qPrintable(visited.join(u", ")));
            part = stopPart;
            QVERIFY2(within(root->sectionWidget(), stop) || stopPart != 1,
                     qPrintable(QStringLiteral("a stop outside the parts: ") + stop->objectName()));
            // Every stop is a named control; a scrolling container is never one.
            QVERIFY2(!qobject_cast<QAbstractScrollArea*>(stop), qPrintable(stop->objectName()));
            QVERIFY2(!spokenName(stop).isEmpty(),
                     qPrintable(QStringLiteral("nameless stop ") + stop->metaObject()->className() +
                                QLatin1Char(' ') + stop->objectName()));
        }
        QCOMPARE(within(tabBar, stops.last()), PopoverRoot::showsTabBar(section));
        // Within the section, each stop lies after the one before it on the page.
        QWidget* previous = nullptr;
        for (QWidget* stop : stops) {
            if (!within(root->sectionWidget(), stop))
                continue;
            if (previous)
                QVERIFY2(readsAfter(placeIn(previous, root), placeIn(stop, root)),
                         qPrintable(QStringLiteral("%1 comes before %2 on the page")
                                        .arg(stop->objectName(), previous->objectName())));
            previous = stop;
        }
        qInfo("%s", qPrintable(visited.join(u", ")));
    }

    void theTreeHoldsOnlyWhatIsShown_data() { tabFollowsReadingOrder_data(); }

    // Walked down from the popover, as a screen reader reads it, the tree holds only what is on screen: the
    // tab bar hidden under the pair section, a hidden toast or form, a section on its way out, a decoration
    // are not in it.
    void theTreeHoldsOnlyWhatIsShown()
    {
        QFETCH(AppSection, section);
        QFETCH(bool, paired);
        SignedOutModel signedOut;
        const std::unique_ptr<MenuBarController> controller = openOn(section, paired, signedOut);
        QVERIFY(controller);

        QStringList hidden;
        QList<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(controller->popover())};
        bool tabBarListed = false;
        while (!pending.isEmpty()) {
            QAccessibleInterface* node = pending.takeFirst();
            const auto* widget = qobject_cast<const QWidget*>(node->object());
            if (widget && !widget->isVisible())
                hidden << QStringLiteral("%1 %2").arg(widget->metaObject()->className(),
                                                      widget->objectName());
            if (node->state().invisible)
                hidden << QStringLiteral("%1 %2 (role %3)")
                              .arg(node->object() ? node->object()->metaObject()->className() : "",
                                   node->text(QAccessible::Name))
                              .arg(int(node->role()), 0, 16);
            tabBarListed = tabBarListed || node->object() == controller->popoverRoot()->tabBarWidget();
            // A closed combo box holds its list, as combo boxes are read everywhere.
            if (node->role() == QAccessible::ComboBox)
                continue;
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface* child = node->child(i);
                QVERIFY(child);
                // Each child names its parent, and the parent finds it again.
                QCOMPARE(node->indexOfChild(child), i);
                pending << child;
            }
        }
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(u", ")));
        QCOMPARE(tabBarListed, PopoverRoot::showsTabBar(section));
    }
};

QTEST_MAIN(PopoverAccessibilityTest)
#include "tst_popover_accessibility.moc"
