/*
 * Measures, lays out and paints the parts of the home section. The layout functions turn sizes and
 * texts into rectangles and fitted lines, and the paint functions take those results and measure
 * again with the same styles, so a style or spacing changed on one side alone puts text out of its
 * place. A magnet button draws its message's ball in a pose set from outside. The mood ring picker
 * moves its buttons out from the centre as one progress value grows, and its words, the set mood's
 * wash and the word hit test follow the buttons' geometry. The overlay puts that picker over a
 * dimmed backdrop and hands the focus on once the moods can be seen.
 */
#include "screens/home/HomeParts.h"

#include "kit/Accessibility.h"
#include "kit/CachedDrawing.h"
#include "kit/Cards.h"
#include "kit/Emoji.h"
#include "kit/FocusRing.h"
#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"
#include "kit/OverlayHost.h"
#include "kit/Shadow.h"
#include "kit/Shapes.h"
#include "kit/Symbols.h"
#include "kit/creatures/CreatureView.h"
#include "screens/home/HomeRules.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace home_metrics;

ZuvTypeStyle home_styles::moodLine()
{
    return ZuvTypeStyle::of(ZuvType::display, FontWeight::bold, FontDesign::rounded);
}
ZuvTypeStyle home_styles::caption()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::semibold);
}
// Shared by the capsule and the card's receipt: cardLayout elides the receipt with this font and
// paintMagnetCard draws it with the same one, so the elided text still fits when painted.
ZuvTypeStyle home_styles::capsule()
{
    return ZuvTypeStyle::of(ZuvType::caption, FontWeight::medium);
}
ZuvTypeStyle home_styles::cardText()
{
    return ZuvTypeStyle::of(ZuvType::heading, FontWeight::bold, FontDesign::rounded);
}
ZuvTypeStyle home_styles::noteHeading()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::semibold);
}
ZuvTypeStyle home_styles::noteText()
{
    return ZuvTypeStyle::of(ZuvType::body, FontWeight::semibold, FontDesign::rounded);
}
ZuvTypeStyle home_styles::unreadLabel()
{
    return ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
}

// Works up from the content's bottom edge: captions first, then the creatures standing on one
// common line captionSpacing above them, whatever their heights. Each column is as wide as the
// wider of its creature and its caption.
CreaturesLayout creaturesLayout(const QRectF& content, qreal ownCaptionWidth, qreal partnerCaptionWidth,
                                qreal captionHeight)
{
    // Each caption gets at most half of what the spacing leaves. If the content were 300 wide and
    // rowSpacing 20, a caption could take 140, and a longer one has to be fitted into that by
    // whoever paints it.
    const qreal maxCaption = std::max<qreal>(0, (content.width() - rowSpacing) / 2);
    const qreal ownColumn = std::max(ownCreatureSize, std::min(ownCaptionWidth, maxCaption));
    // The cap holds back the caption alone: a column is never narrower than its creature, even in
    // very narrow content.
    const qreal partnerColumn = std::max(partnerCreatureSize, std::min(partnerCaptionWidth, maxCaption));
    const qreal ownHeight = CreatureDrawing::viewHeight(ownCreatureSize);
    const qreal partnerHeight = CreatureDrawing::viewHeight(partnerCreatureSize);
    const qreal bottom = content.bottom();
    const qreal captionTop = bottom - captionHeight;

    CreaturesLayout layout;
    const qreal ownLeft = content.left();
    layout.ownCaption = QRectF(ownLeft, captionTop, ownColumn, captionHeight);
    layout.own = QRectF(ownLeft + (ownColumn - ownCreatureSize) / 2, captionTop - captionSpacing - ownHeight,
                        ownCreatureSize, ownHeight);
    const qreal partnerLeft = content.right() - partnerColumn;
    layout.partnerCaption = QRectF(partnerLeft, captionTop, partnerColumn, captionHeight);
    layout.partner = QRectF(partnerLeft + (partnerColumn - partnerCreatureSize) / 2,
                            captionTop - captionSpacing - partnerHeight, partnerCreatureSize, partnerHeight);
    // The row's top is the own creature's top, so the row encloses the partner's creature only
    // while that one is no taller.
    layout.row = QRectF(content.left(), layout.own.top(), content.width(), bottom - layout.own.top());
    return layout;
}

// Scales about the centre, so a pressed part shrinks evenly towards its middle. A 100 by 50
// rectangle at the origin with scale 0.9 becomes 90 by 45 at (5, 2.5).
QRectF pressedRect(const QRectF& rest, qreal scale)
{
    const QSizeF size = rest.size() * scale;
    return QRectF(rest.center() - QPointF(size.width(), size.height()) / 2, size);
}

// The mood line takes its height from the top and the unread label from the bottom, and the door
// gets what is left between them. Without unread messages layout.unread keeps its default value
// and the door reaches down to the bottom padding.
HomeLayout homeLayout(const QSizeF& size, qreal moodLineHeight, bool hasUnread)
{
    HomeLayout layout;
    const qreal width = size.width();
    layout.moodLine = QRectF(moodLineInset, 0, std::max<qreal>(0, width - 2 * moodLineInset), moodLineHeight);
    qreal bottom = size.height() - bottomPadding;
    if (hasUnread) {
        layout.unread = QRectF(fridgeInset, bottom - unreadHeight,
                               std::max<qreal>(0, width - 2 * fridgeInset), unreadHeight);
        bottom = layout.unread.top() - stackSpacing;
    }
    const qreal top = layout.moodLine.bottom() + stackSpacing;
    // Width and height stop at zero, so a widget too small for its parts gives an empty door and
    // not a rectangle with negative sides.
    layout.fridge = QRectF(fridgeInset, top, std::max<qreal>(0, width - 2 * fridgeInset),
                           std::max<qreal>(0, bottom - top));
    return layout;
}

// Adds up the same pieces that homeLayout takes away, so at exactly this height the door is
// doorMinimumHeight high. A spacing added to one of the two belongs in the other as well.
qreal homeMinimumHeight(qreal moodLineHeight, bool hasUnread)
{
    const qreal unread = hasUnread ? unreadHeight + stackSpacing : 0;
    return moodLineHeight + stackSpacing + doorMinimumHeight + unread + bottomPadding;
}

FittedLines fittedMoodLine(const QString& text, qreal width)
{
    // One line while the allowed shrinking keeps it whole: a second line would take its height from the
    // door, and the magnets' band with it.
    const QFont font = home_styles::moodLine().font();
    // The first try allows one line only and shrinks down to moodLineMinimumScale; the cut flag
    // tells that even this left some of the text out.
    const FittedLines single = fitLines(text, font, width, 1, moodLineMinimumScale);
    if (!single.cut)
        return single;
    // Starts again from the full text with more lines allowed, so the scale found for the single
    // line has no bearing on this one.
    return fitLines(text, font, width, moodLineMaximumLines, moodLineMinimumScale);
}

// Fits the status into the widest note allowed, then draws the note in to the widest thing it
// really holds, be it the heading or a line of the status. A short status therefore gives a small
// note.
NoteLayout noteLayout(const QString& status)
{
    const qreal innerWidth = daily_note::maximumWidth - 2 * notePadding;
    const ZuvTypeStyle heading = home_styles::noteHeading();
    const QFont textFont = home_styles::noteText().font();
    NoteLayout layout;
    // Two lines at most (more at a larger text size): the rounded face is wider than the note was drawn
    // for, so the status shrinks towards the smallest type size before a word of it is cut.
    layout.text = fitLines(status, textFont, innerWidth, textScaledLineCount(noteLines), noteMinimumScale);
    const TextMetrics headingMetrics(heading.font());
    qreal widest = headingMetrics.horizontalAdvance(heading.displayText(QStringLiteral("daily zuv")));
    const TextMetrics textMetrics(textFont);
    for (const QString& line : layout.text.lines)
        widest = std::max(widest, textMetrics.horizontalAdvance(line) * layout.text.scale);
    // Rounded up before the padding is added, so the widest line is not left a fraction short of
    // room. The maximum holds for the heading too.
    const qreal width = std::min(daily_note::maximumWidth, std::ceil(widest) + 2 * notePadding);
    const qreal height =
        headingMetrics.height() + noteSpacing + fittedLinesHeight(layout.text, textFont) + 2 * notePadding;
    layout.size = QSizeF(width, std::ceil(height));
    return layout;
}

// The note's tilted outline in its button's own coordinates. It matches what paintDailyNote draws
// in the button's rectangle only if the button is the note's size plus noteRoom on each side.
QPainterPath noteShape(const QSizeF& buttonSize)
{
    const QRectF note = QRectF(QPointF(), buttonSize).adjusted(noteRoom, noteRoom, -noteRoom, -noteRoom);
    // The last call added acts first on a point: the note's centre is moved to the origin, the
    // turn is made there, and the centre is moved back. In another order the note would swing
    // round the button's corner.
    QTransform tilt;
    tilt.translate(note.center().x(), note.center().y());
    tilt.rotate(daily_note::tilt);
    tilt.translate(-note.center().x(), -note.center().y());
    return tilt.map(continuousRoundedRect(note, noteRadius));
}

void paintDailyNote(QPainter& painter, const QRectF& rect, const NoteLayout& layout, ColorScheme scheme)
{
    // The note keeps its laid-out size and is centred in the rectangle, so a larger rectangle only
    // adds room around it.
    const QRectF note(rect.center() - QPointF(layout.size.width(), layout.size.height()) / 2, layout.size);
    painter.save();
    painter.translate(note.center());
    // The paper, the heading and the status are all drawn under this one turn, so they stay in
    // line with each other.
    painter.rotate(daily_note::tilt);
    painter.translate(-note.center());
    painter.fillPath(continuousRoundedRect(note, noteRadius), ZuvColor::togetherWash.resolve(scheme));
    const ZuvTypeStyle heading = home_styles::noteHeading();
    const QRectF inner = note.adjusted(notePadding, notePadding, -notePadding, -notePadding);
    const TextMetrics headingMetrics(heading.font());
    painter.setFont(heading.font());
    painter.setPen(ZuvColor::together.resolve(scheme));
    paintText(painter, QRectF(inner.left(), inner.top(), inner.width(), headingMetrics.height()),
              Qt::AlignLeft | Qt::AlignVCenter, heading.displayText(QStringLiteral("daily zuv")));
    // The status starts below the heading by the same heading height and noteSpacing that
    // noteLayout counted into the note's height.
    paintFittedLines(painter, inner.adjusted(0, headingMetrics.height() + noteSpacing, 0, 0), layout.text,
                     home_styles::noteText().font(), ZuvColor::ink.resolve(scheme),
                     Qt::AlignLeft | Qt::AlignTop);
    painter.restore();
}

// The width follows from the area and the height from the text. The receipt keeps one line and is
// elided, while the message shrinks and wraps in the height that remains.
CardLayout cardLayout(const QString& text, const QString& receipt, const QSizeF& area)
{
    CardLayout layout;
    const qreal cardWidth = std::max<qreal>(0, area.width() - 2 * cardSideInset);
    // At least 1, so the eliding and the fitting get a positive width even when the area is too
    // narrow for the insets and paddings.
    const qreal inner = std::max<qreal>(1, cardWidth - 2 * cardPadding);
    const QFont textFont = home_styles::cardText().font();
    const TextMetrics receiptMetrics(home_styles::capsule().font());
    layout.receipt = receiptMetrics.elidedText(receipt, Qt::ElideRight, inner);
    // As many lines as the door's height leaves room for, shrinking before cutting.
    const qreal room =
        area.height() - 2 * cardPadding - cardSpacing - receiptMetrics.height() - 2 * doorInset;
    const int maxLines = std::max(1, int(room / TextMetrics(textFont).height()));
    // Six lines at most however high the door is, and no smaller than 0.7 of the size before words
    // are cut.
    layout.text = fitLines(text, textFont, inner, std::min(maxLines, 6), 0.7);
    const qreal height =
        fittedLinesHeight(layout.text, textFont) + cardSpacing + receiptMetrics.height() + 2 * cardPadding;
    layout.size = QSizeF(cardWidth, std::ceil(height));
    return layout;
}

// Expects a rectangle of the size cardLayout gave for this layout. The text height is worked out
// again here from the same lines and font, which puts the receipt exactly in the space kept for
// it.
void paintMagnetCard(QPainter& painter, const QRectF& rect, const CardLayout& layout, bool read,
                     ColorScheme scheme)
{
    // The same card style is named in paintMagnetCardShadow and magnetCardShadowBleed. The three
    // have to agree, or the shadow would not follow the card's corners or would reach past the
    // area reckoned for it.
    paintCardSurface(painter, rect, ZuvCardStyle{cardPadding, true}.look(), scheme);
    const QRectF inner = rect.adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);
    const QFont textFont = home_styles::cardText().font();
    const qreal textHeight = fittedLinesHeight(layout.text, textFont);
    paintFittedLines(painter, QRectF(inner.left(), inner.top(), inner.width(), textHeight), layout.text,
                     textFont, ZuvColor::ink.resolve(scheme), Qt::AlignHCenter | Qt::AlignTop);
    const QFont receiptFont = home_styles::capsule().font();
    painter.setFont(receiptFont);
    // Being read changes only the receipt's colour here; its wording was settled when the layout
    // was made.
    painter.setPen((read ? ZuvColor::together : ZuvColor::inkSecondary).resolve(scheme));
    paintText(painter,
              QRectF(inner.left(), inner.top() + textHeight + cardSpacing, inner.width(),
                     TextMetrics(receiptFont).height()),
              Qt::AlignHCenter | Qt::AlignVCenter, layout.receipt);
}

// Kept apart from the card's surface because the door paints it: the shadow falls outside the
// card's own widget, where that widget cannot draw. The rectangle is in the coordinates of
// whatever is being painted.
void paintMagnetCardShadow(QPainter& painter, const QRectF& rect, ColorScheme scheme)
{
    const CardLook look = ZuvCardStyle{cardPadding, true}.look();
    paintRoundedRectShadow(painter, rect, look.cornerRadius, look.shadow, scheme);
}

// How far the shadow reaches beyond the card on each side, which is what a repaint has to add to
// the card's rectangle to cover the whole shadow.
QMarginsF magnetCardShadowBleed()
{
    return shadowBleed(ZuvCardStyle{cardPadding, true}.look().shadow);
}

// Also the shape of the mood ring's backdrop, so the dimming ends at the same rounded corners as
// the door.
QPainterPath doorShape(const QSizeF& size)
{
    return continuousRoundedRect(QRectF(QPointF(), size), doorRadius);
}

void paintDoor(QPainter& painter, const QRectF& rect, ColorScheme scheme)
{
    // The door changes only with its size and the look: one picture, copied every frame.
    const QRectF door(QPointF(), rect.size());
    // The drawing below uses coordinates that start at the door's own corner, and the door's place
    // is handed over separately, so the picture itself does not depend on where the door stands.
    ImageCacheKey key("home-door");
    key.add(int(scheme));
    paintCached(painter, key, door, rect.topLeft(), [&](QPainter& p) {
        const QPainterPath outline = doorShape(door.size());
        p.fillPath(outline, ZuvColor::card.resolve(scheme));
        // Measured from the right and top edges, so the handle keeps its distance to that corner
        // when the door is resized.
        const QRectF handleRect(door.right() - handleTrailing - handle.width(), door.top() + handleTop,
                                handle.width(), handle.height());
        p.fillPath(continuousRoundedRect(handleRect, handleRadius), ZuvColor::line.resolve(scheme));
        p.strokePath(outline, QPen(ZuvColor::line.resolve(scheme), 1));
    });
}

namespace {
// A pin's side comes from the emoji font's line height and not from a fixed number, so the circle
// grows with the font. pinsRect and the painting both use it and therefore agree on the row.
qreal pinSide()
{
    return std::ceil(TextMetrics(emojiFont(pinEmojiSize)).height()) + 2 * pinPadding;
}

// The pins with the row's top-left corner at the origin.
void paintPinsUncached(QPainter& painter, const QList<StickerCatalogItem>& pins, ColorScheme scheme)
{
    const qreal side = pinSide();
    for (int i = 0; i < pins.size(); ++i) {
        // Each pin starts one side and one gap after the one before: with a side of 30 and a
        // spacing of 6 the third starts at 72.
        const QRectF circle(i * (side + pinSpacing), 0, side, side);
        painter.save();
        painter.translate(circle.center());
        // The tilt depends on the sticker's id and not on its place in the row, so a pin keeps its
        // angle when others are added or removed before it.
        painter.rotate(fridge_magnets::pinTilt(pins[i].id));
        painter.translate(-circle.center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(ZuvColor::cardRaised.resolve(scheme));
        painter.drawEllipse(circle);
        paintEmoji(painter, circle.center(), sanitizedEmojiText(pins[i].emoji, 1), pinEmojiSize);
        // The outline comes in a second pass, after the emoji, so a wide emoji cannot cover the
        // circle's edge.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ZuvColor::line.resolve(scheme), 1));
        painter.drawEllipse(circle);
        painter.restore();
    }
}
} // namespace

QRectF pinsRect(const QPointF& topLeft, int count)
{
    // No pins give an empty rectangle that still has its place; paintPins relies on it being empty
    // to draw nothing.
    if (count <= 0)
        return QRectF(topLeft, QSizeF(0, 0));
    const qreal side = pinSide();
    // There is one gap fewer than there are pins: three pins with a side of 30 and a spacing of 6
    // take 3 * 30 + 2 * 6 = 102.
    return QRectF(topLeft, QSizeF(count * side + (count - 1) * pinSpacing, side));
}

void paintPins(QPainter& painter, const QPointF& topLeft, const QList<StickerCatalogItem>& pins,
               ColorScheme scheme)
{
    // The pinned row changes only with its stickers and the look: one picture.
    ImageCacheKey key("home-pins");
    // The key names what the picture is made from: the look, and for each pin in order the id that
    // sets its tilt and the emoji drawn on it. Anything new that changes the drawing has to be
    // added, or an old picture would be shown.
    key.add(int(scheme));
    for (const StickerCatalogItem& pin : pins)
        key.add(pin.id).add(pin.emoji);
    const QRectF row = pinsRect(QPointF(), int(pins.size()));
    if (row.isEmpty())
        return;
    // The circles' outlines reach half a pen beyond the row.
    paintCached(painter, key, row.adjusted(-2, -2, 2, 2), topLeft,
                [&](QPainter& p) { paintPinsUncached(p, pins, scheme); });
}

// The capsule is held by the middle of its bottom edge, so it grows upwards and evenly to both
// sides. A text 80.3 wide with a horizontal padding of 10 gives a width of 81 + 20 = 101.
QRectF capsuleRect(const QString& text, const QPointF& bottomCentre)
{
    const TextMetrics metrics(home_styles::capsule().font());
    const QSizeF size(std::ceil(metrics.horizontalAdvance(text)) + 2 * capsulePadding.width(),
                      std::ceil(metrics.height()) + 2 * capsulePadding.height());
    return QRectF(bottomCentre.x() - size.width() / 2, bottomCentre.y() - size.height(), size.width(),
                  size.height());
}

// The text is centred without being fitted or elided, so the rectangle should come from
// capsuleRect for this same text.
void paintCapsule(QPainter& painter, const QRectF& rect, const QString& text, ColorScheme scheme)
{
    const QPainterPath shape = capsulePath(rect);
    painter.fillPath(shape, ZuvColor::cardRaised.resolve(scheme));
    painter.strokePath(shape, QPen(ZuvColor::line.resolve(scheme), 1));
    painter.setFont(home_styles::capsule().font());
    painter.setPen(ZuvColor::inkSecondary.resolve(scheme));
    paintText(painter, rect, Qt::AlignCenter, text);
}

void paintUnreadLabel(QPainter& painter, const QRectF& rect, int count, ColorScheme scheme)
{
    painter.fillPath(continuousRoundedRect(rect, noteRadius), ZuvColor::themWash.resolve(scheme));
    const QColor color = ZuvColor::them.resolve(scheme);
    const ZuvTypeStyle label = home_styles::unreadLabel();
    const QRectF inner = rect.adjusted(unreadPadding, 0, -unreadPadding, 0);
    const qreal trayWidth =
        Symbols::rowWidth(QStringLiteral("tray.and.arrow.down.fill"), label.size, label.weight);
    // Symbols are placed by their centre, hence half the symbol's width in from the padded edge,
    // here and for the chevron.
    Symbols::paint(painter, QPointF(inner.left() + trayWidth / 2, inner.center().y()),
                   QStringLiteral("tray.and.arrow.down.fill"), label, SymbolColors::monochrome(color));
    const ZuvTypeStyle chevron = ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold);
    const qreal chevronWidth =
        Symbols::rowWidth(QStringLiteral("chevron.right"), chevron.size, chevron.weight);
    Symbols::paint(painter, QPointF(inner.right() - chevronWidth / 2, inner.center().y()),
                   QStringLiteral("chevron.right"), chevron, SymbolColors::monochrome(color));
    // The text gets what the two symbols leave, less a gap of 8 beside each. With 200 inside the
    // padding, a tray of 20 and a chevron of 8, that is 200 - 20 - 8 - 16 = 156.
    const QRectF textRect(inner.left() + trayWidth + 8, inner.top(),
                          inner.width() - trayWidth - chevronWidth - 16, inner.height());
    paintFittedLine(painter, textRect, home_texts::unreadText(count), label.font(), color,
                    Qt::AlignLeft | Qt::AlignVCenter);
}

// --- MagnetButton ---

MagnetButton::MagnetButton(ZuvCoupleModel& model, QWidget* parent, FrameClock* clock)
    : PressButton(parent, clock), m_loader(model, this)
{
    // Half the side of the square button makes the focus ring a circle round the ball.
    setFocusRingRadius(side() / 2.0);
    setLabelPainter([this](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        paintBall(painter, rect, scheme);
    });
    // The picture may arrive after setMessage has already asked for a repaint, so the loader's
    // change asks for another.
    connect(&m_loader, &RorazodovArtworkLoader::changed, this, [this] { update(); });
}

// The side of the square button that holds a ball together with what is drawn around it. It does
// not depend on the message, so magnetGeometry can use it without a button.
int MagnetButton::side()
{
    // The ball turned by up to 9 degrees still fits, with its ring and shadow.
    const QMarginsF bleed =
        rorazodovBallGeometry(QRectF(0, 0, fridge_magnets::ballSize, fridge_magnets::ballSize)).bleed();
    // The largest reach is taken for all four sides, which keeps the ball in the button's middle
    // even when its shadow falls to one side. A ball of 60 with reaches of 5, 5, 4 and 8 gives 60
    // + 2 * 8 = 76.
    const qreal reach = std::max({bleed.left(), bleed.right(), bleed.top(), bleed.bottom()});
    return int(std::ceil(fridge_magnets::ballSize + 2 * reach));
}

// Can be called again for the same button whenever its message is refreshed. Place, tilt and
// opacity are not touched here; they belong to setPose.
void MagnetButton::setMessage(const RorazodovMessage& message, bool inbound, bool sealed,
                              const QString& label)
{
    m_message = message;
    m_inbound = inbound;
    m_sealed = sealed;
    // A sealed ball hides its picture: nothing to load until it is opened.
    if (!sealed)
        m_loader.load(message.image);
    // Left alone when the words are the same, so a refresh that changes nothing does not set the
    // name anew.
    if (accessibleName() != label)
        setAccessibleName(label);
    update();
}

namespace {

// Widgets stand on whole points, so the wanted centre is rounded: with a side of 76 a centre at x
// 100.3 puts the left edge at 62.
QRect magnetGeometry(const QPointF& centre)
{
    const int s = MagnetButton::side();
    return QRect(QPoint(int(std::round(centre.x() - s / 2.0)), int(std::round(centre.y() - s / 2.0))),
                 QSize(s, s));
}

} // namespace

// Where the ball really lands, taken from the rounded button and not from the wanted centre. With
// a side of 76, a centre at x 100.3 gives a ball centred on 100.
QRectF MagnetButton::ballPlace(const QPointF& centre)
{
    const qreal ball = fridge_magnets::ballSize;
    return QRectF(QRectF(magnetGeometry(centre)).center() - QPointF(ball, ball) / 2, QSizeF(ball, ball));
}

// Called as the magnet moves. The geometry is set first, since a magnet that only changes its
// place needs no new drawing of its ball; a repaint is asked for only when the tilt, scale or
// opacity differs.
void MagnetButton::setPose(const QPointF& centre, qreal tilt, qreal scale, qreal opacity)
{
    setGeometry(magnetGeometry(centre));
    if (tilt == m_tilt && scale == m_poseScale && opacity == m_opacity)
        return;
    m_tilt = tilt;
    m_poseScale = scale;
    m_opacity = opacity;
    update();
}

// A leaving magnet is still drawn, but the mouse goes through it to what lies beneath and Tab
// passes it by. Calling this with false makes the button usable again.
void MagnetButton::setLeaving(bool leaving)
{
    m_leaving = leaving;
    setAttribute(Qt::WA_TransparentForMouseEvents, leaving);
    setFocusPolicy(leaving ? Qt::NoFocus : Qt::StrongFocus);
}

void MagnetButton::paintBall(QPainter& painter, const QRectF& rect, ColorScheme scheme)
{
    // The ball is kept turned by its tilt as one picture, so every frame only copies it.
    const qreal half = fridge_magnets::ballSize / 2;
    const RorazodovBallLook look{(m_inbound ? ZuvColor::them : ZuvColor::you).resolve(scheme), m_sealed};
    painter.save();
    // Multiplied with the painter's own opacity, so a fade already set on the painter is kept: 0.5
    // there and 0.5 here draw the ball at 0.25.
    painter.setOpacity(painter.opacity() * m_opacity);
    // With the origin at the centre the scale works evenly in all directions. Only the drawing is
    // scaled; the button keeps its full size.
    painter.translate(rect.center());
    painter.scale(m_poseScale, m_poseScale);
    paintCachedBall(painter, QRectF(-half, -half, 2 * half, 2 * half), look,
                    m_loader.face(sanitizedEmojiText(m_message.emoji, 1)), scheme, 0, m_tilt);
    painter.restore();
}

// A widget whose whole drawing is the given function. The function must not be empty, and what it
// captures has to live as long as the layer; the picker meets this by being the parent of its
// words' layer.
PaintedLayer::PaintedLayer(std::function<void(QPainter&)> painter, QWidget* parent)
    : QWidget(parent), m_painter(std::move(painter))
{}

void PaintedLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    m_painter(painter);
}

// --- MoodRingPicker ---

namespace {
constexpr ShadowStyle ringShadow{SystemColor::black.withOpacity(0.16), 22, {0, 10}};

// Each mood's place on the ring, centred on the ring's point: its creature, padded 6, over its word, which
// starts under the focus ring's room.
QSizeF moodPlaceSize()
{
    const ZuvTypeStyle style = home_styles::caption();
    const TextMetrics metrics(style.font());
    qreal widest = mood_ring::buttonCreatureSize;
    // The widest of all the moods' words sets the size, so every place is equally large and the
    // ring stays even.
    for (const MoodKind mood : allMoodKinds)
        widest = std::max(widest, metrics.horizontalAdvance(style.displayText(home_texts::moodWord(mood))));
    // The 12 is the padding of 6 at both ends. Down the place lie 6, the creature, the focus
    // ring's room, the word's line and 6 again.
    return {std::ceil(widest) + 12, std::ceil(CreatureDrawing::viewHeight(mood_ring::buttonCreatureSize)) +
                                        std::ceil(focus_ring::room) + std::ceil(metrics.height()) + 12};
}

// A mood's button: its creature with the focus ring's room round it, which the ring is drawn inside.
QSizeF moodButtonSize()
{
    const qreal room = std::ceil(focus_ring::room);
    return {std::ceil(mood_ring::buttonCreatureSize) + 2 * room,
            std::ceil(CreatureDrawing::viewHeight(mood_ring::buttonCreatureSize)) + 2 * room};
}
} // namespace

// Builds one button for each mood, in the order of allMoodKinds. The picker starts at progress 0
// with its buttons hidden, and the first showing sets them moving.
MoodRingPicker::MoodRingPicker(CreatureSpecies species, std::optional<MoodKind> current, Pick onPick,
                               qreal diameter, QWidget* parent, FrameClock* clock)
    : QWidget(parent), m_species(species), m_current(current), m_onPick(std::move(onPick)),
      m_diameter(diameter), m_progress(0, clock)
{
    setObjectName(QStringLiteral("moodRing"));
    kit_accessibility::install();
    setAccessibleName(QStringLiteral("Mood ring"));
    // The moods' buttons lie in a layer of their own, which their focus rings are drawn in; the words lie in
    // the layer above, so a ring that passes a neighbour's word goes under it.
    m_moods = new QWidget(this);
    m_moods->setObjectName(QStringLiteral("moods"));
    // Made after the moods' layer, which puts it above that layer among the picker's children.
    m_words = new PaintedLayer([this](QPainter& painter) { paintWords(painter); }, this);
    // The layer covers the whole picker, so without this it would take every press meant for the
    // buttons below it.
    m_words->setAttribute(Qt::WA_TransparentForMouseEvents);
    kit_accessibility::hideAsDecoration(m_words);
    const QSizeF buttonSize = moodButtonSize();
    for (int i = 0; i < int(allMoodKinds.size()); ++i) {
        const MoodKind mood = allMoodKinds[size_t(i)];
        auto* button = new PressButton(m_moods, clock);
        const QString word = home_texts::moodWord(mood);
        button->setObjectName(QStringLiteral("mood-") + word);
        button->setAccessibleName(mood_ring::buttonLabel(mood));
        const bool selected = current == mood;
        button->setSelected(selected);
        button->setPreferredSize(buttonSize.toSize());
        button->resize(buttonSize.toSize());
        // The ring goes round the creature inside the button's edge, a capsule over its round ends.
        button->setFocusRingOutset(0);
        button->setFocusRingRadius(buttonSize.width() / 2);
        CreatureLook look{species, mood, std::nullopt};
        // The look is captured by value because the painter runs long after this loop. The
        // creature starts the ring's room below the button's top, the offset that placeButtons and
        // paintFace reckon with.
        button->setLabelPainter([look](QPainter& painter, const QRectF& rect, ColorScheme) {
            const qreal room = std::ceil(focus_ring::room);
            paintCreature(painter,
                          QPointF(rect.center().x() - mood_ring::buttonCreatureSize / 2, rect.top() + room),
                          mood_ring::buttonCreatureSize, look);
        });
        connect(button, &QAbstractButton::clicked, this, [this, mood] {
            if (m_onPick)
                m_onPick(mood);
        });
        m_buttons[size_t(i)] = button;
    }
    // Connected only now that all buttons exist, since placeButtons uses each of them.
    m_progress.setOnChange(this, [this] { placeButtons(); });
    placeButtons();
}

// Relies on m_buttons having the order of allMoodKinds. Gives null for a mood that is not in that
// list.
PressButton* MoodRingPicker::button(MoodKind mood) const
{
    for (size_t i = 0; i < allMoodKinds.size(); ++i)
        if (allMoodKinds[i] == mood)
            return m_buttons[i];
    return nullptr;
}

// The line the word stands on, just under its button and only as wide as the word. It is read from
// the button's present geometry, so it moves along while the ring opens.
QRectF MoodRingPicker::wordLine(MoodKind mood) const
{
    const PressButton* owner = button(mood);
    if (!owner)
        return {};
    const ZuvTypeStyle style = home_styles::caption();
    const TextMetrics metrics(style.font());
    const qreal width = metrics.horizontalAdvance(style.displayText(home_texts::moodWord(mood)));
    const QRectF at(owner->geometry());
    return {at.center().x() - width / 2, at.bottom() + 1, width, metrics.height()};
}

QRectF MoodRingPicker::labelRect(MoodKind mood) const
{
    const QRectF line = wordLine(mood);
    if (line.isNull())
        return {};
    const ZuvTypeStyle style = home_styles::caption();
    const TextMetrics metrics(style.font());
    // The tight rectangle is measured from the baseline, so the line's ascent is added to bring it
    // to where the word is painted.
    const QRectF ink = metrics.tightBoundingRect(style.displayText(home_texts::moodWord(mood)));
    // On whole points, so the face painted again over it (paintWords) covers whole pixels at any ratio.
    return QRectF(
        ink.translated(line.left(), line.top() + metrics.ascent()).adjusted(-1, -1, 1, 1).toAlignedRect());
}

// Finds the mood whose word lies under a point. Words whose buttons are still hidden do not count.
std::optional<MoodKind> MoodRingPicker::moodWordAt(const QPointF& point) const
{
    for (const MoodKind mood : allMoodKinds)
        if (button(mood)->isVisible() && wordLine(mood).contains(point))
            return mood;
    return std::nullopt;
}

void MoodRingPicker::mousePressEvent(QMouseEvent* event)
{
    // A press on a word is kept from the base class, which would pass it on to the parent; by
    // accepting it the picker also gets the release.
    m_pressedWord = event->button() == Qt::LeftButton ? moodWordAt(event->position()) : std::nullopt;
    if (!m_pressedWord)
        QWidget::mousePressEvent(event);
}

void MoodRingPicker::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken out and cleared on any release, so a press that was given up cannot pair with a later
    // one.
    const std::optional<MoodKind> pressed = std::exchange(m_pressedWord, std::nullopt);
    // As with a button, the release has to fall on the same word that was pressed.
    if (pressed && event->button() == Qt::LeftButton && moodWordAt(event->position()) == pressed) {
        // Goes through the button's own click, so a word and its creature lead to the same pick.
        button(*pressed)->click();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// The share of the full distance from the centre that the buttons have reached. If startReach were
// 0.5, progress 0 would give 0.5, progress 0.5 would give 0.75 and progress 1 the full distance.
qreal MoodRingPicker::reach() const
{
    return mood_ring::startReach + (1 - mood_ring::startReach) * m_progress.value();
}

QSize MoodRingPicker::sizeHint() const
{
    // The disc and the room its shadow takes around it: a widget cannot paint outside itself, and a shadow
    // cut at the widget's edges would show as a square behind the round ring.
    const QMarginsF bleed = shadowBleed(ringShadow);
    const qreal room = std::max({bleed.left(), bleed.top(), bleed.right(), bleed.bottom()});
    // The largest bleed goes on both sides, which keeps the disc centred: a diameter of 300 with a
    // bleed of 40 asks for 380.
    const int side = int(std::ceil(m_diameter + 2 * room));
    return {side, side};
}

void MoodRingPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The opening plays once for each picker; being hidden and shown again does not start it over.
    if (m_appeared)
        return;
    m_appeared = true;
    m_progress.animateTo(1, RorAzodov::opening(KitEnvironment::shared().reduceMotion()));
}

void MoodRingPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both layers fill the picker from its corner, so a button's geometry inside its layer is
    // valid in the picker and in the words' layer too. wordLine, paintFace and paintWords use it
    // without mapping.
    m_moods->setGeometry(rect());
    m_words->setGeometry(rect());
    placeButtons();
}

// Runs for each step of the opening and after a resize, and sets both the places and the
// visibility of the buttons.
void MoodRingPicker::placeButtons()
{
    const QPointF centre = QRectF(rect()).center();
    const qreal progress = m_progress.value();
    const QSizeF place = moodPlaceSize();
    // The button begins this much above its creature, so it is taken off again. With a place 100
    // high centred on y 200 and a room of 4, the button's top is 200 - 50 + 6 - 4 = 152 and the
    // creature's top 156.
    const qreal room = std::ceil(focus_ring::room);
    for (int i = 0; i < int(m_buttons.size()); ++i) {
        PressButton* button = m_buttons[size_t(i)];
        const QPointF at = centre + mood_ring::buttonOffset(i, m_diameter, reach());
        const QSize size = button->size();
        // The creature where it stands in its place (6 from its top), the word under it.
        button->move(int(std::round(at.x() - size.width() / 2.0)),
                     int(std::round(at.y() - place.height() / 2 + 6 - room)));
        // Invisible before appearing; a button that cannot be seen cannot be pressed either.
        button->setVisible(progress > 0.01);
    }
    // Sent once, and after the loop, when every button is visible: the listener gives one of them
    // the focus, which a hidden widget cannot take at once.
    if (!m_buttonsShown && progress > 0.01) {
        m_buttonsShown = true;
        Q_EMIT buttonsShown();
    }
    update();
    // The words and the clips around them follow the buttons, so their layer has to be drawn again
    // although it has not moved itself.
    m_words->update();
}

// The set mood's button if there is one, else the first on the ring.
PressButton* MoodRingPicker::firstFocusButton() const
{
    PressButton* current = m_current ? button(*m_current) : nullptr;
    return current ? current : m_buttons.front();
}

void MoodRingPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    QPainterPath circle;
    circle.addEllipse(discRect());
    // The shadow belongs here and not in paintFace, which is painted again under the words and
    // would darken the shadow each time.
    paintShadow(painter, circle, ringShadow, scheme);
    paintFace(painter, scheme);
}

// Centred on the same point placeButtons spreads the moods around, so the disc and the buttons
// stay concentric.
QRectF MoodRingPicker::discRect() const
{
    const qreal d = m_diameter;
    return {QRectF(rect()).center() - QPointF(d, d) / 2, QSizeF(d, d)};
}

// Also called by paintWords, clipped to each word, to cover what lies below. It has to draw
// exactly the same picture both times, or the patches behind the words would show.
void MoodRingPicker::paintFace(QPainter& painter, ColorScheme scheme) const
{
    const QRectF disc = discRect();
    QPainterPath circle;
    circle.addEllipse(disc);
    painter.fillPath(circle, ZuvColor::cardRaised.resolve(scheme));
    painter.strokePath(circle, QPen(ZuvColor::line.resolve(scheme), 1));
    const qreal size = mood_ring::centreCreatureSize;
    const qreal height = CreatureDrawing::viewHeight(size);
    paintCreature(painter, disc.center() - QPointF(size / 2, height / 2), size,
                  {m_species, m_current, std::nullopt});
    // The set mood's wash, behind its creature and its word.
    const PressButton* selected = m_current ? button(*m_current) : nullptr;
    if (selected && selected->isVisible()) {
        const QSizeF place = moodPlaceSize();
        const QRectF at(selected->geometry());
        // Undoes the offset of placeButtons to find the place's middle from the button's top: 152
        // + 4 - 6 + 50 is 200 again for a room of 4 and a place 100 high.
        const QPointF middle(at.center().x(),
                             at.top() + std::ceil(focus_ring::room) - 6 + place.height() / 2);
        QColor wash = ZuvColor::mood(*m_current);
        wash.setAlphaF(0.16f);
        // The smaller of the two sides, so the round wash stays within its place.
        const qreal d = std::min(place.width(), place.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawEllipse(QRectF(middle - QPointF(d, d) / 2, QSizeF(d, d)));
    }
}

void MoodRingPicker::paintWords(QPainter& painter) const
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    const QSizeF place = moodPlaceSize();
    const ZuvTypeStyle style = home_styles::caption();
    for (const MoodKind mood : allMoodKinds) {
        // A word appears together with its button, never before it.
        if (!button(mood)->isVisible())
            continue;
        // Over a focus ring that passes under the word, the ring's face again: the word stays whole.
        painter.save();
        // Limited to the word's ink and a small margin, so the focus ring is covered only where it
        // would cross the letters. The restore below lifts the clip before the word is drawn.
        painter.setClipRect(labelRect(mood));
        paintFace(painter, scheme);
        painter.restore();
        const QRectF line = wordLine(mood);
        painter.setFont(style.font());
        painter.setPen(m_current == mood ? ZuvColor::mood(mood) : ZuvColor::inkSecondary.resolve(scheme));
        paintText(
            painter,
            QRectF(line.center().x() - place.width() / 2 + 6, line.top(), place.width() - 12, line.height()),
            Qt::AlignHCenter | Qt::AlignTop, style.displayText(home_texts::moodWord(mood)));
    }
}

// --- MoodRingOverlay ---

MoodRingOverlay::MoodRingOverlay(QWidget* area, CreatureSpecies species, std::optional<MoodKind> current,
                                 MoodRingPicker::Pick onPick, QWidget* parent, FrameClock* clock)
    : QWidget(parent), m_area(area)
{
    setObjectName(QStringLiteral("moodRingOverlay"));
    // The picker comes first in the focus chain, so Tab reaches the moods before the way out.
    m_picker = new MoodRingPicker(species, current, std::move(onPick), mood_ring::homeDiameter, this, clock);
    m_backdrop = new PressButton(this, clock);
    m_backdrop->setObjectName(QStringLiteral("moodRingBackdrop"));
    m_backdrop->setAccessibleName(QStringLiteral("Close the mood ring"));
    // A press beside the picker only asks for closing; the overlay does not close itself.
    connect(m_backdrop, &QAbstractButton::clicked, this, &MoodRingOverlay::closeRequested);
    // The backdrop was made later and would otherwise lie over the picker and take its clicks.
    // Raising changes the stacking but leaves the focus order as it was made.
    m_picker->raise();
    // The moods come into sight after the ring has arrived, which gave the focus to the way out or kept it
    // on its host meanwhile: it goes on to the moods, unless the person has moved it already.
    connect(m_picker, &MoodRingPicker::buttonsShown, this, [this] {
        QWidget* focused = window()->focusWidget();
        // Any other widget with the focus was chosen meanwhile and keeps it, and a window without
        // a focused widget is left as it is.
        if (focused == m_backdrop || (focused && focused == parentWidget()))
            m_picker->firstFocusButton()->setFocus(InputModality::shared().focusReason());
    });
}

QSize MoodRingOverlay::sizeHint() const
{
    // As large as the area it covers; without one it falls back to the picker's own size.
    return m_area ? m_area->size() : m_picker->sizeHint();
}

void MoodRingOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Filled in the door's shape, so what lies outside the rounded corners is not dimmed.
    painter.fillPath(doorShape(size()), SystemColor::black.withOpacity(overlay_motion::backdropOpacity)
                                            .resolve(KitEnvironment::shared().colorScheme()));
}

void MoodRingOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_backdrop->setGeometry(rect());
    const QSize picker = m_picker->sizeHint();
    // The picker keeps its own size and is centred. An overlay 400 wide puts a picker of 380 at
    // 10; one of 360 puts it at -10, cutting both sides equally.
    m_picker->setGeometry(
        QRect(QPoint((width() - picker.width()) / 2, (height() - picker.height()) / 2), picker));
}
