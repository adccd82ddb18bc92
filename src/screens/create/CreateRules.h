#pragma once

#include "kit/controls/Buttons.h"
#include "model/CreateDraft.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of the create form, free of widgets: what the counter, the create button and the preview show,
// and what a finished creation clears.

namespace create_rules {
// The cost of a creation, as the model counts it.
qint64 cost();
// The segment titles, in case order.
QStringList visualChoiceTitles();
QString title(VisualChoice choice);
VisualChoice choiceAt(int index);
int indexOf(VisualChoice choice);

inline const QString emojiPlaceholder = QStringLiteral("\U0001FAF6"); // 🫶, the empty emoji field
inline const QString previewBubble = QStringLiteral("\U0001FAE7");    // 🫧, the preview without an emoji
inline const QString previewPlaceholder = QStringLiteral("your zuvmotion preview");
inline const QString phrasePlaceholder = QStringLiteral("e.g. operating at tiny zuv capacity");
inline const QString createTitle = QStringLiteral("Create for 2 credits");

} // namespace create_rules

// The counter under the words: the characters the model will check (the cleaned phrase), over the limit.
struct PhraseCounter
{
    int count = 0;
    bool overLimit = false; // shown in the attention colour

    bool operator==(const PhraseCounter&) const = default;
    QString text() const;
};
PhraseCounter phraseCounter(const QString& phrase);

// The create button: grey below the cost; disabled below the cost, while an upload runs, and under the image
// choice without a prepared image (or while one is being prepared).
struct CreateButtonState
{
    bool enabled = false;
    PrimaryTint tint = PrimaryTint::coral;

    bool operator==(const CreateButtonState&) const = default;
};
CreateButtonState createButtonState(qint64 spendableCredits, bool uploadingImage, const CreateForm& form,
                                    bool preparingImage);

// The sentence of the credits card.
QString economySentence(const QString& partnerName);
// "5 credits".
QString creditsText(qint64 credits);

// The preview card, present only while something was entered.
struct PreviewContent
{
    bool showsImage = false; // the prepared image; else `emoji`
    QString emoji;           // the emoji, or the bubble while none
    QString text;            // the phrase, or the placeholder while none
    bool textIsPlaceholder = false;

    bool operator==(const PreviewContent&) const = default;
};
// `imageDecodes`: the prepared image is a picture that can be shown.
std::optional<PreviewContent> previewContent(const CreateForm& form, bool imageDecodes);

// The emoji field keeps the first character (a whole grapheme cluster: ZWJ sequences, flags, skin tones and
// keycaps stay one).
QString emojiFieldText(const QString& entered);

// What an image creation submitted, to tell afterwards what was changed during its upload.
struct ImageSubmission
{
    QString phrase;
    QString uploadRequestID;
};
// The form after the creation of a submission succeeded: what was submitted and is unchanged is cleared
// (everything, as after any creation, when nothing changed); a phrase typed or an image chosen during the
// upload stays.
CreateForm formAfterImageCreated(const CreateForm& now, const ImageSubmission& submitted,
                                 const QString& newRequestID);
