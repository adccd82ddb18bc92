#pragma once

#include "domain/records/PlayRecords.h"
#include "screens/play/PlayRules.h"
#include "screens/play/PlayWidgets.h"

#include <QList>
#include <QWidget>

#include <optional>

class PlayText;
class PressButton;
class QGridLayout;
class QHBoxLayout;
class RowLabel;

// One answer: its emoji, its text on one line, and whose it is in that person's colour, on a soft coral
// plate.
class AnswerChip : public QWidget
{
    Q_OBJECT

public:
    explicit AnswerChip(const play_rules::AnswerChipContent& content, QWidget* parent = nullptr);

    const play_rules::AnswerChipContent& content() const { return m_content; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    play_rules::AnswerChipContent m_content;
};

// What the daily card shows, compared to rebuild only on a change.
struct DailyCardContent
{
    DailyZuvState daily;
    std::optional<QString> ownAccountID;
    std::optional<QString> partnerName;

    bool operator==(const DailyCardContent&) const = default;
};

// The day's shared question: its choices until this person's answer is in, then that answer while the
// partner's is awaited, then both answers once the server reveals them. A click on a choice answers through
// the model; the card only shows what the room says.
class DailyCard : public CardFrame
{
    Q_OBJECT

public:
    explicit DailyCard(QWidget* parent = nullptr);

    void setContent(const DailyCardContent& content);
    play_rules::DailyCardFace face() const { return m_face; }
    QList<PressButton*> choiceButtons() const { return m_choices; }
    QList<AnswerChip*> chips() const { return m_chips; }
    QString statusLine() const;
    bool showsRevealedTag() const;

Q_SIGNALS:
    void choiceClicked(const DailyPromptChoice& choice);

private:
    void clearState();

    std::optional<DailyCardContent> m_content;
    play_rules::DailyCardFace m_face = play_rules::DailyCardFace::choosing;
    PlayText* m_revealedTag = nullptr;
    PlayText* m_question = nullptr;
    QWidget* m_state = nullptr;
    PlayText* m_status = nullptr;
    QList<PressButton*> m_choices;
    QList<AnswerChip*> m_chips;
};
