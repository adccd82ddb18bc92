#pragma once

#include "domain/machine/ZuvballMachineStyle.h"
#include "domain/machine/ZuvballStagePose.h"
#include "domain/records/PlayRecords.h"
#include "screens/section/SectionView.h"

#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

class CardFrame;
class ClassicsCard;
class DailyCard;
class ZuvdexCard;
class FrameClock;
class LastPullRow;
class PlayText;
class PressButton;
class QMenu;
class QVBoxLayout;
class RowLabel;
class ScheduledCall;
class ZuvballMachineStage;
class ZuvballScheduler;
class ZuvballSoundPlaying;

// Where the machine's time, sound and frames come from: the process's shared ones unless a test gives its
// own.
struct PlayMachineServices
{
    ZuvballScheduler* scheduler = nullptr;
    ZuvballSoundPlaying* sound = nullptr;
    FrameClock* frames = nullptr;
};

// The play section: "Daily Zuv", the daily question when the room has one, the sticker machine with its
// capsules, style menu and last pull, the Zuvdex and the classics cabinet when there are classics.
//
// A wound crank turn pulls a sticker through the model. This computer's own pull is remembered by its request
// id, so only its result is celebrated (the partner's pulls only change the last-pull row), and a turn may
// dispense only while a capsule is left after the pulls still queued. The pending pull ends with its result,
// its rejection, six seconds without either, or when the section hides.
class PlayView : public SectionView
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds dispenseTimeout{6000};

    PlayView(const SectionContext& context, QWidget* parent = nullptr, PlayMachineServices services = {});
    ~PlayView() override;

    static SectionView* create(const SectionContext& context, QWidget* parent);
    // Starts drawing the cached images of the machine a new play page would first show, at `ratio` device
    // pixels a point, as a pool task, so that the page's first frame copies them; the stage's floor glow
    // under it is made in the same task. What the rest of the page draws through the kit stays in the kit's
    // cache from its last visit.
    static void prepareMachine(const SectionModel& model, qreal ratio);
    // Prepares the machine whenever the pointer or the keyboard focus comes to `control` (the play tab)
    // while another section is shown: the person is about to open the page.
    static void prepareWhenApproached(QWidget* control, const SectionModel& model);

    ZuvballMachineStyle machineStyle() const;
    // Chooses the style, keeps it in this computer's preferences and redraws the machine at once.
    void setMachineStyle(ZuvballMachineStyle style);

    // The machine's dispense: pulls one sticker when a capsule is ready and no pull is pending.
    void dispenseSticker();
    bool isDispensing() const { return m_pendingPullID.has_value(); }
    const std::optional<QString>& pendingPullID() const { return m_pendingPullID; }
    const std::optional<ZuvballCelebration>& celebration() const { return m_celebration; }
    // Capsules a turn may still spend.
    qint64 readyCapsules() const;

    ZuvballMachineStage* stage() const { return m_stage; }
    DailyCard* dailyCard() const { return m_dailyCard; }
    ZuvdexCard* zuvdexCard() const { return m_zuvdexCard; }
    ClassicsCard* classicsCard() const { return m_classicsCard; }
    // The style menu, made as it is first asked for.
    QMenu* styleMenu();
    PressButton* styleButton() const { return m_styleButton; }
    QString capsuleLineText() const;
    QString unlockedCounterText() const;
    QString hintText() const;

protected:
    void resetTransientState() override;
    void activeStateChanged(bool active) override;

private:
    void buildTitle(QVBoxLayout* page);
    void buildMachineCard(QVBoxLayout* page);
    void refresh();
    void refreshMachine();
    void refreshDaily();
    // Checks the current style in the style menu once it is made; refreshStyleMenu also draws its rows'
    // symbols (as it opens).
    void markStyleInMenu();
    // Starts preparing the machine in a style the person is about to pick.
    void prepareStyle(ZuvballMachineStyle style);
    // Device pixels a point of the machine as drawn.
    qreal machineRatio() const;
    void refreshStyleMenu();
    void orderTabStops();
    void lastPullChanged();
    void settlePendingPull();
    void settleRejectedPull();
    void endPendingPull();

    PlayMachineServices m_services;
    // The fonts measured while the page lives are noted for its next visit.
    QVBoxLayout* m_pageLayout = nullptr;

    DailyCard* m_dailyCard = nullptr;
    CardFrame* m_machineCard = nullptr;
    PlayText* m_capsuleLine = nullptr;
    PressButton* m_styleButton = nullptr;
    QMenu* m_styleMenu = nullptr;
    RowLabel* m_counter = nullptr;
    ZuvballMachineStage* m_stage = nullptr;
    PlayText* m_hint = nullptr;
    LastPullRow* m_lastPull = nullptr;
    ZuvdexCard* m_zuvdexCard = nullptr;
    ClassicsCard* m_classicsCard = nullptr;

    // The request id of this computer's pull while it is pending.
    std::optional<QString> m_pendingPullID;
    // A pull result seen while a pull was pending, decided once the model has finished the event.
    std::optional<StickerPullResult> m_candidatePull;
    bool m_candidateCheckPosted = false;
    std::unique_ptr<ScheduledCall> m_dispenseTimeout;
    std::optional<ZuvballCelebration> m_celebration;
};
