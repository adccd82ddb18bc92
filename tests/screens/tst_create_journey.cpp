// Two paired computers on the loopback backend, the creator driving the create form as a person would: an
// emoji zuvmotion chosen in the picker and created, refusals that leave the form as it was, an image
// zuvmotion from a large rotated photo prepared off the main thread and uploaded, the import errors, and a
// section switch in the middle of an upload. The partner finds the creations in the launcher. The steps run
// in order and build on one another (each creation spends 2 of the 6 starting credits).
#include "CreateTestKit.h"

#include "../media/ImageFixtures.h"

#include "model/DefinitionText.h"
#include "screens/create/EmojiPicker.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace createtest;

namespace {

std::optional<RorazodovDefinition> definitionWithText(const AppModel& model, const QString& text)
{
    for (const RorazodovDefinition& definition : model.definitions())
        if (definition.text == text)
            return definition;
    return std::nullopt;
}

} // namespace

// Ada and Bo, their computers and the backend are the test's own members.
class CreateJourneyTest : public QObject, ConnectedPair
{
    Q_OBJECT

    std::unique_ptr<CreateScreen> screen;
    QTemporaryDir files;

    QList<QJsonObject> createFrames()
    {
        return backend.receivedFrames(pair.creator.id, QStringLiteral("createTemplate"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        screentest::setLook(ColorScheme::light);
        QVERIFY2(startPair(), qPrintable(backend.errorString()));
        screen = std::make_unique<CreateScreen>(*ada->model);
    }

    void cleanupTestCase()
    {
        screen.reset();
        QVERIFY(stopPair());
    }

    void aNewFormOffersACreation()
    {
        CreateView* view = screen->view();
        QVERIFY(view);
        QCOMPARE(ada->model->spendableCredits(), 6);
        QCOMPARE(screen->text(QStringLiteral("creditsLabel")), QStringLiteral("6 credits"));
        QCOMPARE(screen->text(QStringLiteral("economyText")),
                 QStringLiteral("When Bo uses your creation, you earn a credit at 1, 5, and 15 uses."));
        QCOMPARE(screen->text(QStringLiteral("phraseCounter")), QStringLiteral("0/48"));
        QVERIFY(!view->previewCard()->isVisible());
        QCOMPARE(view->artworkPicker()->selectedIndex(), 0);
        QVERIFY(view->emojiField()->isVisible());
        QVERIFY(view->emojiField()->showsPlaceholder());
        QVERIFY(!view->imageButton()->isVisible());
        QVERIFY(view->createButton()->isEnabled());
        QCOMPARE(view->createButton()->tint(), PrimaryTint::coral);
        QCOMPARE(view->createButton()->title(), QStringLiteral("Create for 2 credits"));
        // The back row leads to the send section's launcher.
        QVERIFY(screen->find<QAbstractButton>(QStringLiteral("backToSend")));
        screentest::snapshot(screen->root.get(), QStringLiteral("create-new-form"));
    }

    // What was typed and picked stays while the application runs: a switch to another section, a closed
    // popover, a new form view lose nothing, until the person empties the form.
    void aDraftSurvivesASlip()
    {
        CreateView* view = screen->view();
        screen->typePhrase(QStringLiteral("kept for later"));
        // The emoji by keyboard: Ctrl+. opens the picker on its search, Enter takes the first match.
        view->emojiField()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view->emojiField(), Qt::Key_Period, Qt::ControlModifier);
        EmojiPickerSheet* picker = view->emojiPicker();
        QVERIFY(picker);
        QTRY_VERIFY(picker->searchField()->hasFocus());
        QTest::keyClicks(picker->searchField(), QStringLiteral("pretzel"));
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        QTRY_VERIFY(!view->emojiPicker());
        QCOMPARE(view->emojiField()->value(), QStringLiteral("🥨"));

        // A slip: the Send tab, the popover closed and opened again, back to create.
        const QPointer<CreateView> before(view);
        QVERIFY(screentest::click(screen->root.get(), QStringLiteral("tab-send")));
        QCOMPARE(ada->model->selectedSection(), AppSection::send);
        screen->root->popoverHidden();
        screen->root->hide();
        QTRY_VERIFY(!before);
        screen->root->show();
        screen->root->popoverShown();
        CreateView* again = screen->view();
        QVERIFY(again);
        QCOMPARE(again->phraseField()->text(), QStringLiteral("kept for later"));
        QCOMPARE(again->emojiField()->value(), QStringLiteral("🥨"));
        QCOMPARE(again->form().phrase, QStringLiteral("kept for later"));
        QVERIFY(again->previewCard()->isVisible());

        // Emptied by the person, it is gone for good.
        again->phraseField()->clear();
        screen->clearEmoji();
        QCOMPARE(again->emojiField()->value(), QString());
        QCOMPARE(ada->model->createDraft().form().phrase, QString());
        QCOMPARE(ada->model->createDraft().form().emoji, QString());
        ada->model->setSelectedSection(AppSection::home);
        QCOMPARE(screen->view()->phraseField()->text(), QString());
    }

    void aPictureBeingPreparedWhenThePersonLeavesIsKept()
    {
        QVERIFY(screen->chooseSegment(VisualChoice::image));
        const QString path = files.filePath(QStringLiteral("left-behind.png"));
        ImageFixtures::writeFile(path, ImageFixtures::encoded(ImageFixtures::halves({64, 48}), "png"));
        // The preparation waits behind a busy pool of its own until the form's view is gone.
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        QSemaphore release;
        pool.start([&release] { release.acquire(); });
        ada->model->createDraft().setPreparationPool(&pool);
        const auto restore = qScopeGuard([&] {
            release.release();
            pool.waitForDone();
            ada->model->createDraft().setPreparationPool(nullptr);
        });
        screen->pickedFile = path;
        QVERIFY(screen->click(QStringLiteral("chooseImage")));
        QVERIFY(screen->view()->isPreparingImage());

        const QPointer<CreateView> before(screen->view());
        QVERIFY(screentest::click(screen->root.get(), QStringLiteral("tab-home")));
        QTRY_VERIFY(!before);
        release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!ada->model->createDraft().isPreparingImage(), networkWaitMs);
        QVERIFY(ada->model->createDraft().form().imageData);

        ada->model->setSelectedSection(AppSection::create);
        CreateView* again = screen->view();
        QVERIFY(again);
        QCOMPARE(again->form().visualChoice, VisualChoice::image);
        QVERIFY(again->thumbnail()->isVisible());
        QCOMPARE(again->imageButton()->text(), QStringLiteral("Choose another…"));

        // Back to an empty form, and no dialog counted, for the steps that follow.
        ada->model->createDraft().setForm(CreateForm::fresh());
        screen->dialogs = 0;
    }

    void anEmojiZuvmotionIsCreated()
    {
        CreateView* view = screen->view();
        screen->typePhrase(QStringLiteral("  brb   snack "));
        // Counted as the model will check it: cleaned.
        QCOMPARE(screen->text(QStringLiteral("phraseCounter")), QStringLiteral("9/48"));
        QVERIFY(view->previewCard()->isVisible());
        // The emoji through the picker: a click on the field, a search, a click on the match.
        EmojiField* field = view->emojiField();
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        EmojiPickerSheet* picker = view->emojiPicker();
        QVERIFY(picker);
        QTRY_VERIFY(picker->isVisible());
        QTest::keyClicks(picker->searchField(), QStringLiteral("pretzel"));
        QCOMPARE(picker->grid()->emojiAt(0), QStringLiteral("🥨"));
        const QRectF cell = picker->grid()->gridLayout().cells.front();
        QTest::mouseClick(picker->grid(), Qt::LeftButton, {}, cell.center().toPoint());
        QTRY_VERIFY(!view->emojiPicker());
        QCOMPARE(view->form().emoji, QStringLiteral("🥨"));
        QCOMPARE(view->previewRow()->content().emoji, QStringLiteral("🥨"));
        screentest::snapshot(screen->root.get(), QStringLiteral("create-filled-form"));

        QVERIFY(screen->click(QStringLiteral("createButton")));
        // At once: the credits drop, the toast tells, and the form is new again.
        QCOMPARE(screen->text(QStringLiteral("creditsLabel")), QStringLiteral("4 credits"));
        QCOMPARE(toastText(*ada->model), QStringLiteral("Creating zuvmotion…"));
        QCOMPARE(view->phraseField()->text(), QString());
        QCOMPARE(view->emojiField()->value(), QString());
        QCOMPARE(view->form().visualChoice, VisualChoice::emoji);
        QTRY_VERIFY(!view->previewCard()->isVisible()); // it fades out
        // The creation took the draft: a new visit starts empty.
        QCOMPARE(ada->model->createDraft().form().phrase, QString());
        ada->model->setSelectedSection(AppSection::home);
        view = screen->view();
        QCOMPARE(view->phraseField()->text(), QString());
        QCOMPARE(view->emojiField()->value(), QString());

        QTRY_COMPARE_WITH_TIMEOUT(createFrames().size(), 1, networkWaitMs);
        QCOMPARE(createFrames().at(0).value(QStringLiteral("text")).toString(), QStringLiteral("brb snack"));
        QCOMPARE(createFrames().at(0).value(QStringLiteral("emoji")).toString(), QStringLiteral("🥨"));
        QTRY_VERIFY_WITH_TIMEOUT(definitionWithText(*bo->model, QStringLiteral("brb snack")), networkWaitMs);
        QCOMPARE(definitionWithText(*bo->model, QStringLiteral("brb snack"))->emoji, QStringLiteral("🥨"));
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(ada->model->spendableCredits(), 4);
    }

    void aRefusalLeavesTheFormAsItWas_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("toast");
        QTest::newRow("blank phrase")
            << QStringLiteral("   ") << QStringLiteral("🥨") << QStringLiteral("0/48")
            << QStringLiteral("Keep the phrase between 1 and 48 characters");
        QTest::newRow("existing") << QStringLiteral("BRB snack") << QStringLiteral("🥨")
                                  << QStringLiteral("9/48")
                                  << QStringLiteral("That zuvmotion already exists");
        QTest::newRow("letter for emoji")
            << QStringLiteral("tiny") << QStringLiteral("a") << QStringLiteral("4/48")
            << QStringLiteral("Choose exactly one emoji");
    }

    void aRefusalLeavesTheFormAsItWas()
    {
        QFETCH(QString, phrase);
        QFETCH(QString, emoji);
        QFETCH(QString, counter);
        QFETCH(QString, toast);
        CreateView* view = screen->view();
        view->phraseField()->clear();
        screen->typePhrase(phrase);
        screen->typeEmoji(emoji);
        QCOMPARE(screen->text(QStringLiteral("phraseCounter")), counter);
        const CreateForm before = view->form();
        const int framesBefore = int(createFrames().size());

        QVERIFY(screen->click(QStringLiteral("createButton")));
        QCOMPARE(toastText(*ada->model), toast);
        QCOMPARE(view->form(), before);
        QCOMPARE(view->phraseField()->text(), phrase);
        QCOMPARE(view->emojiField()->value(), emoji);
        QCOMPARE(screen->text(QStringLiteral("creditsLabel")), QStringLiteral("4 credits"));
        QVERIFY(ada->model->state().pendingActions.isEmpty());
        QCOMPARE(int(createFrames().size()), framesBefore);
        screen->clearEmoji();
    }

    void anImageZuvmotionIsCreatedFromARotatedPhoto()
    {
        CreateView* view = screen->view();
        view->phraseField()->clear();
        screen->typePhrase(QStringLiteral("tiny zuv capacity"));
        screen->typeEmoji(QStringLiteral("🫠"));
        QVERIFY(screen->chooseSegment(VisualChoice::image));
        QVERIFY(!view->emojiField()->isVisible());
        QVERIFY(view->imageButton()->isVisible());
        QCOMPARE(view->imageButton()->text(), QStringLiteral("Choose image…"));
        // No image yet: the button is out of reach, though the credits are enough.
        QVERIFY(!view->createButton()->isEnabled());
        QCOMPARE(view->createButton()->tint(), PrimaryTint::coral);

        // A 4000 × 3000 photo whose tag says it is turned a quarter to the right.
        const QString path = files.filePath(QStringLiteral("photo.jpg"));
        ImageFixtures::writeFile(path,
                                 ImageFixtures::withOrientation(
                                     ImageFixtures::encoded(ImageFixtures::halves({4000, 3000}), "jpg"), 6));
        screen->pickedFile = path;
        QVERIFY(screen->click(QStringLiteral("chooseImage")));
        QCOMPARE(screen->dialogs, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isPreparingImage(), networkWaitMs);
        QVERIFY(view->form().imageData);
        const QImage prepared = QImage::fromData(*view->form().imageData);
        QCOMPARE(prepared.size(), QSize(384, 512));
        QVERIFY(view->thumbnail()->isVisible());
        // Upright: the photo's left half (red) is on top once turned, its right half (blue) below.
        const QImage thumbnail = view->thumbnail()->grab().toImage();
        QVERIFY(ImageFixtures::isNear(thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 4),
                                      ImageFixtures::red, 40));
        QVERIFY(ImageFixtures::isNear(thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() * 3 / 4),
                                      ImageFixtures::blue, 40));
        QVERIFY(view->createButton()->isEnabled());
        QVERIFY(view->previewRow()->content().showsImage);
        screentest::snapshot(screen->root.get(), QStringLiteral("create-image-chosen"));

        // Switching keeps everything: the emoji under the emoji choice, the image under the image choice.
        QVERIFY(screen->chooseSegment(VisualChoice::emoji));
        QCOMPARE(view->emojiField()->value(), QStringLiteral("🫠"));
        QVERIFY(!view->previewRow()->content().showsImage);
        QVERIFY(view->previewCard()->isVisible());
        QVERIFY(screen->chooseSegment(VisualChoice::image));
        QVERIFY(view->form().imageData);

        const QString requestID = view->form().imageUploadRequestID;
        QCOMPARE(requestID.size(), 36);
        QVERIFY(screen->click(QStringLiteral("createButton")));
        QVERIFY(ada->model->isUploadingImage());
        QVERIFY(!view->createButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!view->form().imageData, networkWaitMs);
        QCOMPARE(toastText(*ada->model), QStringLiteral("Creating zuvmotion…"));
        QCOMPARE(view->form().phrase, QString());
        QCOMPARE(view->form().visualChoice, VisualChoice::emoji);
        QVERIFY(view->form().imageUploadRequestID != requestID);
        QCOMPARE(screen->text(QStringLiteral("creditsLabel")), QStringLiteral("2 credits"));

        QTRY_COMPARE_WITH_TIMEOUT(createFrames().size(), 2, networkWaitMs);
        const QJsonObject frame = createFrames().at(1);
        QCOMPARE(frame.value(QStringLiteral("text")).toString(), QStringLiteral("tiny zuv capacity"));
        // The action's request id is the upload's idempotency key (the backend refuses a creation otherwise).
        QCOMPARE(frame.value(QStringLiteral("requestID")).toString(), requestID);
        const QString imageID = frame.value(QStringLiteral("imageID")).toString();
        QVERIFY(!imageID.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(definitionWithText(*bo->model, QStringLiteral("tiny zuv capacity")),
                                 networkWaitMs);
        QCOMPARE(definitionWithText(*bo->model, QStringLiteral("tiny zuv capacity"))
                     ->image.value_or(RorazodovImage{})
                     .id,
                 imageID);
        QVERIFY(definitionWithText(*bo->model, QStringLiteral("brb snack")));
    }

    void aFileThatCannotBeUsedGivesTheKitsMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("message");
        QTest::newRow("text named .png")
            << QStringLiteral("notes.png") << QByteArray("just some words\n") << qint64(0)
            << QStringLiteral("That file is not a supported image.");
        QTest::newRow("too large") << QStringLiteral("huge.jpg")
                                   << ImageFixtures::encoded(ImageFixtures::halves({64, 48}), "jpg")
                                   << qint64(25 * 1024 * 1024 + 1)
                                   << QStringLiteral("Choose an image smaller than 25 MB.");
    }

    void aFileThatCannotBeUsedGivesTheKitsMessage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, size);
        QFETCH(QString, message);
        CreateView* view = screen->view();
        QVERIFY(screen->chooseSegment(VisualChoice::image));
        // A good picture first: the failed import drops it.
        const QString good = files.filePath(QStringLiteral("good.png"));
        ImageFixtures::writeFile(good,
                                 ImageFixtures::encoded(ImageFixtures::halfTransparent({40, 40}), "png"));
        view->importImage(good);
        QTRY_VERIFY(view->form().imageData.has_value());

        const QString path = files.filePath(name);
        ImageFixtures::writeFile(path, bytes);
        if (size > 0)
            ImageFixtures::resizeFile(path, size);
        screen->pickedFile = path;
        QVERIFY(screen->click(QStringLiteral("chooseImage")));
        QTRY_VERIFY_WITH_TIMEOUT(!view->isPreparingImage(), networkWaitMs);
        QVERIFY(!view->form().imageData);
        QCOMPARE(view->form().imageError, message);
        QVERIFY(view->imageErrorLabel()->isVisible());
        QCOMPARE(view->imageErrorLabel()->text(), message);
        // In the attention colour.
        const QImage label = view->imageErrorLabel()->grab().toImage();
        const QColor attention = ZuvColor::attention.resolve(ColorScheme::light);
        bool inked = false;
        for (int y = 0; y < label.height() && !inked; ++y)
            for (int x = 0; x < label.width() && !inked; ++x)
                inked = ImageFixtures::isNear(label.pixelColor(x, y), attention, 30);
        QVERIFY(inked);
        QVERIFY(!view->thumbnail()->isVisible());
        QVERIFY(!view->createButton()->isEnabled());
        screentest::snapshot(screen->root.get(), QStringLiteral("create-import-error"));
        // Only the image choice shows the message.
        QVERIFY(screen->chooseSegment(VisualChoice::emoji));
        QVERIFY(!view->imageErrorLabel()->isVisible());
        QCOMPARE(view->form().imageError, message);
    }

    void leavingDuringAnUploadLosesNothing()
    {
        CreateView* view = screen->view();
        view->phraseField()->clear();
        screen->typePhrase(QStringLiteral("mid flight"));
        QVERIFY(screen->chooseSegment(VisualChoice::image));
        const QString path = files.filePath(QStringLiteral("small.png"));
        ImageFixtures::writeFile(path, ImageFixtures::encoded(ImageFixtures::halves({80, 60}), "png"));
        view->importImage(path);
        QTRY_VERIFY(view->form().imageData.has_value());
        const QPointer<CreateView> guard(view);
        QVERIFY(screen->click(QStringLiteral("createButton")));
        QVERIFY(ada->model->isUploadingImage());
        // Another section replaces the form while the upload runs; the view goes.
        ada->model->setSelectedSection(AppSection::send);
        QTRY_VERIFY(!guard);
        QTRY_VERIFY_WITH_TIMEOUT(!ada->model->isUploadingImage(), networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(createFrames().size(), 3, networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(definitionWithText(*bo->model, QStringLiteral("mid flight")), networkWaitMs);

        // Out of credits: a new form is grey and out of reach.
        QTRY_COMPARE_WITH_TIMEOUT(ada->model->spendableCredits(), 0, networkWaitMs);
        CreateView* fresh = screen->view();
        QVERIFY(fresh && fresh != guard);
        QCOMPARE(screen->text(QStringLiteral("creditsLabel")), QStringLiteral("0 credits"));
        QVERIFY(!fresh->createButton()->isEnabled());
        QCOMPARE(fresh->createButton()->tint(), PrimaryTint::gray);
        QCOMPARE(fresh->form().phrase, QString());
    }
};

QTEST_MAIN(CreateJourneyTest)
#include "tst_create_journey.moc"
