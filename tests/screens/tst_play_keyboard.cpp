// The play page with the keyboard, over a model started from a saved room: Tab walks the page's controls in
// reading order (the day's choices, the style menu, the machine, then the Zuvdex's owned stickers row by
// row, the undiscovered ones skipped) and comes round to the first again; Shift+Tab walks back.
#include "PlayTestKit.h"

#include "screens/play/DailyCard.h"
#include "screens/play/ZuvdexCard.h"

#include <QAccessible>
#include <QApplication>

using namespace playtest;

namespace {

const QString me = QStringLiteral("acc-ada");
const QString partner = QStringLiteral("acc-bo");

// A room with an unanswered question, eight stickers of which five are owned, and two capsules.
RoomSnapshot roomWithAQuestion()
{
    // The daily state set further down carries a prompt but no own choice and no revealed answers,
    // so the card still offers its choices as buttons for Tab to stop on.
    RoomSnapshot room;
    room.protocolVersion = 1;
    room.capabilities = QList<QString>{QStringLiteral("daily-zuv-v1")};
    room.stateVersion = 3;
    room.roomCode = QStringLiteral("ABCD2345");
    room.members = {{me, QStringLiteral("Ada"), 4}, {partner, QStringLiteral("Bo"), 6}};
    room.definitions = RorazodovDefinition::defaults();
    QList<StickerCatalogItem> catalog;
    StickerCollection collection;
    for (int i = 0; i < 8; ++i) {
        StickerCatalogItem item;
        item.id = QStringLiteral("s%1").arg(i);
        item.title = QStringLiteral("Sticker %1").arg(i);
        item.emoji = QStringLiteral("🍩");
        catalog << item;
        // Owned are 0, 2, 3, 5 and 7. The gaps lie between owned stickers, so the walk must step
        // over a locked tile three times instead of merely stopping early.
        if (i != 1 && i != 4 && i != 6)
            collection.inventory.insert(item.id, {item.id, 1, QDateTime::currentDateTimeUtc()});
    }
    collection.capsules = 2;
    room.stickerCatalog = catalog;
    room.stickerCollection = collection;
    DailyZuvState daily;
    daily.dayKey = QStringLiteral("2026-06-15");
    daily.prompt = {QStringLiteral("p"),
                    QStringLiteral("Tea or coffee?"),
                    {{QStringLiteral("a"), QStringLiteral("Tea"), QStringLiteral("🍵")},
                     {QStringLiteral("b"), QStringLiteral("Coffee"), QStringLiteral("☕")}}};
    room.daily = daily;
    return room;
}

} // namespace

// One page is built for the whole run and driven by real key events. The order expected is read
// from the page's own accessors, then compared with the widgets that actually took focus.
class PlayKeyboardTest : public QObject
{
    Q_OBJECT

    Computer computer;
    ZuvballManualScheduler scheduler{100'000};
    RecordingSound sound;
    FrameClock frames;
    std::unique_ptr<PlayView> view;

private Q_SLOTS:
    void initTestCase()
    {
        setLook(ColorScheme::light);
        frames.setManual(true);
        // The frame clock reads the scheduler's time, so the machine's frames and its timers never
        // disagree about the moment.
        frames.setTimeSource([this] { return scheduler.nowSeconds(); });
        CachedState state = CachedState::empty();
        state.snapshot = roomWithAQuestion();
        // The room has to be in place before start(), which hands out the model the page is built
        // over.
        computer.useStateInMemory(state);
        AppModel& model = computer.start();
        SectionContext context{&model, &computer.timers, &computer.clock, {}, {}};
        view = std::make_unique<PlayView>(context, nullptr, PlayMachineServices{&scheduler, &sound, &frames});
        view->resize(popoverSize);
        view->show();
        view->notifyPopoverShown();
        view->activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the test sends its keys to that widget.
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
    }

    // The page goes first, while the model, scheduler, sound and frame clock it was given pointers
    // to still exist.
    void cleanupTestCase() { view.reset(); }

    void tabWalksThePageInReadingOrder()
    {
        QList<QWidget*> expected;
        for (PressButton* choice : view->dailyCard()->choiceButtons())
            expected << choice;
        QCOMPARE(expected.size(), 2);
        expected << view->styleButton() << view->stage();
        for (ZuvdexTile* tile : view->zuvdexCard()->tiles())
            if (tile->isEnabled())
                expected << tile;
        // Two choices, the style button, the stage and five owned stickers make nine. The fixed
        // count keeps a page that lost its tiles from passing with a shorter list.
        QCOMPARE(expected.size(), 9);
        // Every stop is named for assistive technologies.
        for (QWidget* control : expected) {
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(access && !access->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
        }

        expected.first()->setFocus(Qt::TabFocusReason);
        // The list starts from the widget that really has focus, so a first choice that refused it
        // fails the comparison too.
        QList<QWidget*> forward{QApplication::focusWidget()};
        // Nine presses give ten entries; the tenth must be the first control again.
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << QApplication::focusWidget();
        }
        QCOMPARE(forward, expected + QList<QWidget*>{expected.first()});

        QList<QWidget*> backward{QApplication::focusWidget()};
        for (int i = 0; i < expected.size(); ++i) {
            // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward << QApplication::focusWidget();
        }
        QList<QWidget*> reversed(expected.rbegin(), expected.rend());
        // The walk back starts on the first choice, wraps to sticker 7 and ends on the first
        // choice again, which is the last entry of the reversed list.
        QCOMPARE(backward, QList<QWidget*>{expected.first()} + reversed);
    }
};

QTEST_MAIN(PlayKeyboardTest)
#include "tst_play_keyboard.moc"
