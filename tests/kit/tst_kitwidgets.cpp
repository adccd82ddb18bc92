/*
 * Runs the widget kit on a hand-driven clock, so that an animation is examined at chosen instants
 * instead of after real waiting. Window cases follow one path: build the window, wait until it is
 * exposed or active, act on it, advance the clock, then read state or probe rendered pixels. Pure
 * functions such as overlayPose() and overlayGeometry() are fed from data tables without any
 * widget. The process-wide KitEnvironment is the state the cases share, and init() resets its
 * appearance between them. Where an object is deleted later rather than at once, the case delivers
 * the deferred deletions itself before looking for the result.
 */
#include "KitTestSupport.h"

#include "kit/Cards.h"
#include "kit/FrameClock.h"
#include "kit/KitEnvironment.h"
#include "kit/OverlayHost.h"
#include "kit/PressButton.h"
#include "kit/Spinner.h"
#include "kit/ZuvType.h"
#include "kit/controls/ScrollArea.h"

#include "platform/SystemSettings.h"

#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A popover-sized window with an overlay host, on a manual clock.
struct PopoverWindow
{
    // Declared before the window because members are destroyed in reverse order: the window and
    // its children, which hold a pointer to this clock, must go first. The tests also unpack the
    // struct by position, so the order of the three members is part of its use.
    kittest::ManualClock manual;
    QWidget window;
    OverlayHost* host = nullptr; // owned by the window

    PopoverWindow()
    {
        // The expected rectangles in the overlay cases are worked out from this size. A sheet 240
        // high, for instance, has to start at y = 570 - 240 = 330.
        window.resize(390, 570);
        // The host is the window's first child here, so siblings that a test adds later stack
        // above it until the host is raised.
        host = new OverlayHost(&window, &manual.clock);
        window.show();
    }
};

// A widget that paints what it is given and nothing behind it.
class Canvas : public QWidget
{
public:
    using Paint = std::function<void(QPainter&, const QRectF&)>;
    // Takes the function by value and moves it into the member, so a temporary lambda can be
    // handed over and lives as long as the widget.
    explicit Canvas(Paint paint) : m_paint(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The rectangle is in the widget's own coordinates and starts at (0, 0), so a paint
        // function need not know where the overlay host has placed the widget.
        m_paint(painter, QRectF(rect()));
    }

private:
    Paint m_paint;
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot with the same name, which then runs once for each row.
class TestKitWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Called before each test function and each data row. Without it the dark scheme set by one
    // case would still be in force when the next one reads colours.
    void init() { KitEnvironment::shared().setAppearance(SystemAppearance{}); }

    // Follows one press through its whole cycle: at rest, shrinking, held at the pressed scale,
    // released and back at rest. The times are sums of the run() calls, so changing one shifts the
    // later checks.
    void pressShrinksTheLabelAndEasesBack()
    {
        kittest::ManualClock manual;
        QWidget window;
        window.resize(200, 100);
        auto* button = new PressButton(&window, &manual.clock);
        // At 100 by 40 the local point (50, 20) is the button's centre, and column 0 is its
        // outermost left edge.
        button->setGeometry(50, 30, 100, 40);
        // An opaque fill of the whole label rectangle makes alpha alone tell where the label was
        // drawn, whatever the scheme.
        button->setLabelPainter([](QPainter& p, const QRectF& r, ColorScheme) { p.fillRect(r, Qt::black); });
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(50, 20));
        // The press only starts the animation: the scale stays at 1 until the clock moves.
        QCOMPARE(button->labelScale(), 1.0);
        manual.run(0.05);
        QVERIFY(button->labelScale() < 1.0 && button->labelScale() > ZuvPressButtonStyle::pressedScale);
        // Now 0.05 + 0.06 = 0.11 s after the press, by which time the shrinking has to be over.
        manual.run(0.06);
        QCOMPARE(button->labelScale(), ZuvPressButtonStyle::pressedScale);

        // Drawn shrunk about its centre: the label's edge pulls in by 2 % of the width each side.
        const QImage pressed = kittest::renderAlone(*button);
        // 2 % of a width of 100 is 2 pixels, so column 0 lies in the strip the shrunken label has
        // left empty, while the centre stays covered.
        QCOMPARE(pressed.pixelColor(0, 20).alpha(), 0);
        QCOMPARE(pressed.pixelColor(50, 20).alpha(), 255);

        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(50, 20));
        QCOMPARE(clicked.count(), 1);
        manual.run(0.12);
        QCOMPARE(button->labelScale(), 1.0);
        // A button at rest must be off the clock again, otherwise every button once pressed would
        // go on being called for each frame.
        QCOMPARE(manual.clock.registeredCount(), 0);
    }

    // Compares the same spot above the second button after focus by mouse and after focus by Tab.
    // Only the difference counts, so the test needs no knowledge of the ring's colour.
    void keyboardFocusShowsARing()
    {
        QWidget window;
        window.resize(200, 100);
        auto* first = new PressButton(&window);
        auto* second = new PressButton(&window);
        first->setGeometry(10, 10, 80, 40);
        second->setGeometry(100, 10, 80, 40);
        window.show();
        // A widget holds the keyboard focus only in the active window, so being exposed is not
        // enough for this case.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The ring goes round the control, drawn in the window just outside its edge.
        const auto ringAbove = [&] {
            const QImage shot = window.grab().toImage();
            // The point is (140, 8) in window coordinates: the middle of the second button, 100 +
            // 80 / 2, and 2 above its top edge at y = 10. Scaling by the size of the grab keeps it
            // right at any pixel ratio.
            return shot.pixelColor(shot.width() * 140 / 200, shot.height() * 8 / 100);
        };
        second->setFocus(Qt::MouseFocusReason);
        QVERIFY(second->hasFocus());
        const QColor withoutRing = ringAbove();
        // The focus has to leave the second button first. Setting it on a widget that has it
        // already sends no focus event, so the Tab reason would never arrive.
        first->setFocus(Qt::MouseFocusReason);
        second->setFocus(Qt::TabFocusReason);
        // Tried repeatedly, which gives the ring some turns of the event loop to appear.
        QTRY_VERIFY(ringAbove() != withoutRing);
    }

    void labelRowButtonSizesToItsRow()
    {
        PressButton button;
        LabelRow row{
            {RowSymbol{QStringLiteral("arrow.right"), ZuvTypeStyle::of(ZuvType::label, FontWeight::bold)},
             RowText{QStringLiteral("Sign in"), ZuvTypeStyle::of(ZuvType::label, FontWeight::bold)}},
            8,
            SystemColor::white};
        button.setLabelRow(row);
        const QSizeF size = row.size();
        // Text widths are fractional while a size hint is whole pixels, so both sides round up: a
        // row 70.2 wide needs 71, and rounding down would cut into the last glyph.
        QCOMPARE(button.sizeHint(), QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))));
        const std::vector<qreal> widths = row.itemWidths();
        QCOMPARE(widths.size(), size_t(2));
        // Two items have one gap of 8 between them, with none before the first or after the last.
        // The sum is floating point, hence the tolerance.
        QVERIFY(std::abs(size.width() - (widths[0] + widths[1] + 8)) < 1e-6);
    }

    // At time 0 spoke 0 is the bright head, and spoke 1, the next to light up, is the faintest.
    // The last spoke, which was the head just before, is one step down, a step being the range
    // from full to faintest divided by spokes - 1.
    void spinnerSpokesChase()
    {
        using namespace spinner_metrics;
        QCOMPARE(spinnerSpokeOpacity(0, 0), 1.0);
        QCOMPARE(spinnerSpokeOpacity(1, 0), faintestOpacity);
        QVERIFY(std::abs(spinnerSpokeOpacity(spokes - 1, 0) - (1 - (1 - faintestOpacity) / (spokes - 1))) <
                1e-9);
        // One spoke further each eighth of the period.
        QCOMPARE(spinnerSpokeOpacity(1, period / spokes + 1e-6), 1.0);
        // A time beyond one period wraps round: a whole turn plus three spokes' worth puts the
        // head on spoke 3. The added 1e-6 keeps the time just past the step, where a rounding
        // error could otherwise leave the head one spoke behind.
        QCOMPARE(spinnerSpokeOpacity(3, period + 3 * period / spokes + 1e-6), 1.0);
    }

    // Looks at the clock registration at both ends of the widget's life. A spinner that stayed
    // registered after its deletion would leave the clock calling a dead object.
    void spinnerRunsOnlyWhileShown()
    {
        kittest::ManualClock manual;
        QWidget window;
        auto* spinner = new SpinnerWidget(&window, &manual.clock);
        QCOMPARE(spinner->sizeHint(), QSize(16, 16));
        QCOMPARE(manual.clock.registeredCount(), 1);
        // Deleted directly and not through deleteLater(), so the destructor has run by the time
        // the count is read.
        delete spinner;
        QCOMPARE(manual.clock.registeredCount(), 0);
    }

    void overlayArrivesAndLeaves()
    {
        PopoverWindow popover;
        // Bound by reference, in the order of the struct's members. The names stand for the
        // fixture's own window and clock and not for copies, which a QWidget would not allow.
        auto& [manual, window, host] = popover;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(host->isHidden());

        // Created without a parent: present() hands it to the host, which also deletes it once it
        // has left, as the guard shows at the end.
        auto* sheet = new QWidget;
        sheet->setMinimumSize(200, 240);
        sheet->setAutoFillBackground(true);
        // A QPointer turns null when its object is destroyed, so the deletion can be checked
        // without touching freed memory.
        QPointer<QWidget> guard(sheet);
        QSignalSpy dismissed(host, &OverlayHost::dismissed);

        host->present(sheet, OverlayOptions{OverlayPlacement::bottom});
        QVERIFY(host->isVisible());
        QCOMPARE(host->geometry(), window.rect());
        QCOMPARE(host->topContent(), sheet);
        // A bottom overlay takes the full width of 390 although its minimum is 200, and its
        // minimum height of 240 measured up from the window's foot.
        QCOMPARE(sheet->geometry(), QRect(0, 570 - 240, 390, 240));
        QVERIFY(!sheet->isVisible()); // a picture of it moves in first
        manual.run(1.0);
        QVERIFY(host->isSettled(sheet));
        QVERIFY(sheet->isVisible());

        // A click on the backdrop dismisses the top overlay.
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(195, 100));
        // The signal and the hiding of the real widget come with the click itself, before the
        // clock moves. The overlay is gone from the host only after the departure has run.
        QCOMPARE(dismissed.count(), 1);
        QVERIFY(!sheet->isVisible());
        manual.run(0.2);
        // No event loop runs inside the test function, so objects given to deleteLater() stay
        // alive until their deletion events are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        QCOMPARE(host->depth(), 0);
        QVERIFY(host->isHidden());
    }

    void overlaysStackAndEscapeClosesTheTop()
    {
        PopoverWindow popover;
        auto& [manual, window, host] = popover;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* sheet = new QWidget;
        sheet->setMinimumSize(300, 300);
        auto* dialog = new QWidget;
        dialog->setMinimumSize(260, 140);
        host->present(sheet, OverlayOptions{OverlayPlacement::bottom});
        // With default options the dialog is centred. It keeps its own size instead of being
        // stretched like the sheet below it.
        host->present(dialog);
        manual.run(1.0);
        QCOMPARE(host->depth(), 2);
        QCOMPARE(host->topContent(), dialog);
        // Centred in 390 by 570: x = (390 - 260) / 2 = 65 and y = (570 - 140) / 2 = 215.
        QCOMPARE(dialog->geometry(), QRect((390 - 260) / 2, (570 - 140) / 2, 260, 140));

        QTest::keyClick(host, Qt::Key_Escape);
        // The sheet becomes the top content as soon as the key is handled, while the dialog may
        // still be moving out. The depth is therefore read only after another 0.2 s.
        QCOMPARE(host->topContent(), sheet);
        manual.run(0.2);
        QCOMPARE(host->depth(), 1);
        // Resizing the window keeps the sheet at the bottom.
        window.resize(390, 600);
        // The new height of 600 less the sheet's 300 puts its top at y = 300. No clock run comes
        // in between, so the geometry must follow the resize at once.
        QCOMPARE(sheet->geometry(), QRect(0, 300, 390, 300));
    }

    void aDismissedOverlayHandsTheFocusBackUnderIt()
    {
        PopoverWindow popover;
        auto& [manual, window, host] = popover;
        // A button under the overlays, next in the focus chain after the owner.
        auto* under = new PressButton(&window, &manual.clock);
        under->setGeometry(10, 10, 80, 30);
        // A plain QWidget accepts no focus. Click focus lets the window be the owner that gets it
        // back, while keeping it out of the Tab order.
        window.setFocusPolicy(Qt::ClickFocus);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* dialog = new QWidget;
        dialog->setMinimumSize(260, 140);
        auto* done = new PressButton(dialog, &manual.clock);
        done->setGeometry(20, 20, 100, 30);
        host->present(dialog);
        manual.run(1.0);
        QVERIFY(host->isSettled(dialog));
        QTest::mouseClick(done, Qt::LeftButton);
        // Establishes the starting point: the focus is inside the overlay, on a button that is
        // about to disappear with it.
        QCOMPARE(QApplication::focusWidget(), done);

        // The clicked button goes with its overlay; the focus returns to the owner, not on to the next button
        // as if Tab had been pressed.
        host->dismiss(dialog);
        // Checked straight after dismiss(), without running the clock. Hiding a focused widget
        // makes Qt pass the focus along the chain, here possibly to the button under the overlay,
        // so the host has to settle it within the call.
        QCOMPARE(QApplication::focusWidget(), &window);
        QVERIFY(!under->hasFocus());
    }

    // The offsets belong to the content height of 200 that overlayPoses() passes in. For a sheet
    // the offset is (1 - progress) * 200, so half way gives 100.
    void overlayPoses_data()
    {
        QTest::addColumn<int>("placement");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<qreal>("progress");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("sheet start") << int(OverlayPlacement::bottom) << false << 0.0 << 0.0 << 200.0 << 1.0;
        QTest::newRow("sheet half") << int(OverlayPlacement::bottom) << false << 0.5 << 0.5 << 100.0 << 1.0;
        // A spring may carry the progress past 1. The offset follows it to (1 - 1.05) * 200 = -10,
        // a little above the resting place, but the opacity stops at 1.
        QTest::newRow("sheet overshoot")
            << int(OverlayPlacement::bottom) << false << 1.05 << 1.0 << -10.0 << 1.0;
        // Under reduced motion just the fade is left: the sheet is at its place from the start,
        // and a dialog is at full size.
        QTest::newRow("sheet reduced") << int(OverlayPlacement::bottom) << true << 0.5 << 0.5 << 0.0 << 1.0;
        QTest::newRow("dialog start") << int(OverlayPlacement::center) << false << 0.0 << 0.0 << 0.0 << 0.94;
        QTest::newRow("dialog reduced")
            << int(OverlayPlacement::center) << true << 0.25 << 0.25 << 0.0 << 1.0;
    }

    void overlayPoses()
    {
        QFETCH(int, placement);
        QFETCH(bool, reduceMotion);
        QFETCH(qreal, progress);
        QFETCH(qreal, opacity);
        QFETCH(qreal, offset);
        QFETCH(qreal, scale);
        const OverlayPose pose = overlayPose(progress, OverlayPlacement(placement), 200, reduceMotion);
        QVERIFY(std::abs(pose.opacity - opacity) < 1e-9);
        QVERIFY(std::abs(pose.offsetY - offset) < 1e-9);
        QVERIFY(std::abs(pose.scale - scale) < 1e-9);
        // The backdrop fades in step with the content, so one opacity column serves for both.
        QVERIFY(std::abs(pose.backdropOpacity - opacity) < 1e-9);
    }

    // The scale runs from the start value to 1 in proportion to the progress: start + (1 - start)
    // * progress. From 0.7 that gives 0.85 at progress 0.5, and 1.03 when a spring reaches 1.1.
    void overlayStartScale_data()
    {
        QTest::addColumn<int>("placement");
        QTest::addColumn<qreal>("startScale"); // below 0: unset
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<qreal>("progress");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("offset");
        const int center = int(OverlayPlacement::center);
        const int bottom = int(OverlayPlacement::bottom);
        QTest::newRow("card grows from 0.7") << center << 0.7 << false << 0.0 << 0.7 << 0.0;
        QTest::newRow("card halfway") << center << 0.7 << false << 0.5 << 0.85 << 0.0;
        QTest::newRow("card in place") << center << 0.7 << false << 1.0 << 1.0 << 0.0;
        QTest::newRow("card springs past its size") << center << 0.7 << false << 1.1 << 1.03 << 0.0;
        QTest::newRow("card under reduced motion") << center << 0.7 << true << 0.5 << 1.0 << 0.0;
        QTest::newRow("only fades") << center << 1.0 << false << 0.3 << 1.0 << 0.0;
        // With no start scale given, a centred overlay begins at 0.94, so half way it is at 0.94 +
        // 0.06 * 0.5 = 0.97. A sheet without one keeps its full size and only slides.
        QTest::newRow("dialog default") << center << -1.0 << false << 0.5 << 0.97 << 0.0;
        QTest::newRow("sheet default slides only") << bottom << -1.0 << false << 0.5 << 1.0 << 100.0;
        // Growing and sliding are independent of each other: 0.5 + 0.5 * 0.5 = 0.75 for the scale,
        // and still half of 200 for the offset.
        QTest::newRow("sheet that also grows") << bottom << 0.5 << false << 0.5 << 0.75 << 100.0;
    }

    void overlayStartScale()
    {
        QFETCH(int, placement);
        QFETCH(qreal, startScale);
        QFETCH(bool, reduceMotion);
        QFETCH(qreal, progress);
        QFETCH(qreal, scale);
        QFETCH(qreal, offset);
        OverlayOptions options{OverlayPlacement(placement)};
        // A negative table value leaves the option unset. Unset is not the same as 1: it selects
        // the default of the placement, which for a dialog is smaller than full size.
        if (startScale >= 0)
            options.startScale = startScale;
        const OverlayPose pose = overlayPose(progress, options, 200, reduceMotion);
        QVERIFY2(std::abs(pose.scale - scale) < 1e-9, qPrintable(QString::number(pose.scale)));
        QVERIFY(std::abs(pose.offsetY - offset) < 1e-9);
        // The expected opacity is worked out here instead of in the table, and clamped because the
        // progress of 1.1 must not ask for more than opaque.
        QVERIFY(std::abs(pose.opacity - std::clamp(progress, 0.0, 1.0)) < 1e-9);
    }

    void overlayGeometryInAnArea_data()
    {
        QTest::addColumn<int>("placement");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("preferred");
        QTest::addColumn<QRect>("expected");
        const int center = int(OverlayPlacement::center);
        const int bottom = int(OverlayPlacement::bottom);
        // The free space is shared equally: (362 - 250) / 2 = 56 across and (400 - 250) / 2 = 75
        // down, both counted from the area's corner and not the host's.
        QTest::newRow("centred in the area")
            << center << QRect(14, 100, 362, 400) << QSize(250, 250) << QRect(14 + 56, 100 + 75, 250, 250);
        // Too large for the area, the content is cut down to what a margin of 16 on every side
        // leaves: 200 - 32 = 168 by 100 - 32 = 68, starting at (30, 116).
        QTest::newRow("kept inside the margins")
            << center << QRect(14, 100, 200, 100) << QSize(250, 250) << QRect(30, 116, 168, 68);
        // A sheet has no such margin. It spans the area's width and ends at its lower edge, so its
        // top is at 20 + 400 - 120 = 300.
        QTest::newRow("sheet at the area's foot")
            << bottom << QRect(10, 20, 300, 400) << QSize(300, 120) << QRect(10, 300, 300, 120);
        QTest::newRow("whole host") << center << QRect(0, 0, 390, 570) << QSize(260, 140)
                                    << QRect(65, 215, 260, 140);
    }

    void overlayGeometryInAnArea()
    {
        QFETCH(int, placement);
        QFETCH(QRect, area);
        QFETCH(QSize, preferred);
        QFETCH(QRect, expected);
        QCOMPARE(overlayGeometry(area, preferred, OverlayOptions{OverlayPlacement(placement)}), expected);
    }

    void anOverlayDimsWithItsOwnOpacity()
    {
        PopoverWindow popover;
        auto& [manual, window, host] = popover;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* card = new QWidget;
        card->setMinimumSize(100, 100);
        card->setAutoFillBackground(true);
        OverlayOptions options;
        options.backdropOpacity = 0.26;
        options.startScale = 0.7;
        host->present(card, options);
        // Early in its arrival the picture of the card is drawn smaller than the card: its corner shows only
        // the backdrop, its middle already the card.
        for (int frame = 0; frame < 3; ++frame)
            manual.frame(1.0 / 60);
        const QImage arriving = kittest::renderAlone(*host);
        const QRect box = card->geometry();
        // A point 2 inside the corner is 48 from the centre of a card 100 wide, so the picture
        // reaches it only from a scale of 0.96 on. After three frames, 0.05 s, it must still match
        // the bare backdrop at (10, 10).
        QCOMPARE(arriving.pixelColor(box.topLeft() + QPoint(2, 2)).alpha(),
                 arriving.pixelColor(10, 10).alpha());
        QVERIFY(arriving.pixelColor(box.center()).alpha() > arriving.pixelColor(10, 10).alpha());
        manual.run(1.0);
        QVERIFY(host->isSettled(card));
        const QImage settled = kittest::renderAlone(*host);
        // The settled backdrop has exactly the opacity asked for: 0.26 * 255 = 66.3, rounded to
        // 66. The card, centred with its left edge at 145, does not reach the probe.
        QCOMPARE(settled.pixelColor(10, 10).alpha(), qRound(0.26 * 255));
    }

    void anArrivingOverlayShowsOnlyWhatItPaints_data()
    {
        QTest::addColumn<qreal>("startScale");
        QTest::newRow("growing from 0.7") << 0.7;
        QTest::newRow("only fading") << 1.0;
    }

    // A round overlay with no background of its own (the mood ring, a card with room for its shadow): the
    // picture that moves in while it arrives has nothing in its corners, as the settled widget has not.
    void anArrivingOverlayShowsOnlyWhatItPaints()
    {
        QFETCH(qreal, startScale);
        PopoverWindow popover;
        auto& [manual, window, host] = popover;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* ring = new Canvas([](QPainter& p, const QRectF& r) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            // White stands out against the dimming backdrop, so lightness can tell the ring from
            // what lies behind it.
            p.setBrush(Qt::white);
            p.drawEllipse(r);
        });
        ring->setMinimumSize(200, 200);
        OverlayOptions options;
        options.startScale = startScale;
        host->present(ring, options);
        for (int frame = 0; frame < 6; ++frame)
            manual.frame(1.0 / 60);
        // The arrival must still be under way after these 0.1 s. Once settled, the real widget
        // would be drawn and the moving picture would go untested.
        QVERIFY(!host->isSettled(ring));
        const QImage arriving = kittest::renderAlone(*host);
        const QColor backdrop = arriving.pixelColor(10, 10);
        const QRect box = ring->geometry();
        // Inside the ring's box, outside its circle, even once grown most of the way.
        const QPoint corner = box.center() + (box.topLeft() - box.center()) * 0.8;
        // At 0.8 of the way to the corner of a box 200 wide, the point is 80 off centre in both
        // directions. That is about 113 from the centre, outside the radius of 100, but inside the
        // square picture once its scale passes 0.8.
        KIT_COMPARE_COLOR(arriving.pixelColor(corner), backdrop, 1);
        QVERIFY(arriving.pixelColor(box.center()).lightness() > backdrop.lightness());
    }

    void anOverlayCoversOnlyItsArea()
    {
        PopoverWindow popover;
        auto& [manual, window, host] = popover;
        auto* outside = new PressButton(&window, &manual.clock);
        outside->setGeometry(10, 10, 80, 30);
        auto* panel = new QWidget(&window);
        panel->setGeometry(14, 100, 362, 400);
        // Children added to a window that is already visible stay hidden until they are shown
        // explicitly.
        outside->show();
        panel->show();
        // The button and the panel were created after the host and would cover it, so it is
        // brought back to the top.
        host->raise();
        QSignalSpy outsideClicked(outside, &QAbstractButton::clicked);
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* ring = new QWidget;
        ring->setMinimumSize(250, 250);
        QPointer<QWidget> guard(ring);
        OverlayOptions options;
        options.area = panel;
        options.startScale = 1;
        host->present(ring, options);
        manual.run(1.0);
        QVERIFY(host->isSettled(ring));
        QCOMPARE(ring->geometry(), QRect(14 + 56, 100 + 75, 250, 250));

        // Dimmed over the panel only (the window drawn whole: a masked widget renders from its mask's
        // corner).
        const QImage image = kittest::renderAlone(window);
        // (20, 110) lies in the panel but left of the ring, which starts at x = 70. The next two
        // points are above the panel's top at 100 and below its foot at 500.
        QCOMPARE(image.pixelColor(20, 110).alpha(), qRound(overlay_motion::backdropOpacity * 255));
        QCOMPARE(image.pixelColor(20, 60).alpha(), 0);
        QCOMPARE(image.pixelColor(20, 540).alpha(), 0);

        // Outside the area the window stays live; the overlay stays.
        QCOMPARE(window.childAt(QPoint(50, 25)), outside);
        // mouseClick() delivers to the widget it is given without looking at what lies on top. The
        // childAt() check before it is what shows that a real press would reach this button
        // through the host.
        QTest::mouseClick(outside, Qt::LeftButton);
        QCOMPARE(outsideClicked.count(), 1);
        QCOMPARE(host->depth(), 1);

        // The overlay follows its area.
        panel->setGeometry(14, 80, 362, 300);
        // In a height of 300 the ring has (300 - 250) / 2 = 25 above it, so its top moves to 105.
        // This happens with the panel's change itself, without a clock run.
        QCOMPARE(ring->geometry(), QRect(14 + 56, 80 + 25, 250, 250));

        // A click on the area's backdrop dismisses it.
        QCOMPARE(window.childAt(QPoint(20, 90)), host);
        // In the moved panel, y = 90 falls in the strip between its top at 80 and the ring's top
        // at 105.
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(20, 90));
        manual.run(0.2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        QVERIFY(host->isHidden());
    }

    void cardShadowLivesInASibling()
    {
        QWidget window;
        window.resize(300, 300);
        auto* layout = new QVBoxLayout(&window);
        // The layout leaves 40 round the card, more than the largest reach of the shadow, 35 at
        // the bottom, so the window's edge does not cut it off.
        layout->setContentsMargins(40, 40, 40, 40);
        auto* card = new CardFrame(ZuvCardStyle{16, true, std::nullopt});
        layout->addWidget(card);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(card->contentsMargins(), QMargins(16, 16, 16, 16));
        // findChild() searches all descendants, so the underlay is found wherever in the window
        // the card has put it.
        auto* underlay = window.findChild<ShadowUnderlay*>();
        QVERIFY(underlay);
        QVERIFY(underlay->isVisible());
        // The margins amount to 27 on every side, moved down by 8: 27 - 8 = 19 above and 27 + 8 =
        // 35 below.
        QCOMPARE(underlay->geometry(), card->geometry().marginsAdded(QMargins(27, 19, 27, 35)));
        // Drawn under the card: its shadow shows below the card, not above it.
        const QImage image = kittest::renderAlone(window);
        const int below = image.pixelColor(150, card->geometry().bottom() + 10).alpha();
        QVERIFY(below > 0);
        // Being a separate widget, the underlay gets nothing from Qt when the card is hidden,
        // shown, moved or deleted. Each of these has to be passed on, and they are tried here in
        // turn.
        card->hide();
        QVERIFY(!underlay->isVisible());
        card->show();
        card->move(card->pos() + QPoint(5, 0));
        QCOMPARE(underlay->geometry().left(), card->geometry().left() - 27);
        delete card;
        // The underlay outlives the card until its deferred deletion is delivered, so the search
        // for it must come after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window.findChild<ShadowUnderlay*>());
    }

    // A card hidden before its window first shows (a page's other stages, set up out of sight) leaves no
    // shadow on a see-through window: its underlay hides with it, and comes back with it. The window's pixels
    // are read as its backing store holds them (drawing the widget again would first bring the hidden card's
    // pending moves to its underlay), at 1x: the offscreen screen has no other ratio.
    void aCardHiddenOutOfSightTakesItsShadowAlong()
    {
        QWidget window;
        window.setAttribute(Qt::WA_TranslucentBackground);
        window.resize(300, 300);
        // An opaque white page over the see-through window, as a popover's content is.
        auto* page = new QWidget(&window);
        page->setGeometry(window.rect());
        page->setAutoFillBackground(true);
        QPalette white = page->palette();
        white.setColor(QPalette::Window, Qt::white);
        page->setPalette(white);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(60, 60, 60, 60);
        // The card has its parent from the start, and its underlay exists before any layout or
        // show has taken place. That makes it possible to hide the card this early.
        auto* card = new CardFrame(ZuvCardStyle{16, true, std::nullopt}, page);
        layout->addWidget(card);
        auto* underlay = window.findChild<ShadowUnderlay*>();
        QVERIFY(underlay);
        // Must come before window.show(). An explicit hide keeps the card out when the window
        // shows its children, so the card never goes through being visible.
        card->hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const auto held = [&] {
            // Lets waiting layout and paint events through before each grab, so repeated tries see
            // progress.
            QCoreApplication::processEvents();
            return window.screen()->grabWindow(window.winId()).toImage();
        };
        // Once the page is drawn (its corner, far from any shadow, white).
        QImage hidden;
        // The expression is evaluated again on each try and assigns the image as it goes, so
        // `hidden` ends up holding the grab that passed.
        QTRY_COMPARE((hidden = held()).pixelColor(297, 297), QColor(Qt::white));
        // Saved ahead of the comparison, so the picture is there to look at when the count is
        // wrong.
        QVERIFY(kittest::saveArtifact(hidden, QStringLiteral("card-hidden-before-show.png")));
        int marked = 0;
        for (int y = 0; y < hidden.height(); ++y)
            for (int x = 0; x < hidden.width(); ++x)
                marked += hidden.pixelColor(x, y) != QColor(Qt::white);
        // Counting over the whole image catches a stray shadow wherever it falls, including where
        // a card that was never laid out would have left it.
        QCOMPARE(marked, 0);

        card->show();
        QVERIFY(underlay->isVisible());
        // Its shadow below it, once the page has laid the card out and drawn it.
        QImage shown;
        // The card's geometry is read anew on each try, since the layout may move the card between
        // grabs. The probe is 10 below its lower edge.
        QTRY_VERIFY((shown = held()).pixelColor(150, card->geometry().bottom() + 10).lightness() < 255);
        QVERIFY(kittest::saveArtifact(shown, QStringLiteral("card-shown-again.png")));
    }

    void environmentFollowsSystemSettings()
    {
        // The settings read this made-up environment, so the result does not depend on the
        // variables of the machine the test runs on.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("TWINKELL_APPEARANCE"), QStringLiteral("dark"));
        environment.insert(QStringLiteral("TWINKELL_REDUCE_MOTION"), QStringLiteral("1"));
        environment.insert(QStringLiteral("TWINKELL_TEXT_SCALE"), QStringLiteral("1.25"));
        SystemSettings settings(SystemSettings::Options{environment, false, std::nullopt, std::nullopt, 100},
                                nullptr);
        // Both spies are in place before follow(), which applies the settings within the call.
        // Made afterwards, they would miss the signals.
        QSignalSpy changed(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged);
        QSignalSpy rescaled(&KitEnvironment::shared(), &KitEnvironment::textScaleChanged);
        KitEnvironment::shared().follow(&settings);
        // Three values differ from the defaults, yet the change is announced once, as a whole.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(KitEnvironment::shared().colorScheme(), ColorScheme::dark);
        QVERIFY(KitEnvironment::shared().reduceMotion());
        // The text scale reaches every type step, and is said once.
        QCOMPARE(rescaled.count(), 1);
        QCOMPARE(KitEnvironment::currentTextScale(), 1.25);
        // The body size of 15 times 1.25 is 18.75, which rounds to a pixel size of 19.
        QCOMPARE(ZuvTypeStyle::of(ZuvType::body).font().pixelSize(), 19);
        // The offscreen platform applies no font DPI: the settings were told so and the override holds.
        QVERIFY(!settings.readings().fontDpiScaleApplied);
        // The settings object is local while the shared environment lives on, so the link is cut
        // before the function returns.
        KitEnvironment::shared().follow(nullptr);
        // Starts from the current appearance and changes the scale alone, so the one further
        // rescale signal can be put down to it.
        SystemAppearance normal = KitEnvironment::shared().appearance();
        normal.textScale = 1.0;
        KitEnvironment::shared().setAppearance(normal);
        QCOMPARE(rescaled.count(), 2);
        QCOMPARE(ZuvTypeStyle::of(ZuvType::body).font().pixelSize(), 15);
    }

    void darkLookRepaintsCards()
    {
        QWidget window;
        window.resize(200, 200);
        auto* card = new CardFrame(ZuvCardStyle{16, false, std::nullopt}, &window);
        card->setGeometry(40, 40, 120, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // (60, 60) is the middle of a card 120 square, well away from its rounded corners and
        // edge.
        KIT_COMPARE_COLOR(kittest::renderAlone(*card).pixelColor(60, 60),
                          ZuvColor::card.resolve(ColorScheme::light), 1);
        KitEnvironment::shared().setAppearance(SystemAppearance{ColorScheme::dark, false, false, false});
        KIT_COMPARE_COLOR(kittest::renderAlone(*card).pixelColor(60, 60),
                          ZuvColor::card.resolve(ColorScheme::dark), 1);
    }

    // A page's head row (a title, a back row) stays above the page while the page keeps a usable height under
    // it, and scrolls with the page in a shorter section.
    void aHeadRowScrollsOnlyInAShortSection_data()
    {
        // The row scrolls once less than 200 would be left for the page: 240 - 40 = 200 still
        // keeps it fixed, while 239 - 40 = 199 does not.
        QTest::addColumn<int>("sectionHeight");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("full popover") << 416 << 26 << false;
        QTest::newRow("full popover, large text") << 392 << 40 << false;
        QTest::newRow("page just usable") << 240 << 40 << false;
        QTest::newRow("page a point short") << 239 << 40 << true;
        QTest::newRow("shortest popover") << 160 << 26 << true;
        QTest::newRow("shortest popover, large text") << 122 << 40 << true;
    }
    void aHeadRowScrollsOnlyInAShortSection()
    {
        QFETCH(int, sectionHeight);
        QFETCH(int, rowHeight);
        QFETCH(bool, scrolls);
        QCOMPARE(scrolled_page::headRowScrolls(sectionHeight, rowHeight), scrolls);
    }

    // Moved into the page and back, the row goes first each time, and a control inside it keeps the focus.
    void aMovedHeadRowKeepsItsPlaceAndFocus()
    {
        QWidget section;
        auto* column = new QVBoxLayout(&section);
        auto* row = new QLineEdit(&section);
        column->addWidget(row);
        auto* scroll = new TransparentScrollArea(&section);
        // Has no parent yet: setPage() puts it into the scroll area.
        auto* page = new QWidget;
        auto* pageColumn = new QVBoxLayout(page);
        auto* below = new QLineEdit(page);
        pageColumn->addWidget(below);
        scroll->setPage(page);
        column->addWidget(scroll, 1);
        section.resize(300, 200);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        row->setFocus();
        // The focus has to be there before the first move, or the later checks could not tell
        // whether it was kept.
        QTRY_VERIFY(row->hasFocus());

        // Qt hides a widget and takes its focus away when its parent changes. The visibility and
        // focus checks after each move show that placeHeadRow() restores both.
        scrolled_page::placeHeadRow(row, column, pageColumn, true);
        QCOMPARE(row->parentWidget(), page);
        // Index 0 puts the row ahead of the field already on the page. Appending it would have
        // given 1.
        QCOMPARE(pageColumn->indexOf(row), 0);
        QVERIFY(row->isVisible());
        QTRY_VERIFY(row->hasFocus());

        scrolled_page::placeHeadRow(row, column, pageColumn, false);
        QCOMPARE(row->parentWidget(), &section);
        QCOMPARE(column->indexOf(row), 0);
        QVERIFY(row->isVisible());
        QTRY_VERIFY(row->hasFocus());
    }
};

// The test class is declared in a source file, so moc's output for it has to be included here,
// below the class.
QTEST_MAIN(TestKitWidgets)
#include "tst_kitwidgets.moc"
