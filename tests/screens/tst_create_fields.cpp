// The create form's text fields and keyboard: the phrase field's own Ctrl+A, C, V and X (before any shortcut
// of the window), a pasted line break kept in the text and drawn on one line, Tab through the form with the
// focus ring, and the form through accessibility; the counter's colour at 49 characters and a 1-credit form,
// drawn and probed.
#include "CreateTestKit.h"

#include "kit/FocusRing.h"
#include "kit/FrameClock.h"
#include "kit/PressButton.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"

#include <QAccessible>
#include <QClipboard>
#include <QFontInfo>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace createtest;

namespace {

// A room whose member "me" has `credits`.
CachedState roomWithCredits(qint64 credits)
{
    CachedState state = CachedState::empty();
    RoomSnapshot room;
    room.protocolVersion = 1;
    room.roomCode = QStringLiteral("ABCD2345");
    room.members = {{QStringLiteral("me-account"), QStringLiteral("Robin"), credits},
                    {QStringLiteral("sam-account"), QStringLiteral("Sam"), 6}};
    room.definitions = RorazodovDefinition::defaults();
    state.snapshot = room;
    return state;
}

// The rows of a picture that hold ink darker than the surface.
QList<int> inkedRows(const QImage& picture, const QColor& ink)
{
    QList<int> rows;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                    std::abs(c.blue() - ink.blue()) <
                120) {
                rows.append(y);
                break;
            }
        }
    return rows;
}

bool colorNear(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <
           tolerance;
}

// Whether some pixel of the picture is near the colour.
bool showsColor(const QImage& picture, const QColor& color, int tolerance = 40)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (colorNear(picture.pixelColor(x, y), color, tolerance))
                return true;
    return false;
}

} // namespace

class CreateFieldsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Computer> computer;
    std::unique_ptr<CreateScreen> screen;

    void startScreen(qint64 credits = 6)
    {
        screen.reset();
        computer = std::make_unique<Computer>();
        computer->useStateInMemory(roomWithCredits(credits));
        computer->keychain = offlineCredentials();
        computer->start();
        screen = std::make_unique<CreateScreen>(*computer->model, &computer->timers);
        screen->root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen->root.get()));
    }

private Q_SLOTS:
    void initTestCase() { screentest::setLook(ColorScheme::light); }
    void cleanup()
    {
        screen.reset();
        computer.reset();
    }

    // The title shows in the title step's own design, the rounded one; the line under it in the standard.
    void theTitleIsRounded()
    {
        startScreen();
        QLabel* title = nullptr;
        QLabel* subtitle = nullptr;
        for (QLabel* label : screen->root->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Bottle a feeling"))
                title = label;
            if (label->text() == QStringLiteral("Turn an inside joke into a one-tap zuvmotion."))
                subtitle = label;
        }
        QVERIFY(title && subtitle);
        QCOMPARE(QFontInfo(title->font()).family(), fontFamily(FontDesign::rounded));
        QCOMPARE(QFontInfo(title->font()).pixelSize(), 20);
        QCOMPARE(QFontInfo(subtitle->font()).family(), fontFamily(FontDesign::standard));
    }

    void thePhraseFieldHandlesTheEditingShortcuts()
    {
        startScreen();
        PhraseField* field = screen->view()->phraseField();
        // A shortcut of the window on the same keys: the field takes them first.
        QShortcut windowPaste(QKeySequence(QStringLiteral("Ctrl+V")), screen->root.get());
        QShortcut windowSelectAll(QKeySequence(QStringLiteral("Ctrl+A")), screen->root.get());
        QSignalSpy stolenPaste(&windowPaste, &QShortcut::activated);
        QSignalSpy stolenSelectAll(&windowSelectAll, &QShortcut::activated);

        screen->typePhrase(QStringLiteral("tiny zuv"));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(field->selectedText(), QStringLiteral("tiny zuv"));
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("tiny zuv"));
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(field->text(), QString());
        QCOMPARE(screen->view()->form().phrase, QString());
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(screen->view()->form().phrase, QStringLiteral("tiny zuvtiny zuv"));
        QCOMPARE(stolenPaste.size(), 0);
        QCOMPARE(stolenSelectAll.size(), 0);

        // Ctrl+Shift+V is not the field's: it goes the ordinary way, which pastes nothing here.
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(screen->view()->form().phrase, QStringLiteral("tiny zuvtiny zuv"));
    }

    void aPastedLineBreakStaysAndShowsOnOneLine()
    {
        startScreen();
        PhraseField* field = screen->view()->phraseField();
        field->setFocus(Qt::MouseFocusReason);
        QGuiApplication::clipboard()->setText(QStringLiteral("brb\nsnack"));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        // The text goes to the form unchanged; the model cleans it when it creates.
        QCOMPARE(screen->view()->form().phrase, QStringLiteral("brb\nsnack"));
        QCOMPARE(screen->text(QStringLiteral("phraseCounter")), QStringLiteral("9/48"));
        QCOMPARE(field->height(), create_metrics::phraseFieldHeight);
        // Drawn in one line: the ink lies in one band no taller than a line of its font.
        const QImage picture = field->grab().toImage();
        const QList<int> rows = inkedRows(picture, SystemColor::primary.resolve(ColorScheme::light));
        QVERIFY(!rows.isEmpty());
        QVERIFY2(rows.last() - rows.first() < QFontMetrics(field->font()).height(),
                 qPrintable(QStringLiteral("ink from row %1 to %2").arg(rows.first()).arg(rows.last())));
        picture.save(screentest::artifactDir() + QStringLiteral("/create-pasted-line-break.png"));
    }

    void aVeryLongPhraseIsLaidOutPlainly()
    {
        startScreen();
        PhraseField* field = screen->view()->phraseField();
        QVERIFY(field->isShapingText());
        QVERIFY(shapesPhrase(create_metrics::plainLayoutLength - 1));
        QVERIFY(!shapesPhrase(create_metrics::plainLayoutLength));
        field->setFocus(Qt::MouseFocusReason);
        QGuiApplication::clipboard()->setText(QString(32766, u'z'));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(screen->view()->form().phrase.size(), 32766);
        QVERIFY(!field->isShapingText());
        QCOMPARE(screen->text(QStringLiteral("phraseCounter")), QStringLiteral("32766/48"));
        // Typing still works, and a short phrase is shaped again.
        QTest::keyClicks(field, QStringLiteral("a"));
        QCOMPARE(screen->view()->form().phrase.size(), 32767);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("short"));
        QCOMPARE(screen->view()->form().phrase, QStringLiteral("short"));
        QVERIFY(field->isShapingText());
    }

    // Opened, the section has the words field ready for typing: what the person types goes into the message,
    // not to "Back to Send".
    void theSectionOpensOnTheWords()
    {
        startScreen();
        PhraseField* field = screen->view()->phraseField();
        QCOMPARE(screen->view()->initialFocusWidget(), field);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hi"));
        QCOMPARE(field->text(), QStringLiteral("hi"));
    }

    void tabReachesEveryControlWithTheRing()
    {
        startScreen();
        CreateView* view = screen->view();
        view->phraseField()->setFocus(Qt::TabFocusReason);
        QStringList reached;
        for (int i = 0; i < 8; ++i) {
            QWidget* focus = QApplication::focusWidget();
            reached << (focus ? focus->objectName() : QStringLiteral("none"));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        for (const QString& name : {QStringLiteral("phraseField"), QStringLiteral("segment-0"),
                                    QStringLiteral("emojiField"), QStringLiteral("createButton")})
            QVERIFY2(reached.contains(name), qPrintable(reached.join(u' ')));
        QVERIFY(reached.indexOf(QStringLiteral("phraseField")) <
                reached.indexOf(QStringLiteral("emojiField")));

        // The emoji field shows the kit's ring when reached with the keyboard, and none after a click.
        EmojiField* field = view->emojiField();
        field->setFocus(Qt::TabFocusReason);
        // The ring is the "them" blue just inside the field's edge, within its halo.
        const auto edge = [field] {
            const QImage picture = field->grab().toImage();
            return picture.pixelColor(int(focus_ring::gap + focus_ring::haloWidth + focus_ring::width / 2),
                                      picture.height() / 2);
        };
        const QColor withRing = edge();
        QVERIFY2(withRing.blue() > withRing.red() + 30, qPrintable(withRing.name()));
        view->phraseField()->setFocus(Qt::MouseFocusReason);
        field->setFocus(Qt::MouseFocusReason);
        const QColor withoutRing = edge();
        QVERIFY2(withoutRing.blue() < withoutRing.red() + 30, qPrintable(withoutRing.name()));
    }

    // In a popover at its shortest the back row scrolls with the form, so the whole section is the form's
    // page; Shift+Tab from the words still reaches it, in sight. Back at the full height it stays above the
    // scrolled form again.
    void aShortSectionScrollsTheBackRowWithTheForm()
    {
        startScreen();
        CreateView* view = screen->view();
        QWidget* back = screen->find(QStringLiteral("backToSend"));
        QVERIFY(back);
        QWidget* page = view->scroller()->widget();
        QVERIFY(!page->isAncestorOf(back));
        QCOMPARE(back->mapTo(view, QPoint(0, back->height())).y(), view->scroller()->y());

        screen->root->resize(screentest::popoverSize.width(), 300);
        QCoreApplication::processEvents();
        QVERIFY(page->isAncestorOf(back));
        QVERIFY(back->isVisible());
        QCOMPARE(view->scroller()->geometry(), view->rect());
        view->phraseField()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view->phraseField(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), back);
        const QRect inView(back->mapTo(view->scroller()->viewport(), QPoint()), back->size());
        QVERIFY2(view->scroller()->viewport()->rect().contains(inView),
                 qPrintable(QStringLiteral("%1,%2").arg(inView.top()).arg(inView.bottom())));

        screen->root->resize(screentest::popoverSize);
        QCoreApplication::processEvents();
        QVERIFY(!page->isAncestorOf(back));
        QVERIFY(back->isVisible());
        QCOMPARE(QApplication::focusWidget(), back);
        QCOMPARE(back->mapTo(view, QPoint(0, back->height())).y(), view->scroller()->y());
    }

    void theFormThroughAccessibility()
    {
        startScreen();
        CreateView* view = screen->view();
        screen->typePhrase(QStringLiteral("brb"));
        screen->typeEmoji(QStringLiteral("🥨"));
        QAccessibleInterface* phrase = QAccessible::queryAccessibleInterface(view->phraseField());
        QCOMPARE(phrase->text(QAccessible::Name), QStringLiteral("THE WORDS"));
        QCOMPARE(phrase->role(), QAccessible::EditableText);
        QAccessibleInterface* emoji = QAccessible::queryAccessibleInterface(view->emojiField());
        QCOMPARE(emoji->text(QAccessible::Name), QStringLiteral("Choose one emoji"));
        QCOMPARE(emoji->text(QAccessible::Value), QStringLiteral("🥨"));
        QAccessibleInterface* segment =
            QAccessible::queryAccessibleInterface(view->artworkPicker()->segmentButton(1));
        QCOMPARE(segment->role(), QAccessible::RadioButton);
        QCOMPARE(segment->text(QAccessible::Name), QStringLiteral("Image"));
        QAccessibleInterface* create = QAccessible::queryAccessibleInterface(view->createButton());
        QCOMPARE(create->text(QAccessible::Name), QStringLiteral("Create for 2 credits"));
        QVERIFY(create->actionInterface());
        create->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Offline, the emoji creation is queued; the form starts again.
        QCOMPARE(toastText(*computer->model), QStringLiteral("Creation queued"));
        QCOMPARE(view->form().phrase, QString());
        QCOMPARE(computer->model->spendableCredits(), 4);
    }

    void thePreviewArrivesAndLeavesWithAScaledFade()
    {
        SystemAppearance appearance = KitEnvironment::shared().appearance();
        appearance.reduceMotion = false;
        KitEnvironment::shared().setAppearance(appearance);
        double time = 100;
        FrameClock frames;
        frames.setTimeSource([&time] { return time; });
        frames.setManual(true);
        computer = std::make_unique<Computer>();
        computer->useStateInMemory(roomWithCredits(6));
        computer->keychain = offlineCredentials();
        computer->start();
        screen = std::make_unique<CreateScreen>(*computer->model, &computer->timers, &frames);
        CreateView* view = screen->view();
        const auto step = [&](double seconds) {
            time += seconds;
            frames.advance();
        };
        QVERIFY(!view->previewCard()->isVisible());
        screen->typePhrase(QStringLiteral("a"));
        QVERIFY(view->previewCard()->isVisible());
        QCOMPARE(view->previewRow()->pose(), (PreviewPose{0, create_motion::previewStartScale}));
        step(0.06);
        const PreviewPose midway = view->previewRow()->pose();
        QVERIFY2(midway.opacity > 0.2 && midway.opacity < 1, qPrintable(QString::number(midway.opacity)));
        QVERIFY(midway.scale > create_motion::previewStartScale && midway.scale < 1);
        step(0.2);
        QCOMPARE(view->previewRow()->pose(), (PreviewPose{1, 1}));

        // Emptied, it fades away and then leaves the layout.
        view->phraseField()->clear();
        QVERIFY(view->previewCard()->isVisible());
        step(0.06);
        QVERIFY(view->previewRow()->pose().opacity < 1);
        QVERIFY(view->previewCard()->isVisible());
        step(0.2);
        QVERIFY(!view->previewCard()->isVisible());
        screentest::setLook(ColorScheme::light);
    }

    void thePreviewOnlyFadesUnderReducedMotion()
    {
        QCOMPARE(previewPose(0.5, true), (PreviewPose{0.5, 1}));
        QCOMPARE(previewPose(0, false), (PreviewPose{0, create_motion::previewStartScale}));
        QCOMPARE(previewPose(1, false), (PreviewPose{1, 1}));
        const CardLook faded = fadedCardLook(SoftCard{11}.look(), 0.5);
        QCOMPARE(faded.fill.opacity, SoftCard{11}.look().fill.opacity * 0.5);
        QCOMPARE(faded.shadow.color.opacity, SoftCard{11}.look().shadow.color.opacity * 0.5);
    }

    void onlyTheLatestPickedImageLands()
    {
        startScreen();
        CreateView* view = screen->view();
        QVERIFY(screen->chooseSegment(VisualChoice::image));
        QTemporaryDir files;
        const QString first = files.filePath(QStringLiteral("first.png"));
        const QString second = files.filePath(QStringLiteral("second.png"));
        QImage red(1200, 900, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(first));
        QImage blue(20, 10, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QVERIFY(blue.save(second));
        QSignalSpy finished(view, &CreateView::imageImportFinished);

        view->importImage(first);
        // Busy until it is prepared: the button waits, and so does the create button.
        QVERIFY(view->isPreparingImage());
        QVERIFY(!view->imageButton()->isEnabled());
        QVERIFY(!view->createButton()->isEnabled());
        view->importImage(second);
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!view->isPreparingImage());
        // Whichever finished first, the earlier pick's result was dropped.
        QVERIFY(view->form().imageData);
        QCOMPARE(QImage::fromData(*view->form().imageData).size(), QSize(20, 10));
        // Both preparations over and their results delivered: still one.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(QImage::fromData(*view->form().imageData).size(), QSize(20, 10));
        QVERIFY(view->imageButton()->isEnabled());
        QCOMPARE(view->imageButton()->text(), QStringLiteral("Choose another…"));
    }

    void theCounterTurnsAt49()
    {
        startScreen();
        CreateView* view = screen->view();
        screen->typePhrase(QString(48, u'z'));
        QCOMPARE(screen->text(QStringLiteral("phraseCounter")), QStringLiteral("48/48"));
        const QColor attention = ZuvColor::attention.resolve(ColorScheme::light);
        QVERIFY(!showsColor(view->counter()->grab().toImage(), attention, 30));
        QTest::keyClicks(view->phraseField(), QStringLiteral("z"));
        QCOMPARE(screen->text(QStringLiteral("phraseCounter")), QStringLiteral("49/48"));
        QVERIFY(showsColor(view->counter()->grab().toImage(), attention, 60));
        screentest::snapshot(screen->root.get(), QStringLiteral("create-49-of-48"));
    }

    void oneCreditIsGreyAndOutOfReach()
    {
        startScreen(1);
        CreateView* view = screen->view();
        QCOMPARE(screen->text(QStringLiteral("creditsLabel")), QStringLiteral("1 credits"));
        QVERIFY(!view->createButton()->isEnabled());
        QCOMPARE(view->createButton()->tint(), PrimaryTint::gray);
        const QImage button = view->createButton()->grab().toImage();
        const QColor middle = button.pixelColor(8, button.height() / 2);
        // Grey, not coral: the channels stay close to one another.
        QVERIFY2(std::abs(middle.red() - middle.blue()) < 40,
                 qPrintable(QStringLiteral("%1").arg(middle.name())));
        screentest::snapshot(screen->root.get(), QStringLiteral("create-one-credit"));
    }
};

QTEST_MAIN(CreateFieldsTest)
#include "tst_create_fields.moc"
