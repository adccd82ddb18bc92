#pragma once

#include "screens/inbox/InboxRules.h"

#include "kit/RorazodovBall.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"
#include "kit/creatures/CreatureView.h"

#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QPainter;
class ZuvCoupleModel;

// The inbox section's drawn parts as values and painters: the header, the basin with its sealed balls, puffs
// and creature, the rows of the day's lists, the empty day and the reveal card. Each has a content value read
// from the model, a pure layout and a paint function; the widgets in BasinInboxView.h only hold state and
// call them.

// ---- Header

struct InboxHeaderContent
{
    QString partnerName;
    int unreadCount = 0;

    bool operator==(const InboxHeaderContent&) const = default;

    static InboxHeaderContent of(const ZuvCoupleModel& model);
};

struct InboxHeaderLayout
{
    QRectF title;
    QRectF subtitle;
    std::optional<QRectF> openAll{}; // the button, its label's baseline on the title's
    qreal height = 0;

    bool operator==(const InboxHeaderLayout&) const = default;
};

namespace InboxHeaderDrawing {

ZuvTypeStyle titleStyle();
ZuvTypeStyle subtitleStyle();
ZuvTypeStyle openAllStyle();
QString openAllTitle();

// The header in a width, from its top-left corner.
InboxHeaderLayout layout(qreal width, const InboxHeaderContent& content);
// The title and the subtitle (the widget's own part).
void paintTexts(QPainter& painter, const QRectF& rect, const InboxHeaderContent& content, ColorScheme scheme);
// The "Open all" label in its button's rectangle.
void paintOpenAll(QPainter& painter, const QRectF& button, ColorScheme scheme);
// All of it.
void paint(QPainter& painter, const QRectF& rect, const InboxHeaderContent& content, ColorScheme scheme);

} // namespace InboxHeaderDrawing

// ---- Basin

// A sealed ball as drawn in one frame: where it is in the ball layer (on its way to its place, dropping in),
// how its arrival or departure scales and fades it, and how far its button is pressed in.
struct SealedBallPaint
{
    QPointF center;
    qreal scale = 1; // about the centre, as it drops in or pops
    qreal opacity = 1;
    qreal pressScale = 1;

    bool operator==(const SealedBallPaint&) const = default;
};

// A crack puff: the cracked ball's centre and the seconds since the crack.
struct CrackPuffPaint
{
    QPointF center;
    double age = 0;

    bool operator==(const CrackPuffPaint&) const = default;
};

// Everything one frame of the basin shows.
struct BasinScene
{
    // Balls in drawing order, leaving ones included (drawn always, so the last ones leave with their pop or
    // fade); puffs on top of them, drawn only while something is sealed: otherwise the basin shows its note.
    std::vector<SealedBallPaint> balls;
    std::vector<CrackPuffPaint> puffs;
    bool anythingSealed = false;
    CreatureLook creature;

    bool operator==(const BasinScene&) const = default;
};

namespace BasinDrawing {

// The frame of a sealed ball centred on a point.
QRectF ballFrame(const QPointF& center);
// The own creature's rectangle: bottom-trailing, nudged 8 right and 6 below the basin.
QRectF creatureRect(const QRectF& basin);
// The basin with what is drawn beyond it (the creature below, the arriving balls above) in a widget of this
// height.
qreal overhangBelow();
QString nothingSealedText();
ZuvTypeStyle nothingSealedStyle();

// The basin's fill and outline.
void paintBasin(QPainter& painter, const QRectF& basin, ColorScheme scheme);
void paintNothingSealed(QPainter& painter, const QRectF& basin, ColorScheme scheme);
// A sealed ball (all look alike: one cached picture), posed about its centre.
void paintSealedBall(QPainter& painter, const QPointF& layerOrigin, const SealedBallPaint& ball,
                     ColorScheme scheme);
void paintPuff(QPainter& painter, const QPointF& layerOrigin, const CrackPuffPaint& puff, ColorScheme scheme);
void paintCreature(QPainter& painter, const QRectF& basin, const CreatureLook& look);
// The whole basin in its rectangle, which is also the ball layer.
void paint(QPainter& painter, const QRectF& basin, const BasinScene& scene, ColorScheme scheme);

} // namespace BasinDrawing

// ---- The day's lists

enum class TodayList { opened, launched };

// One row of a list: the message, what its second line says, and its tint.
struct InboxRowContent
{
    TodayList list = TodayList::opened;
    QString messageID;
    QString phrase;
    QString emoji;
    std::optional<RorazodovImage> image{};
    QString detail;             // the relative time, or the receipt
    bool readByPartner = false; // a launched message the partner opened
    QColor tint;

    bool operator==(const InboxRowContent&) const = default;

    static InboxRowContent opened(const RorazodovMessage& message, const QString& relativeTime,
                                  const QColor& tint);
    static InboxRowContent launched(const RorazodovMessage& message, const QString& receipt,
                                    const QColor& tint);
};

struct InboxRowLayout
{
    QRectF card;
    QRectF ball;
    QStringList phraseLines;
    QRectF phrase;
    QRectF detail;
    QString detailLine; // the second line as it fits (cut with an ellipsis when it does not)
    QRectF mark;
    // The texts laid out once, so a repaint draws glyphs without shaping them again.
    QList<QStaticText> phraseTexts;
    QStaticText detailText;

    bool operator==(const InboxRowLayout&) const = default;
};

namespace InboxRowDrawing {

ZuvTypeStyle phraseStyle();
ZuvTypeStyle detailStyle();
ZuvTypeStyle markStyle();
QString markSymbol(const InboxRowContent& row);
AdaptiveColor markColor(const InboxRowContent& row);
AdaptiveColor detailColor(const InboxRowContent& row);
AdaptiveColor ringColor(TodayList list);
// What a screen reader says for the row: the phrase, then the second line.
QString accessibleText(const InboxRowContent& row);

qreal height(qreal width, const InboxRowContent& row);
InboxRowLayout layout(const QRectF& rect, const InboxRowContent& row);
// The row's card, tint, texts and mark, laid out.
void paintSurface(QPainter& painter, const InboxRowLayout& layout, const InboxRowContent& row,
                  ColorScheme scheme);
// The open ball on the face's artwork in its frame; `time` drives a loading spinner.
void paintBall(QPainter& painter, const QRectF& ball, TodayList list, const RorazodovArtworkFace& face,
               ColorScheme scheme, double time = 0);
// All of it.
void paint(QPainter& painter, const QRectF& rect, const InboxRowContent& row,
           const RorazodovArtworkFace& face, ColorScheme scheme, double time = 0);

} // namespace InboxRowDrawing

namespace TodayListDrawing {

// "opened today" / "launched today" (drawn in capitals).
QString title(TodayList list);
ZuvTypeStyle headerStyle();
qreal headerHeight();
void paintHeader(QPainter& painter, const QRectF& rect, TodayList list, ColorScheme scheme);

} // namespace TodayListDrawing

// ---- Empty day

struct EmptyDayContent
{
    CreatureLook creature;
    QString partnerName;

    bool operator==(const EmptyDayContent&) const = default;

    static EmptyDayContent of(const ZuvCoupleModel& model);
};

struct EmptyDayLayout
{
    QRectF creature;
    QRectF title;
    QStringList lines;
    QRectF line;

    bool operator==(const EmptyDayLayout&) const = default;
};

namespace EmptyDayDrawing {

QString title();
ZuvTypeStyle titleStyle();
ZuvTypeStyle lineStyle();
// The stack centred in the rectangle less 32 pt at the bottom.
EmptyDayLayout layout(const QRectF& rect, const EmptyDayContent& content);
// The two texts (the widget's creature breathes on its own).
void paintTexts(QPainter& painter, const QRectF& rect, const EmptyDayContent& content, ColorScheme scheme);
// All of it, the creature at rest or breathing at `time`.
void paint(QPainter& painter, const QRectF& rect, const EmptyDayContent& content, ColorScheme scheme,
           std::optional<double> time = std::nullopt);

} // namespace EmptyDayDrawing

// ---- Reveal card

struct RevealContent
{
    QString phrase;
    QString emoji;
    std::optional<RorazodovImage> image{};
    QString byline;

    bool operator==(const RevealContent&) const = default;
};

// The card's parts with the card's top-left corner at the origin.
struct RevealCardLayout
{
    QSizeF card;
    QRectF artwork;
    QStringList phraseLines;
    QRectF phrase;
    QStringList bylineLines;
    QRectF byline;

    bool operator==(const RevealCardLayout&) const = default;
};

namespace RevealCardDrawing {

ZuvTypeStyle phraseStyle();
ZuvTypeStyle bylineStyle();
// The card as wide as its content needs, at most `maximumWidth`; the phrase wraps, centred, without a limit.
RevealCardLayout layout(qreal maximumWidth, const RevealContent& content);
// The card's surface (shadow included), texts and artwork (drawn from the face), at `topLeft`.
void paint(QPainter& painter, const QPointF& topLeft, const RevealCardLayout& layout,
           const RorazodovArtworkFace& face, ColorScheme scheme, double time = 0);
// The card without its artwork (the widget shows the artwork as a child).
void paintCard(QPainter& painter, const QPointF& topLeft, const RevealCardLayout& layout, ColorScheme scheme);

} // namespace RevealCardDrawing
