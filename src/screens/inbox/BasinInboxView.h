#pragma once

#include "screens/inbox/InboxDrawing.h"
#include "screens/inbox/InboxWidgets.h"
#include "screens/section/SectionView.h"

#include "kit/FrameClock.h"
#include "kit/PacedRefresh.h"
#include "platform/Timers.h"

#include <QPointer>

#include <memory>
#include <optional>

class BasinView;
class QVBoxLayout;
class OverlayHost;
class TransparentScrollArea;

// Everything the inbox section shows, read from the model at one instant.
struct InboxContent
{
    InboxHeaderContent header;
    bool emptyDay = false;
    // The day's messages, received and sent.
    qsizetype listed = 0;
    QList<RorazodovMessage> sealed;
    CreatureLook creature;
    std::vector<InboxRowContent> opened;
    // When each opened row's message was sent: its relative time changes with the clock.
    QList<QDateTime> openedSentAt;
    std::vector<InboxRowContent> launched;
    EmptyDayContent empty;

    bool operator==(const InboxContent&) const = default;

    // `now` dates the opened rows; the receipts' times are shown in `zone`.
    static InboxContent of(const ZuvCoupleModel& model, const QDateTime& now, const QTimeZone& zone);
};

// The inbox section: today's sealed zuvmotions in the catch basin, cracked open one by one into the reveal
// card, and what was opened and launched today below. Whether a message is sealed is never kept here: it is
// read from the model on every change, so a message marked read (here, by "Open all", or elsewhere) leaves
// the basin by itself. Marking read is the model's, done at once when a ball is cracked; the puff and the
// card are only pictures, so leaving the section or closing the popover loses nothing.
class BasinInboxView : public SectionView
{
    Q_OBJECT

public:
    BasinInboxView(const SectionContext& context, QWidget* parent = nullptr, FrameClock* clock = nullptr);
    ~BasinInboxView() override;

    InboxContent content() const { return m_content; }
    // The message the reveal card shows; none while it is closed.
    std::optional<RorazodovMessage> openedMessage() const { return m_openedMessage; }

    InboxHeaderView* header() const { return m_header; }
    BasinView* basin() const { return m_basin; }
    TodayListView* openedList() const { return m_opened; }
    TodayListView* launchedList() const { return m_launched; }
    EmptyDayView* emptyDay() const { return m_empty; }
    TransparentScrollArea* scrollArea() const { return m_scroll; }
    OverlayHost* overlays() const { return m_overlays; }
    RevealCard* revealCard() const { return m_card; }

    // Cracks a sealed ball at a point of the ball layer: a puff there (unless motion is reduced), the reveal
    // card, and the model marks the message read.
    void crack(const RorazodovMessage& message, const QPointF& at);
    // Closes the reveal card with the short fade.
    void closeReveal();

protected:
    void resetTransientState() override;
    void activeStateChanged(bool active) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // The header above the lists, or at their top where the section is too short for both
    // (scrolled_page::headRowScrolls).
    void placeHeaderRow(bool emptyDay);
    void showReveal(const RorazodovMessage& message);
    // After the reveal card has gone: a keyboard user's focus rests on a control that shows its ring.
    void keepFocusInSight();
    RevealContent revealContent(const RorazodovMessage& message) const;
    void scheduleElapsedTimes();
    bool animates() const;

    QPointer<FrameClock> m_clock;
    InboxContent m_content;
    bool m_shown = false; // content was put in place once
    PacedRefresh m_pacedRefresh;
    std::optional<RorazodovMessage> m_openedMessage;
    QVBoxLayout* m_column = nullptr;     // the section's: header row, scroll area, empty day
    QVBoxLayout* m_pageColumn = nullptr; // the scrolled page's: the header row when it scrolls, the lists
    QWidget* m_headerRow = nullptr;
    InboxHeaderView* m_header = nullptr;
    TransparentScrollArea* m_scroll = nullptr;
    BasinView* m_basin = nullptr;
    TodayListView* m_opened = nullptr;
    TodayListView* m_launched = nullptr;
    EmptyDayView* m_empty = nullptr;
    OverlayHost* m_overlays = nullptr;
    QPointer<RevealCard> m_card;
    // The next change of an opened row's "… ago" text.
    std::unique_ptr<ScheduledCall> m_elapsedTick;
};
