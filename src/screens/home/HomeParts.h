#pragma once

#include "domain/records/PlayRecords.h"
#include "domain/records/RoomRecords.h"
#include "kit/FrameClock.h"
#include "kit/PressButton.h"
#include "kit/RorazodovArtworkViews.h"
#include "kit/Shadow.h"
#include "kit/TextFit.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"
#include "kit/creatures/CreatureSpecies.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class ZuvCoupleModel;

// The pieces of the home section: where everything sits on the door, the painters of its drawn parts, and
// the mood ring and magnet controls.

namespace home_metrics {
inline constexpr qreal stackSpacing = 12;
inline constexpr qreal bottomPadding = 8;
inline constexpr qreal moodLineInset = 18;
inline constexpr qreal fridgeInset = 14;
inline constexpr qreal moodLineMinimumScale = 0.6;
inline constexpr int moodLineMaximumLines = 2;
inline constexpr qreal unreadHeight = 36;
inline constexpr qreal unreadPadding = 12;
inline constexpr qreal doorRadius = 32;
inline constexpr qreal doorInset = 16; // the magnet field and the door's contents
// The door is never shorter than in the popover at its full height with the text at 1.5 and the way to the
// inbox shown: its note, magnets and creatures are laid out for at least that much room. A shorter section
// scrolls the home page instead of squeezing the door.
inline constexpr qreal doorMinimumHeight = 280;
inline constexpr QSizeF handle{6, 74};
inline constexpr qreal handleRadius = 3;
inline constexpr qreal handleTop = 24;
inline constexpr qreal handleTrailing = 8;
inline constexpr qreal ownCreatureSize = 92;
inline constexpr qreal partnerCreatureSize = 78;
inline constexpr qreal captionSpacing = 3;
inline constexpr int captionMaximumLines = 2;
inline constexpr qreal rowSpacing = 8; // between the two creature columns at the least
inline constexpr qreal dimmedPartner = 0.35;
inline constexpr qreal capsuleLift = 96;
inline constexpr QSizeF capsulePadding{12, 6};
inline constexpr qreal cardPadding = 16;
inline constexpr qreal cardSideInset = 24;
inline constexpr qreal cardSpacing = 8;
inline constexpr qreal pinSpacing = 4;
inline constexpr qreal pinEmojiSize = 17;
inline constexpr qreal pinPadding = 5;
inline constexpr qreal notePadding = 12;
inline constexpr qreal noteSpacing = 3;
inline constexpr qreal noteRadius = 12;
inline constexpr int noteLines = 2;
// The note's status shrinks at most to the smallest type size (11 of its 15 points).
inline constexpr qreal noteMinimumScale = 11.0 / 15.0;
} // namespace home_metrics

// The magnet card arrives growing from 0.92 of its size as it fades in, and leaves the same way back. Its
// presence runs from 0 (gone) to 1 (in place); a spring may carry it a little past either end, which scales
// the card past its size but never makes it more than opaque or less than transparent.
namespace card_motion {
inline constexpr qreal startScale = 0.92;
constexpr qreal scale(qreal presence)
{
    return startScale + (1 - startScale) * presence;
}
constexpr qreal opacity(qreal presence)
{
    return presence < 0 ? 0 : (presence > 1 ? 1 : presence);
}
} // namespace card_motion

// A pressed button's picture shrinks about its centre; for a picture that is a widget of its own (the
// breathing creature), its rectangle at a pressed scale inside the button's.
QRectF pressedRect(const QRectF& rest, qreal scale);

namespace home_styles {
ZuvTypeStyle moodLine();
ZuvTypeStyle caption();     // micro, semibold: creature captions and ring names
ZuvTypeStyle capsule();     // caption, medium
ZuvTypeStyle cardText();    // heading, bold, rounded
ZuvTypeStyle noteHeading(); // micro, semibold
ZuvTypeStyle noteText();    // body, semibold, rounded
ZuvTypeStyle unreadLabel(); // label, semibold
} // namespace home_styles

// Where the creatures row's parts sit in the door's content rectangle (the door inset by 16).
struct CreaturesLayout
{
    QRectF own;        // the own creature
    QRectF ownCaption; // one line under it
    QRectF partner;    // the partner's creature
    QRectF partnerCaption;
    QRectF row; // both columns
};

// The captions are no wider than half the row, so a long name never pushes a creature off the door; one
// that does not fit takes a second line (captionHeight is the taller caption's).
CreaturesLayout creaturesLayout(const QRectF& content, qreal ownCaptionWidth, qreal partnerCaptionWidth,
                                qreal captionHeight);

// Where the section's three parts go: the mood line, the fridge area and the unread button (empty when
// absent).
struct HomeLayout
{
    QRectF moodLine;
    QRectF fridge;
    QRectF unread;
};

HomeLayout homeLayout(const QSizeF& size, qreal moodLineHeight, bool hasUnread);
// The least height that keeps the door at doorMinimumHeight under a mood line of this height.
qreal homeMinimumHeight(qreal moodLineHeight, bool hasUnread);

// The mood line as drawn in a width: one line shrunk down to 60 % when that keeps it whole, else two lines
// at most, shrinking to 60 % before it is cut.
FittedLines fittedMoodLine(const QString& text, qreal width);

// The note's size and lines for a status text.
struct NoteLayout
{
    QSizeF size;
    FittedLines text;
};
NoteLayout noteLayout(const QString& status);
// The note, tilted, centred in the rectangle (its shadow is drawn beside it: noteShape).
void paintDailyNote(QPainter& painter, const QRectF& rect, const NoteLayout& layout, ColorScheme scheme);

// The detail card's lines fitted inside the fridge area: the text shrinks and is cut so the card never
// leaves the door; the receipt is one elided line.
struct CardLayout
{
    QSizeF size;
    FittedLines text;
    QString receipt;
};
CardLayout cardLayout(const QString& text, const QString& receipt, const QSizeF& area);
// The card's face; its shadow (paintMagnetCardShadow) is drawn by the door behind it.
void paintMagnetCard(QPainter& painter, const QRectF& rect, const CardLayout& layout, bool read,
                     ColorScheme scheme);
void paintMagnetCardShadow(QPainter& painter, const QRectF& rect, ColorScheme scheme);
// How far the card's shadow reaches beyond it.
QMarginsF magnetCardShadowBleed();

// The door: its card, the handle and the outline. Its shadow falls outside it, drawn by an underlay beside
// it (doorShape).
void paintDoor(QPainter& painter, const QRectF& rect, ColorScheme scheme);

// The shadows of the door and the note, drawn beside them by underlays that have room for their whole reach
// (a widget cannot paint outside itself).
namespace home_shadows {
inline constexpr ShadowStyle door{SystemColor::black.withOpacity(0.05), 12, {0, 5}};
inline constexpr ShadowStyle note{SystemColor::black.withOpacity(0.08), 5, {0, 3}};
} // namespace home_shadows
// The door's shape for its size.
QPainterPath doorShape(const QSizeF& size);
// The note keeps this much room around it in its button, for its tilt and its focus ring.
inline constexpr qreal noteRoom = 4;
// The tilted note's shape in a button of this size.
QPainterPath noteShape(const QSizeF& buttonSize);

// The pinned stickers' row, from its top-left corner; the rectangle it takes.
QRectF pinsRect(const QPointF& topLeft, int count);
void paintPins(QPainter& painter, const QPointF& topLeft, const QList<StickerCatalogItem>& pins,
               ColorScheme scheme);

// The partner's mood-time capsule centred on a bottom-centre point.
QRectF capsuleRect(const QString& text, const QPointF& bottomCentre);
void paintCapsule(QPainter& painter, const QRectF& rect, const QString& text, ColorScheme scheme);

// The unread button's label.
void paintUnreadLabel(QPainter& painter, const QRectF& rect, int count, ColorScheme scheme);

// One zuvmotion on the door, a button that draws its own ball, tilted, at the pose the list transitions give
// it. A leaving magnet is still drawn but takes no input.
class MagnetButton : public PressButton
{
    Q_OBJECT

public:
    MagnetButton(ZuvCoupleModel& model, QWidget* parent, FrameClock* clock = nullptr);

    void setMessage(const RorazodovMessage& message, bool inbound, bool sealed, const QString& label);
    const RorazodovMessage& message() const { return m_message; }
    bool isSealed() const { return m_sealed; }
    bool isInbound() const { return m_inbound; }
    // Places the ball: its centre, tilt, scale and opacity.
    void setPose(const QPointF& centre, qreal tilt, qreal scale, qreal opacity);
    void setLeaving(bool leaving);
    bool isLeaving() const { return m_leaving; }
    const RorazodovArtworkLoader& loader() const { return m_loader; }

    // The widget's side: the ball, tilted, with its ring and shadow.
    static int side();
    // Where the ball shows for a pose centred at `centre`: on the widget's whole pixels, as setPose puts it.
    static QRectF ballPlace(const QPointF& centre);

private:
    void paintBall(QPainter& painter, const QRectF& rect, ColorScheme scheme);

    RorazodovMessage m_message;
    bool m_inbound = false;
    bool m_sealed = true;
    bool m_leaving = false;
    qreal m_tilt = 0;
    qreal m_poseScale = 1;
    qreal m_opacity = 1;
    RorazodovArtworkLoader m_loader;
};

// The disc of seven moods: each a button with the own creature in that mood's colour and face, the current
// one highlighted. A press only reports the mood; the owner sets it. On first showing, the buttons fly out
// from 40 % of the ring to its full radius as they fade in.
// A drawn part of a view: paints through its owner, which keeps all the state.
class PaintedLayer : public QWidget
{
public:
    PaintedLayer(std::function<void(QPainter&)> painter, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(QPainter&)> m_painter;
};

class MoodRingPicker : public QWidget
{
    Q_OBJECT

public:
    using Pick = std::function<void(MoodKind)>;

    MoodRingPicker(CreatureSpecies species, std::optional<MoodKind> current, Pick onPick, qreal diameter,
                   QWidget* parent = nullptr, FrameClock* clock = nullptr);

    PressButton* button(MoodKind mood) const;
    // The ink of a mood's word, under its button, in the picker's coordinates. The button is the creature
    // and the focus ring's room round it: its ring goes round the creature, clear of its own word, and
    // under a neighbour's word that it passes.
    QRectF labelRect(MoodKind mood) const;
    qreal reach() const; // of the ring radius: 0.4 before appearing, 1 once there
    bool hasAppeared() const { return m_appeared; }
    // The button that takes the focus as the ring opens: the current mood's, else the first.
    PressButton* firstFocusButton() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The buttons have come into sight (they can be pressed and focused from now on).
    void buttonsShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A click on a mood's word picks the mood, as a click on its creature does.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void placeButtons();
    // The mood whose word lies under a point, if any.
    std::optional<MoodKind> moodWordAt(const QPointF& point) const;
    // A mood's word's line, under its button.
    QRectF wordLine(MoodKind mood) const;
    QRectF discRect() const;
    // The disc, the centre creature and the set mood's wash: all that lies under the moods.
    void paintFace(QPainter& painter, ColorScheme scheme) const;
    void paintWords(QPainter& painter) const;

    CreatureSpecies m_species;
    std::optional<MoodKind> m_current;
    Pick m_onPick;
    qreal m_diameter;
    bool m_appeared = false;
    bool m_buttonsShown = false;
    AnimatedValue m_progress; // 0 before appearing, 1 once there
    std::array<PressButton*, 7> m_buttons{};
    std::optional<MoodKind> m_pressedWord;
    QWidget* m_moods;
    QWidget* m_words;
};

// The mood ring as it is shown over the door: a see-through backdrop button that closes it and, beside it
// and above it, the picker in its middle with the own creature at the centre. The first mood the picker
// shows takes the focus (the current one, else the first).
class MoodRingOverlay : public QWidget
{
    Q_OBJECT

public:
    MoodRingOverlay(QWidget* area, CreatureSpecies species, std::optional<MoodKind> current,
                    MoodRingPicker::Pick onPick, QWidget* parent = nullptr, FrameClock* clock = nullptr);

    MoodRingPicker* picker() const { return m_picker; }
    PressButton* backdrop() const { return m_backdrop; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // The backdrop was pressed.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The dim over the door, in the door's rounded shape (the host's own backdrop is square).
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_area;
    MoodRingPicker* m_picker;
    PressButton* m_backdrop;
};
