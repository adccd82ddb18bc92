// The form controls of the kit: how they look when disabled, how the keyboard reaches and presses them, what
// assistive technology sees of them, the segmented picker's layout and slide, and the main button's spinner
// on the frame clock.
#include "KitTestSupport.h"

#include "kit/KitEnvironment.h"
#include "kit/Spinner.h"
#include "kit/controls/Buttons.h"
#include "kit/controls/Fields.h"
#include "kit/controls/SegmentedPicker.h"
#include "kit/controls/SettingsRows.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

using kittest::renderAlone;

// One of every control, as the rows of the tables below make them.
QWidget* makeControl(const QString& kind, QWidget* parent)
{
    // The text and bordered kinds share this label style; the other controls are made without one.
    const ZuvTypeStyle label = ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
    if (kind == u"primary")
        return new PrimaryButton(QStringLiteral("Create account"), QStringLiteral("arrow.right"), parent);
    if (kind == u"primary grey") {
        auto* button =
            new PrimaryButton(QStringLiteral("Create for 2 credits"), QStringLiteral("sparkles"), parent);
        button->setTint(PrimaryTint::gray);
        return button;
    }
    if (kind == u"text")
        return new TextButton(QStringLiteral("Check for Updates…"), label, SystemColor::secondary, parent);
    if (kind == u"bordered")
        return new BorderedButton(QStringLiteral("Choose a photo…"), label, SystemColor::primary, parent);
    if (kind == u"choice")
        return new ChoiceButton(QStringLiteral("Sign in"),
                                QStringLiteral("Use an account you already created."),
                                QStringLiteral("person.crop.circle"), parent);
    if (kind == u"settings row")
        return new SettingsRow(QStringLiteral("trash"), QStringLiteral("Delete pair"), true, parent);
    // The switch comes back turned on, so a test that starts from this helper sees it ask for off
    // first. Tests that need it off make a SwitchView themselves.
    if (kind == u"switch") {
        auto* view = new SwitchView(parent);
        view->setOn(true);
        return view;
    }
    if (kind == u"segmented")
        return new SegmentedPicker(QStringLiteral("Artwork"),
                                   {QStringLiteral("Emoji"), QStringLiteral("Image")}, parent);
    if (kind == u"field")
        return new ZuvField(QStringLiteral("e.g. Robin"), parent);
    // A kind that matches no branch gives null, so a misspelt row is caught by the null check in
    // the tests that make one. Whatever is made belongs to the parent passed in.
    return nullptr;
}

// The artwork picker of the create screen, shown on a manual clock.
struct PickerWindow
{
    // The clock has to stay the first member. Members are destroyed in reverse order, so the
    // window and the picker inside it go while the clock they were given still exists.
    kittest::ManualClock manual;
    QWidget window;
    // The window owns the picker as its child and deletes it; this pointer is just for reaching
    // it.
    SegmentedPicker* picker =
        new SegmentedPicker(QStringLiteral("Artwork"), {QStringLiteral("Emoji"), QStringLiteral("Image")},
                            &window, &manual.clock);

    PickerWindow()
    {
        // No layout manages the picker, so it needs a size of its own before the window shows. The
        // height is the one it asks for, the width a fixed 200.
        picker->resize(200, picker->sizeHint().height());
        window.show();
    }
};

QSize controlSize(QWidget* control)
{
    // A control outside a layout has no useful size yet. This takes its hint but at least 240 by
    // 20, so a hint of 90 by 32 becomes 240 by 32 and an empty one 240 by 20.
    const QSize hint = control->sizeHint();
    return {std::max(hint.width(), 240), std::max(hint.height(), 20)};
}

} // namespace

// Qt Test runs the private slots in order, and a slot whose name ends in _data fills the table for
// the slot it is named after. Each test builds its own widgets; what they share is the appearance
// held by KitEnvironment, which init() resets.
class TestKitControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every table row. Without it the appearance set by
    // underReducedMotionTheThumbJumps would carry over into the tests after it.
    void init() { KitEnvironment::shared().setAppearance(SystemAppearance{}); }

    void disabledControlsDrawFaint_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind :
             {"primary", "primary grey", "text", "bordered", "choice", "settings row", "switch", "segmented"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void disabledControlsDrawFaint()
    {
        QFETCH(QString, kind);
        QWidget holder;
        QWidget* control = makeControl(kind, &holder);
        QVERIFY(control);
        // The size is set once, before both pictures, so the two coverages differ through the
        // enabled state alone.
        control->resize(controlSize(control));
        const double enabled = kittest::coverage(renderAlone(*control));
        // A control that draws next to nothing would make the ratio below meaningless, so the
        // enabled picture must show a fair amount first. With a coverage of 1000 here, the
        // disabled one has to land between 300 and 600.
        QVERIFY(enabled > 20);
        control->setEnabled(false);
        const double disabled = kittest::coverage(renderAlone(*control));
        // The same drawing at the disabled opacity (overlapping parts add up a little): clearly fainter,
        // still there.
        QVERIFY2(disabled > 0.3 * enabled && disabled < 0.6 * enabled,
                 qPrintable(QStringLiteral("%1 of %2").arg(disabled).arg(enabled)));
    }

    void keysPressTheFocusedControl_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // Five kinds with three keys each make fifteen rows. The switch is left to its own test
        // below, because it answers with a request for a new value and not just a click.
        for (const char* kind : {"primary", "text", "bordered", "choice", "settings row"}) {
            QTest::addRow("%s, space", kind)
                << QString::fromLatin1(kind) << int(Qt::Key_Space) << Qt::KeyboardModifiers();
            QTest::addRow("%s, return", kind)
                << QString::fromLatin1(kind) << int(Qt::Key_Return) << Qt::KeyboardModifiers();
            // The Enter key of the keypad is another key code than Return and arrives with the
            // keypad modifier. A control that compares with Return alone, or insists on no
            // modifiers, fails this row.
            QTest::addRow("%s, keypad enter", kind) << QString::fromLatin1(kind) << int(Qt::Key_Enter)
                                                    << Qt::KeyboardModifiers(Qt::KeypadModifier);
        }
    }

    void keysPressTheFocusedControl()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QWidget window;
        // The cast gives null both for an unknown kind and for a control that is no
        // QAbstractButton, so the one check below covers the two.
        auto* button = qobject_cast<QAbstractButton*>(makeControl(kind, &window));
        QVERIFY(button);
        button->resize(controlSize(button));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        window.show();
        window.activateWindow();
        // Keyboard focus takes effect in an active window, so the test waits for activation before
        // it sets the focus and sends keys.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key(key), modifiers);
        // A key click is a press and a release. A control that acted on both would count 2 here.
        QCOMPARE(clicked.count(), 1);
        // Another key does nothing.
        QTest::keyClick(button, Qt::Key_A);
        // The count is the running total, so it stays at 1 when the letter key is ignored.
        QCOMPARE(clicked.count(), 1);
    }

    void theSwitchAsksAndShowsWhatItIsGiven()
    {
        QWidget window;
        auto* toggle = new SwitchView(&window);
        toggle->resize(toggle->sizeHint());
        QSignalSpy asked(toggle, &SwitchView::toggleRequested);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        toggle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(asked.count(), 1);
        // The signal carries the value asked for, not the present one: the switch starts off, so
        // it asks for true.
        QCOMPARE(asked.at(0).at(0).toBool(), true);
        // Nothing changes until the owner says so.
        QVERIFY(!toggle->isOn());
        // Taken before setOn(), so that the same pixel can be compared in both states.
        const QImage off = renderAlone(*toggle);
        toggle->setOn(true);
        const QImage on = renderAlone(*toggle);
        // The leading end: under the knob while off, the "ok" colour of the track once the knob has moved on.
        const QPoint leading(6, toggle->height() / 2);
        KIT_COMPARE_COLOR(on.pixelColor(leading), ZuvColor::ok.resolve(ColorScheme::light), 2);
        KIT_COMPARE_COLOR(off.pixelColor(leading), QColor(Qt::white), 2);
        // The mouse takes the same path as the key: the switch is on now, so it asks for false and
        // stays on until its owner calls setOn().
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(asked.count(), 2);
        QCOMPARE(asked.at(1).at(0).toBool(), false);
        QVERIFY(toggle->isOn());
    }

    void tabVisitsTheControlsInOrderWithTheRing()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        const QStringList kinds{QStringLiteral("primary"),  QStringLiteral("text"),
                                QStringLiteral("bordered"), QStringLiteral("choice"),
                                QStringLiteral("field"),    QStringLiteral("settings row"),
                                QStringLiteral("switch"),   QStringLiteral("segmented")};
        // Where the focus should land, in order. A picker is not a stop itself; its first segment
        // is, which is also the one selected at the start.
        QList<QWidget*> expected;
        for (const QString& kind : kinds) {
            QWidget* control = makeControl(kind, &window);
            // The layout gives positions from top to bottom. The Tab order comes from the order in
            // which the children are created, so the list, the screen and the keyboard agree as
            // long as both happen in this loop.
            layout->addWidget(control);
            if (auto* picker = qobject_cast<SegmentedPicker*>(control))
                expected.append(picker->segmentButton(0));
            else
                expected.append(control);
        }
        window.resize(320, 600);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        expected.first()->setFocus(Qt::TabFocusReason);
        // The first control is focused directly and already counts as visited. The loop therefore
        // starts at 1 and sends seven Tabs for eight controls.
        QList<QWidget*> visited{QApplication::focusWidget()};
        for (int i = 1; i < expected.size(); ++i) {
            // The key goes to whichever widget has the focus now, as a real key would, so one
            // wrong stop shifts all the later ones and the comparison fails.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.append(QApplication::focusWidget());
        }
        QCOMPARE(visited, expected);

        // Reached by Tab, each shows the kit's ring just outside its edge; focused by a click, none.
        for (QWidget* control : expected) {
            control->setFocus(Qt::TabFocusReason);
            // The whole window is rendered, not the control alone, because the ring lies outside
            // the control's own rectangle.
            const QImage ringed = renderAlone(window);
            // A widget that already has the focus gets no new focus event. Without this step the
            // mouse reason would not reach the control and the ring from the Tab focus would stay.
            control->clearFocus();
            control->setFocus(Qt::MouseFocusReason);
            const QImage plain = renderAlone(window);
            // Three pixels above the middle of the top edge, mapped to the window. For a control
            // 240 wide this is the point (120, -3) in its own coordinates.
            const QPoint edge = control->mapTo(&window, QPoint(control->width() / 2, -3));
            QVERIFY2(ringed.pixelColor(edge) != plain.pixelColor(edge),
                     qPrintable(control->metaObject()->className()));
        }
    }

    void assistiveTechnologySeesEachControl_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("action");
        // The text columns are QString, and Qt Test turns plain literals into one as they are
        // streamed in, so they need no wrapping here.
        QTest::newRow("primary") << "primary" << int(QAccessible::Button) << "Create account"
                                 << "" << QAccessibleActionInterface::pressAction();
        QTest::newRow("text") << "text" << int(QAccessible::Button) << "Check for Updates…"
                              << "" << QAccessibleActionInterface::pressAction();
        QTest::newRow("bordered") << "bordered" << int(QAccessible::Button) << "Choose a photo…"
                                  << "" << QAccessibleActionInterface::pressAction();
        // The choice button has two texts: the title becomes its name and the line beneath it the
        // description. The other buttons report an empty description.
        QTest::newRow("choice") << "choice" << int(QAccessible::Button) << "Sign in"
                                << "Use an account you already created."
                                << QAccessibleActionInterface::pressAction();
        QTest::newRow("settings row") << "settings row" << int(QAccessible::Button) << "Delete pair"
                                      << "" << QAccessibleActionInterface::pressAction();
        // The name and description are the texts of the row the test puts around the switch. It is
        // a check box and offers toggle where the others offer press.
        QTest::newRow("switch") << "switch" << int(QAccessible::CheckBox) << "Alerts"
                                << "Show a desktop alert" << QAccessibleActionInterface::toggleAction();
    }

    void assistiveTechnologySeesEachControl()
    {
        QFETCH(QString, kind);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, action);
        QWidget window;
        QWidget* control = makeControl(kind, &window);
        // A switch has no text of its own. The row supplies it, and has to be made before the name
        // and description are read.
        if (kind == u"switch")
            makeControlRow(QStringLiteral("bell.fill"), QStringLiteral("Alerts"), control,
                           QStringLiteral("Show a desktop alert"), &window);
        window.show();
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(control);
        QVERIFY(access);
        QCOMPARE(int(access->role()), role);
        QCOMPARE(access->text(QAccessible::Name), name);
        QCOMPARE(access->text(QAccessible::Description), description);
        QVERIFY(access->actionInterface());
        QVERIFY(access->actionInterface()->actionNames().contains(action));

        // The action does what a click does.
        auto* button = qobject_cast<QAbstractButton*>(control);
        // This spies on the plain click signal for the switch as well, so one check serves all
        // rows of the table.
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        access->actionInterface()->doAction(action);
        // The action may reach the button through the event loop, after doAction() has returned.
        // The macro keeps the loop running until the click is counted or its time is up.
        QTRY_COMPARE(clicked.count(), 1);

        // Disabled: said so, and nothing to do.
        control->setEnabled(false);
        // The interface fetched earlier is asked again, so the state has to be read from the
        // control at this moment and not remembered from the first query.
        QVERIFY(access->state().disabled);
        QVERIFY(!access->actionInterface()->actionNames().contains(action));
    }

    void theSwitchTellsItsState()
    {
        QWidget window;
        auto* toggle = new SwitchView(&window);
        window.show();
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(toggle);
        // Being checkable and being checked are separate flags. An off switch must still report
        // the first, or it could not be told from a plain button.
        QVERIFY(access->state().checkable);
        QVERIFY(!access->state().checked);
        toggle->setOn(true);
        QVERIFY(access->state().checked);
        // Toggling through assistive technology asks, as a click does; the value is the owner's.
        QSignalSpy asked(toggle, &SwitchView::toggleRequested);
        access->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // Compared without waiting: the request has to come out before doAction() returns. The
        // switch is on at this point, hence the false in it.
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).toBool(), false);
        QVERIFY(toggle->isOn());
    }

    void aFieldIsNamedByItsCaption()
    {
        QWidget window;
        auto* field = new ZuvField(QStringLiteral("robin@example.com"), &window);
        // Passing the field makes the caption its buddy, and that link is where the field's
        // accessible name comes from.
        QLabel* caption = makeFieldCaption(QStringLiteral("EMAIL"), &window, field);
        QCOMPARE(caption->buddy(), field);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(field);
        QCOMPARE(access->role(), QAccessible::EditableText);
        // The name is the caption and not the example address, which the field was constructed
        // with and which says nothing about its purpose.
        QCOMPARE(access->text(QAccessible::Name), QStringLiteral("EMAIL"));
    }

    void segmentedPickerLayout_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<QRectF>("segment");
        // The track in the test is 204 wide. The expected widths follow when the insets at both
        // ends leave 200 for the segments: 200 / 2 = 100 and 200 / 4 = 50.
        const qreal inset = control_metrics::segmentedThumbInset;
        const qreal height = control_metrics::segmentedHeight - 2 * inset;
        QTest::newRow("first of two") << 2 << 0 << QRectF(inset, inset, 100, height);
        QTest::newRow("second of two") << 2 << 1 << QRectF(inset + 100, inset, 100, height);
        // Two segments of 50 lie before the third, so it starts 100 past the inset.
        QTest::newRow("third of four") << 4 << 2 << QRectF(inset + 100, inset, 50, height);
    }

    void segmentedPickerLayout()
    {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QRectF, segment);
        const QRectF track(0, 0, 204, control_metrics::segmentedHeight);
        QCOMPARE(SegmentedPickerDrawing::segmentRect(track, count, index), segment);
        // The thumb at rest on a segment covers it; halfway it lies between two.
        QCOMPARE(SegmentedPickerDrawing::thumbRect(track, count, index), segment);
        // The position is a real number and may lie between segments. For the third of four, 2.5
        // puts the left edge at inset + 125. For the second of two, 1.5 lies past the last segment
        // and still gives inset + 150, so thumbRect() must not clamp it.
        const QRectF halfway = SegmentedPickerDrawing::thumbRect(track, count, index + 0.5);
        QCOMPARE(halfway.left(), segment.left() + segment.width() / 2);
        // The weight falls from 1 on the segment itself to 0.5 half a segment away and 0 a full
        // segment away. While the thumb is halfway, both neighbours get half.
        QCOMPARE(SegmentedPickerDrawing::selectionWeight(index, index), 1.0);
        QCOMPARE(SegmentedPickerDrawing::selectionWeight(index, index + 0.5), 0.5);
        QCOMPARE(SegmentedPickerDrawing::selectionWeight(index, index + 1), 0.0);
    }

    void segmentedPickerSlidesToAPressedSegment()
    {
        PickerWindow shown;
        SegmentedPicker* picker = shown.picker;
        kittest::ManualClock& manual = shown.manual;
        QSignalSpy changed(picker, &SegmentedPicker::selectionChanged);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QCOMPARE(picker->selectedIndex(), 0);
        QVERIFY(picker->segmentButton(0)->isChecked());

        QTest::mouseClick(picker->segmentButton(1), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 1);
        QCOMPARE(picker->selectedIndex(), 1);
        QVERIFY(picker->segmentButton(1)->isChecked());
        QVERIFY(!picker->segmentButton(0)->isChecked());
        // The thumb slides over there on the frame clock.
        manual.run(0.1);
        // Both bounds are strict, so a thumb that has not started fails as surely as one that
        // jumped. The selection and the checked buttons have changed already; the slide is for the
        // eye alone.
        QVERIFY(picker->thumbPosition() > 0 && picker->thumbPosition() < 1);
        // Together with the first run this makes 1.6 seconds, by which time the thumb has to be at
        // rest on index 1.
        manual.run(1.5);
        QCOMPARE(picker->thumbPosition(), 1.0);
        // The chosen segment's thumb is the raised fill.
        const QImage drawn = renderAlone(*picker);
        const QRectF thumb = SegmentedPickerDrawing::thumbRect(picker->rect(), 2, 1);
        // Sampled 4 pixels in from the left edge and at half height, where the fill is not touched
        // by the edge or the corners.
        KIT_COMPARE_COLOR(drawn.pixelColor(QPoint(int(thumb.left()) + 4, int(thumb.center().y()))),
                          segmented_style::thumbFill.resolve(ColorScheme::light), 2);

        // Pressing the chosen one again changes nothing; the owner's choice moves the thumb without a signal.
        QTest::mouseClick(picker->segmentButton(1), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        // The owner's call updates the index and the checked button but emits nothing, so an owner
        // that calls it from its own selectionChanged handler starts no loop.
        picker->setSelectedIndex(0);
        QCOMPARE(changed.count(), 1);
        QVERIFY(picker->segmentButton(0)->isChecked());

        // Assistive technology: a named group of radio buttons, the chosen one checked.
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(picker);
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Artwork"));
        QAccessibleInterface* image = QAccessible::queryAccessibleInterface(picker->segmentButton(1));
        QCOMPARE(image->role(), QAccessible::RadioButton);
        QCOMPARE(image->text(QAccessible::Name), QStringLiteral("Image"));
        // The owner has just moved the selection back to the first segment, which leaves this one
        // free to be chosen by the action below.
        QVERIFY(!image->state().checked);
        image->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(picker->selectedIndex(), 1);
        // Choosing through the accessible action counts as the user's choice and emits, unlike
        // setSelectedIndex(): the total goes from 1 to 2.
        QCOMPARE(changed.count(), 2);
        QVERIFY(image->state().checked);
    }

    void underReducedMotionTheThumbJumps()
    {
        // Set before the picker is made and pressed. The init() of the next test puts the default
        // appearance back.
        KitEnvironment::shared().setAppearance(SystemAppearance{ColorScheme::light, true, false, false});
        PickerWindow shown;
        SegmentedPicker* picker = shown.picker;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        // At once, before any frame.
        QTest::mouseClick(picker->segmentButton(1), Qt::LeftButton);
        // The manual clock has not been run, so a thumb that needed even one frame would still be
        // at 0.
        QCOMPARE(picker->thumbPosition(), 1.0);
    }

    void theBusySpinnerTurnsOnTheFrameClockOnly()
    {
        // Declared before the window so that it outlives the button, which holds a pointer to its
        // clock.
        kittest::ManualClock manual;
        QWidget window;
        auto* button = new PrimaryButton(QStringLiteral("Connecting…"), QStringLiteral("arrow.right"),
                                         &window, &manual.clock);
        button->resize(240, control_metrics::primaryButtonHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // An idle button must not register with the clock, or it would keep frames coming with
        // nothing to animate.
        QCOMPARE(manual.clock.registeredCount(), 0);
        button->setBusy(true);
        QCOMPARE(manual.clock.registeredCount(), 1);
        const QImage early = renderAlone(*button);
        // Half a period and not a whole one: after a full turn the spinner would be back where it
        // began and the two pictures could be equal.
        manual.run(spinner_metrics::period / 2);
        const QImage later = renderAlone(*button);
        // The spokes have moved on: the picture changed with the clock's time alone.
        QVERIFY(early != later);
        button->setBusy(false);
        // One more frame is run before the count is read, so the button may leave the clock on the
        // first frame after it stops being busy.
        manual.frame(1.0 / 60);
        QCOMPARE(manual.clock.registeredCount(), 0);
    }
};

// Makes the application object the widgets need and runs the slots. The class is declared in a
// .cpp file, so its moc output has to be included below it.
QTEST_MAIN(TestKitControls)
#include "tst_kitcontrols.moc"
