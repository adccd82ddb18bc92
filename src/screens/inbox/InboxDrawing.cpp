/*
 * Measures and paints the pictures of the inbox section: the header, the basin with its balls,
 * puffs and creature, the rows of the day's lists, the empty day and the reveal card. Layout
 * functions turn content and a width or rectangle into boxes and wrapped lines; paint functions
 * draw into those boxes with colours resolved for the scheme, so a layout does not depend on the
 * scheme. Measuring and drawing read the same style functions, which keeps text and its box in
 * step when a style changes. No state is held here between calls: BasinView supplies a BasinScene
 * for each frame, and pictures that repeat go through paintCached under a key naming what they
 * vary by.
 */
#include "screens/inbox/InboxDrawing.h"

#include "kit/CachedDrawing.h"
#include "kit/Cards.h"
#include "kit/ImageCache.h"
#include "kit/LabelRow.h"
#include "kit/Layer.h"
#include "kit/Shapes.h"
#include "kit/Symbols.h"
#include "kit/TextFit.h"
#include "kit/creatures/CreatureDrawing.h"
#include "kit/creatures/CreatureSpecies.h"
#include "model/ZuvCoupleModel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The platform's spacing between the header's title column and its button.
constexpr qreal headerSpacing = 8;

// Built anew on each call from one definition: layout reads its size and paintOpenAll paints it,
// so the button's box always belongs to the text drawn in it.
LabelRow openAllRow()
{
    return LabelRow{{RowText{InboxHeaderDrawing::openAllTitle(), InboxHeaderDrawing::openAllStyle()}},
                    label_row::defaultSpacing,
                    ZuvColor::them};
}

// For text known to take a single line; wrapped text is measured with wrappedHeight instead.
qreal lineHeight(const ZuvTypeStyle& style)
{
    return TextMetrics(style.font()).height();
}

// The widest of lines that are already wrapped, 0 for an empty list. The reveal card uses it to
// shrink around short texts.
qreal textWidth(const QStringList& lines, const QFont& font)
{
    const TextMetrics metrics(font);
    qreal width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

// A line laid out once for a font, to be drawn many times.
QStaticText preparedText(const QString& line, const QFont& font)
{
    QStaticText text(line);
    // Left to itself QStaticText guesses the format, and a message containing tags could be drawn
    // as rich text. As plain text, "<b>hi</b>" shows its tags.
    text.setTextFormat(Qt::PlainText);
    // A negative width turns wrapping off: the lines were broken before they came here, and a
    // second break would upset the measured heights.
    text.setTextWidth(-1);
    // The work is saved only if the painter has this same font when the text is drawn; with
    // another font Qt lays the text out again.
    text.prepare(QTransform(), font);
    return text;
}

// Draws one line of a style, its box's top at the rectangle's top.
void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const ZuvTypeStyle& style,
              const QColor& color, Qt::Alignment alignment = Qt::AlignLeft)
{
    // The style's displayText is applied here, so callers pass the text as it is. The top flag is
    // added here too: a caller chooses the horizontal alignment only.
    paintWrappedLines(painter, rect, {style.displayText(text)}, style.font(), color,
                      alignment | Qt::AlignTop);
}

// A card in the row's shape, filled, tinted and outlined, in that order. Rows alternate two tints and take
// one or two lines, so a few pictures serve every row.
void paintRowCard(QPainter& painter, const QRectF& rect, const QColor& tint, ColorScheme scheme)
{
    using namespace today_lists;
    // The key must name whatever changes the picture besides its rectangle, which paintCached gets
    // separately. A new input to the drawing below that is missing here would let one row show
    // another's picture.
    ImageCacheKey key("inbox-row-card");
    key.add(tint).add(int(scheme));
    // Drawn at the origin, with the row's position passed apart, so rows at different heights can
    // share a picture.
    const QRectF card(QPointF(), rect.size());
    paintCached(painter, key, card, rect.topLeft(), [&](QPainter& p) {
        CardLook surface;
        surface.cornerRadius = rowCornerRadius;
        surface.fill = ZuvColor::card;
        // No outline in this first pass: the tint comes next and would lie over it.
        surface.strokeWidth = 0;
        paintCardSurface(p, card, surface, scheme);
        if (tint.alpha() > 0)
            p.fillPath(continuousRoundedRect(card, rowCornerRadius), tint);
        // The second pass keeps the corner radius but clears the fill, which would otherwise hide
        // the tint just painted.
        CardLook outline = surface;
        outline.fill = SystemColor::clear;
        outline.stroke = ZuvColor::line;
        outline.strokeWidth = card_metrics::strokeWidth;
        paintCardSurface(p, card, outline, scheme);
    });
}

// The padding is the same constant that RevealCardDrawing::layout insets by, so the card's look
// and its measured contents agree.
ZuvCardStyle revealCardStyle()
{
    return ZuvCardStyle{reveal_card::padding, true, std::nullopt};
}

} // namespace

// ---- Header

InboxHeaderContent InboxHeaderContent::of(const ZuvCoupleModel& model)
{
    return {model.partnerName(), int(model.unreadCount())};
}

ZuvTypeStyle InboxHeaderDrawing::titleStyle()
{
    return ZuvTypeStyle::of(ZuvType::title, FontWeight::bold, FontDesign::rounded);
}

ZuvTypeStyle InboxHeaderDrawing::subtitleStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption);
}

ZuvTypeStyle InboxHeaderDrawing::openAllStyle()
{
    return ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
}

QString InboxHeaderDrawing::openAllTitle()
{
    return QStringLiteral("Open all");
}

// Works in the header's own coordinates, from (0, 0); the paint functions move the result to their
// rectangle. Without a button openAll stays empty and the texts take the full width.
InboxHeaderLayout InboxHeaderDrawing::layout(qreal width, const InboxHeaderContent& content)
{
    InboxHeaderLayout layout;
    const TextMetrics title(titleStyle().font());
    qreal titleWidth = width;
    if (InboxRules::showsOpenAll(content.unreadCount)) {
        const QSizeF button = openAllRow().size();
        const TextMetrics label(openAllStyle().font());
        // The button's text sits on the title's first baseline.
        const qreal top = title.ascent() - label.ascent();
        // With ascents of 22 and 12, for example, the button's box starts 10 below the title's,
        // which puts both baselines at 22.
        layout.openAll = QRectF(width - button.width(), top, button.width(), button.height());
        // A header 300 wide with a button of 70 leaves 300 - 70 - 8 = 222 for the texts. In a
        // header narrower than the button and its gap the width stops at 0 instead of turning
        // negative.
        titleWidth = std::max(qreal(0), width - button.width() - headerSpacing);
    }
    layout.title = QRectF(0, 0, titleWidth, title.height());
    // The subtitle keeps the narrowed width as well, so it cannot run under a button that reaches
    // below the title.
    layout.subtitle = QRectF(0, layout.title.bottom() + inbox_metrics::headerLineSpacing, titleWidth,
                             lineHeight(subtitleStyle()));
    // The texts set the height first; a button that ends lower than the subtitle then extends it,
    // so that it is not left outside the header.
    layout.height = layout.subtitle.bottom();
    if (layout.openAll)
        layout.height = std::max(layout.height, layout.openAll->bottom());
    return layout;
}

void InboxHeaderDrawing::paintTexts(QPainter& painter, const QRectF& rect, const InboxHeaderContent& content,
                                    ColorScheme scheme)
{
    // The layout is computed again from the rectangle's width, so the rectangle must be as wide as
    // the one the button was placed for, or the title may meet the button.
    const InboxHeaderLayout parts = layout(rect.width(), content);
    const QPointF origin = rect.topLeft();
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintFittedLine(painter, parts.title.translated(origin), InboxRules::title(content.partnerName),
                    titleStyle().font(), ZuvColor::ink.resolve(scheme), Qt::AlignLeft | Qt::AlignTop);
    paintFittedLine(painter, parts.subtitle.translated(origin), InboxRules::subtitle(content.unreadCount),
                    subtitleStyle().font(), ZuvColor::inkSecondary.resolve(scheme),
                    Qt::AlignLeft | Qt::AlignTop);
    painter.restore();
}

// The rectangle is in the painter's coordinates, already moved from the header's own, as paint
// does below.
void InboxHeaderDrawing::paintOpenAll(QPainter& painter, const QRectF& button, ColorScheme scheme)
{
    openAllRow().paint(painter, button, scheme);
}

void InboxHeaderDrawing::paint(QPainter& painter, const QRectF& rect, const InboxHeaderContent& content,
                               ColorScheme scheme)
{
    paintTexts(painter, rect, content, scheme);
    if (const std::optional<QRectF> button = layout(rect.width(), content).openAll)
        paintOpenAll(painter, button->translated(rect.topLeft()), scheme);
}

// ---- Basin

QRectF BasinDrawing::ballFrame(const QPointF& center)
{
    // BasinView::layOut uses this square for a ball's resting frame, and paintSealedBall uses it
    // around the origin. For a size of 40, a centre at (100, 50) gives a top left corner at (80,
    // 30).
    const qreal half = basin_metrics::ballSize / 2;
    return {center - QPointF(half, half), QSizeF(basin_metrics::ballSize, basin_metrics::ballSize)};
}

// Placed from its bottom right corner: inset from the basin's right edge, standing on its bottom
// edge, then shifted by the nudge. BasinView::setCreature repaints just this rectangle, so a
// creature drawn outside it would leave stale pixels when its look changes.
QRectF BasinDrawing::creatureRect(const QRectF& basin)
{
    using namespace basin_metrics;
    const QSizeF size(creatureWidth, CreatureDrawing::viewHeight(creatureWidth));
    const QPointF bottomRight =
        QPointF(basin.right() - creatureTrailingInset, basin.bottom()) + creatureNudge;
    return {bottomRight - QPointF(size.width(), size.height()), size};
}

// The nudge moves the creature's feet this far below the basin's bottom edge. BasinView::sizeHint
// adds it to the basin's height so that the widget has room for them.
qreal BasinDrawing::overhangBelow()
{
    return basin_metrics::creatureNudge.y();
}

QString BasinDrawing::nothingSealedText()
{
    return QStringLiteral("nothing sealed right now");
}

ZuvTypeStyle BasinDrawing::nothingSealedStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption);
}

void BasinDrawing::paintBasin(QPainter& painter, const QRectF& basin, ColorScheme scheme)
{
    // The outline changes only with the width and the look: drawn once into one picture. Its stroke lies
    // wholly inside the basin's rectangle.
    ImageCacheKey key("inbox-basin");
    key.add(int(scheme));
    const QRectF shape(QPointF(), basin.size());
    paintCached(painter, key, shape, basin.topLeft(), [&](QPainter& p) {
        const QPainterPath outline = InboxRules::basinPath(InboxRules::basinOutlineRect(shape));
        // The fill goes first: a stroke is centred on its path, and a fill painted afterwards
        // would lie over the stroke's inner half.
        p.fillPath(outline, ZuvColor::themWash.resolve(scheme));
        QPen pen(ZuvColor::them.withOpacity(basin_metrics::strokeOpacity).resolve(scheme),
                 basin_metrics::strokeWidth);
        pen.setMiterLimit(10);
        p.strokePath(outline, pen);
    });
}

void BasinDrawing::paintNothingSealed(QPainter& painter, const QRectF& basin, ColorScheme scheme)
{
    const ZuvTypeStyle style = nothingSealedStyle();
    const qreal height = lineHeight(style);
    // The box's bottom sits emptyTextLift above the basin's bottom: with a bottom of 200, a lift
    // of 20 and a line of 16 it runs from 164 to 180.
    const QRectF line(basin.left(), basin.bottom() - basin_metrics::emptyTextLift - height, basin.width(),
                      height);
    drawLine(painter, line, nothingSealedText(), style, ZuvColor::inkSecondary.resolve(scheme),
             Qt::AlignHCenter);
}

void BasinDrawing::paintSealedBall(QPainter& painter, const QPointF& layerOrigin, const SealedBallPaint& ball,
                                   ColorScheme scheme)
{
    if (ball.opacity <= 0)
        return;
    // Every sealed ball looks the same: one picture per look and resolution.
    painter.save();
    // Multiplied, not set, so a fade already on the painter still counts: 0.5 outside and 0.5 for
    // the ball give 0.25.
    painter.setOpacity(painter.opacity() * ball.opacity);
    // Moving before scaling makes the ball grow and shrink about its own centre. The other way
    // round, its distance from the layer's origin would be scaled too.
    painter.translate(layerOrigin + ball.center);
    // The transition's scale and the button's press scale act together: a ball at 0.8 while
    // pressed to 0.9 is drawn at 0.72.
    const qreal size = ball.scale * ball.pressScale;
    painter.scale(size, size);
    // The face is a default one: nothing of the message is passed in, so one picture can serve
    // every sealed ball and the content waits for the reveal card.
    paintCachedBall(painter, ballFrame(QPointF()), RorazodovBallLook{ZuvColor::them.resolve(scheme), true},
                    RorazodovArtworkFace{}, scheme);
    painter.restore();
}

// The dots follow from the puff's age alone, which BasinView::scene works out as the time since
// the crack. Nothing is advanced here, so painting the same scene twice gives the same picture.
void BasinDrawing::paintPuff(QPainter& painter, const QPointF& layerOrigin, const CrackPuffPaint& puff,
                             ColorScheme scheme)
{
    const QColor color = ZuvColor::them.withOpacity(crack_puff::dotOpacity).resolve(scheme);
    const qreal half = crack_puff::dotSize / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const InboxRules::PuffDot& dot : InboxRules::crackPuffDots(puff.age)) {
        if (dot.opacity <= 0)
            continue;
        QColor c = color;
        // Starts from the full colour for each dot, so one dot's fading does not carry over to the
        // next: 0.8 at a dot opacity of 0.5 gives 0.4.
        c.setAlphaF(float(color.alphaF() * dot.opacity));
        painter.setBrush(c);
        // This form of drawEllipse takes a centre and two radii, hence half the dot's size.
        painter.drawEllipse(layerOrigin + puff.center + dot.offset, half, half);
    }
    painter.restore();
}

void BasinDrawing::paintCreature(QPainter& painter, const QRectF& basin, const CreatureLook& look)
{
    const QRectF rect = creatureRect(basin);
    ImageCacheKey key("inbox-basin-creature");
    // A creature without a mood is keyed with -1. The scheme is left out because the creature's
    // drawing is not given one.
    key.add(int(look.species)).add(look.mood ? int(*look.mood) : -1);
    // The leading :: in the callback reaches the free function; without it the name would find
    // this member, whose parameters differ.
    paintCached(painter, key, QRectF(QPointF(), rect.size()), rect.topLeft(),
                [&](QPainter& p) { ::paintCreature(p, QPointF(), rect.width(), look); });
}

// Paints from back to front, so the order of the calls is the stacking: basin, note, balls, puffs,
// and the creature over them all.
void BasinDrawing::paint(QPainter& painter, const QRectF& basin, const BasinScene& scene, ColorScheme scheme)
{
    paintBasin(painter, basin, scheme);
    if (!scene.anythingSealed)
        paintNothingSealed(painter, basin, scheme);
    // The last balls still pop or fade on their way out while the note comes in.
    for (const SealedBallPaint& ball : scene.balls)
        paintSealedBall(painter, basin.topLeft(), ball, scheme);
    // Goes by the list, not by the balls still on their way out: once nothing is sealed, a puff
    // that is still alive is no longer drawn.
    if (scene.anythingSealed)
        for (const CrackPuffPaint& puff : scene.puffs)
            paintPuff(painter, basin.topLeft(), puff, scheme);
    paintCreature(painter, basin, scene.creature);
}

// ---- The day's lists

InboxRowContent InboxRowContent::opened(const RorazodovMessage& message, const QString& relativeTime,
                                        const QColor& tint)
{
    // The false is readByPartner: an opened row therefore gets the checkmark and the plain
    // colours, and its detail is the relative time.
    return {TodayList::opened, message.id,   message.text, message.emoji,
            message.image,     relativeTime, false,        tint};
}

InboxRowContent InboxRowContent::launched(const RorazodovMessage& message, const QString& receipt,
                                          const QColor& tint)
{
    // Having a read time at all is what counts, not its value. This one flag switches the row's
    // mark, the mark's colour and the detail's colour together.
    return {TodayList::launched,        message.id, message.text, message.emoji, message.image, receipt,
            message.readAt.has_value(), tint};
}

ZuvTypeStyle InboxRowDrawing::phraseStyle()
{
    return ZuvTypeStyle::of(ZuvType::label, FontWeight::medium, FontDesign::rounded);
}

ZuvTypeStyle InboxRowDrawing::detailStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption, FontWeight::medium);
}

ZuvTypeStyle InboxRowDrawing::markStyle()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold);
}

// The symbol also affects the text: rowColumns subtracts its width, so a launched row may wrap
// differently once it has been read.
QString InboxRowDrawing::markSymbol(const InboxRowContent& row)
{
    return row.readByPartner ? QStringLiteral("eye.fill") : QStringLiteral("checkmark");
}

AdaptiveColor InboxRowDrawing::markColor(const InboxRowContent& row)
{
    return row.readByPartner ? ZuvColor::together : ZuvColor::inkTertiary;
}

// Differs from markColor only while unread, where the text takes the secondary ink and the mark
// the fainter tertiary one.
AdaptiveColor InboxRowDrawing::detailColor(const InboxRowContent& row)
{
    return row.readByPartner ? ZuvColor::together : ZuvColor::inkSecondary;
}

AdaptiveColor InboxRowDrawing::ringColor(TodayList list)
{
    return list == TodayList::opened ? ZuvColor::them.withOpacity(today_lists::openedRingOpacity)
                                     : ZuvColor::you.withOpacity(today_lists::launchedRingOpacity);
}

// Speaks the whole phrase and detail, not the lines that layout wrapped and fitted to the row.
QString InboxRowDrawing::accessibleText(const InboxRowContent& row)
{
    return row.phrase + QStringLiteral(", ") + row.detail;
}

namespace {

// The horizontal split of a row. Both height and layout take it from rowColumns, so they wrap the
// phrase at the same width; textLeft counts from the row's left edge, not the painter's.
struct RowColumns
{
    qreal textLeft = 0;
    qreal textWidth = 0;
    qreal markWidth = 0;
};

// Four items in a stack have three gaps. With a width of 300, padding 12, ball 40, spacing 10 and
// mark 16, the text gets 300 - 24 - 40 - 30 - 16 = 190; it ends at 252 and the mark starts at 272,
// two gaps later. A row too narrow for this gets a text width of 0.
RowColumns rowColumns(qreal width, const InboxRowContent& row)
{
    using namespace today_lists;
    const ZuvTypeStyle mark = InboxRowDrawing::markStyle();
    RowColumns columns;
    columns.markWidth = Symbols::rowWidth(InboxRowDrawing::markSymbol(row), mark.size, mark.weight);
    columns.textLeft = rowPadding + ballSize + rowSpacing;
    // Ball, text, a spacer and the mark, with the stack's spacing between each.
    columns.textWidth =
        std::max(qreal(0), width - 2 * rowPadding - ballSize - 3 * rowSpacing - columns.markWidth);
    return columns;
}

} // namespace

// Must wrap and add up exactly as layout does: a row given another height than its text needs
// would have its text block spill over the padding or float in extra space.
qreal InboxRowDrawing::height(qreal width, const InboxRowContent& row)
{
    using namespace today_lists;
    const QFont phrase = phraseStyle().font();
    const QStringList lines =
        wrapLines(row.phrase, phrase, rowColumns(width, row).textWidth, phraseLineLimit);
    const qreal text = wrappedHeight(lines, phrase) + textLineSpacing + lineHeight(detailStyle());
    // The taller of ball and text decides: with padding 10 and a ball of 40, a text of 36 gives a
    // row of 60 and a text of 52 gives 72.
    return 2 * rowPadding + std::max(ballSize, text);
}

// Does the wrapping, fitting and text preparation once, so the result can be kept and painted
// again. Its boxes are in the rectangle's own coordinates: a row that moves, changes width or gets
// other content needs a new layout.
InboxRowLayout InboxRowDrawing::layout(const QRectF& rect, const InboxRowContent& row)
{
    using namespace today_lists;
    const RowColumns columns = rowColumns(rect.width(), row);
    const QFont phrase = phraseStyle().font();
    InboxRowLayout layout;
    layout.card = rect;
    layout.phraseLines = wrapLines(row.phrase, phrase, columns.textWidth, phraseLineLimit);
    const qreal phraseHeight = wrappedHeight(layout.phraseLines, phrase);
    const qreal detailHeight = lineHeight(detailStyle());
    const qreal textHeight = phraseHeight + textLineSpacing + detailHeight;
    const qreal middle = rect.center().y();
    layout.ball = QRectF(rect.left() + rowPadding, middle - ballSize / 2, ballSize, ballSize);
    // Phrase and detail are centred as one block on the line that also centres the ball and the
    // mark, so they stay level whether the phrase takes one line or more.
    const qreal textTop = middle - textHeight / 2;
    layout.phrase = QRectF(rect.left() + columns.textLeft, textTop, columns.textWidth, phraseHeight);
    layout.detail = QRectF(layout.phrase.left(), layout.phrase.bottom() + textLineSpacing, columns.textWidth,
                           detailHeight);
    const qreal markHeight = Symbols::boxSize(markStyle().renderSize());
    // Placed back from the right edge by its own width, so marks of different widths end at the
    // same edge down the list.
    layout.mark = QRectF(rect.right() - rowPadding - columns.markWidth, middle - markHeight / 2,
                         columns.markWidth, markHeight);
    const QFont detail = detailStyle().font();
    layout.detailLine = fitLine(row.detail, detail, columns.textWidth, 1).text;
    // One prepared text per line, in the same order: paintSurface finds a line's height by its
    // index.
    for (const QString& line : layout.phraseLines)
        layout.phraseTexts.append(preparedText(line, phrase));
    layout.detailText = preparedText(layout.detailLine, detail);
    return layout;
}

// Paints all of a row but its ball, the one part that depends on a time. The layout must have been
// made from this same row: the texts come from the layout, while the tint, mark and colours come
// from the row.
void InboxRowDrawing::paintSurface(QPainter& painter, const InboxRowLayout& layout,
                                   const InboxRowContent& row, ColorScheme scheme)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paintRowCard(painter, layout.card, row.tint, scheme);
    const QFont phrase = phraseStyle().font();
    // The same font the lines were prepared with; a static text is drawn in the painter's font.
    painter.setFont(phrase);
    painter.setPen(ZuvColor::ink.resolve(scheme));
    // Each line is placed by its top left corner, which is what drawStaticText expects, so no
    // ascent is added. With a spacing of 20 two lines start 0 and 20 below the phrase's top.
    const qreal lineStep = TextMetrics(phrase).lineSpacing();
    for (int i = 0; i < layout.phraseTexts.size(); ++i)
        painter.drawStaticText(layout.phrase.topLeft() + QPointF(0, i * lineStep), layout.phraseTexts[i]);
    painter.setFont(detailStyle().font());
    painter.setPen(detailColor(row).resolve(scheme));
    painter.drawStaticText(layout.detail.topLeft(), layout.detailText);
    Symbols::paint(painter, layout.mark.center(), markSymbol(row), markStyle(),
                   SymbolColors::monochrome(markColor(row).resolve(scheme)));
    painter.restore();
}

void InboxRowDrawing::paintBall(QPainter& painter, const QRectF& ball, TodayList list,
                                const RorazodovArtworkFace& face, ColorScheme scheme, double time)
{
    paintCachedBall(painter, ball, RorazodovBallLook{ringColor(list).resolve(scheme), false}, face, scheme,
                    time);
}

// Lays the row out on every call. Where a layout is kept, paintSurface and paintBall can be called
// with it directly, in this order, since the ball goes on top of the card.
void InboxRowDrawing::paint(QPainter& painter, const QRectF& rect, const InboxRowContent& row,
                            const RorazodovArtworkFace& face, ColorScheme scheme, double time)
{
    const InboxRowLayout parts = layout(rect, row);
    paintSurface(painter, parts, row, scheme);
    paintBall(painter, parts.ball, row.list, face, scheme, time);
}

QString TodayListDrawing::title(TodayList list)
{
    return list == TodayList::opened ? QStringLiteral("opened today") : QStringLiteral("launched today");
}

ZuvTypeStyle TodayListDrawing::headerStyle()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::semibold);
}

qreal TodayListDrawing::headerHeight()
{
    return lineHeight(headerStyle());
}

void TodayListDrawing::paintHeader(QPainter& painter, const QRectF& rect, TodayList list, ColorScheme scheme)
{
    // Taken off both sides, so the title lines up inside the cards' edges and has the same margin
    // at its end.
    const qreal inset = today_lists::headerSideInset;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawLine(painter, rect.adjusted(inset, 0, -inset, 0), title(list), headerStyle(),
             readable_text::inkTertiary.resolve(scheme));
    painter.restore();
}

// ---- Empty day

EmptyDayContent EmptyDayContent::of(const ZuvCoupleModel& model)
{
    // The creature has the user's own species and mood, while the name is the partner's, for the
    // line below the title.
    return {CreatureLook{selfSpecies(model), model.currentMood(), std::nullopt}, model.partnerName()};
}

QString EmptyDayDrawing::title()
{
    return QStringLiteral("quiet in zuvland");
}

ZuvTypeStyle EmptyDayDrawing::titleStyle()
{
    return ZuvTypeStyle::of(ZuvType::body, FontWeight::bold, FontDesign::rounded);
}

ZuvTypeStyle EmptyDayDrawing::lineStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption);
}

EmptyDayLayout EmptyDayDrawing::layout(const QRectF& rect, const EmptyDayContent& content)
{
    using namespace empty_inbox;
    // Leaving out the bottom inset raises the whole group by half of it: in a height of 400 with
    // an inset of 40 the middle is at 180, not 200.
    const QRectF area = rect.adjusted(0, 0, 0, -bottomInset);
    const QFont line = lineStyle().font();
    EmptyDayLayout layout;
    layout.lines = wrapLines(InboxRules::emptyDayLine(content.partnerName), line, area.width(), 0);
    const QSizeF creature(creatureWidth, CreatureDrawing::viewHeight(creatureWidth));
    const qreal titleHeight = lineHeight(titleStyle());
    const qreal linesHeight = wrappedHeight(layout.lines, line);
    const qreal total = creature.height() + spacing + titleHeight + spacing + linesHeight;
    // Centres creature, title and lines as one block: a total of 200 in an area of 400 starts 100
    // down. A block taller than the area starts above it and overruns both ends equally.
    qreal y = area.center().y() - total / 2;
    layout.creature = QRectF(QPointF(area.center().x() - creature.width() / 2, y), creature);
    y += creature.height() + spacing;
    layout.title = QRectF(area.left(), y, area.width(), titleHeight);
    y += titleHeight + spacing;
    layout.line = QRectF(area.left(), y, area.width(), linesHeight);
    return layout;
}

// Kept apart from the creature, which alone takes a time. The layout is computed here again, so
// the rectangle must be the one the creature was placed with.
void EmptyDayDrawing::paintTexts(QPainter& painter, const QRectF& rect, const EmptyDayContent& content,
                                 ColorScheme scheme)
{
    const EmptyDayLayout parts = layout(rect, content);
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawLine(painter, parts.title, title(), titleStyle(), ZuvColor::ink.resolve(scheme), Qt::AlignHCenter);
    paintWrappedLines(painter, parts.line, parts.lines, lineStyle().font(),
                      ZuvColor::inkSecondary.resolve(scheme), Qt::AlignHCenter);
    painter.restore();
}

void EmptyDayDrawing::paint(QPainter& painter, const QRectF& rect, const EmptyDayContent& content,
                            ColorScheme scheme, std::optional<double> time)
{
    const EmptyDayLayout parts = layout(rect, content);
    paintCreature(painter, parts.creature.topLeft(), parts.creature.width(), content.creature, time);
    paintTexts(painter, rect, content, scheme);
}

// ---- Reveal card

ZuvTypeStyle RevealCardDrawing::phraseStyle()
{
    return ZuvTypeStyle::of(ZuvType::title, FontWeight::bold, FontDesign::rounded);
}

ZuvTypeStyle RevealCardDrawing::bylineStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption, FontWeight::medium);
}

// The card is as wide as its widest part needs, up to the maximum width. Its boxes count from the
// card's own top left corner, and painting moves them into place.
RevealCardLayout RevealCardDrawing::layout(qreal maximumWidth, const RevealContent& content)
{
    using namespace reveal_card;
    const qreal available = std::max(qreal(0), maximumWidth - 2 * padding);
    const QFont phrase = phraseStyle().font();
    const QFont byline = bylineStyle().font();
    RevealCardLayout layout;
    // Wrapped at the widest the card may be, before the final width is known: that width is then
    // taken from these lines, so they need no second wrapping.
    layout.phraseLines = wrapLines(content.phrase, phrase, available, 0);
    layout.bylineLines = wrapLines(content.byline, byline, available, 0);
    // With a maximum of 300 and padding 20, 260 is available; an artwork of 120 and lines of 180
    // and 90 give an inner width of 180 and a card of 220. A line wider than the room cannot push
    // the card past its maximum.
    const qreal inner = std::min(available, std::max({artworkSize, textWidth(layout.phraseLines, phrase),
                                                      textWidth(layout.bylineLines, byline)}));
    qreal y = padding;
    // Centred over the texts: in the case above it starts at 20 + (180 - 120) / 2 = 50. If less
    // than the artwork's size is available, it sticks out equally on both sides.
    layout.artwork = QRectF(padding + (inner - artworkSize) / 2, y, artworkSize, artworkSize);
    y += artworkSize + spacing;
    layout.phrase = QRectF(padding, y, inner, wrappedHeight(layout.phraseLines, phrase));
    y += layout.phrase.height() + spacing;
    layout.byline = QRectF(padding, y, inner, wrappedHeight(layout.bylineLines, byline));
    // The closing padding replaces a gap here, which makes y the card's full height for the size
    // below.
    y += layout.byline.height() + padding;
    layout.card = QSizeF(inner + 2 * padding, y);
    return layout;
}

// Paints the card and its texts without the artwork, which paint adds on top because it alone
// depends on a time. The layout is passed in, so its size can be used to place the card before
// anything is drawn.
void RevealCardDrawing::paintCard(QPainter& painter, const QPointF& topLeft, const RevealCardLayout& layout,
                                  ColorScheme scheme)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    ::paintCard(painter, QRectF(topLeft, layout.card), revealCardStyle().look(), scheme);
    paintWrappedLines(painter, layout.phrase.translated(topLeft), layout.phraseLines, phraseStyle().font(),
                      ZuvColor::ink.resolve(scheme), Qt::AlignHCenter);
    paintWrappedLines(painter, layout.byline.translated(topLeft), layout.bylineLines, bylineStyle().font(),
                      ZuvColor::inkSecondary.resolve(scheme), Qt::AlignHCenter);
    painter.restore();
}

void RevealCardDrawing::paint(QPainter& painter, const QPointF& topLeft, const RevealCardLayout& layout,
                              const RorazodovArtworkFace& face, ColorScheme scheme, double time)
{
    paintCard(painter, topLeft, layout, scheme);
    paintRorazodovArtwork(painter, layout.artwork.translated(topLeft), face, scheme, time);
}
