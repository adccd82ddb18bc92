/*
 * Shows the create form and turns edits into changes of a draft that is reached through the model
 * and outlives the view. A field's handler copies m_form, changes one member and passes the copy
 * to setForm; the draft's changed signal then leads to draftChanged, which takes the form over
 * into m_form and calls refresh to update the widgets. buildForm must run before the first
 * draftChanged, since both draftChanged and refresh write to the widgets it creates. submit hands
 * the form to the model and, on success, resets the draft rather than the fields, so the fields
 * follow by the same path.
 */
#include "screens/create/CreateView.h"

#include "screens/create/CreateWidgets.h"
#include "screens/create/EmojiPicker.h"
#include "screens/section/SectionBackRow.h"

#include "kit/Cards.h"
#include "kit/Contrast.h"
#include "kit/FrameClock.h"
#include "kit/KitEnvironment.h"
#include "kit/OverlayHost.h"
#include "kit/controls/Buttons.h"
#include "kit/controls/ScrollArea.h"
#include "kit/controls/SegmentedPicker.h"
#include "model/CreateDraft.h"
#include "model/DefinitionText.h"
#include "model/SectionModel.h"
#include "platform/desktop/CharacterPaletteEvents.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

namespace layout {
constexpr int stackSpacing = 13;
constexpr QMargins stackMargins{18, 0, 18, 14};
constexpr int introSpacing = 2;
constexpr qreal creditsPadding = 12;
constexpr int creditsSpacing = 9;
constexpr int chipSpacing = 6;
constexpr qreal wordsPadding = 16;
constexpr int wordsSpacing = 8;
constexpr int imageRowSpacing = 10;
constexpr qreal previewPadding = 11;
} // namespace layout

ZuvTypeStyle captionRegular()
{
    return ZuvTypeStyle::of(ZuvType::caption);
}
ZuvTypeStyle trackedMicro()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold)
        .withTracking(control_metrics::fieldCaptionTracking);
}

// Missing data and bytes that Qt can't decode both give a null QImage, so callers need just one
// test, isNull, to know whether there is a picture to show.
QImage decodedPicture(const std::optional<QByteArray>& data)
{
    return data ? QImage::fromData(*data) : QImage();
}

// With a parent the row becomes that widget's layout; without one it has to be added to another
// layout, which then takes ownership. A negative spacing leaves the style's default in place,
// while 0 is a real value and sets the items edge to edge.
QHBoxLayout* makeRow(QWidget* parent = nullptr, int spacing = -1)
{
    auto* row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        row->setSpacing(spacing);
    return row;
}

} // namespace

// Without a clock the shared one is used. m_previewPresence is built from m_clock, so m_clock must
// be declared before it in the class, because members are initialised in the order of their
// declaration.
CreateView::CreateView(const SectionContext& context, QWidget* parent, FrameClock* clock)
    : SectionView(context, parent), m_clock(clock ? clock : &FrameClock::shared()),
      m_previewPresence(std::make_unique<AnimatedValue>(0, m_clock))
{
    // The callback uses m_preview and m_previewCard, which don't exist until buildForm has run.
    // The presence must therefore not be changed before that; the first change comes from
    // draftChanged further down.
    m_previewPresence->setOnChange(this, [this] { applyPreviewPresence(); });
    setObjectName(QStringLiteral("createSection"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_backRow = new SectionBackRow(QStringLiteral("Back to Send"), QStringLiteral("backToSend"), this);
    connect(m_backRow, &SectionBackRow::backRequested, this,
            [this] { model().setSelectedSection(AppSection::send); });
    m_column->addWidget(m_backRow);

    auto* scroll = new TransparentScrollArea(this);
    m_scroll = scroll;
    m_scroll->setObjectName(QStringLiteral("createContent"));
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget;
    m_pageColumn = new QVBoxLayout(page);
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    m_pageColumn->setSpacing(0);
    auto* form = new QWidget(page);
    buildForm(form);
    m_pageColumn->addWidget(form);
    scroll->setPage(page);
    m_column->addWidget(m_scroll, 1);

    // The form starts as the person left it, and follows the draft, which a creation may clear while the
    // view is gone.
    connect(&model().createDraft(), &CreateDraft::changed, this, &CreateView::draftChanged);
    connect(&model().createDraft(), &CreateDraft::imagePreparationFinished, this,
            &CreateView::imageImportFinished);
    draftChanged();
    connect(&model(), &SectionModel::stateChanged, this, &CreateView::refresh);
    connect(&model(), &SectionModel::credentialsChanged, this, &CreateView::refresh);
    connect(&model(), &SectionModel::isUploadingImageChanged, this, &CreateView::refresh);
    refresh();
}

CreateView::~CreateView() = default;

// Passes no clock, so a view made here animates on FrameClock::shared(); another clock can be
// given through the constructor.
SectionView* CreateView::create(const SectionContext& context, QWidget* parent)
{
    return new CreateView(context, parent);
}

// Creates the widgets from top to bottom without putting the form's values in them. Labels that
// depend on state start with an empty text and get it from refresh. The widgets belong to their Qt
// parents, so the pointers kept in members are for access and are not deleted by hand.
void CreateView::buildForm(QWidget* page)
{
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(layout::stackMargins);
    stack->setSpacing(layout::stackSpacing);

    auto* intro = new QVBoxLayout;
    intro->setSpacing(layout::introSpacing);
    intro->addWidget(makeText(QStringLiteral("Bottle a feeling"),
                              ZuvTypeStyle::of(ZuvType::title, FontWeight::bold), ZuvColor::ink, page));
    intro->addWidget(makeText(QStringLiteral("Turn an inside joke into a one-tap zuvmotion."),
                              captionRegular(), SystemColor::secondary, page,
                              Qt::AlignLeft | Qt::AlignVCenter, true));
    stack->addLayout(intro);
    stack->addWidget(buildCreditsCard(page));
    stack->addWidget(buildWordsCard(page));

    m_previewCard = new CardFrame(SoftCard{layout::previewPadding}, page);
    m_previewCard->setObjectName(QStringLiteral("previewCard"));
    auto* previewLayout = makeRow(m_previewCard);
    m_preview = new PreviewRow(m_previewCard);
    previewLayout->addWidget(m_preview);
    stack->addWidget(m_previewCard);

    m_createButton = new PrimaryButton(create_rules::createTitle, QStringLiteral("sparkles"), page);
    m_createButton->setObjectName(QStringLiteral("createButton"));
    connect(m_createButton, &QAbstractButton::clicked, this, &CreateView::submit);
    stack->addWidget(m_createButton);
    stack->addStretch(1);
}

QWidget* CreateView::buildCreditsCard(QWidget* parent)
{
    auto* card = new CardFrame(SoftCard{layout::creditsPadding}, parent);
    card->setObjectName(QStringLiteral("creditsCard"));
    auto* stack = new QVBoxLayout(card);
    stack->setSpacing(layout::creditsSpacing);

    const ZuvTypeStyle creditsStyle =
        ZuvTypeStyle::of(ZuvType::caption, FontWeight::bold, FontDesign::rounded);
    auto* top = makeRow();
    top->addWidget(new SymbolView(QStringLiteral("sparkle"), creditsStyle, readable_text::plum, 0, card));
    m_credits = makeText(QString(), creditsStyle, readable_text::plum, card);
    m_credits->setObjectName(QStringLiteral("creditsLabel"));
    top->addWidget(m_credits);
    top->addStretch(1);
    // This is fixed text and does not follow create_rules::cost(). A change of the price has to be
    // made here and in create_rules::createTitle as well.
    top->addWidget(makeText(QStringLiteral("creation costs 2"),
                            ZuvTypeStyle::of(ZuvType::caption, FontWeight::semibold), SystemColor::secondary,
                            card));
    stack->addLayout(top);

    m_economy = makeText(QString(), captionRegular(), SystemColor::secondary, card,
                         Qt::AlignLeft | Qt::AlignTop, true);
    m_economy->setObjectName(QStringLiteral("economyText"));
    stack->addWidget(m_economy);

    // The chips are set once and no pointer to them is kept, so they don't react to the person's
    // progress. Their 1, 5 and 15 repeat the numbers in economySentence, and the two must be
    // changed together.
    auto* chips = makeRow(nullptr, layout::chipSpacing);
    chips->addWidget(new MilestoneChip(QStringLiteral("1st"), true, card));
    chips->addWidget(new MilestoneChip(QStringLiteral("5th"), false, card));
    chips->addWidget(new MilestoneChip(QStringLiteral("15th"), false, card));
    chips->addStretch(1);
    QLabel* classic =
        makeText(QStringLiteral("future classic"), ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold),
                 readable_text::coral, card);
    classic->setObjectName(QStringLiteral("futureClassic"));
    chips->addWidget(classic);
    stack->addLayout(chips);
    return card;
}

QWidget* CreateView::buildWordsCard(QWidget* parent)
{
    auto* card = new CardFrame(SoftCard{layout::wordsPadding}, parent);
    card->setObjectName(QStringLiteral("wordsCard"));
    auto* stack = new QVBoxLayout(card);
    stack->setSpacing(layout::wordsSpacing);

    m_phrase = new PhraseField(card);
    stack->addWidget(makeFieldCaption(QStringLiteral("THE WORDS"), card, m_phrase));
    stack->addWidget(m_phrase);
    // The whole form is copied and one member replaced, so the emoji, the image and its request ID
    // survive typing. The handler also runs when draftChanged sets the text; m_form already holds
    // the new form by then, so the copy equals what the draft has.
    connect(m_phrase, &QLineEdit::textChanged, this, [this](const QString& text) {
        CreateForm form = m_form;
        form.phrase = text;
        setForm(form);
    });

    auto* artworkRow = makeRow();
    artworkRow->addWidget(
        makeText(QStringLiteral("THE ARTWORK"), trackedMicro(), SystemColor::secondary, card));
    artworkRow->addStretch(1);
    m_counter =
        makeText(QString(), ZuvTypeStyle::of(ZuvType::micro, FontWeight::regular, FontDesign::monospaced),
                 SystemColor::secondary, card, Qt::AlignRight | Qt::AlignVCenter);
    m_counter->setObjectName(QStringLiteral("phraseCounter"));
    artworkRow->addWidget(m_counter);
    stack->addLayout(artworkRow);

    m_artwork = new SegmentedPicker(QStringLiteral("Artwork"), create_rules::visualChoiceTitles(), card);
    m_artwork->setObjectName(QStringLiteral("artworkPicker"));
    connect(m_artwork, &SegmentedPicker::selectionChanged, this, [this](int index) {
        CreateForm form = m_form;
        form.visualChoice = create_rules::choiceAt(index);
        setForm(form);
    });
    stack->addWidget(m_artwork);

    // Both artwork rows are built once and refresh shows one of them. Switching the picker changes
    // visualChoice alone, so an emoji and an image can both be in the form, and going back to the
    // other choice finds its value again.
    m_emojiRow = new QWidget(card);
    auto* emojiLayout = makeRow(m_emojiRow);
    m_emoji = new EmojiField(m_emojiRow);
    emojiLayout->addWidget(m_emoji);
    emojiLayout->addStretch(1);
    connect(m_emoji, &EmojiField::pickerRequested, this, &CreateView::openEmojiPicker);
    connect(m_emoji, &EmojiField::valueEdited, this, [this](const QString& emoji) {
        CreateForm form = m_form;
        form.emoji = emoji;
        setForm(form);
    });
    stack->addWidget(m_emojiRow);

    m_imageRow = new QWidget(card);
    auto* imageStack = new QVBoxLayout(m_imageRow);
    imageStack->setContentsMargins(0, 0, 0, 0);
    imageStack->setSpacing(layout::wordsSpacing);
    auto* imageLine = makeRow(nullptr, layout::imageRowSpacing);
    m_thumbnail = new ImageThumbnail(m_imageRow);
    imageLine->addWidget(m_thumbnail);
    m_imageButton = new BorderedButton(QStringLiteral("Choose image…"), ZuvTypeStyle::of(ZuvType::label),
                                       SystemColor::primary, m_imageRow);
    m_imageButton->setObjectName(QStringLiteral("chooseImage"));
    connect(m_imageButton, &QAbstractButton::clicked, this, &CreateView::chooseImage);
    imageLine->addWidget(m_imageButton);
    imageLine->addWidget(makeText(QStringLiteral("First frame, transparency preserved"), captionRegular(),
                                  SystemColor::secondary, m_imageRow, Qt::AlignLeft | Qt::AlignVCenter, true),
                         1);
    imageStack->addLayout(imageLine);
    m_imageError = makeText(QString(), ZuvTypeStyle::of(ZuvType::caption, FontWeight::semibold),
                            ZuvColor::attention, m_imageRow, Qt::AlignLeft | Qt::AlignVCenter, true);
    m_imageError->setObjectName(QStringLiteral("imageError"));
    imageStack->addWidget(m_imageError);
    stack->addWidget(m_imageRow);
    return card;
}

// Rewrites the widgets from m_form, m_decodedImage and the model, whatever they showed before.
// That is why it can be connected directly to several signals and called more often than needed.
// It doesn't read the draft's form, so after a change of the draft m_form must be updated first,
// as draftChanged does.
void CreateView::refresh()
{
    SectionModel& appModel = model();
    // Read once, so the credits label and the create button judge the same amount within one
    // refresh.
    const qint64 credits = appModel.spendableCredits();
    m_credits->setText(creditsText(credits));
    m_economy->setText(economySentence(appModel.partnerName()));

    const PhraseCounter counter = phraseCounter(m_form.phrase);
    m_counter->setText(counter.text());
    styleText(m_counter, ZuvTypeStyle::of(ZuvType::micro, FontWeight::regular, FontDesign::monospaced),
              counter.overLimit ? ZuvColor::attention : SystemColor::secondary);
    m_counter->setAccessibleName(
        QStringLiteral("%1 of %2 characters").arg(counter.count).arg(DefinitionText::maxPhraseLength));

    m_artwork->setSelectedIndex(create_rules::indexOf(m_form.visualChoice));
    const bool emojiChoice = m_form.visualChoice == VisualChoice::emoji;
    m_emojiRow->setVisible(emojiChoice);
    m_imageRow->setVisible(!emojiChoice);
    m_thumbnail->setVisible(!m_decodedImage.isNull());
    m_thumbnail->setImage(m_decodedImage);
    // Preparation comes first in the choice: while a second image is being prepared, the first may
    // still be in the form, and the title must then say "Preparing…" and not "Choose another…".
    m_imageButton->setTitle(isPreparingImage() ? QStringLiteral("Preparing…")
                            : m_form.imageData ? QStringLiteral("Choose another…")
                                               : QStringLiteral("Choose image…"));
    m_imageButton->setEnabled(!isPreparingImage());
    m_imageError->setText(m_form.imageError.value_or(QString()));
    m_imageError->setVisible(m_form.imageError.has_value());

    const std::optional<PreviewContent> preview = previewContent(m_form, !m_decodedImage.isNull());
    // Without content the row keeps what it last showed, because the card is still visible while
    // it fades out. Delete the last letter of "hi" and the fading card goes on showing "h" instead
    // of turning blank.
    if (preview)
        m_preview->setContent(*preview, m_decodedImage);
    showPreview(preview.has_value());

    const CreateButtonState button =
        createButtonState(credits, appModel.isUploadingImage(), m_form, isPreparingImage());
    m_createButton->setTint(button.tint);
    m_createButton->setEnabled(button.enabled);
}

// Moves the preview card towards shown or hidden. In a view that isn't visible, as during
// construction, it jumps to the end state; otherwise it animates.
void CreateView::showPreview(bool shown)
{
    const double target = shown ? 1 : 0;
    if (!isVisible()) {
        // Nothing to watch: it is simply there, or not.
        if (shown)
            m_previewCard->show();
        m_previewPresence->setValue(target);
        // Called directly so that the result doesn't depend on whether setting the value reports a
        // change. With nothing entered at the start, the presence goes from 0 to 0 and the card
        // still has to be hidden.
        applyPreviewPresence();
        return;
    }
    // refresh comes here on every keystroke and model change. Comparing with the target, not the
    // current value, lets a running fade continue instead of starting again each time.
    if (m_previewPresence->target() == target)
        return;
    // The card was hidden at the end of its last fade, so it must be shown before the animation or
    // the fade in would run unseen.
    if (shown)
        m_previewCard->show();
    m_previewPresence->animateTo(target, Motion(create_motion::formChange));
    applyPreviewPresence();
}

void CreateView::applyPreviewPresence()
{
    const qreal presence = m_previewPresence->value();
    m_preview->setPose(previewPose(presence, KitEnvironment::shared().reduceMotion()));
    m_previewCard->setLook(
        fadedCardLook(SoftCard{layout::previewPadding}.look(), std::clamp<qreal>(presence, 0, 1)));
    // Gone once it has faded out.
    if (m_previewPresence->target() == 0 && !m_previewPresence->isRunning())
        m_previewCard->hide();
}

void CreateView::setForm(const CreateForm& form)
{
    model().createDraft().setForm(form);
}

// Takes the draft's form over into the view. The image comparison has to come before the
// assignment, which would make both sides equal, and it saves decoding the picture again for each
// typed letter.
void CreateView::draftChanged()
{
    const CreateForm& form = model().createDraft().form();
    const bool imageChanged = form.imageData != m_form.imageData;
    // Must come before the fields are set. Setting the phrase runs its textChanged handler, which
    // copies m_form; with the old form still there, a cleared draft would get its old emoji and
    // image back.
    m_form = form;
    if (imageChanged)
        m_decodedImage = decodedPicture(m_form.imageData);
    // QLineEdit::setText moves the cursor to the end and drops the undo history. While the person
    // types, the field already holds the draft's phrase, so the test keeps the cursor where it is
    // in the middle of a word.
    if (m_phrase->text() != m_form.phrase)
        m_phrase->setText(m_form.phrase);
    m_emoji->setValue(m_form.emoji);
    refresh();
}

// Sends the current form to the model by one of two paths. An emoji creation is answered at once:
// true empties the form, false leaves it as entered. An image creation is answered later through
// the callback, and the form stays filled until then.
void CreateView::submit()
{
    if (!m_createButton->isEnabled())
        return;
    if (m_form.visualChoice == VisualChoice::emoji) {
        // Passed as entered: cleaning and every check are the model's, which says why it refuses.
        if (model().createDefinition(m_form.phrase, m_form.emoji))
            setForm(CreateForm::fresh());
        return;
    }
    // Dereferencing an empty optional is undefined, and the image is dereferenced in the call
    // below. The button's rule already asks for an image under this choice; this test keeps the
    // call sound if that rule changes.
    if (!m_form.imageData)
        return;
    // The phrase and the request ID are copied now and captured by value, so the callback compares
    // the draft with what was really sent, even if m_form has changed or the view is gone. For the
    // same reason the callback must not use any member of the view.
    const ImageSubmission submitted{m_form.phrase, m_form.imageUploadRequestID};
    // The draft is the completion's context, not the view: a section switch during the upload must not keep
    // a made creation in the form. What changed during the upload stays.
    CreateDraft* draft = &model().createDraft();
    model().createDefinition(
        m_form.phrase, *m_form.imageData, m_form.imageUploadRequestID, draft,
        [draft, submitted](bool queued) {
            if (queued)
                draft->setForm(formAfterImageCreated(draft->form(), submitted, newUploadRequestID()));
        });
}

// Typing can start at once when the phrase field is usable. isVisibleTo asks whether the field
// would be visible if this view were shown, so the answer is also right before the section
// appears.
QWidget* CreateView::initialFocusWidget()
{
    if (m_phrase && m_phrase->isVisibleTo(this) && m_phrase->isEnabled())
        return m_phrase;
    return SectionView::initialFocusWidget();
}

void CreateView::chooseImage()
{
    // The filter is built from the formats that Qt's image plugins offer at run time. With png and
    // jpg it reads "Images (*.png *.jpg)".
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    const SectionContext::FileRequest request{
        QStringLiteral("Choose image"), QStringLiteral("Images (%1)").arg(patterns.join(u' ')), {}};
    const QPointer<CreateView> self(this);
    const std::optional<QString> path = pickFile(request);
    // The dialog's own event loop may have replaced this section.
    if (!self || !path)
        return;
    importImage(*path);
}

// The view keeps neither the path nor a result: the draft prepares the image, and the view learns
// of it through the draft's signals, like any other change of the form.
void CreateView::importImage(const QString& filePath)
{
    model().createDraft().prepareImage(filePath);
}

bool CreateView::isPreparingImage() const
{
    return model().createDraft().isPreparingImage();
}

// Opens the picker unless one is open already. The overlay host is created at the first opening
// and connected in the same block, so later openings reuse it and pickerDismissed is not connected
// a second time.
void CreateView::openEmojiPicker()
{
    if (m_picker)
        return;
    if (!m_overlays) {
        m_overlays = new OverlayHost(this);
        connect(m_overlays, &OverlayHost::dismissed, this, &CreateView::pickerDismissed);
    }
    // Kept for this visit, so the picker opens again at once; given back when the popover hides.
    if (!m_catalogue)
        m_catalogue = EmojiPickerSheet::installedCatalogue();
    auto* sheet = new EmojiPickerSheet(m_catalogue, model().userDefaults(), context().timers);
    m_picker = sheet;
    connect(sheet, &EmojiPickerSheet::emojiChosen, this, [this](const QString& emoji) {
        m_emoji->choose(emoji);
        closeEmojiPicker();
    });
    connect(sheet, &EmojiPickerSheet::closeRequested, this, &CreateView::closeEmojiPicker);
    // Announced before the sheet is presented, and matched by postDidChooseEmoji in
    // pickerDismissed. Each opening needs that counterpart, so a new way of closing the picker
    // must also end in the host's dismissed signal.
    CharacterPaletteEvents::shared().postWillOpen();
    // Escape belongs to the picker: it clears the search before it closes the sheet. Typing searches at once.
    m_overlays->present(sheet, OverlayOptions{.placement = OverlayPlacement::bottom,
                                              .dismissOnEscape = false,
                                              .margin = 0,
                                              .firstFocus = sheet->searchField()});
}

EmojiPickerSheet* CreateView::emojiPicker() const
{
    return m_picker;
}

// Only asks the host to dismiss the sheet. m_picker is cleared in pickerDismissed, which runs for
// closings by the host itself too, so the clean-up is written once. Without an open picker this
// does nothing.
void CreateView::closeEmojiPicker()
{
    if (m_picker && m_overlays)
        m_overlays->dismiss(m_picker);
}

// Content other than the current picker is ignored, so it can't clear m_picker while a sheet is
// open. The catalogue is released through m_picker, which is why the pointer is cleared after
// that.
void CreateView::pickerDismissed(QWidget* content)
{
    if (content != m_picker)
        return;
    if (m_picker)
        m_picker->releaseCatalogue();
    m_picker.clear();
    // Any close ends the palette's grace, as a choice does: a picker closed without a choice must not leave
    // the popover deaf to clicks outside it.
    CharacterPaletteEvents::shared().postDidChooseEmoji();
}

void CreateView::resizeEvent(QResizeEvent* event)
{
    SectionView::resizeEvent(event);
    placeBackRow();
}

// Decides from the view's height and the row's size hint, not its present size, whether the back
// row scrolls with the page, and passes both columns it can sit in. The height changes with the
// window, so each resize decides anew.
void CreateView::placeBackRow()
{
    scrolled_page::placeHeadRow(m_backRow, m_column, m_pageColumn,
                                scrolled_page::headRowScrolls(height(), m_backRow->sizeHint().height()));
}

// The sheet was given the catalogue as well, so closing the picker comes first: pickerDismissed
// makes the sheet release its hold, and the reset then drops the view's own. The next opening
// loads the list again.
void CreateView::resetTransientState()
{
    // The form stays for when the person comes back; the picker does not, nor the emoji list it read.
    closeEmojiPicker();
    m_catalogue.reset();
}
