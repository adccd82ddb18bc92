#include "screens/create/CreateWidgets.h"

#include "kit/Contrast.h"
#include "kit/Emoji.h"
#include "kit/PressButton.h"
#include "kit/Shapes.h"
#include "kit/Symbols.h"
#include "kit/TextFit.h"
#include "platform/desktop/CharacterPaletteEvents.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

namespace {

ZuvTypeStyle chipStyle()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold, FontDesign::rounded);
}
ZuvTypeStyle previewTextStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption, FontWeight::semibold, FontDesign::rounded);
}
ZuvTypeStyle phraseStyle()
{
    return ZuvTypeStyle::of(ZuvType::label, FontWeight::medium);
}
constexpr qreal previewMinimumScale = 1;

} // namespace

PreviewPose previewPose(qreal presence, bool reduceMotion)
{
    const qreal shown = std::clamp<qreal>(presence, 0, 1);
    if (reduceMotion)
        return {shown, 1};
    return {shown, create_motion::previewStartScale + (1 - create_motion::previewStartScale) * presence};
}

CardLook fadedCardLook(const CardLook& look, qreal opacity)
{
    CardLook faded = look;
    faded.fill = look.fill.withOpacity(opacity);
    faded.stroke = look.stroke.withOpacity(opacity);
    faded.shadow.color = look.shadow.color.withOpacity(opacity);
    return faded;
}

std::optional<EditCommand> editCommandFor(Qt::KeyboardModifiers modifiers, int key)
{
    // Exactly Ctrl: Ctrl+Shift+V and the like keep their ordinary meaning.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return std::nullopt;
    switch (key) {
    case Qt::Key_A:
        return EditCommand::selectAll;
    case Qt::Key_C:
        return EditCommand::copy;
    case Qt::Key_V:
        return EditCommand::paste;
    case Qt::Key_X:
        return EditCommand::cut;
    default:
        return std::nullopt;
    }
}

PhraseField::PhraseField(QWidget* parent) : ZuvField(create_rules::phrasePlaceholder, parent, phraseStyle())
{
    setObjectName(QStringLiteral("phraseField"));
    keepTextHeight(this, create_metrics::phraseFieldHeight);
    // The field accepts any length; the counter and the model judge it.
    setMaxLength(std::numeric_limits<int>::max());
    connect(this, &QLineEdit::textChanged, this, &PhraseField::followLength);
}

bool shapesPhrase(qsizetype length)
{
    return length < create_metrics::plainLayoutLength;
}

bool PhraseField::isShapingText() const
{
    return !(font().styleStrategy() & QFont::PreferNoShaping);
}

void PhraseField::followLength()
{
    const bool shapes = shapesPhrase(text().size());
    if (shapes == isShapingText())
        return;
    QFont plain = font();
    plain.setStyleStrategy(shapes ? QFont::PreferDefault : QFont::PreferNoShaping);
    setFont(plain);
}

void PhraseField::perform(EditCommand command)
{
    switch (command) {
    case EditCommand::selectAll:
        selectAll();
        break;
    case EditCommand::copy:
        copy();
        break;
    case EditCommand::paste:
        paste();
        break;
    case EditCommand::cut:
        cut();
        break;
    }
}

bool PhraseField::event(QEvent* event)
{
    // Claims the four shortcuts before a shortcut of the window (the tray's menu, say) can take them.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (editCommandFor(key->modifiers(), key->key())) {
            event->accept();
            return true;
        }
    }
    return ZuvField::event(event);
}

void PhraseField::keyPressEvent(QKeyEvent* event)
{
    if (const std::optional<EditCommand> command = editCommandFor(event->modifiers(), event->key())) {
        perform(*command);
        event->accept();
        return;
    }
    ZuvField::keyPressEvent(event);
}

bool emojiFieldShowsPlaceholder(const QString& text, bool editing)
{
    return text.isEmpty() && !editing;
}

bool opensEmojiPicker(Qt::KeyboardModifiers modifiers, int key)
{
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (held == Qt::NoModifier)
        return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    return held == Qt::ControlModifier && key == Qt::Key_Period;
}

EmojiField::EmojiField(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("emojiField"));
    setFixedSize(create_metrics::emojiFieldSize);
    setFrame(false);
    setFont(emojiFont(create_metrics::emojiFieldFontSize));
    setAlignment(Qt::AlignCenter);
    setAccessibleName(QStringLiteral("Choose one emoji"));
    setToolTip(QStringLiteral("Open the emoji picker"));
    setAttribute(Qt::WA_InputMethodEnabled);
    connect(this, &QLineEdit::textEdited, this, &EmojiField::edited);
}

void EmojiField::setValue(const QString& emoji)
{
    if (text() != emoji)
        setText(emoji);
    update();
}

void EmojiField::choose(const QString& emoji)
{
    setText(emoji);
    edited(emoji);
}

bool EmojiField::showsPlaceholder() const
{
    return emojiFieldShowsPlaceholder(text(), hasFocus());
}

void EmojiField::edited(const QString& entered)
{
    const QString kept = emojiFieldText(entered);
    if (kept != text())
        setText(kept);
    update();
    Q_EMIT valueEdited(kept);
    // Every change that leaves a character counts as a choice, whatever route it came by.
    if (!kept.isEmpty())
        CharacterPaletteEvents::shared().postDidChooseEmoji();
}

void EmojiField::requestPicker()
{
    // A chosen emoji replaces the current one.
    selectAll();
    update();
    Q_EMIT pickerRequested();
}

void EmojiField::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = currentScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(continuousRoundedRect(bounds, control_metrics::cornerRadius),
                     control_colors::quietFill.resolve(scheme));
    const QPointF center = bounds.center();
    if (showsPlaceholder()) {
        painter.setOpacity(create_metrics::placeholderOpacity);
        paintEmoji(painter, center, create_rules::emojiPlaceholder, create_metrics::emojiFieldFontSize);
        painter.setOpacity(1);
    } else if (!text().isEmpty()) {
        if (hasSelectedText() && hasFocus()) {
            const QSizeF box = emojiSize(text(), create_metrics::emojiFieldFontSize);
            QRectF selection(QPointF(), box);
            selection.moveCenter(center);
            painter.fillPath(continuousRoundedRect(selection, 4),
                             ZuvPalette::coralSoft.withOpacity(0.6).resolve(scheme));
        }
        paintEmoji(painter, center, text(), create_metrics::emojiFieldFontSize);
    }
    if (hasFocus() && m_keyboardFocus)
        paintFocusRing(painter, bounds, scheme, control_metrics::cornerRadius);
}

void EmojiField::mousePressEvent(QMouseEvent* event)
{
    // The click opens the picker; it does not place a cursor inside the one character.
    setFocus(Qt::MouseFocusReason);
    requestPicker();
    event->accept();
}

void EmojiField::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void EmojiField::keyPressEvent(QKeyEvent* event)
{
    if (opensEmojiPicker(event->modifiers(), event->key())) {
        requestPicker();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void EmojiField::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    QLineEdit::focusInEvent(event);
    update();
}

void EmojiField::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QLineEdit::focusOutEvent(event);
    update();
}

MilestoneChip::MilestoneChip(const QString& label, bool filled, QWidget* parent)
    : QWidget(parent), m_label(label), m_filled(filled)
{
    setObjectName(QStringLiteral("milestone-") + label);
    setAccessibleName(chipStyle().displayText(label) + (filled ? QStringLiteral(", reached") : QString()));
    followLook(this, [this] { setFixedSize(sizeHint()); });
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize MilestoneChip::sizeHint() const
{
    const qreal textWidth =
        TextMetrics(chipStyle().font()).horizontalAdvance(chipStyle().displayText(m_label));
    return {int(std::ceil(textWidth)) + 2 * create_metrics::chipSidePadding,
            textScaled(create_metrics::chipHeight)};
}

void MilestoneChip::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = currentScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QColor fill = m_filled ? ZuvPalette::coral.resolve(scheme)
                                 : ZuvPalette::coralSoft.withOpacity(0.45).resolve(scheme);
    painter.fillPath(capsulePath(bounds), fill);
    painter.setFont(chipStyle().font());
    painter.setPen(m_filled ? SystemColor::white.resolve(scheme) : readable_text::plum.resolve(scheme));
    paintText(painter, bounds, Qt::AlignCenter, chipStyle().displayText(m_label));
}

PreviewRow::PreviewRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("previewRow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PreviewRow::setContent(const PreviewContent& content, const QImage& image)
{
    const bool heightMayChange = content.text != m_content.text;
    m_content = content;
    if (heightMayChange)
        m_shownText = previewDisplayText(content.text);
    m_image = content.showsImage ? image : QImage();
    setAccessibleName(QStringLiteral("Preview: ") + (content.textIsPlaceholder ? QString() : content.text));
    if (heightMayChange)
        updateGeometry();
    update();
}

void PreviewRow::setPose(const PreviewPose& pose)
{
    if (pose == m_pose)
        return;
    m_pose = pose;
    update();
}

QRectF PreviewRow::textRect(qreal width, qreal height) const
{
    const qreal left = create_metrics::previewPictureSide + create_metrics::previewSpacing;
    const qreal right = create_metrics::previewSymbolSize + create_metrics::previewSpacing;
    return QRectF(left, 0, std::max<qreal>(0, width - left - right), height);
}

FittedLines PreviewRow::textLines(qreal width) const
{
    return fitLines(m_shownText, previewTextStyle().font(), textRect(width, 0).width(),
                    textScaledLineCount(create_metrics::previewTextLines),
                    create_metrics::previewTextMinimumScale);
}

int PreviewRow::heightForWidth(int width) const
{
    const qreal text = fittedLinesHeight(textLines(width), previewTextStyle().font());
    return int(std::ceil(std::max(create_metrics::previewPictureSide, text)));
}

QSize PreviewRow::sizeHint() const
{
    const int width = std::max(this->width(), control_metrics::preferredRowWidth);
    return {width, heightForWidth(width)};
}

void PreviewRow::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = currentScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_pose.opacity);
    const QPointF middle = QRectF(rect()).center();
    painter.translate(middle);
    painter.scale(m_pose.scale, m_pose.scale);
    painter.translate(-middle);
    const qreal height = this->height();
    const QRectF picture(0, (height - create_metrics::previewPictureSide) / 2,
                         create_metrics::previewPictureSide, create_metrics::previewPictureSide);
    if (m_content.showsImage && !m_image.isNull())
        painter.drawImage(fittedImageRect(m_image.size(), picture), m_image);
    else
        paintEmoji(painter, picture.center(), m_content.emoji, create_metrics::previewEmojiSize);

    const QFont font = previewTextStyle().font();
    const QRectF textBox = textRect(width(), height);
    const FittedLines lines = textLines(width());
    const qreal textHeight = fittedLinesHeight(lines, font);
    const QColor ink =
        (m_content.textIsPlaceholder ? SystemColor::secondary : SystemColor::primary).resolve(scheme);
    paintFittedLines(painter, QRectF(textBox.left(), (height - textHeight) / 2, textBox.width(), textHeight),
                     lines, font, ink, Qt::AlignLeft | Qt::AlignTop);

    const QPointF symbolCenter(width() - create_metrics::previewSymbolSize / 2, height / 2);
    Symbols::paint(painter, symbolCenter, QStringLiteral("paperplane.fill"),
                   create_metrics::previewSymbolSize, FontWeight::regular,
                   SymbolColors::monochrome(ZuvPalette::coral.resolve(scheme)));
}

ImageThumbnail::ImageThumbnail(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("imageThumbnail"));
    setFixedSize(create_metrics::thumbnailSide, create_metrics::thumbnailSide);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Chosen image"));
}

void ImageThumbnail::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void ImageThumbnail::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedImageRect(m_image.size(), rect()), m_image);
}

QString previewDisplayText(const QString& text)
{
    if (text.size() <= create_metrics::previewTextLimit)
        return text;
    qsizetype cut = create_metrics::previewTextLimit;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("…");
}

QRectF fittedImageRect(const QSizeF& imageSize, const QRectF& bounds)
{
    if (imageSize.isEmpty() || bounds.isEmpty())
        return {};
    const QSizeF fitted = imageSize.scaled(bounds.size(), Qt::KeepAspectRatio);
    QRectF placed(QPointF(), fitted);
    placed.moveCenter(bounds.center());
    return placed;
}
