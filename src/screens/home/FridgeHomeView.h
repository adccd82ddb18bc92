#pragma once

#include "domain/records/RoomRecords.h"
#include "kit/FrameClock.h"
#include "kit/ListTransitions.h"
#include "kit/OverlayHost.h"
#include "kit/PacedRefresh.h"
#include "kit/PressButton.h"
#include "screens/home/HomeParts.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AccessibleElement;
class Clock;
class CreatureView;
class MagnetButton;
class MoodRingOverlay;
class ZuvCoupleModel;

// The home section's content: the mood line, the fridge door with the pair's latest zuvmotions as magnets,
// the pinned stickers, the daily note and the two creatures, and the way to the inbox while zuvmotions wait.
// Everything it shows is read from the model on every change; it keeps only what is open (the mood ring, a
// magnet's card, the partner's mood time), and changes the model only by setting the own mood.
class FridgeHomeView : public QWidget
{
    Q_OBJECT

public:
    using Action = std::function<void()>;

    FridgeHomeView(ZuvCoupleModel& model, Action onOpenInbox, Action onOpenPlay, QWidget* parent = nullptr,
                   const Clock* clock = nullptr, FrameClock* frames = nullptr);
    ~FridgeHomeView() override;

    // Closes the ring and the card and hides the partner's mood time.
    void resetTransientState();
    // The own creature breathes only while the section is shown.
    void setAnimating(bool animating);

    bool isMoodRingOpen() const;
    MoodRingOverlay* moodRing() const { return m_ring; }
    std::optional<QString> selectedMagnetID() const { return m_selectedID; }
    // Every magnet is where it lands (none arriving, moving or leaving).
    bool areMagnetsSettled() const { return !m_magnetMotion.isAnimating(); }
    // The open card has finished arriving.
    bool isCardSettled() const { return m_cardShown && !m_cardPresence.isRunning(); }
    bool isPartnerDetailShown() const; // the capsule is on screen, or arriving
    bool isPartnerDetailSettled() const { return m_capsuleShown && !m_capsulePresence.isRunning(); }
    // How far the card and the capsule are in (0 gone, 1 in place; the card's spring may pass either end).
    qreal cardPresence() const { return m_cardPresence.value(); }
    qreal partnerDetailPresence() const { return m_capsulePresence.value(); }
    // The own creature's scale: it shrinks a little while pressed.
    qreal ownCreatureScale() const { return m_ownPress.value(); }
    QString moodLineText() const { return m_moodLineText; }
    QWidget* fridgeArea() const { return m_fridge; }
    OverlayHost* overlays() const { return m_overlays; }
    CreatureView* ownCreatureView() const { return m_ownCreature; }
    // The magnets on the door, in the list's order (leaving ones excluded).
    QList<MagnetButton*> magnets() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Escape with a magnet's card open closes the card alone, as it closes any other overlay.
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class MagnetMotion { spring, jump };
    void refresh(MagnetMotion motion = MagnetMotion::spring);
    void relayout();
    // Every part but the magnets and their card.
    void layOutParts();
    void updateMagnets(MagnetMotion motion);
    // What hangs over the magnets' field, which none may be hidden under.
    QList<QRectF> doorCovers() const;
    void orderTabStops();
    void syncMagnetButtons();
    void magnetClicked(const QString& id);
    void openMoodRing();
    void closeMoodRing();
    // Closes the card with a motion: the spring (or the fade) when its magnet is pressed again, the fade when
    // the card itself is.
    void closeCard(const Motion& motion);
    void placeOwnCreature();
    void paintMoodLine(QPainter& painter);
    void paintFridge(QPainter& painter);
    // The open card's message as it is now: looked up by id, else the copy it was opened with.
    std::optional<RorazodovMessage> selectedMessage() const;
    void updateCard();
    // The card's shadow, drawn by the door: where the card shows now, and a repaint of where it falls.
    QRectF cardShadowRect() const;
    void updateCardShadow();

    QPointer<ZuvCoupleModel> m_model;
    Action m_onOpenInbox;
    Action m_onOpenPlay;
    const Clock* m_clock;
    QPointer<FrameClock> m_frames;

    QWidget* m_moodLine;
    AccessibleElement* m_moodLineHeading;
    QWidget* m_fridge;
    PressButton* m_unread;
    PressButton* m_note;
    PressButton* m_own;
    CreatureView* m_ownCreature;
    PressButton* m_partner;
    PressButton* m_card;
    AccessibleElement* m_pins;
    AccessibleElement* m_ownCaption;
    AccessibleElement* m_partnerCaption;
    AccessibleElement* m_capsule;
    OverlayHost* m_overlays;
    ListTransitionAnimator m_magnetMotion;
    QHash<QString, MagnetButton*> m_magnetButtons;
    QList<RorazodovMessage> m_magnets;
    // Where the magnets land, as their buttons are ordered for Tab.
    std::vector<ListItem> m_magnetPlaces;
    // The magnets are chosen from the whole day: a day of many messages is refreshed once a frame at most.
    qsizetype m_listed = 0;
    PacedRefresh m_pacedRefresh{this, [this] { refresh(); }};

    QString m_moodLineText;
    QPointer<MoodRingOverlay> m_ring;
    std::optional<QString> m_selectedID;
    std::optional<RorazodovMessage> m_selectedCopy;
    // The card grows in from 0.92 of its size as it fades in, and fades out shrinking back; a closed card is
    // still drawn with the message it showed until it has gone.
    AnimatedValue m_cardPresence;
    std::optional<RorazodovMessage> m_cardLeaving;
    bool m_cardShown = false; // arriving or in place
    QRect m_cardShadowDrawn;  // where the door last drew the card's shadow, in the door's coordinates
    bool m_showPartnerDetail = false;
    Motion m_cardLeavingMotion = RorAzodov::reducedFade;
    AnimatedValue m_capsulePresence; // the capsule fades in and out
    AnimatedValue m_ownPress;        // the own creature's pressed scale
    bool m_capsuleShown = false;     // fading in or shown
    bool m_animating = true;
};
