#pragma once

#include "screens/inbox/InboxDrawing.h"

#include "kit/FrameClock.h"
#include "kit/ListTransitions.h"
#include "kit/PressButton.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <vector>

// The catch basin as a widget: the drawn basin with today's sealed balls, each a button that cracks it, the
// puffs of the cracks and the own creature in front. Balls are keyed by their message: a new one drops in,
// one that is no longer sealed pops, and the others slide to their new places (under reduce motion all of
// that fades). The basin draws every ball itself, so its frame is one picture; the buttons only take the
// clicks, the keyboard focus and the screen reader's questions, and report their press.
//
// Only the balls the basin shows are drawn, laid out and given a button (InboxRules::shownSealedBalls: a few
// rows); any more are counted, so a day of ten thousand sealed costs what a full basin does. A ball pushed
// under the pile by a newer one goes without a pop: it is still sealed. The layout runs once per turn of the
// event loop however many lists came meanwhile (and at once when the basin is looked at).
class BasinView : public QWidget
{
    Q_OBJECT

public:
    explicit BasinView(QWidget* parent = nullptr, FrameClock* clock = nullptr);
    ~BasinView() override;

    // Today's sealed messages, newest first. With `animated` the balls move as described above; without, they
    // are simply in place.
    void setSealed(const QList<RorazodovMessage>& sealed, bool animated);
    void setCreature(const CreatureLook& look);
    // Names the balls for a screen reader.
    void setPartnerName(const QString& partnerName);

    // A puff at a point of the ball layer; it is dropped 0.6 s later.
    void addCrackBurst(const QPointF& center);
    // Ends every motion and drops every puff: the basin shows its resting state.
    void settle();

    // The basin's rectangle in the widget (its ball layer); the widget reaches 6 pt below it for the
    // creature.
    QRectF basinRect() const;
    // What the next frame draws.
    BasinScene scene() const;
    // Ids of the balls that can be cracked, in their order, and the button of one.
    QStringList sealedIDs() const;
    PressButton* ballButton(const QString& messageID) const;
    int liveBursts() const { return int(m_bursts.size()); }
    // Any ball still arriving, leaving or sliding, or a puff alive.
    bool isMoving() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A ball was pressed: its message and its resting centre in the ball layer.
    void crackRequested(const RorazodovMessage& message, const QPointF& center);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Burst
    {
        QUuid id;
        QPointF center;
        double start = 0;
    };

    // The balls' places for the transitions, and the buttons on them.
    void layOut(const std::optional<Motion>& motion);
    // Lays out what changed since the last layout, if anything did.
    void layOutPending() const;
    // A button for each ball shown, in their order for the keyboard; none for the others.
    void syncButtons();
    void ballPressed(const QString& id);
    void makeTransitions();
    bool tickBursts(double now);
    int shownCount() const;

    QPointer<FrameClock> m_clock;
    std::unique_ptr<ListTransitionAnimator> m_transitions;
    QList<RorazodovMessage> m_sealed;
    // The ids shown at the last layout, in their order.
    QStringList m_shown;
    QHash<QString, QPointer<PressButton>> m_buttons;
    // A list came since the last layout, with a motion when any of them asked for one.
    bool m_layoutPending = false;
    bool m_pendingAnimated = false;
    bool m_layoutPosted = false;
    // When the first of them came.
    std::optional<double> m_pendingSince;
    std::vector<Burst> m_bursts;
    int m_burstClockId = 0;
    CreatureLook m_creature;
    QString m_partnerName;
};
