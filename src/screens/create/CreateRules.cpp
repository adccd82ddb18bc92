/*
 * Works out the state of the create form from plain values: each function takes what it needs as
 * arguments, keeps nothing between calls and returns a new value. The phrase is measured through
 * DefinitionText, the price comes from CoupleDerivation, and the form after an image creation is
 * found by comparing the form of now with what was submitted.
 */
#include "screens/create/CreateRules.h"

#include "model/CoupleDerivation.h"
#include "model/DefinitionText.h"

namespace create_rules {

qint64 cost()
{
    return CoupleDerivation::definitionCost;
}

QStringList visualChoiceTitles()
{
    return {title(VisualChoice::emoji), title(VisualChoice::image)};
}

QString title(VisualChoice choice)
{
    return choice == VisualChoice::emoji ? QStringLiteral("Emoji") : QStringLiteral("Image");
}

// Index 1 is the image; every other index, -1 included, falls back to emoji. The order has to
// match visualChoiceTitles and indexOf, or the picker would select the wrong segment.
VisualChoice choiceAt(int index)
{
    return index == 1 ? VisualChoice::image : VisualChoice::emoji;
}

int indexOf(VisualChoice choice)
{
    return choice == VisualChoice::image ? 1 : 0;
}

} // namespace create_rules

QString PhraseCounter::text() const
{
    return QString::number(count) + QStringLiteral("/") + QString::number(DefinitionText::maxPhraseLength);
}

PhraseCounter phraseCounter(const QString& phrase)
{
    // The model checks the cleaned phrase: "   " is 0 characters to it, and so it is here.
    const int count = int(DefinitionText::characterCount(DefinitionText::cleanPhrase(phrase)));
    return {count, count > DefinitionText::maxPhraseLength};
}

// The tint depends on the credits alone: with enough credits and an upload running, the button is
// disabled but stays coral.
CreateButtonState createButtonState(qint64 spendableCredits, bool uploadingImage, const CreateForm& form,
                                    bool preparingImage)
{
    const bool affordable = spendableCredits >= create_rules::cost();
    const bool imageMissing = form.visualChoice == VisualChoice::image && (!form.imageData || preparingImage);
    return {affordable && !uploadingImage && !imageMissing,
            affordable ? PrimaryTint::coral : PrimaryTint::gray};
}

QString economySentence(const QString& partnerName)
{
    return QStringLiteral("When ") + partnerName +
           QStringLiteral(" uses your creation, you earn a credit at 1, 5, and 15 uses.");
}

QString creditsText(qint64 credits)
{
    return QString::number(credits) + QStringLiteral(" credits");
}

std::optional<PreviewContent> previewContent(const CreateForm& form, bool imageDecodes)
{
    // The raw phrase is tested here, not the cleaned one, so three spaces count as 0 characters
    // but still bring up the preview.
    if (form.phrase.isEmpty() && form.emoji.isEmpty() && !form.imageData)
        return std::nullopt;
    PreviewContent content;
    content.showsImage = form.visualChoice == VisualChoice::image && form.imageData && imageDecodes;
    content.emoji = form.emoji.isEmpty() ? create_rules::previewBubble : form.emoji;
    content.textIsPlaceholder = form.phrase.isEmpty();
    content.text = content.textIsPlaceholder ? create_rules::previewPlaceholder : form.phrase;
    return content;
}

QString emojiFieldText(const QString& entered)
{
    return DefinitionText::leftCharacters(entered, 1);
}

// The upload request ID stands for the image, so a newly chosen image must carry a new ID or it is
// cleared as the submitted one. Submit "hi" with ID A, then type "hi you": the phrase stays, the
// image and its error go, and the ID becomes newRequestID.
CreateForm formAfterImageCreated(const CreateForm& now, const ImageSubmission& submitted,
                                 const QString& newRequestID)
{
    const bool phraseUnchanged = now.phrase == submitted.phrase;
    const bool imageUnchanged = now.imageUploadRequestID == submitted.uploadRequestID;
    CreateForm after = now;
    if (phraseUnchanged && imageUnchanged) {
        after = CreateForm{};
        after.imageUploadRequestID = newRequestID;
        return after;
    }
    if (phraseUnchanged)
        after.phrase.clear();
    if (imageUnchanged) {
        after.imageData.reset();
        after.imageError.reset();
        after.imageUploadRequestID = newRequestID;
    }
    return after;
}
