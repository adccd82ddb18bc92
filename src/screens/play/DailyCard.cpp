/*
 * Shows the question of the day with one of three faces: choices to pick from, the person's own
 * answer with a waiting line, or the revealed answers. setContent takes the face from the play
 * rules, updates the header and the question, empties the state widget and builds that face's
 * children in it. A click on a choice goes out as choiceClicked and leaves the card as it is until
 * new content comes. Choices and chips paint from their own copies of the data, and a rebuild
 * drops the card's pointers to the old ones.
 */
#include "screens/play/DailyCard.h"

#include "kit/Accessibility.h"
#include "kit/Emoji.h"
#include "kit/KitEnvironment.h"
#include "kit/PressButton.h"
#include "kit/TextMeasures.h"
#include "screens/play/PlayWidgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

namespace daily_metrics {
constexpr qreal padding = 13;
constexpr int spacing = 11;
constexpr int choiceRowSpacing = 7;
constexpr int choiceColumnSpacing = 8;
constexpr int choiceColumns = 2;
constexpr qreal choiceInset = 9;
constexpr qreal choiceSpacing = 7;
constexpr int choiceMinHeight = 43;
constexpr qreal choiceEmojiSize = 19;
constexpr int choiceTextLines = 2;
constexpr AdaptiveColor choiceFill = SystemColor::foreground.withOpacity(0.045);
constexpr int waitingSpacing = 10;
constexpr int revealedSpacing = 8;
constexpr qreal chipVerticalInset = 8;
constexpr qreal chipSpacing = 3;
constexpr qreal chipEmojiSize = 24;
constexpr AdaptiveColor chipFill = ZuvPalette::coralSoft.withOpacity(0.23);
} // namespace daily_metrics

// Serves the choices and the answer text of the chips, whose sizeHint and painting have to agree
// on it.
ZuvTypeStyle choiceTextStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption, FontWeight::semibold, FontDesign::rounded);
}

ZuvTypeStyle chipLabelStyle()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::semibold);
}

void fillPlate(QPainter& painter, const QRectF& rect, const AdaptiveColor& color, ColorScheme scheme)
{
    paintCachedRoundedRectFill(painter, rect, card_metrics::controlCornerRadius, color.resolve(scheme));
}

// A choice of the question: its emoji and up to two lines of its text, on a faint plate.
void paintChoice(QPainter& painter, const QRectF& rect, const DailyPromptChoice& choice, ColorScheme scheme)
{
    using namespace daily_metrics;
    fillPlate(painter, rect, choiceFill, scheme);
    const QSizeF emoji = emojiSize(choice.emoji, choiceEmojiSize);
    const qreal left = rect.left() + choiceInset;
    paintEmoji(painter, QPointF(left + emoji.width() / 2, rect.center().y()), choice.emoji, choiceEmojiSize);
    const qreal textLeft = left + emoji.width() + choiceSpacing;
    // On a plate 120 wide with an emoji of 24, the text starts at 9 + 24 + 7 = 40 and gets 120 - 9
    // - 40 = 71. Too narrow a plate gives 0 rather than a negative width.
    const qreal textWidth = std::max<qreal>(0, rect.right() - choiceInset - textLeft);
    const QFont font = choiceTextStyle().font();
    const QStringList lines = text_measures::wrappedLines(choice.text, font, textWidth, choiceTextLines);
    const qreal lineHeight = text_measures::lineMetrics(font).lineSpacing;
    // Centres the block of lines: on a plate 43 high with lines of 15, two lines start at 21.5 -
    // 15 = 6.5 and a single one at 14.
    qreal y = rect.center().y() - lineHeight * lines.size() / 2;
    painter.setFont(font);
    painter.setPen(ZuvColor::ink.resolve(scheme));
    for (const QString& line : lines) {
        paintText(painter, QRectF(textLeft, y, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                  line);
        y += lineHeight;
    }
}

} // namespace

AnswerChip::AnswerChip(const play_rules::AnswerChipContent& content, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    setObjectName(QStringLiteral("answerChip"));
    // Names whose answer it is first and the answer second, while the chip paints the label below
    // the answer.
    setAccessibleName(content.label + QStringLiteral(": ") + content.choice.text);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

QSize AnswerChip::sizeHint() const
{
    using namespace daily_metrics;
    // Adds up the same rows that paintEvent steps through, so a change to one needs the other:
    // with an emoji 30 high and lines of 15 and 12 it is 16 + 30 + 3 + 15 + 3 + 12 = 79.
    const qreal height = chipVerticalInset * 2 + emojiSize(m_content.choice.emoji, chipEmojiSize).height() +
                         chipSpacing + text_measures::lineMetrics(choiceTextStyle().font()).lineSpacing +
                         chipSpacing + text_measures::lineMetrics(chipLabelStyle().font()).lineSpacing;
    return QSize(120, int(std::ceil(height)));
}

QSize AnswerChip::minimumSizeHint() const
{
    // A chip may shrink well below its preferred 120, as its texts are elided; the height can't
    // give, since the rows are stacked at fixed steps.
    return QSize(40, sizeHint().height());
}

void AnswerChip::paintEvent(QPaintEvent*)
{
    using namespace daily_metrics;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    const QRectF bounds = rect();
    fillPlate(painter, bounds, chipFill, scheme);
    const QSizeF emoji = emojiSize(m_content.choice.emoji, chipEmojiSize);
    qreal y = bounds.top() + chipVerticalInset;
    paintEmoji(painter, QPointF(bounds.center().x(), y + emoji.height() / 2), m_content.choice.emoji,
               chipEmojiSize);
    y += emoji.height() + chipSpacing;
    const QFont textFont = choiceTextStyle().font();
    const TextMetrics textMetrics(textFont);
    painter.setFont(textFont);
    painter.setPen(ZuvColor::ink.resolve(scheme));
    paintText(painter, QRectF(bounds.left() + 4, y, bounds.width() - 8, textMetrics.lineSpacing()),
              Qt::AlignCenter,
              textMetrics.elidedText(m_content.choice.text, Qt::ElideRight, bounds.width() - 8));
    y += textMetrics.lineSpacing() + chipSpacing;
    const ZuvTypeStyle labelStyle = chipLabelStyle();
    const TextMetrics labelMetrics(labelStyle.font());
    painter.setFont(labelStyle.font());
    painter.setPen((m_content.isOwn ? ZuvColor::you : ZuvColor::them).resolve(scheme));
    // The label is elided after displayText has shaped it, because that is the text whose width
    // counts.
    paintText(
        painter, QRectF(bounds.left() + 4, y, bounds.width() - 8, labelMetrics.lineSpacing()),
        Qt::AlignCenter,
        labelMetrics.elidedText(labelStyle.displayText(m_content.label), Qt::ElideRight, bounds.width() - 8));
}

DailyCard::DailyCard(QWidget* parent) : CardFrame(SoftCard{daily_metrics::padding}, parent)
{
    setObjectName(QStringLiteral("dailyCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(daily_metrics::spacing);

    auto* header = new QHBoxLayout;
    auto* tag = new RowLabel;
    kit_accessibility::setRole(tag, QAccessible::Heading);
    const ZuvTypeStyle micro = ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold);
    tag->setRow(LabelRow{{RowSymbol{QStringLiteral("sparkles"), micro},
                          RowText{QStringLiteral("TODAY'S QUESTION"), micro}},
                         4,
                         ZuvPalette::coral},
                QStringLiteral("Today's question"));
    header->addWidget(tag);
    header->addStretch(1);
    m_revealedTag = new PlayText(micro, ZuvColor::together);
    m_revealedTag->setObjectName(QStringLiteral("dailyRevealed"));
    m_revealedTag->setText(QStringLiteral("REVEALED"));
    header->addWidget(m_revealedTag);
    layout->addLayout(header);

    m_question =
        new PlayText(ZuvTypeStyle::of(ZuvType::body, FontWeight::bold, FontDesign::rounded), ZuvColor::ink);
    m_question->setObjectName(QStringLiteral("dailyQuestion"));
    layout->addWidget(m_question);

    // The choices, the waiting line or the answers, grouped under the question's words: a screen reader
    // names the group as the focus enters it, so a choice is heard with its question.
    m_state = new QWidget;
    m_state->setObjectName(QStringLiteral("dailyAnswers"));
    kit_accessibility::setRole(m_state, QAccessible::Grouping);
    layout->addWidget(m_state);
}

QString DailyCard::statusLine() const
{
    // Empty unless the waiting face is up: that face alone sets the pointer, and clearState resets
    // it.
    return m_status ? m_status->text() : QString();
}

bool DailyCard::showsRevealedTag() const
{
    // isVisibleTo(this) tells whether the tag would show along with the card, so the answer holds
    // before the card is on screen.
    return m_revealedTag->isVisibleTo(this);
}

void DailyCard::clearState()
{
    // The loop can walk the live child list because hide and deleteLater leave it as it is.
    // Deletion waits for the event loop since this may run inside a choice's click handler, with
    // that button still in use; hiding keeps the old widgets from showing until then.
    for (QObject* child : m_state->children()) {
        // The layout is a child object as well, and the cast passes over it.
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            widget->hide();
            widget->deleteLater();
        }
    }
    // The layout goes at once, because Qt refuses a second layout on a widget that has one. Nested
    // layouts are deleted with it, its widgets aren't. On the first call there is none, which
    // delete accepts.
    delete m_state->layout();
    // The widgets are on their way out, so the card may not keep pointing at them.
    m_choices.clear();
    m_chips.clear();
    m_status = nullptr;
}

void DailyCard::setContent(const DailyCardContent& content)
{
    // Equal content keeps the widgets, and with them the keyboard focus on a choice.
    if (m_content == content)
        return;
    m_content = content;
    const DailyZuvState& daily = content.daily;
    m_face = play_rules::dailyCardFace(daily);
    m_revealedTag->setVisible(m_face == play_rules::DailyCardFace::revealed);
    m_question->setText(daily.prompt.question);
    m_state->setAccessibleName(daily.prompt.question);
    // Has to come before the switch, where each face puts a new layout on m_state.
    clearState();

    switch (m_face) {
    case play_rules::DailyCardFace::revealed: {
        auto* row = new QHBoxLayout(m_state);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(daily_metrics::revealedSpacing);
        // Read without a test, so dailyCardFace must give this face only when revealedAnswers
        // holds a value.
        for (const DailyZuvAnswer& answer : *daily.revealedAnswers) {
            const std::optional<play_rules::AnswerChipContent> chip =
                play_rules::revealedChip(daily.prompt, answer, content.ownAccountID, content.partnerName);
            if (!chip)
                continue;
            auto* widget = new AnswerChip(*chip, m_state);
            row->addWidget(widget);
            m_chips << widget;
        }
        break;
    }
    case play_rules::DailyCardFace::waiting: {
        auto* row = new QHBoxLayout(m_state);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(daily_metrics::waitingSpacing);
        // This face counts on ownChoiceID naming a choice of the prompt, as the result is used
        // without a test.
        const DailyPromptChoice own = *play_rules::choiceWithID(daily.prompt, daily.ownChoiceID);
        auto* chip = new AnswerChip({own, QStringLiteral("You"), true}, m_state);
        row->addWidget(chip, 1);
        m_chips << chip;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_status =
            new PlayText(ZuvTypeStyle::of(ZuvType::caption, FontWeight::semibold), ZuvColor::ink, m_state);
        m_status->setObjectName(QStringLiteral("dailyStatus"));
        m_status->setText(play_rules::waitingLine(daily.partnerResponded, content.partnerName));
        auto* secret = new PlayText(ZuvTypeStyle::of(ZuvType::caption), ZuvColor::inkSecondary, m_state);
        secret->setText(QStringLiteral("Your answer stays tucked away until then."));
        // This stretch and the one after the texts hold the two lines at mid height beside the
        // chip.
        texts->addStretch(1);
        texts->addWidget(m_status);
        texts->addWidget(secret);
        texts->addStretch(1);
        row->addLayout(texts, 1);
        break;
    }
    case play_rules::DailyCardFace::choosing: {
        auto* grid = new QGridLayout(m_state);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(daily_metrics::choiceColumnSpacing);
        grid->setVerticalSpacing(daily_metrics::choiceRowSpacing);
        // Counts through the grid row by row: with two columns, index 3 lands in row 1, column 1.
        int index = 0;
        for (const DailyPromptChoice& choice : daily.prompt.choices) {
            auto* button = new PressButton(m_state);
            button->setObjectName(QStringLiteral("dailyChoice-") + choice.id);
            button->setAccessibleName(choice.text);
            button->setPreferredSize(QSize(120, daily_metrics::choiceMinHeight));
            button->setMinimumHeight(daily_metrics::choiceMinHeight);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setFocusRingRadius(card_metrics::controlCornerRadius);
            // The painter and the click handler below outlive this loop and may outlive the
            // caller's content, so they capture the choice by value.
            button->setLabelPainter([choice](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
                paintChoice(painter, rect, choice, scheme);
            });
            connect(button, &QAbstractButton::clicked, this,
                    [this, choice] { Q_EMIT choiceClicked(choice); });
            grid->addWidget(button, index / daily_metrics::choiceColumns,
                            index % daily_metrics::choiceColumns);
            m_choices << button;
            ++index;
        }
        for (int column = 0; column < daily_metrics::choiceColumns; ++column)
            grid->setColumnStretch(column, 1);
        break;
    }
    }
}
