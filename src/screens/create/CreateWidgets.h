#pragma once

#include "screens/create/CreateRules.h"

#include "kit/Cards.h"
#include "kit/Motion.h"
#include "kit/TextFit.h"
#include "kit/controls/Fields.h"

#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include <optional>

// The parts of the create form that the kit does not have: the phrase and emoji fields, the milestone chips,
// the preview row and the thumbnail of the prepared image.

namespace create_metrics {
inline constexpr int phraseFieldHeight = 40;
inline constexpr qsizetype plainLayoutLength = 1024;
inline constexpr QSize emojiFieldSize{66, 46};
inline constexpr qreal emojiFieldFontSize = 25;
// An empty field shows its placeholder emoji this faint, as a placeholder text is.
inline constexpr qreal placeholderOpacity = 0.45;
inline constexpr int chipHeight = 22;
inline constexpr int chipSidePadding = 8;
inline constexpr int thumbnailSide = 46;
inline constexpr qreal previewPictureSide = 32;
inline constexpr qreal previewEmojiSize = 22;
inline constexpr qreal previewSpacing = 11;
inline constexpr int previewTextLines = 2;
// How far the phrase may shrink to keep a word too wide for its column whole, as a send tile's does.
inline constexpr qreal previewTextMinimumScale = 0.5;
inline constexpr qreal previewSymbolSize = 15;
// More than two lines of the preview can ever show: a longer phrase is laid out only this far.
inline constexpr qsizetype previewTextLimit = 400;
} // namespace create_metrics

namespace create_motion {
// The form's changes (the preview arriving and leaving).
inline constexpr TimedMotion formChange{TimingCurve::easeOut, 0.18};
inline constexpr qreal previewStartScale = 0.97;
} // namespace create_motion

// How the preview looks at a point of its arrival (0 = gone, 1 = in place): it fades and grows from 0.97
// about its centre; under reduced motion it only fades.
struct PreviewPose
{
    qreal opacity = 1;
    qreal scale = 1;

    bool operator==(const PreviewPose&) const = default;
};
PreviewPose previewPose(qreal presence, bool reduceMotion);
// A card look at a fraction of its opacity (fill, outline and shadow alike).
CardLook fadedCardLook(const CardLook& look, qreal opacity);

// An editing command the phrase field performs itself.
enum class EditCommand { selectAll, copy, paste, cut };
// Ctrl with A, C, V or X and no other modifier; anything else is the field's ordinary key handling.
std::optional<EditCommand> editCommandFor(Qt::KeyboardModifiers modifiers, int key);

// Whether the phrase field lays a text of this length (in UTF-16 units) out with full shaping (kerning,
// ligatures, joined emoji). A phrase of thousands of characters is far past anything the model accepts (48
// characters); shaping it costs more than a frame on every key, so it is laid out plainly instead.
bool shapesPhrase(qsizetype length);

// The one-line phrase field. It performs Ctrl+A, C, V and X itself, before any shortcut of the window can
// take them; whatever it holds goes to the form unchanged (a pasted line break stays in the text and shows as
// a space, on one line).
class PhraseField : public ZuvField
{
    Q_OBJECT

public:
    explicit PhraseField(QWidget* parent = nullptr);

    // Performs a command as the shortcut would.
    void perform(EditCommand command);
    bool isShapingText() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followLength();
};

// Whether the emoji field shows its placeholder: empty and not being edited.
bool emojiFieldShowsPlaceholder(const QString& text, bool editing);
// The keys that open the picker from the emoji field: Enter, Return, Space, and Ctrl+. .
bool opensEmojiPicker(Qt::KeyboardModifiers modifiers, int key);

// The one-emoji field: 66 by 46, "🫶" while empty and not being edited. It keeps the first character of
// whatever is typed, pasted or composed (a whole emoji sequence) and tells the palette notice board when one
// lands. A click, Enter, Space or Ctrl+. asks for the picker, with the whole content selected so a chosen
// emoji replaces it.
class EmojiField : public QLineEdit
{
    Q_OBJECT

public:
    explicit EmojiField(QWidget* parent = nullptr);

    // The form's value, shown as it is (the form resets it).
    void setValue(const QString& emoji);
    QString value() const { return text(); }
    // An emoji chosen in the picker: it replaces the content as a typed one would.
    void choose(const QString& emoji);
    bool showsPlaceholder() const;

    QSize sizeHint() const override { return create_metrics::emojiFieldSize; }

Q_SIGNALS:
    // The person changed the emoji (typed, pasted, composed or chosen).
    void valueEdited(const QString& emoji);
    // A click, Enter, Space or Ctrl+. asks for the picker.
    void pickerRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void edited(const QString& entered);
    void requestPicker();

    bool m_keyboardFocus = false;
};

// One milestone chip of the credits card: its label in upper case on a capsule, coral when filled.
class MilestoneChip : public QWidget
{
    Q_OBJECT

public:
    MilestoneChip(const QString& label, bool filled, QWidget* parent = nullptr);
    bool isFilled() const { return m_filled; }
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_filled;
};

// The preview of the zuvmotion: its picture, the phrase in at most two lines, and a paper plane.
class PreviewRow : public QWidget
{
    Q_OBJECT

public:
    explicit PreviewRow(QWidget* parent = nullptr);

    // `image`: the prepared picture, used when the content shows an image.
    void setContent(const PreviewContent& content, const QImage& image);
    const PreviewContent& content() const { return m_content; }
    void setPose(const PreviewPose& pose);
    const PreviewPose& pose() const { return m_pose; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The phrase as the row of a width shows it: wrapped at word boundaries, and shrunk rather than broken
    // where a word is wider than its column (as a send tile's phrase is).
    FittedLines textLines(qreal width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF textRect(qreal width, qreal height) const;

    PreviewContent m_content;
    PreviewPose m_pose;
    QString m_shownText;
    QImage m_image;
};

// The part of a phrase the preview lays out: all of it, or its start and an ellipsis when it is longer than
// two lines can show (a pair of surrogates is never cut).
QString previewDisplayText(const QString& text);

// A picture scaled to fit a square, centred (the prepared image beside its button).
class ImageThumbnail : public QWidget
{
    Q_OBJECT

public:
    explicit ImageThumbnail(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

// Where a picture of a size sits when scaled to fit a rectangle, centred.
QRectF fittedImageRect(const QSizeF& imageSize, const QRectF& bounds);
