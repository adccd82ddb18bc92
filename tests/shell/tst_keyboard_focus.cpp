// The keyboard focus in the real popover, on a computer paired through the loopback backend: every overlay
// (the emoji picker, the reveal card, the mood ring, the wallpaper sheet, a confirmation, the colour panel, a
// menu) takes the focus as it opens, keeps Tab and Shift+Tab inside itself while it is up, and Escape closes
// it alone; a control that goes away under the focus leaves it beside itself in its own section, with a ring
// only after a key; the gear and the way back move the focus into the section they lead to, and the way back
// leads to where the person came from.
#include "ArtifactFolder.h"
#include "ModelTestKit.h"
#include "ShellTestKit.h"

#include "shell/MenuBarController.h"
#include "shell/popover/PopoverAccessibility.h"
#include "shell/popover/PopoverParts.h"
#include "shell/popover/PopoverRoot.h"
#include "shell/popover/PopoverWindow.h"
#include "shell/popover/ToastView.h"

#include "TestBackendProcess.h"
#include "kit/FocusRing.h"
#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"
#include "kit/OverlayHost.h"
#include "kit/PressButton.h"
#include "kit/controls/SegmentedPicker.h"
#include "model/AppModel.h"
#include "screens/home/FridgeHomeView.h"
#include "screens/home/HomeRules.h"
#include "screens/inbox/BasinView.h"
#include "screens/pair/PairView.h"
#include "screens/section/SectionView.h"
#include "screens/send/LauncherSendView.h"
#include <QScreen>

#include <QAccessible>
#include <QApplication>

#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <numeric>

namespace {

constexpr int networkWaitMs = 15000;

bool within(const QWidget* part, const QWidget* widget)
{
    return part && widget && (part == widget || part->isAncestorOf(widget));
}

QString spokenName(QWidget* widget)
{
    QAccessibleInterface* control = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return control ? control->text(QAccessible::Name) : QString();
}

QString describe(const QWidget* widget)
{
    return widget ? QStringLiteral("%1 '%2'").arg(widget->metaObject()->className(), widget->objectName())
                  : QStringLiteral("nothing");
}

// Presses a key on the focused widget, as a person would, and returns where the focus is then.
QWidget* press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focused = window->focusWidget();
    QTest::keyClick(focused ? focused : window, key, modifiers);
    return window->focusWidget();
}

QWidget* pressTab(QWidget* window, bool forward)
{
    return forward ? press(window, Qt::Key_Tab) : press(window, Qt::Key_Backtab, Qt::ShiftModifier);
}

// The overlay host presenting something in the popover, if any.
OverlayHost* presentingHost(const QWidget* root)
{
    for (OverlayHost* host : root->findChildren<OverlayHost*>())
        if (host->isPresenting() && host->isVisible())
            return host;
    return nullptr;
}

// The relative luminance of a colour and the contrast of two, as the web's accessibility guidelines count
// them.
double luminance(const QColor& color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage render(QWidget* root, qreal ratio)
{
    QImage image(root->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    root->render(&image);
    return image;
}

// A section of plain buttons in one column, for what Qt does when a focused control goes away.
class ButtonsSection : public SectionView
{
public:
    ButtonsSection(const SectionContext& context, QWidget* parent) : SectionView(context, parent)
    {
        setObjectName(QStringLiteral("buttonsSection"));
        auto* column = new QVBoxLayout(this);
        page = new QWidget(this);
        auto* pageColumn = new QVBoxLayout(page);
        for (const QString& name :
             {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}) {
            auto* button = new PressButton(page);
            button->setObjectName(name);
            button->setAccessibleName(name);
            button->setPreferredSize(QSize(120, 30));
            pageColumn->addWidget(button);
        }
        column->addWidget(page);
        after = new PressButton(this);
        after->setObjectName(QStringLiteral("after"));
        after->setAccessibleName(QStringLiteral("after"));
        after->setPreferredSize(QSize(120, 30));
        column->addWidget(after);
    }

    PressButton* button(const QString& name) const { return findChild<PressButton*>(name); }

    QWidget* page = nullptr;
    PressButton* after = nullptr;
};

} // namespace

class KeyboardFocusTest : public QObject
{
    Q_OBJECT

private:
    ConnectedPair m_pair;
    bool m_started = false;

    // Bo's model, paired with Ada and holding two sealed balls from her.
    AppModel* boModel()
    {
        if (!m_started) {
            m_started = true;
            if (!m_pair.startPair())
                return nullptr;
            for (int i = 0; i < 2; ++i) {
                // The double-send guard of a definition lasts 0.7 s.
                m_pair.ada->timers.advance(std::chrono::milliseconds(800));
                m_pair.ada->model->send(RorazodovDefinition::defaults().at(i));
            }
            if (!QTest::qWaitFor([this] { return m_pair.bo->model->unreadMessages().size() == 2; },
                                 networkWaitMs))
                return nullptr;
        }
        return m_pair.bo ? m_pair.bo->model.get() : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { prepareForAssistiveTechnologies(); }

    void cleanupTestCase() { m_pair.stopPair(); }

    void everyOverlayKeepsTheKeyboard_data()
    {
        QTest::addColumn<AppSection>("section");
        QTest::addColumn<QString>("opener");     // object name; "ball": the first sealed ball
        QTest::addColumn<QString>("firstFocus"); // object name, or its start; empty: any stop of the overlay
        QTest::newRow("emoji picker") << AppSection::create << "emojiField"
                                      << "emojiSearch";
        QTest::newRow("reveal card") << AppSection::inbox << "ball"
                                     << "revealCard";
        QTest::newRow("mood ring") << AppSection::home << "ownCreature"
                                   << "mood-";
        QTest::newRow("wallpaper sheet") << AppSection::pair << "settingsWallpaper"
                                         << "";
        QTest::newRow("confirmation") << AppSection::pair << "settingsDeletePair"
                                      << "cancelAction";
        QTest::newRow("colour panel") << AppSection::pair << "customColorFirst"
                                      << "";
        QTest::newRow("menu") << AppSection::play << "machineStyleButton"
                              << "";
    }

    void everyOverlayKeepsTheKeyboard()
    {
        QFETCH(AppSection, section);
        QFETCH(QString, opener);
        QFETCH(QString, firstFocus);
        AppModel* model = boModel();
        QVERIFY(model);
        model->setInboxColorScheme(InboxColorScheme::custom);
        const std::unique_ptr<MenuBarController> controller = openPopoverOn(*model, section);
        QVERIFY(controller);
        PopoverWindow* popover = controller->popover();
        PopoverRoot* root = controller->popoverRoot();

        QPointer<QWidget> opening;
        if (opener == u"ball") {
            auto* basin = root->findChild<BasinView*>();
            QVERIFY(basin);
            QTRY_VERIFY(!basin->sealedIDs().isEmpty() && !basin->isMoving());
            opening = basin->ballButton(basin->sealedIDs().first());
        } else {
            for (QWidget* candidate : root->findChildren<QWidget*>(opener))
                if (candidate->isVisible())
                    opening = candidate;
        }
        QVERIFY2(opening, qPrintable(opener));
        opening->setFocus(Qt::TabFocusReason);
        QCOMPARE(popover->focusWidget(), opening.data());
        // Opened by the keyboard: Ctrl+. for the picker, Space elsewhere.
        if (section == AppSection::create)
            press(popover, Qt::Key_Period, Qt::ControlModifier);
        else
            press(popover, Qt::Key_Space);

        if (section == AppSection::play) {
            // A menu is a window of its own that keeps the keys while it is up; Escape closes it alone.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (int i = 0; i < 8; ++i) {
                QTest::keyClick(menu, i % 2 ? Qt::Key_Backtab : Qt::Key_Tab,
                                i % 2 ? Qt::ShiftModifier : Qt::NoModifier);
                QCOMPARE(QApplication::activePopupWidget(), menu);
                QVERIFY(menu->activeAction());
                QCOMPARE(popover->focusWidget(), opening.data());
            }
            QTest::keyClick(menu, Qt::Key_Escape);
            QTRY_VERIFY(!menu->isVisible());
            QVERIFY(popover->isVisible());
            QCOMPARE(model->selectedSection(), section);
            QCOMPARE(popover->focusWidget(), opening.data());
            return;
        }

        OverlayHost* host = presentingHost(root);
        QVERIFY(host);
        QWidget* content = host->topContent();
        QVERIFY(content);
        // While it arrives, the host holds the focus: nothing under the overlay has it.
        QVERIFY2(within(host, popover->focusWidget()), qPrintable(describe(popover->focusWidget())));
        QTRY_VERIFY(host->isSettled(content));

        // It takes the focus as it opens, on the control a person starts on.
        QTRY_VERIFY2(host->tabStops().contains(popover->focusWidget()),
                     qPrintable(describe(popover->focusWidget())));
        QWidget* first = popover->focusWidget();
        if (!firstFocus.isEmpty())
            QVERIFY2(first->objectName().startsWith(firstFocus), qPrintable(describe(first)));
        else
            QCOMPARE(first, host->tabStops().first());
        // Opened by a key, it shows where the focus is.
        if (auto* button = qobject_cast<PressButton*>(first))
            QVERIFY(button->showsFocusRing());

        // Tab and Shift+Tab go round the overlay's own named controls, and never leave it.
        const QList<QWidget*> stops = host->tabStops();
        QVERIFY(!stops.isEmpty());
        for (const bool forward : {true, false}) {
            QSet<QWidget*> visited;
            for (qsizetype i = 0; i < 2 * stops.size() + 2; ++i) {
                QWidget* reached = pressTab(popover, forward);
                QVERIFY2(within(content, reached), qPrintable(describe(reached)));
                QVERIFY2(!spokenName(reached).isEmpty(), qPrintable(describe(reached)));
                visited.insert(reached);
            }
            QCOMPARE(visited.size(), stops.size());
        }
        QCOMPARE(model->selectedSection(), section);

        // Escape closes the overlay alone: the popover and its section stay, and the focus comes back to the
        // control that opened it, or, where that has gone (the cracked ball), to a named one beside it.
        pressTab(popover, true);
        const QString beforeEscape = describe(popover->focusWidget());
        press(popover, Qt::Key_Escape);
        if (host->isPresenting() && host->topContent() == content && section == AppSection::create)
            press(popover, Qt::Key_Escape); // the picker's first Escape empties a search
        QTRY_VERIFY2(!host->isPresenting(), qPrintable(beforeEscape));
        QVERIFY(popover->isVisible());
        QCOMPARE(model->selectedSection(), section);
        QWidget* back = popover->focusWidget();
        if (opening && opening->isVisible())
            QCOMPARE(back, opening.data());
        QVERIFY2(within(root->sectionWidget(), back) || within(host->parentWidget(), back),
                 qPrintable(describe(back)));
        QVERIFY2(!spokenName(back).isEmpty(), qPrintable(describe(back)));
        model->setInboxColorScheme(InboxColorScheme::zuvClassic);
    }

    void aControlThatGoesAwayLeavesTheFocusBesideIt_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<bool>("byKeyboard");
        QTest::addColumn<bool>("pageHides"); // else the pressed button is disabled
        QTest::addColumn<QString>("expected");
        QTest::newRow("disabled after a click") << "first" << false << false << "second";
        QTest::newRow("disabled after Space") << "first" << true << false << "second";
        QTest::newRow("the last of its part, disabled") << "third" << false << false << "first";
        QTest::newRow("its page hidden after a click") << "second" << false << true << "after";
        QTest::newRow("its page hidden after Space") << "second" << true << true << "after";
    }

    void aControlThatGoesAwayLeavesTheFocusBesideIt()
    {
        QFETCH(QString, pressed);
        QFETCH(bool, byKeyboard);
        QFETCH(bool, pageHides);
        QFETCH(QString, expected);
        SignedOutModel signedOut;
        AppModel& model = *signedOut.model;
        model.setSelectedSection(AppSection::home);
        PopoverRoot::Parts parts = standardPopoverParts();
        parts.sections[AppSection::home] = [](const SectionContext& context,
                                              QWidget* parent) -> SectionView* {
            return new ButtonsSection(context, parent);
        };
        PopoverRoot root(model, std::move(parts));
        root.resize(390, 570);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&root));
        root.popoverShown();
        auto* section = dynamic_cast<ButtonsSection*>(root.sectionWidget());
        QVERIFY(section);
        PressButton* button = section->button(pressed);
        // Like "Start a pair": the pressed button turns busy (disabled), or its page gives way to another.
        connect(button, &QAbstractButton::clicked, section, [section, button, pageHides] {
            if (pageHides)
                section->page->hide();
            else
                button->setEnabled(false);
        });
        if (byKeyboard) {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        }
        QWidget* focused = root.focusWidget();
        QCOMPARE(focused ? focused->objectName() : QString(), expected);
        // A ring only for a person on the keyboard.
        QCOMPARE(qobject_cast<PressButton*>(focused)->showsFocusRing(), byKeyboard);
    }

    void theGearAndTheWayBackMoveTheFocusIntoTheirSection_data()
    {
        QTest::addColumn<AppSection>("from");
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("from the inbox, by keyboard") << AppSection::inbox << true;
        QTest::newRow("from play, by clicks") << AppSection::play << false;
        QTest::newRow("from send, by keyboard") << AppSection::send << true;
    }

    void theGearAndTheWayBackMoveTheFocusIntoTheirSection()
    {
        QFETCH(AppSection, from);
        QFETCH(bool, byKeyboard);
        AppModel* model = boModel();
        QVERIFY(model);
        const std::unique_ptr<MenuBarController> controller = openPopoverOn(*model, from);
        QVERIFY(controller);
        PopoverWindow* popover = controller->popover();
        PopoverRoot* root = controller->popoverRoot();
        const auto activate = [&](QAbstractButton* button) {
            if (byKeyboard) {
                button->setFocus(Qt::TabFocusReason);
                QTest::keyClick(button, Qt::Key_Space);
            } else {
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            }
        };

        auto* gear = root->headerWidget()->findChild<QAbstractButton*>(QStringLiteral("headerGear"));
        QVERIFY(gear);
        activate(gear);
        QCOMPARE(model->selectedSection(), AppSection::pair);
        // The settings page has the focus, on a named control, not the gear that led there.
        QWidget* inPair = popover->focusWidget();
        QVERIFY2(within(root->sectionWidget(), inPair), qPrintable(describe(inPair)));
        QVERIFY(!spokenName(inPair).isEmpty());
        if (auto* button = qobject_cast<PressButton*>(inPair))
            QCOMPARE(button->showsFocusRing(), byKeyboard);

        // Back leads to the section the person came from, and into it.
        auto* back = root->sectionWidget()->findChild<QAbstractButton*>(QStringLiteral("pairBack"));
        QVERIFY(back);
        activate(back);
        QCOMPARE(model->selectedSection(), from);
        QWidget* returned = popover->focusWidget();
        QVERIFY2(within(root->sectionWidget(), returned), qPrintable(describe(returned)));
        QVERIFY(!spokenName(returned).isEmpty());
    }

    void theFocusGoesOnToWhatComesNext_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("byKeyboard");
        // Where the focus lands: a control's object name; "section": the section itself, which holds it and
        // shows nothing; "page <name>": that page of the section, likewise.
        QTest::addColumn<QString>("lands");
        QTest::addColumn<bool>("ring");
        QTest::newRow("signing in with Return") << "sign in" << true << "startPair" << true;
        QTest::newRow("signing in with a click") << "sign in" << false << "page pairChoice" << false;
        QTest::newRow("reviewing an invite with Return") << "review" << true << "joinPair" << true;
        QTest::newRow("reviewing an invite with a click")
            << "review" << false << "page inviteReview" << false;
        QTest::newRow("joining with Space") << "join" << true << "first of home" << true;
        QTest::newRow("joining with a click") << "join" << false << "section" << false;
        QTest::newRow("reopening on Send after a click") << "reopen send" << false << "section" << false;
        QTest::newRow("reopening on Send after a key") << "reopen send" << true << "first of send" << true;
        QTest::newRow("opening Create with Return") << "open create" << true << "phraseField" << true;
        QTest::newRow("opening Create with a click") << "open create" << false << "phraseField" << false;
        // The chooser turns busy while the picture is read: the focus goes on beside it, to the words.
        QTest::newRow("the image dialog closing after Space") << "image" << true << "phraseField" << true;
    }

    // After an action that brings a new page or section, the focus lands on what a person uses next there,
    // with its ring when the keyboard was used last; after a click it lands on no control (a key then does
    // nothing unseen) but Tab leads on from there into the new page. A field to type in takes it either way,
    // its words never selected as a whole.
    void theFocusGoesOnToWhatComesNext()
    {
        QFETCH(QString, action);
        QFETCH(bool, byKeyboard);
        QFETCH(QString, lands);
        QFETCH(bool, ring);
        QVERIFY(boModel()); // the backend, and Bo's room for the sections of a paired computer
        TestBackendProcess& backend = m_pair.backend;
        std::unique_ptr<MenuBarController> controller;
        Computer newcomer(QDateTime::currentDateTimeUtc());
        AppModel* model = nullptr;
        const auto find = [&](const QString& name) -> QWidget* {
            for (QWidget* candidate : controller->popoverRoot()->findChildren<QWidget*>(name))
                if (candidate->isVisible())
                    return candidate;
            return nullptr;
        };
        // Presses a control as the row says: Return or Space on it, or a click.
        const auto act = [&](const QString& name, Qt::Key key) {
            QWidget* control = find(name);
            QVERIFY2(control, qPrintable(name));
            if (byKeyboard) {
                control->setFocus(Qt::TabFocusReason);
                QTest::keyClick(control, key);
            } else {
                QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
            }
        };
        const auto type = [&](const QString& name, const QString& text) {
            auto* field = qobject_cast<QLineEdit*>(find(name));
            QVERIFY2(field, qPrintable(name));
            field->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(field, text);
        };

        if (action == u"sign in" || action == u"review" || action == u"join") {
            const TestAccount account = backend.registerAccount(QStringLiteral("Cleo"));
            QVERIFY(account.isValid());
            model = &newcomer.start();
            controller = openPopoverOn(*model, AppSection::pair);
            QVERIFY(controller);
            QTest::mouseClick(find(QStringLiteral("chooseSignIn")), Qt::LeftButton);
            type(QStringLiteral("emailField"), account.email);
            type(QStringLiteral("passwordField"), account.password);
            if (action == u"sign in")
                act(QStringLiteral("accountSubmit"), Qt::Key_Return);
            else
                QTest::mouseClick(find(QStringLiteral("accountSubmit")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(model->hasAccount() && !model->isPairing(), networkWaitMs);
            if (action != u"sign in") {
                const TestAccount inviter = backend.registerAccount(QStringLiteral("Dee"));
                const std::optional<QString> code = backend.createRoom(inviter);
                QVERIFY(code);
                QTest::mouseClick(find(QStringLiteral("joinInvite")), Qt::LeftButton);
                type(QStringLiteral("inviteField"), *code);
                if (action == u"review")
                    act(QStringLiteral("reviewInvite"), Qt::Key_Return);
                else
                    QTest::mouseClick(find(QStringLiteral("reviewInvite")), Qt::LeftButton);
                QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("joinPair")) && !model->isPairing(),
                                         networkWaitMs);
            }
            if (action == u"join") {
                act(QStringLiteral("joinPair"), Qt::Key_Space);
                QTRY_COMPARE_WITH_TIMEOUT(model->selectedSection(), AppSection::home, networkWaitMs);
                QTRY_VERIFY(!model->isPairing());
            }
        } else {
            model = boModel();
            controller = openPopoverOn(*model, AppSection::send);
            QVERIFY(controller);
            if (action == u"reopen send") {
                controller->popover()->close();
                QTRY_VERIFY(!controller->popover()->isVisible());
                // The tray icon's click reaches the application as no input of its own: what counts is
                // the person's last press inside.
                InputModality::shared().setLastInputWasKeyboard(byKeyboard);
                controller->showPopover();
                QVERIFY(QTest::qWaitForWindowExposed(controller->popover()));
            } else {
                act(QStringLiteral("createTile"), Qt::Key_Return);
                QCOMPARE(model->selectedSection(), AppSection::create);
                if (action == u"image") {
                    QTemporaryDir folder;
                    const QString picture = folder.filePath(QStringLiteral("picture.png"));
                    QImage image(64, 64, QImage::Format_ARGB32);
                    image.fill(Qt::darkCyan);
                    QVERIFY(image.save(picture));
                    auto* phrase = qobject_cast<QLineEdit*>(find(QStringLiteral("phraseField")));
                    QVERIFY(phrase);
                    QTest::keyClicks(phrase, QStringLiteral("inside joke"));
                    auto* artwork = qobject_cast<SegmentedPicker*>(find(QStringLiteral("artworkPicker")));
                    QVERIFY(artwork);
                    artwork->setSelectedIndex(1);
                    Q_EMIT artwork->selectionChanged(1);
                    controller->setFileDialog(
                        [picture](const SectionContext::FileRequest&) -> std::optional<QString> {
                            return picture;
                        });
                    act(QStringLiteral("chooseImage"), Qt::Key_Space);
                    QVERIFY(QTest::qWaitForWindowExposed(controller->popover()));
                }
            }
        }

        PopoverWindow* popover = controller->popover();
        PopoverRoot* root = controller->popoverRoot();
        QWidget* focused = popover->focusWidget();
        QString expected = lands;
        QWidget* landing = nullptr;
        if (lands == u"section") {
            landing = root->sectionWidget();
        } else if (lands.startsWith(u"page ")) {
            landing = find(lands.mid(5));
        } else if (lands.startsWith(u"first of ")) {
            landing = tabStopsWithin(root->sectionWidget()).value(0);
        } else {
            landing = find(lands);
        }
        QVERIFY2(landing, qPrintable(lands));
        QVERIFY2(focused == landing,
                 qPrintable(QStringLiteral("%1, not %2").arg(describe(focused), describe(landing))));
        QVERIFY2(!spokenName(focused).isEmpty(), qPrintable(describe(focused)));
        bool ringShown = false;
        for (const FocusRingFrame* frame : root->findChildren<FocusRingFrame*>())
            ringShown = ringShown || frame->isVisible();
        QCOMPARE(ringShown, ring);
        if (auto* field = qobject_cast<QLineEdit*>(focused))
            QVERIFY(field->text().isEmpty() || field->selectedText() != field->text());
        if (auto* phrase = qobject_cast<QLineEdit*>(find(QStringLiteral("phraseField"))))
            QVERIFY(phrase->text().isEmpty() || phrase->selectedText() != phrase->text());
        if (action == u"image") {
            // The next key adds to the words; the artwork goes back to an emoji for the rows after.
            QTest::keyClick(focused, Qt::Key_S);
            QCOMPARE(qobject_cast<QLineEdit*>(focused)->text(), QStringLiteral("inside jokes"));
            auto* artwork = qobject_cast<SegmentedPicker*>(find(QStringLiteral("artworkPicker")));
            artwork->setSelectedIndex(0);
            Q_EMIT artwork->selectionChanged(0);
            qobject_cast<QLineEdit*>(focused)->clear();
        }

        if (focused == root->sectionWidget() || lands.startsWith(u"page ")) {
            // No control has the focus: Space and Return press nothing, and Tab leads into the page.
            const QString section = describe(root->sectionWidget());
            auto* send = qobject_cast<LauncherSendView*>(root->sectionWidget());
            press(popover, Qt::Key_Space);
            press(popover, Qt::Key_Return);
            QCOMPARE(popover->focusWidget(), focused);
            QCOMPARE(describe(root->sectionWidget()), section);
            if (send)
                QVERIFY(send->loaded().isEmpty());
            QWidget* next = press(popover, Qt::Key_Tab);
            QVERIFY2(within(landing, next), qPrintable(describe(next)));
            QCOMPARE(tabStopsWithin(landing).value(0), next);
            auto* button = qobject_cast<PressButton*>(next);
            QVERIFY(!button || button->showsFocusRing());
        }
        InputModality::shared().setLastInputWasKeyboard(false);
    }

    // Signing out by keyboard leaves the welcome page clean above the footer: what the window shows there
    // (its backing store, painted bit by bit as things changed) is what a fresh drawing of the page shows,
    // once the toast has gone. With an action still queued, the sign-out is confirmed in its sheet first.
    void signingOutByKeyboardLeavesNothingBehind_data()
    {
        QTest::addColumn<bool>("actionQueued");
        QTest::newRow("nothing queued") << false;
        QTest::newRow("an action queued, confirmed in its sheet") << true;
    }
    void signingOutByKeyboardLeavesNothingBehind()
    {
        QFETCH(bool, actionQueued);
        QVERIFY(boModel());
        TestBackendProcess& backend = m_pair.backend;
        const TestAccount account = backend.registerAccount(QStringLiteral("Eve"));
        QVERIFY(account.isValid());
        Computer computer(QDateTime::currentDateTimeUtc());
        computer.keychain = backend.credentials(account, std::nullopt);
        AppModel& model = computer.start();
        const std::unique_ptr<MenuBarController> controller = openPopoverOn(model, AppSection::pair);
        QVERIFY(controller);
        PopoverWindow* popover = controller->popover();
        PopoverRoot* root = controller->popoverRoot();
        auto* pair = qobject_cast<PairView*>(root->sectionWidget());
        QVERIFY(pair);
        QTRY_COMPARE(pair->stage(), PairStage::pairChoice());
        const auto shown = [root](const QString& name) -> QWidget* {
            for (QWidget* candidate : root->findChildren<QWidget*>(name))
                if (candidate->isVisible())
                    return candidate;
            return nullptr;
        };
        if (actionQueued) {
            // The server holds its answer: the action stays in the outbox.
            QVERIFY(holdAnswers(backend, account.id));
            model.setMascot(QStringLiteral("kept back"));
            QVERIFY(!model.state().pendingActions.isEmpty());
        }
        QWidget* signOut = shown(QStringLiteral("signOut"));
        QVERIFY(signOut);
        signOut->setFocus(Qt::TabFocusReason);
        press(popover, Qt::Key_Space);
        if (actionQueued) {
            QWidget* confirm = nullptr;
            QTRY_VERIFY((confirm = shown(QStringLiteral("confirmAction"))) != nullptr);
            confirm->setFocus(Qt::TabFocusReason);
            press(popover, Qt::Key_Space);
        }
        QTRY_VERIFY(!model.hasAccount());
        if (actionQueued)
            QVERIFY(releaseAnswers(backend, account.id));
        QTRY_COMPARE(pair->stage(), PairStage::accountChoice());
        computer.timers.advance(std::chrono::seconds(5));
        QTRY_VERIFY(!model.toast());
        QTRY_VERIFY(!root->toastView()->isVisible());

        // The room between the last choice and the footer, in the window.
        QWidget* lastChoice = shown(QStringLiteral("chooseSignIn"));
        QWidget* quit = shown(QStringLiteral("quitButton"));
        QVERIFY(lastChoice && quit);
        const int top =
            lastChoice->mapTo(popover, QPoint(0, lastChoice->height())).y() + int(focus_ring::room) + 2;
        const int bottom = quit->mapTo(popover, QPoint()).y() - 2;
        QVERIFY(bottom - top > 40);
        const QRect room(0, top, popover->width(), bottom - top);
        // What the window holds now, painted as things changed, and the page drawn afresh.
        QTest::qWait(20);
        const QImage held = popover->screen()
                                ->grabWindow(popover->winId())
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const qreal ratio = held.devicePixelRatio();
        QImage fresh(popover->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        fresh.setDevicePixelRatio(ratio);
        fresh.fill(Qt::transparent);
        popover->render(&fresh);
        const QString folder = artifactFolder(QStringLiteral("shell"));
        const QString path = actionQueued ? QStringLiteral("confirmed-") : QString();
        held.save(folder + QStringLiteral("/signed-out-by-keyboard-%1held-%2x.png").arg(path).arg(ratio));
        fresh.save(folder + QStringLiteral("/signed-out-by-keyboard-%1fresh-%2x.png").arg(path).arg(ratio));
        render(root, 2).save(folder + QStringLiteral("/signed-out-by-keyboard-%1at-2x.png").arg(path));
        int differing = 0;
        const QRect pixels(room.topLeft() * ratio, room.size() * ratio);
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor a = held.pixelColor(x, y);
                const QColor b = fresh.pixelColor(x, y);
                differing += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                 std::abs(a.blue() - b.blue()) >
                             12;
            }
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
    }

    // With magnets on the door, Tab reads Home from the top down; a mood chosen by keyboard leaves the focus
    // on the own creature, with its ring.
    void homeReadsFromTheTopAndAMoodReturnsToTheCreature()
    {
        AppModel* model = boModel();
        QVERIFY(model);
        const std::unique_ptr<MenuBarController> controller = openPopoverOn(*model, AppSection::home);
        QVERIFY(controller);
        PopoverWindow* popover = controller->popover();
        PopoverRoot* root = controller->popoverRoot();
        QWidget* section = root->sectionWidget();
        const auto magnets = [section] {
            qsizetype count = 0;
            for (const PressButton* button : section->findChildren<PressButton*>())
                count += button->isVisible() && button->objectName().startsWith(u"magnet-");
            return count;
        };
        QTRY_VERIFY(magnets() >= 2);
        // The order is that of where the magnets land: read their places once they are there.
        auto* home = section->findChild<FridgeHomeView*>();
        QVERIFY(home);
        QTRY_VERIFY(home->areMagnetsSettled());
        // Where each stop shows: a magnet's ball, not the room its button keeps around it for the ball's
        // ring, shadow and tilt. Read as one page (a line is a line of the whole page, not of two
        // neighbours), the places come in the order Tab visits them.
        QStringList order;
        QList<QRectF> places;
        for (QWidget* stop : root->tabStops())
            if (within(section, stop)) {
                order << stop->objectName();
                QRectF place(stop->mapTo(root, QPoint()), QSizeF(stop->size()));
                if (stop->objectName().startsWith(u"magnet-")) {
                    const QPointF centre = place.center();
                    place = QRectF(centre - QPointF(fridge_magnets::ballSize, fridge_magnets::ballSize) / 2,
                                   QSizeF(fridge_magnets::ballSize, fridge_magnets::ballSize));
                }
                places << place;
            }
        QVERIFY2(order.size() >= 5, qPrintable(order.join(u", ")));
        QVERIFY2(order.contains(QStringLiteral("unreadButton")), qPrintable(order.join(u", ")));
        QList<int> tabOrder(places.size());
        std::iota(tabOrder.begin(), tabOrder.end(), 0);
        // The two creatures are read together, before what hangs lower than their heads.
        QList<int> creatures;
        for (const QString& name : {QStringLiteral("ownCreature"), QStringLiteral("partnerCreature")})
            if (order.contains(name))
                creatures << int(order.indexOf(name));
        const QList<int> read = ::readingOrderWithGroup(places, creatures);
        QStringList readNames;
        for (const int index : read)
            readNames << order.at(index);
        QVERIFY2(
            read == tabOrder,
            qPrintable(QStringLiteral("Tab: %1; read: %2").arg(order.join(u", "), readNames.join(u", "))));

        auto* own = section->findChild<PressButton*>(QStringLiteral("ownCreature"));
        QVERIFY(own);
        own->setFocus(Qt::TabFocusReason);
        press(popover, Qt::Key_Space);
        OverlayHost* host = presentingHost(root);
        QVERIFY(host);
        QTRY_VERIFY(host->isSettled(host->topContent()));
        QTRY_VERIFY(popover->focusWidget()->objectName().startsWith(u"mood-"));
        press(popover, Qt::Key_Tab);
        press(popover, Qt::Key_Space);
        QTRY_VERIFY(!host->isPresenting());
        QCOMPARE(popover->focusWidget(), own);
        QVERIFY(own->showsFocusRing());
    }

    void focusRingsShowWholeAndStandOut_data()
    {
        QTest::addColumn<AppSection>("section");
        QTest::addColumn<QString>("control");
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<qreal>("ratio");
        const QList<std::pair<AppSection, QString>> controls{
            {AppSection::create, QStringLiteral("backToSend")},
            {AppSection::inbox, QStringLiteral("sealedBall")},
            {AppSection::home, QStringLiteral("headerGear")},
            {AppSection::home, QStringLiteral("tab-inbox")},
            {AppSection::home, QStringLiteral("ownCreature")},
            {AppSection::pair, QStringLiteral("settingsWallpaper")},
            {AppSection::create, QStringLiteral("emojiField")},
        };
        for (const auto& [section, control] : controls)
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
                for (const qreal ratio : {1.0, 2.0})
                    QTest::addRow("%s, %s, %gx", qPrintable(control),
                                  scheme == ColorScheme::light ? "light" : "dark", ratio)
                        << section << control << scheme << ratio;
    }

    // The ring a control shows after Tab is whole (each of its four sides shows) and stands out from what it
    // is drawn on: where it is drawn, the focused picture differs from the unfocused one by 3:1 at least, as
    // the web's guidelines ask of a focus indicator.
    void focusRingsShowWholeAndStandOut()
    {
        QFETCH(AppSection, section);
        QFETCH(QString, control);
        QFETCH(ColorScheme, scheme);
        QFETCH(qreal, ratio);
        SystemAppearance appearance = KitEnvironment::shared().appearance();
        appearance.colorScheme = scheme;
        KitEnvironment::shared().setAppearance(appearance);
        const auto lightAgain = qScopeGuard([] {
            SystemAppearance light = KitEnvironment::shared().appearance();
            light.colorScheme = ColorScheme::light;
            KitEnvironment::shared().setAppearance(light);
        });
        AppModel* model = boModel();
        QVERIFY(model);
        const std::unique_ptr<MenuBarController> controller = openPopoverOn(*model, section);
        QVERIFY(controller);
        PopoverRoot* root = controller->popoverRoot();
        QWidget* widget = nullptr;
        QTRY_VERIFY((widget = [&]() -> QWidget* {
            for (QWidget* candidate : root->findChildren<QWidget*>(control))
                if (candidate->isVisible())
                    return candidate;
            return nullptr;
        }()));
        // A toast floats over the tab bar for a moment after a change: its time runs out first.
        m_pair.bo->timers.advance(std::chrono::seconds(5));
        QTRY_VERIFY(!model->toast());
        widget->clearFocus();
        const QImage off = render(root, ratio);
        widget->setFocus(Qt::TabFocusReason);
        const QImage on = render(root, ratio);
        on.save(QStringLiteral("%1/focus-ring-%2-%3-%4x.png")
                    .arg(artifactFolder(QStringLiteral("shell")), control,
                         scheme == ColorScheme::light ? QStringLiteral("light") : QStringLiteral("dark"))
                    .arg(ratio));

        // The control's box in pixels. The ring lies within a few points of its edge, inside or out; where
        // the box is round, the ring bends inwards away from it, up to a fraction of the box's size.
        const QRectF box =
            QRectF(QRectF(widget->mapTo(root, QPoint()), QSizeF(widget->size())).topLeft() * ratio,
                   QSizeF(widget->size()) * ratio);
        const qreal reach = 6 * ratio;
        const auto standsOut = [&](int x, int y) {
            return on.rect().contains(x, y) && contrast(on.pixelColor(x, y), off.pixelColor(x, y)) >= 3;
        };
        // The lines across one side's middle stretch (half of the side) that the ring crosses with at least
        // one pixel standing out, looking from `reach` outside the edge to `inward` inside it.
        const auto linesCrossed = [&](Qt::Edge edge) {
            const bool across = edge == Qt::LeftEdge || edge == Qt::RightEdge;
            const qreal inward = reach + (across ? box.width() : box.height()) / 4;
            const qreal along = across ? box.height() : box.width();
            const int first = int(std::ceil((across ? box.top() : box.left()) + along / 4));
            const int last = int(std::floor((across ? box.top() : box.left()) + along * 3 / 4)) - 1;
            const qreal outer = edge == Qt::LeftEdge    ? box.left() - reach
                                : edge == Qt::RightEdge ? box.right() + reach
                                : edge == Qt::TopEdge   ? box.top() - reach
                                                        : box.bottom() + reach;
            const qreal inner = edge == Qt::LeftEdge    ? box.left() + inward
                                : edge == Qt::RightEdge ? box.right() - inward
                                : edge == Qt::TopEdge   ? box.top() + inward
                                                        : box.bottom() - inward;
            const int from = int(std::floor(std::min(outer, inner)));
            const int to = int(std::ceil(std::max(outer, inner)));
            int crossed = 0;
            for (int line = first; line <= last; ++line) {
                bool seen = false;
                for (int step = from; step <= to && !seen; ++step)
                    seen = across ? standsOut(step, line) : standsOut(line, step);
                crossed += seen;
            }
            return std::pair{crossed, last - first + 1};
        };
        // Whole: every line across each side's middle stretch meets the ring.
        for (const auto& [edge, name] :
             {std::pair{Qt::TopEdge, "top"}, std::pair{Qt::BottomEdge, "bottom"},
              std::pair{Qt::LeftEdge, "left"}, std::pair{Qt::RightEdge, "right"}}) {
            const auto [crossed, lines] = linesCrossed(edge);
            qInfo("%s: the ring stands out on %d of the %d lines across its %s side", qPrintable(control),
                  crossed, lines, name);
            QVERIFY2(
                lines > 0 && crossed == lines,
                qPrintable(
                    QStringLiteral("%1 side: %2 of %3").arg(QLatin1String(name)).arg(crossed).arg(lines)));
        }
    }

    void readingOrder_data()
    {
        QTest::addColumn<QList<QRectF>>("boxes");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("a column, built bottom up")
            << QList<QRectF>{{0, 200, 50, 20}, {0, 100, 50, 20}, {0, 0, 50, 20}} << QList<int>{2, 1, 0};
        QTest::newRow("one line, right to left")
            << QList<QRectF>{{200, 0, 50, 20}, {100, 4, 50, 20}, {0, 8, 50, 20}} << QList<int>{2, 1, 0};
        QTest::newRow("scattered magnets above a row")
            << QList<QRectF>{{0, 300, 80, 80}, {150, 40, 40, 40}, {30, 60, 40, 40}, {10, 150, 40, 40}}
            << QList<int>{2, 1, 3, 0};
        QTest::newRow("a tall box and a short one beside its top half")
            << QList<QRectF>{{100, 0, 40, 10}, {0, 0, 40, 100}} << QList<int>{1, 0};
        QTest::newRow("nothing") << QList<QRectF>{} << QList<int>{};
    }

    void readingOrder()
    {
        QFETCH(QList<QRectF>, boxes);
        QFETCH(QList<int>, expected);
        QCOMPARE(::readingOrder(boxes), expected);
    }
};

QTEST_MAIN(KeyboardFocusTest)
#include "tst_keyboard_focus.moc"
