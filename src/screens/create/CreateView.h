#pragma once

#include "screens/create/CreateRules.h"
#include "screens/section/SectionView.h"

#include <QImage>
#include <QPointer>

#include <memory>

class AnimatedValue;
class BorderedButton;
class FrameClock;
class CardFrame;
class EmojiField;
class ImageThumbnail;
class MilestoneChip;
class EmojiPickerSheet;
struct EmojiCatalogue;
class OverlayHost;
class PhraseField;
class PreviewRow;
class PrimaryButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SectionBackRow;
class SegmentedPicker;

// The create section: a form that makes a custom zuvmotion from a phrase and one emoji or an image, for 2
// credits. The view keeps only the form; checking it, counting credits, uploading and queueing the creation
// are the model's, which tells the person with its toasts. A picked image is prepared off the main thread.
class CreateView : public SectionView
{
    Q_OBJECT

public:
    // `clock`: the frames the preview arrives on; the shared clock when none.
    explicit CreateView(const SectionContext& context, QWidget* parent = nullptr,
                        FrameClock* clock = nullptr);
    ~CreateView() override;

    // The popover root's factory for the create section.
    static SectionView* create(const SectionContext& context, QWidget* parent);

    const CreateForm& form() const { return m_form; }
    bool isPreparingImage() const;

    // The create button's action.
    void submit();
    // "Choose image…": asks the shell's file dialog for a picture and prepares it.
    void chooseImage();
    // Prepares the picture in the file off the main thread, into the draft; a result for an earlier pick is
    // dropped.
    void importImage(const QString& filePath);
    // The emoji picker, as a sheet over the form; nothing when it is open already.
    void openEmojiPicker();
    void closeEmojiPicker();
    EmojiPickerSheet* emojiPicker() const;

    PhraseField* phraseField() const { return m_phrase; }
    EmojiField* emojiField() const { return m_emoji; }
    SegmentedPicker* artworkPicker() const { return m_artwork; }
    PrimaryButton* createButton() const { return m_createButton; }
    BorderedButton* imageButton() const { return m_imageButton; }
    QLabel* counter() const { return m_counter; }
    QLabel* creditsLabel() const { return m_credits; }
    QLabel* economyLabel() const { return m_economy; }
    QLabel* imageErrorLabel() const { return m_imageError; }
    CardFrame* previewCard() const { return m_previewCard; }
    PreviewRow* previewRow() const { return m_preview; }
    ImageThumbnail* thumbnail() const { return m_thumbnail; }
    QScrollArea* scroller() const { return m_scroll; }
    // The words field: what the person types on opening the section goes into the message.
    QWidget* initialFocusWidget() override;

protected:
    void resetTransientState() override;
    void resizeEvent(QResizeEvent* event) override;

Q_SIGNALS:
    // A picked picture was prepared or refused (a dropped, stale result says nothing).
    void imageImportFinished();

private:
    void buildForm(QWidget* page);
    QWidget* buildCreditsCard(QWidget* parent);
    QWidget* buildWordsCard(QWidget* parent);
    // Every change to the form goes to the draft; the view follows the draft.
    void setForm(const CreateForm& form);
    void draftChanged();
    void refresh();
    void showPreview(bool shown);
    void applyPreviewPresence();
    void pickerDismissed(QWidget* content);
    // Keeps the back row above the scrolled form, or at the form's top where the section is too short
    // (scrolled_page::headRowScrolls).
    void placeBackRow();

    CreateForm m_form;     // the draft's form as last shown
    QImage m_decodedImage; // m_form.imageData as a picture; null when it is none or does not decode

    SectionBackRow* m_backRow = nullptr;
    QVBoxLayout* m_column = nullptr;     // the section's: the back row when fixed, then the scroll view
    QVBoxLayout* m_pageColumn = nullptr; // the scrolled page's: the back row when it scrolls, then the form
    QScrollArea* m_scroll = nullptr;
    QLabel* m_credits = nullptr;
    QLabel* m_economy = nullptr;
    PhraseField* m_phrase = nullptr;
    QLabel* m_counter = nullptr;
    SegmentedPicker* m_artwork = nullptr;
    QWidget* m_emojiRow = nullptr;
    EmojiField* m_emoji = nullptr;
    QWidget* m_imageRow = nullptr;
    ImageThumbnail* m_thumbnail = nullptr;
    BorderedButton* m_imageButton = nullptr;
    QLabel* m_imageError = nullptr;
    CardFrame* m_previewCard = nullptr;
    PreviewRow* m_preview = nullptr;
    PrimaryButton* m_createButton = nullptr;
    OverlayHost* m_overlays = nullptr;
    QPointer<FrameClock> m_clock;
    std::unique_ptr<AnimatedValue> m_previewPresence;
    QPointer<EmojiPickerSheet> m_picker;
    std::shared_ptr<const EmojiCatalogue> m_catalogue;
};
