// How the kit's controls meet the keyboard and the wheel: a wheel passing over a value control scrolls the
// page and changes the value only for the control with the focus; a click on a partly hidden row acts at
// once; Tab stays inside an overlay however the focus lies; and the focus ring goes round a control, outside
// it, so the control draws the same pixels with and without the ring.
#include "KitTestSupport.h"

#include "kit/FocusRing.h"
#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"
#include "kit/KitStyle.h"
#include "kit/OverlayHost.h"
#include "kit/Shapes.h"
#include "kit/controls/Buttons.h"
#include "kit/controls/Fields.h"
#include "kit/controls/ScrollArea.h"
#include "kit/controls/SegmentedPicker.h"
#include "kit/controls/SettingsRows.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <functional>

namespace {

// A value control and how to read its value.
struct ValueControl
{
    QWidget* widget = nullptr;
    std::function<int()> value;
};

ValueControl makeValueControl(const QString& kind, QWidget* parent)
{
    if (kind == u"menu picker") {
        auto* combo = new QComboBox(parent);
        combo->addItems({QStringLiteral("Orbiting Buddy"), QStringLiteral("Heart Aura"),
                         QStringLiteral("Two-Heart Pair")});
        combo->setCurrentIndex(1);
        return {combo, [combo] { return combo->currentIndex(); }};
    }
    if (kind == u"segmented") {
        auto* picker = new SegmentedPicker(
            QStringLiteral("Look"), {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")},
            parent);
        picker->setSelectedIndex(1);
        return {picker, [picker] { return picker->selectedIndex(); }};
    }
    if (kind == u"slider") {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setRange(0, 100);
        slider->setValue(50);
        return {slider, [slider] { return slider->value(); }};
    }
    return {};
}

// Where the focus goes when the control is reached with Tab.
QWidget* focusTarget(QWidget* control)
{
    if (auto* picker = qobject_cast<SegmentedPicker*>(control))
        return picker->segmentButton(picker->selectedIndex());
    return control;
}

// One notch of a mouse wheel turned up over the middle of `control`, delivered as the window system delivers
// it: to the window, which hands it to the widget under the pointer and on to its parents while they ignore
// it.
void turnWheelOver(QWidget* control)
{
    QWidget* window = control->window();
    const QPoint at = control->mapTo(window, control->rect().center());
    QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, QWheelEvent::DefaultDeltasPerStep),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QCoreApplication::sendEvent(window->windowHandle(), &wheel);
}

// A control of every kind the kit makes, for the ring's pictures.
QWidget* makeControl(const QString& kind, QWidget* parent)
{
    const ZuvTypeStyle label = ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
    if (kind == u"primary")
        return new PrimaryButton(QStringLiteral("Open all"), QStringLiteral("tray.full"), parent);
    if (kind == u"text")
        return new TextButton(QStringLiteral("Quit Twinkell"), label, SystemColor::secondary, parent);
    if (kind == u"bordered")
        return new BorderedButton(QStringLiteral("Done"), label, SystemColor::primary, parent);
    if (kind == u"choice")
        return new ChoiceButton(QStringLiteral("Sign in"),
                                QStringLiteral("Use an account you already created."),
                                QStringLiteral("person.crop.circle"), parent);
    if (kind == u"settings row")
        return new SettingsRow(QStringLiteral("link"), QStringLiteral("Copy link"), false, parent);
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
    return nullptr;
}

// The window drawn at a pixel ratio on the kit's card colour.
QImage renderWindow(QWidget& window, qreal dpr)
{
    QImage image(window.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(ZuvColor::card.resolve(KitEnvironment::shared().colorScheme()));
    window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Device pixels of `shape` (in the window's points) where two pictures differ.
int differingPixels(const QImage& a, const QImage& b, const QPainterPath& shape)
{
    const qreal dpr = a.devicePixelRatio();
    const QRect pixels =
        QRectF(shape.boundingRect().topLeft() * dpr, shape.boundingRect().size() * dpr).toAlignedRect() &
        a.rect();
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (shape.contains(QPointF(x + 0.5, y + 0.5) / dpr) && a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

} // namespace

class TestKitKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        kit_style::install();
        // A text field's cursor stays on instead of blinking, so two pictures of it can be compared.
        QApplication::setCursorFlashTime(0);
    }
    void init()
    {
        KitEnvironment::shared().setAppearance(SystemAppearance{});
        InputModality::shared().setLastInputWasKeyboard(false);
    }

    void figuresStandingTogetherAreReadTogether_data()
    {
        QTest::addColumn<QList<QRectF>>("boxes");
        QTest::addColumn<QList<int>>("group");
        QTest::addColumn<QList<int>>("order");
        const QRectF ball(0, 0, 46, 46);
        // Two tall figures at the foot of a door, a small ball on their line and another above.
        const QList<QRectF> door{ball.translated(200, 20), ball.translated(120, 150),
                                 QRectF(20, 120, 90, 110), QRectF(230, 120, 90, 110)};
        QTest::newRow("the figures before the ball beside them")
            << door << QList<int>{2, 3} << QList<int>{0, 2, 3, 1};
        QTest::newRow("no group: as read") << door << QList<int>{} << readingOrder(door);
        QTest::newRow("the group lowest of all comes last")
            << QList<QRectF>{ball, ball.translated(60, 0), QRectF(0, 200, 90, 110)} << QList<int>{2}
            << QList<int>{0, 1, 2};
    }

    // Tall figures side by side are read as one, before what hangs lower than their heads: Tab does not go
    // from one figure to a ball beside it and back to the other figure.
    void figuresStandingTogetherAreReadTogether()
    {
        QFETCH(QList<QRectF>, boxes);
        QFETCH(QList<int>, group);
        QFETCH(QList<int>, order);
        QCOMPARE(readingOrderWithGroup(boxes, group), order);
    }

    void aWheelChangesOnlyTheFocusedControl_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("focused");
        for (const char* kind : {"menu picker", "segmented", "slider"}) {
            QTest::addRow("%s, passing over", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s, with the focus", kind) << QString::fromLatin1(kind) << true;
        }
    }

    void aWheelChangesOnlyTheFocusedControl()
    {
        QFETCH(QString, kind);
        QFETCH(bool, focused);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* scroll = new TransparentScrollArea(&window);
        layout->addWidget(scroll);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->addSpacing(500);
        const ValueControl control = makeValueControl(kind, page);
        QVERIFY(control.widget);
        column->addWidget(control.widget);
        column->addSpacing(800);
        scroll->setPage(page);
        auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &window);
        layout->addWidget(elsewhere);
        window.resize(320, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Another control holds the focus, or this one does.
        (focused ? focusTarget(control.widget) : elsewhere)->setFocus(Qt::TabFocusReason);
        QVERIFY(holdsFocusWithin(focused ? control.widget : elsewhere));
        scroll->ensureWidgetVisible(control.widget, 0, 100);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int valueBefore = control.value();
        const int scrollBefore = scroll->verticalScrollBar()->value();
        QVERIFY(scrollBefore > 0);

        turnWheelOver(control.widget);

        if (focused) {
            QVERIFY2(control.value() != valueBefore, "the focused control keeps its value");
            QCOMPARE(scroll->verticalScrollBar()->value(), scrollBefore);
        } else {
            QCOMPARE(control.value(), valueBefore);
            QVERIFY2(scroll->verticalScrollBar()->value() < scrollBefore, "the page did not scroll");
            // Nor did the wheel take the focus.
            QVERIFY(elsewhere->hasFocus());
        }
    }

    // The sign-out row at the foot of a settings list, only its top showing: a click on what shows of it
    // signs out at once, and the list stays where it is under the pointer.
    void aClickOnAPartlyHiddenRowActsAtOnce()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new TransparentScrollArea(&window);
        layout->addWidget(scroll);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->addSpacing(400);
        auto* row = new SettingsRow(QStringLiteral("rectangle.portrait.and.arrow.right"),
                                    QStringLiteral("Sign out on this computer"), true, page);
        column->addWidget(row);
        column->addSpacing(400);
        scroll->setPage(page);
        window.resize(320, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Only the row's top 12 points show above the list's foot.
        scroll->verticalScrollBar()->setValue(row->y() + 12 - scroll->viewport()->height());
        const QRect shown =
            QRect(row->mapTo(scroll->viewport(), QPoint()), row->size()) & scroll->viewport()->rect();
        QVERIFY2(shown.height() > 0 && shown.height() < row->height(), "the row is not partly hidden");
        const int scrollBefore = scroll->verticalScrollBar()->value();
        QSignalSpy clicked(row, &QAbstractButton::clicked);

        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier,
                          row->mapFrom(scroll->viewport(), shown.center()));

        QCOMPARE(clicked.count(), 1);
        QVERIFY(!row->isDown());
        QCOMPARE(scroll->verticalScrollBar()->value(), scrollBefore);
        // The keyboard still brings a control it reaches into sight whole.
        row->clearFocus();
        QTest::keyClick(&window, Qt::Key_Shift);
        row->setFocus(Qt::TabFocusReason);
        QVERIFY(scroll->verticalScrollBar()->value() > scrollBefore);
    }

    void tabStaysInsideAnOverlay_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("on a control of the overlay") << QStringLiteral("card");
        QTest::newRow("on a control behind it") << QStringLiteral("behind");
        QTest::newRow("nowhere") << QStringLiteral("nowhere");
        QTest::newRow("on a control that went away") << QStringLiteral("gone");
    }

    // A card over one panel (the inbox's reveal card): the rest of the window stays in sight, but Tab and
    // Shift+Tab go round the card's own controls, wherever the focus lies as they are pressed.
    void tabStaysInsideAnOverlay()
    {
        QFETCH(QString, focus);
        const ZuvTypeStyle label = ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* openAll = new TextButton(QStringLiteral("Open all"), label, SystemColor::secondary, &window);
        layout->addWidget(openAll);
        auto* panel = new QWidget(&window);
        panel->setMinimumHeight(260);
        layout->addWidget(panel);
        auto* after = new TextButton(QStringLiteral("Settings"), label, SystemColor::secondary, &window);
        layout->addWidget(after);
        auto* host = new OverlayHost(&window);
        window.resize(320, 360);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* card = new QWidget;
        auto* cardLayout = new QVBoxLayout(card);
        auto* first = new TextButton(QStringLiteral("Keep"), label, SystemColor::primary, card);
        auto* second = new TextButton(QStringLiteral("Reply"), label, SystemColor::primary, card);
        auto* third = new TextButton(QStringLiteral("Close"), label, SystemColor::primary, card);
        cardLayout->addWidget(first);
        cardLayout->addWidget(second);
        cardLayout->addWidget(third);
        OverlayOptions options;
        options.area = panel;
        host->present(card, options);
        QTRY_VERIFY(host->isSettled(card));
        const QList<QWidget*> inCard{first, second, third};

        if (focus == u"card") {
            second->setFocus(Qt::TabFocusReason);
        } else if (focus == u"behind") {
            openAll->setFocus(Qt::MouseFocusReason);
        } else if (focus == u"nowhere") {
            if (QWidget* holder = QApplication::focusWidget())
                holder->clearFocus();
        } else {
            second->setFocus(Qt::TabFocusReason);
            delete second;
        }
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : &window, Qt::Key_Tab);
        QVERIFY2(inCard.contains(QApplication::focusWidget()),
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName()
                                                        : QStringLiteral("nothing")));
        // Round and round, forwards and back, never behind the card.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(inCard.contains(QApplication::focusWidget()));
        }
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
            QVERIFY(inCard.contains(QApplication::focusWidget()));
        }
    }

    void whereTheFocusLandsAfterAnAction_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("keyboardLast");
        QTest::addColumn<bool>("ring");
        QTest::addColumn<bool>("allSelected");
        const auto row = [](const char* name, const char* kind, Qt::FocusReason reason, bool keyboard,
                            bool ring, bool selected) {
            QTest::newRow(name) << QString::fromLatin1(kind) << int(reason) << keyboard << ring << selected;
        };
        row("button, Tab", "button", Qt::TabFocusReason, true, true, false);
        row("button, clicked", "button", Qt::MouseFocusReason, false, false, false);
        row("button, back from a menu closed with a key", "button", Qt::PopupFocusReason, true, true, false);
        row("button, back from a menu closed with a click", "button", Qt::PopupFocusReason, false, false,
            false);
        row("button, back from a dialog closed with a key", "button", Qt::ActiveWindowFocusReason, true, true,
            false);
        row("button, handed on after a key", "button", Qt::ShortcutFocusReason, true, true, false);
        row("words, Tab", "field", Qt::TabFocusReason, true, true, true);
        row("words, handed on after a key", "field", Qt::ShortcutFocusReason, true, true, false);
        row("words, back from a dialog closed with a key", "field", Qt::ActiveWindowFocusReason, true, true,
            false);
        row("words, back from a dialog closed with a click", "field", Qt::ActiveWindowFocusReason, false,
            false, false);
    }

    // Where the program puts the focus after an action (a menu or dialog closing, a layer handing it on), it
    // shows its ring when the keyboard was used last, and a field keeps its words unselected: only Tab
    // selects them for typing over.
    void whereTheFocusLandsAfterAnAction()
    {
        QFETCH(QString, kind);
        QFETCH(int, reason);
        QFETCH(bool, keyboardLast);
        QFETCH(bool, ring);
        QFETCH(bool, allSelected);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        layout->addWidget(before);
        QWidget* control = kind == u"field" ? static_cast<QWidget*>(new ZuvField(QString(), &window))
                                            : makeControl(QStringLiteral("bordered"), &window);
        layout->addWidget(control);
        if (auto* field = qobject_cast<ZuvField*>(control))
            field->setText(QStringLiteral("inside joke"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::MouseFocusReason);
        InputModality::shared().setLastInputWasKeyboard(keyboardLast);

        control->setFocus(Qt::FocusReason(reason));

        QVERIFY(control->hasFocus());
        bool ringShown = false;
        for (const FocusRingFrame* frame : window.findChildren<FocusRingFrame*>())
            ringShown = ringShown || frame->isVisible();
        QCOMPARE(ringShown, ring);
        if (auto* field = qobject_cast<ZuvField*>(control)) {
            QCOMPARE(field->selectedText() == field->text(), allSelected);
            if (!allSelected) {
                // The next key adds to the words.
                QTest::keyClick(field, Qt::Key_S);
                QCOMPARE(field->text(), QStringLiteral("inside jokes"));
            }
        }
    }

    void theFocusMovesOnToANewPage_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("keyboardLast");
        QTest::addColumn<QString>("lands"); // "next" or "page"
        QTest::addColumn<bool>("ring");
        QTest::newRow("a button, after a key") << "button" << true << "next" << true;
        QTest::newRow("a button, after a click") << "button" << false << "page" << false;
        QTest::newRow("words, after a key") << "field" << true << "next" << true;
        QTest::newRow("words, after a click") << "field" << false << "next" << false;
    }

    // After an action that brings a new page, the focus goes on to the control a person uses next there, with
    // its ring, for a keyboard user; after a click the page holds it, showing nothing, and Tab leads in. A
    // field to type in takes it either way, its words never selected as a whole.
    void theFocusMovesOnToANewPage()
    {
        QFETCH(QString, next);
        QFETCH(bool, keyboardLast);
        QFETCH(QString, lands);
        QFETCH(bool, ring);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        layout->addWidget(before);
        auto* page = new QWidget(&window);
        auto* column = new QVBoxLayout(page);
        QWidget* control = next == u"field" ? static_cast<QWidget*>(new ZuvField(QString(), page))
                                            : makeControl(QStringLiteral("bordered"), page);
        column->addWidget(control);
        column->addWidget(makeControl(QStringLiteral("text"), page));
        layout->addWidget(page);
        if (auto* field = qobject_cast<ZuvField*>(control))
            field->setText(QStringLiteral("inside joke"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::MouseFocusReason);
        InputModality::shared().setLastInputWasKeyboard(keyboardLast);

        moveFocusOnTo(focusTarget(control), page);

        QWidget* expected = lands == u"next" ? focusTarget(control) : page;
        QCOMPARE(QApplication::focusWidget(), expected);
        bool ringShown = false;
        for (const FocusRingFrame* frame : window.findChildren<FocusRingFrame*>())
            ringShown = ringShown || frame->isVisible();
        QCOMPARE(ringShown, ring);
        if (auto* field = qobject_cast<ZuvField*>(control))
            QVERIFY(field->selectedText().isEmpty());
        if (expected == page) {
            // Space presses nothing; Tab goes into the page.
            int presses = 0;
            connect(qobject_cast<QAbstractButton*>(focusTarget(control)), &QAbstractButton::clicked, this,
                    [&presses] { ++presses; });
            QTest::keyClick(page, Qt::Key_Space);
            QCOMPARE(presses, 0);
            QCOMPARE(QApplication::focusWidget(), page);
        }
        InputModality::shared().setLastInputWasKeyboard(false);
    }

    void theRingGoesRoundTheControl_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<ColorScheme>("scheme");
        for (const char* kind :
             {"primary", "text", "bordered", "choice", "settings row", "switch", "segmented", "field"})
            for (const qreal dpr : {1.0, 2.0})
                for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
                    QTest::addRow("%s, %gx, %s", kind, dpr, qPrintable(kittest::schemeName(scheme)))
                        << QString::fromLatin1(kind) << dpr << scheme;
    }

    void theRingGoesRoundTheControl()
    {
        QFETCH(QString, kind);
        QFETCH(qreal, dpr);
        QFETCH(ColorScheme, scheme);
        SystemAppearance appearance;
        appearance.colorScheme = scheme;
        KitEnvironment::shared().setAppearance(appearance);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        QWidget* control = makeControl(kind, &window);
        QVERIFY(control);
        layout->addWidget(control, 0, Qt::AlignCenter);
        window.resize(300, control->sizeHint().height() + 40);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* focusable = focusTarget(control);
        qreal radius = control_metrics::cornerRadius;
        if (auto* button = qobject_cast<PressButton*>(focusable))
            radius = button->focusRingRadius();

        focusable->setFocus(Qt::MouseFocusReason);
        const QImage plain = renderWindow(window, dpr);
        focusable->clearFocus();
        focusable->setFocus(Qt::TabFocusReason);
        const QImage ringed = renderWindow(window, dpr);
        const QString name = QStringLiteral("focus-ring-%1-%2x-%3")
                                 .arg(kind, QString::number(dpr), kittest::schemeName(scheme))
                                 .replace(QLatin1Char(' '), QLatin1Char('-'));
        QVERIFY(kittest::saveArtifact(plain, name + QStringLiteral("-plain.png")));
        QVERIFY(kittest::saveArtifact(ringed, name + QStringLiteral("-ringed.png")));

        // Inside the control's own shape not a pixel changes: the ring takes no room from what it shows.
        const QRectF place(focusable->mapTo(&window, QPoint()), focusable->size());
        const QPainterPath content = continuousRoundedRect(place, radius);
        QCOMPARE(differingPixels(plain, ringed, content), 0);
        // Round it, on every side, the ring shows in its colour.
        QColor ring = focus_ring::color.resolve(scheme);
        ring.setAlphaF(1);
        const qreal line = focus_ring::gap + focus_ring::haloWidth + focus_ring::width / 2;
        for (const QPointF& probe : {QPointF(place.center().x(), place.top() - line),
                                     QPointF(place.center().x(), place.bottom() + line),
                                     QPointF(place.left() - line, place.center().y()),
                                     QPointF(place.right() + line, place.center().y())})
            KIT_COMPARE_COLOR(kittest::pixelAt(ringed, probe), ring, 40);
    }
};

QTEST_MAIN(TestKitKeyboard)
#include "tst_kitkeyboard.moc"
