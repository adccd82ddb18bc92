// The create form's rules without widgets: the counter, the create button, the preview, the emoji field's one
// character, what a finished image creation clears, the keys the two fields handle themselves, and where the
// back row goes in a short section.
#include "screens/create/CreateRules.h"
#include "screens/create/CreateWidgets.h"

#include "model/DefinitionText.h"

#include <QTest>

// Checks the create form's rules as plain function calls against tables of inputs and expected
// results. A slot whose name ends in _data fills the table, then Qt Test runs the slot of the same
// name once for each row, and QFETCH reads the columns by name. Column names and types must
// therefore agree between the two slots, and a row must stream its values in the order the columns
// were added. Tests that need a filled form get it from formWith. No test leaves state for
// another, so their order does not matter. The metatype declarations let these types be table
// columns.
Q_DECLARE_METATYPE(VisualChoice)
Q_DECLARE_METATYPE(PrimaryTint)
Q_DECLARE_METATYPE(std::optional<EditCommand>)

namespace {

// Starts from CreateForm::fresh() so that the form also carries an upload request ID, which the
// tests of a finished image creation compare. The phrase and emoji are stored exactly as given,
// without trimming or cutting.
CreateForm formWith(const QString& phrase, const QString& emoji, VisualChoice choice, bool image)
{
    CreateForm form = CreateForm::fresh();
    form.phrase = phrase;
    form.emoji = emoji;
    form.visualChoice = choice;
    // The bytes are only a marker for a chosen image and do not decode as one. That is enough here
    // because previewContent is told separately whether the image decoded.
    if (image)
        form.imageData = QByteArray("png bytes");
    return form;
}

} // namespace

// Qt Test finds the private slots through the meta-object, so a new test needs only a slot here,
// plus a _data slot if it is table driven. There is no init or cleanup: each test builds its own
// values.
class CreateRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The count is taken after the phrase is tidied, not from the raw input, so the text may show
    // a smaller number than the user typed. Each row gives the raw phrase, the text shown and
    // whether it is over the limit.
    void counterCountsWhatTheModelChecks_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("overLimit");
        QTest::newRow("new form") << QString() << QStringLiteral("0/48") << false;
        QTest::newRow("only spaces") << QStringLiteral("   ") << QStringLiteral("0/48") << false;
        // The outer spaces go and the inner run becomes one space, which leaves "brb snack": 3 + 1
        // + 5 = 9.
        QTest::newRow("runs collapse") << QStringLiteral("  brb   snack ") << QStringLiteral("9/48") << false;
        QTest::newRow("line break is a space") << QStringLiteral("a\nb") << QStringLiteral("3/48") << false;
        // The limit is inclusive: 48 characters still pass and 49 do not. The number is not capped
        // at the limit, so the next row reads 49/48.
        QTest::newRow("48") << QString(48, u'x') << QStringLiteral("48/48") << false;
        QTest::newRow("49") << QString(49, u'x') << QStringLiteral("49/48") << true;
        // The model drops the joiners of a family emoji from a phrase: four people are left.
        QTest::newRow("family loses its joiners")
            << QStringLiteral("👨‍👩‍👧‍👦") << QStringLiteral("4/48") << false;
        // A flag is a pair of regional indicators, each a surrogate pair in UTF-16. These two
        // flags take 8 QChars but count as 2, so QString::size() would give the wrong number.
        QTest::newRow("flags are one each") << QStringLiteral("🇫🇷🇯🇵") << QStringLiteral("2/48") << false;
    }

    void counterCountsWhatTheModelChecks()
    {
        QFETCH(QString, phrase);
        QFETCH(QString, text);
        QFETCH(bool, overLimit);
        const PhraseCounter counter = phraseCounter(phrase);
        QCOMPARE(counter.text(), text);
        QCOMPARE(counter.overLimit, overLimit);
    }

    // characterCount and characters must split a text in the same way. If they drifted apart, a
    // count could disagree with the characters actually cut from the same text. The rows hold
    // sequences in which one visible character spans several code points.
    void characterCountMatchesTheCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("letters") << QStringLiteral("brb snack");
        QTest::newRow("family") << QStringLiteral("👨‍👩‍👧‍👦 ok");
        QTest::newRow("flags and tones") << QStringLiteral("🇫🇷👋🏽1️⃣");
        QTest::newRow("combining marks") << QStringLiteral("éä");
    }

    void characterCountMatchesTheCharacters()
    {
        QFETCH(QString, text);
        QCOMPARE(DefinitionText::characterCount(text), DefinitionText::characters(text).size());
    }

    // Two things are checked apart: whether the button can be pressed and its tint. Gray appears
    // only in the rows with too few credits; the other disabled rows stay coral.
    void createButton_data()
    {
        QTest::addColumn<qint64>("credits");
        QTest::addColumn<bool>("uploading");
        QTest::addColumn<VisualChoice>("choice");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("preparing");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<PrimaryTint>("tint");
        QTest::newRow("2 credits, emoji")
            << qint64(2) << false << VisualChoice::emoji << false << false << true << PrimaryTint::coral;
        // One credit is still too few. Together with the row above, this fixes the threshold at 2.
        QTest::newRow("1 credit") << qint64(1) << false << VisualChoice::emoji << false << false << false
                                  << PrimaryTint::gray;
        QTest::newRow("0 credits") << qint64(0) << false << VisualChoice::emoji << false << false << false
                                   << PrimaryTint::gray;
        QTest::newRow("uploading") << qint64(6) << true << VisualChoice::emoji << false << false << false
                                   << PrimaryTint::coral;
        QTest::newRow("image choice, no image")
            << qint64(6) << false << VisualChoice::image << false << false << false << PrimaryTint::coral;
        QTest::newRow("image choice, image")
            << qint64(6) << false << VisualChoice::image << true << false << true << PrimaryTint::coral;
        // An image already in the form does not help while another is being prepared, so the old
        // picture cannot be submitted in place of the new one.
        QTest::newRow("image choice, preparing another")
            << qint64(6) << false << VisualChoice::image << true << true << false << PrimaryTint::coral;
        // Preparing blocks only the image choice. With the emoji choice the same flag leaves the
        // button enabled.
        QTest::newRow("emoji choice while preparing")
            << qint64(6) << false << VisualChoice::emoji << false << true << true << PrimaryTint::coral;
    }

    void createButton()
    {
        QFETCH(qint64, credits);
        QFETCH(bool, uploading);
        QFETCH(VisualChoice, choice);
        QFETCH(bool, image);
        QFETCH(bool, preparing);
        QFETCH(bool, enabled);
        QFETCH(PrimaryTint, tint);
        // An empty phrase or emoji never disables it: the model says what is missing.
        const CreateButtonState state =
            createButtonState(credits, uploading, formWith({}, {}, choice, image), preparing);
        QCOMPARE(state.enabled, enabled);
        QCOMPARE(state.tint, tint);
    }

    // There is no preview until the form holds a phrase, an emoji or an image. Once one is there,
    // the missing parts are filled in: a bubble emoji for the emoji and a fixed sentence for the
    // phrase.
    void preview_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<VisualChoice>("choice");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("showsImage");
        QTest::addColumn<QString>("shownEmoji");
        QTest::addColumn<QString>("text");
        // The last three columns are unused in this row, because the test returns as soon as it
        // has seen that there is no content.
        QTest::newRow("new form") << QString() << QString() << VisualChoice::emoji << false << false << false
                                  << QString() << QString();
        QTest::newRow("phrase only") << QStringLiteral("hi") << QString() << VisualChoice::emoji << false
                                     << true << false << QStringLiteral("🫧") << QStringLiteral("hi");
        QTest::newRow("emoji only") << QString() << QStringLiteral("🥨") << VisualChoice::emoji << false
                                    << true << false << QStringLiteral("🥨")
                                    << QStringLiteral("your zuvmotion preview");
        QTest::newRow("image, image choice")
            << QString() << QString() << VisualChoice::image << true << true << true << QStringLiteral("🫧")
            << QStringLiteral("your zuvmotion preview");
        // An image makes the preview appear even when the emoji choice is selected, but the
        // picture is not shown. The fallback emoji stands in its place.
        QTest::newRow("image, emoji choice")
            << QString() << QString() << VisualChoice::emoji << true << true << false
            << QStringLiteral("🫧") << QStringLiteral("your zuvmotion preview");
        // The preview looks at the raw phrase, unlike the counter: two spaces count as 0 there,
        // yet here they are text and keep the placeholder away.
        QTest::newRow("spaces show as typed")
            << QStringLiteral("  ") << QString() << VisualChoice::emoji << false << true << false
            << QStringLiteral("🫧") << QStringLiteral("  ");
    }

    void preview()
    {
        QFETCH(QString, phrase);
        QFETCH(QString, emoji);
        QFETCH(VisualChoice, choice);
        QFETCH(bool, image);
        QFETCH(bool, present);
        QFETCH(bool, showsImage);
        QFETCH(QString, shownEmoji);
        QFETCH(QString, text);
        // The second argument says whether the form's image could be decoded. It is true for every
        // row; the false case has its own test below.
        const std::optional<PreviewContent> content =
            previewContent(formWith(phrase, emoji, choice, image), true);
        QCOMPARE(content.has_value(), present);
        // The optional must not be read when empty. The comparison above has already checked that
        // this is what the row expects.
        if (!content)
            return;
        QCOMPARE(content->showsImage, showsImage);
        QCOMPARE(content->emoji, shownEmoji);
        QCOMPARE(content->text, text);
        // The placeholder flag follows isEmpty() on the phrase as typed, so the row of spaces
        // expects false.
        QCOMPARE(content->textIsPlaceholder, phrase.isEmpty());
    }

    void anImageThatDoesNotDecodeShowsTheEmoji()
    {
        const std::optional<PreviewContent> content =
            previewContent(formWith({}, QStringLiteral("🥨"), VisualChoice::image, true), false);
        // The check for content comes first in the condition, so an empty optional fails the test
        // instead of being dereferenced. QVERIFY then leaves the function before the next line
        // reads it.
        QVERIFY(content && !content->showsImage);
        QCOMPARE(content->emoji, QStringLiteral("🥨"));
    }

    // The field keeps the first character as a reader sees it, however many code points it has,
    // and drops the rest. Cutting at a QChar or a code point would break the sequences in these
    // rows.
    void emojiFieldKeepsOneWholeCharacter_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("kept");
        QTest::newRow("a then b") << QStringLiteral("ab") << QStringLiteral("a");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("two emoji") << QStringLiteral("🥨🫠") << QStringLiteral("🥨");
        // The joiners must survive here, in contrast to a phrase, where the same family falls
        // apart into four people. Only the x after it is dropped.
        QTest::newRow("family") << QStringLiteral("👨‍👩‍👧‍👦x")
                                << QStringLiteral("👨‍👩‍👧‍👦");
        QTest::newRow("flag") << QStringLiteral("🇫🇷🇯🇵") << QStringLiteral("🇫🇷");
        QTest::newRow("skin tone") << QStringLiteral("👋🏽👋") << QStringLiteral("👋🏽");
        // The keycap is a digit followed by combining code points, so keeping just the first code
        // point would leave a bare 1.
        QTest::newRow("keycap") << QStringLiteral("1️⃣2") << QStringLiteral("1️⃣");
        QTest::newRow("tag flag") << QStringLiteral("🏴󠁧󠁢󠁳󠁣󠁴󠁿!")
                                  << QStringLiteral("🏴󠁧󠁢󠁳󠁣󠁴󠁿");
    }

    void emojiFieldKeepsOneWholeCharacter()
    {
        QFETCH(QString, entered);
        QFETCH(QString, kept);
        QCOMPARE(emojiFieldText(entered), kept);
    }

    // The form can change while an upload is running. Phrase and image are judged separately, and
    // each is cleared only if it is still the submitted one. The emoji and the choice return to
    // new only when both are unchanged.
    void aLateSuccessClearsOnlyWhatWasSubmitted_data()
    {
        QTest::addColumn<QString>("phraseNow");
        QTest::addColumn<bool>("newImage");
        QTest::addColumn<QString>("phraseAfter");
        QTest::addColumn<bool>("imageKept");
        QTest::addColumn<QString>("emojiAfter");
        QTest::addColumn<VisualChoice>("choiceAfter");
        QTest::newRow("unchanged: all new")
            << QStringLiteral("tiny") << false << QString() << false << QString() << VisualChoice::emoji;
        // The typed phrase stays and the submitted image goes. The choice remains on image, so the
        // form then waits for another picture.
        QTest::newRow("phrase typed meanwhile")
            << QStringLiteral("tiny zuv") << false << QStringLiteral("tiny zuv") << false
            << QStringLiteral("🥨") << VisualChoice::image;
        QTest::newRow("image chosen meanwhile") << QStringLiteral("tiny") << true << QString() << true
                                                << QStringLiteral("🥨") << VisualChoice::image;
    }

    void aLateSuccessClearsOnlyWhatWasSubmitted()
    {
        QFETCH(QString, phraseNow);
        QFETCH(bool, newImage);
        QFETCH(QString, phraseAfter);
        QFETCH(bool, imageKept);
        QFETCH(QString, emojiAfter);
        QFETCH(VisualChoice, choiceAfter);
        CreateForm now = formWith(phraseNow, QStringLiteral("🥨"), VisualChoice::image, true);
        // Whether the image is still the submitted one is told by its request ID, not its bytes.
        // "OLD" differs from the ID in the form, which plays the part of an image chosen after
        // submitting.
        const ImageSubmission submitted{QStringLiteral("tiny"),
                                        newImage ? QStringLiteral("OLD") : now.imageUploadRequestID};
        const CreateForm after = formAfterImageCreated(now, submitted, QStringLiteral("NEXT"));
        QCOMPARE(after.phrase, phraseAfter);
        QCOMPARE(after.imageData.has_value(), imageKept);
        // A kept image keeps its own request ID. Once the submitted image is cleared, the form
        // must take the next ID, so that a later upload is not mistaken for the finished one.
        QCOMPARE(after.imageUploadRequestID, imageKept ? now.imageUploadRequestID : QStringLiteral("NEXT"));
        QCOMPARE(after.emoji, emojiAfter);
        QCOMPARE(after.visualChoice, choiceAfter);
    }

    void aFreshFormHasANewRequestID()
    {
        const CreateForm first = CreateForm::fresh();
        const CreateForm second = CreateForm::fresh();
        QCOMPARE(first.imageUploadRequestID.size(), 36);
        // The IDs must differ between forms, since a late success is matched to its image by
        // comparing them.
        QVERIFY(first.imageUploadRequestID != second.imageUploadRequestID);
        QCOMPARE(first.visualChoice, VisualChoice::emoji);
        QCOMPARE(create_rules::visualChoiceTitles(),
                 (QStringList{QStringLiteral("Emoji"), QStringLiteral("Image")}));
        QCOMPARE(economySentence(QStringLiteral("your zuv")),
                 QStringLiteral("When your zuv uses your creation, you earn a credit at 1, 5, and 15 uses."));
        QCOMPARE(creditsText(0), QStringLiteral("0 credits"));
    }

    // An empty optional means that the key is not one of the field's edit commands. Modifiers must
    // match exactly: Ctrl+V pastes, but adding Shift or Alt gives no command.
    void phraseFieldShortcuts_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("key");
        QTest::addColumn<std::optional<EditCommand>>("command");
        QTest::newRow("Ctrl+A") << int(Qt::ControlModifier) << int(Qt::Key_A)
                                << std::optional<EditCommand>(EditCommand::selectAll);
        QTest::newRow("Ctrl+C") << int(Qt::ControlModifier) << int(Qt::Key_C)
                                << std::optional<EditCommand>(EditCommand::copy);
        QTest::newRow("Ctrl+V") << int(Qt::ControlModifier) << int(Qt::Key_V)
                                << std::optional<EditCommand>(EditCommand::paste);
        QTest::newRow("Ctrl+X") << int(Qt::ControlModifier) << int(Qt::Key_X)
                                << std::optional<EditCommand>(EditCommand::cut);
        QTest::newRow("Ctrl+Shift+V")
            << int(Qt::ControlModifier | Qt::ShiftModifier) << int(Qt::Key_V) << std::optional<EditCommand>();
        QTest::newRow("Ctrl+Alt+V") << int(Qt::ControlModifier | Qt::AltModifier) << int(Qt::Key_V)
                                    << std::optional<EditCommand>();
        QTest::newRow("V alone") << int(Qt::NoModifier) << int(Qt::Key_V) << std::optional<EditCommand>();
        QTest::newRow("Ctrl+Z") << int(Qt::ControlModifier) << int(Qt::Key_Z) << std::optional<EditCommand>();
    }

    void phraseFieldShortcuts()
    {
        QFETCH(int, modifiers);
        QFETCH(int, key);
        QFETCH(std::optional<EditCommand>, command);
        // Comparing the optionals as a whole covers both outcomes: two empty ones are equal, and
        // an empty one never equals a command.
        QCOMPARE(editCommandFor(Qt::KeyboardModifiers(modifiers), key), command);
    }

    void emojiFieldKeys_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Return") << int(Qt::NoModifier) << int(Qt::Key_Return) << true;
        // Qt reports the keypad's Enter with KeypadModifier set, so a rule that accepted only
        // NoModifier would miss this key.
        QTest::newRow("Enter") << int(Qt::KeypadModifier) << int(Qt::Key_Enter) << true;
        QTest::newRow("Space") << int(Qt::NoModifier) << int(Qt::Key_Space) << true;
        QTest::newRow("Ctrl+.") << int(Qt::ControlModifier) << int(Qt::Key_Period) << true;
        QTest::newRow("Shift+Space") << int(Qt::ShiftModifier) << int(Qt::Key_Space) << false;
        QTest::newRow("a") << int(Qt::NoModifier) << int(Qt::Key_A) << false;
        // Tab must not open the picker, or keyboard users could not move past the field.
        QTest::newRow("Tab") << int(Qt::NoModifier) << int(Qt::Key_Tab) << false;
    }

    void emojiFieldKeys()
    {
        QFETCH(int, modifiers);
        QFETCH(int, key);
        QFETCH(bool, opens);
        QCOMPARE(opensEmojiPicker(Qt::KeyboardModifiers(modifiers), key), opens);
        // These three checks do not depend on the row and simply repeat with each one. The
        // placeholder shows only when the text is empty and the second argument is false.
        QVERIFY(emojiFieldShowsPlaceholder(QString(), false));
        QVERIFY(!emojiFieldShowsPlaceholder(QString(), true));
        QVERIFY(!emojiFieldShowsPlaceholder(QStringLiteral("🥨"), false));
    }
};

// Supplies main() for this test. The class has Q_OBJECT inside a .cpp file, so its generated moc
// code has to be included after it.
QTEST_MAIN(CreateRulesTest)
#include "tst_create_rules.moc"
