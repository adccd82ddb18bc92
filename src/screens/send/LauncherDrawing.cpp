#include "screens/send/LauncherDrawing.h"

#include "kit/CachedDrawing.h"
#include "kit/Emoji.h"
#include "kit/ImageCache.h"
#include "kit/Layer.h"
#include "kit/Shapes.h"
#include "kit/Symbols.h"
#include "kit/TextFit.h"
#include "kit/ZuvReceipt.h"
#include "kit/creatures/CreatureDrawing.h"
#include "kit/creatures/CreatureSpecies.h"
#include "model/ZuvCoupleModel.h"

#include <QPainter>

#include <functional>

#include <algorithm>
#include <cmath>

using namespace launcher_metrics;

namespace {

ZuvTypeStyle titleStyle()
{
    // The title step's own design is the rounded one.
    return ZuvTypeStyle::of(ZuvType::title, FontWeight::bold, FontDesign::rounded);
}
ZuvTypeStyle subtitleStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption);
}
ZuvTypeStyle partnerNameStyle()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::semibold);
}
ZuvTypeStyle receiptTextStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption, FontWeight::semibold, FontDesign::rounded);
}
ZuvTypeStyle receiptLineStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption, FontWeight::medium);
}
ZuvTypeStyle tileTextStyle()
{
    return ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold, FontDesign::rounded);
}
ZuvTypeStyle creatorStyle()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::semibold);
}
ZuvTypeStyle createTitleStyle()
{
    return ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
}
ZuvTypeStyle createPlusStyle()
{
    return ZuvTypeStyle::of(ZuvType::body, FontWeight::semibold);
}
ZuvTypeStyle creditSymbolStyle()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::semibold);
}
ZuvTypeStyle creditCountStyle()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold, FontDesign::rounded);
}
ZuvTypeStyle trayHintStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption);
}

qreal lineHeight(const ZuvTypeStyle& style)
{
    return TextMetrics(style.font()).height();
}

qreal textWidth(const ZuvTypeStyle& style, const QString& text)
{
    return TextMetrics(style.font()).horizontalAdvance(style.displayText(text));
}

void drawText(QPainter& painter, const QRectF& rect, const ZuvTypeStyle& style, const QString& text,
              const QColor& color, Qt::Alignment alignment)
{
    painter.setFont(style.font());
    painter.setPen(color);
    paintText(painter, rect, int(alignment) | Qt::TextSingleLine, style.displayText(text));
}

// One line cut with an ellipsis where it does not fit.
void drawElidedLine(QPainter& painter, const QRectF& rect, const ZuvTypeStyle& style, const QString& text,
                    const QColor& color, Qt::Alignment alignment)
{
    paintFittedLine(painter, rect, style.displayText(text), style.font(), color, alignment, 1);
}

// A pen whose dashes are given in points (Qt counts them in pen widths).
QPen dashedPen(const QColor& color, qreal width, qreal dash, qreal gap)
{
    QPen pen(color, width);
    pen.setDashPattern({dash / width, gap / width});
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

QRectF insetForStroke(const QRectF& rect, qreal width)
{
    const qreal inset = width / 2;
    return rect.adjusted(inset, inset, -inset, -inset);
}

void paintBallAt(QPainter& painter, const QPointF& center, qreal size, qreal scale, qreal opacity,
                 const QColor& ring, const RorazodovArtworkFace& artwork, ColorScheme scheme)
{
    if (opacity <= 0 || scale <= 0)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * std::min<qreal>(opacity, 1));
    painter.translate(center);
    painter.scale(scale, scale);
    paintCachedBall(painter, QRectF(-size / 2, -size / 2, size, size), RorazodovBallLook{ring, false},
                    artwork, scheme);
    painter.restore();
}

} // namespace

LauncherLayout launcherLayout(const QSizeF& section, qreal headerHeight, bool hasReceipt)
{
    const qreal width = section.width();
    LauncherLayout layout;
    layout.header = QRectF(headerSideInset, 0, width - 2 * headerSideInset, headerHeight);
    qreal y = layout.header.bottom() + sectionSpacing;
    if (hasReceipt) {
        layout.receipt = QRectF(receiptSideInset, y, width - 2 * receiptSideInset, receiptHeight);
        y = layout.receipt->bottom() + sectionSpacing;
    }
    layout.dock = QRectF(dockSideInset, section.height() - bottomPadding - dockHeight,
                         width - 2 * dockSideInset, dockHeight);
    layout.grid = QRectF(0, y, width, std::max<qreal>(0, layout.dock.top() - sectionSpacing - y));
    layout.flight = QRectF(QPointF(), section);
    return layout;
}

LauncherHeaderContent LauncherHeaderContent::of(const ZuvCoupleModel& model)
{
    const std::optional<MemberMood> mood = model.partnerMood();
    return {CreatureLook{::partnerSpecies(model), mood ? std::optional<MoodKind>(mood->mood) : std::nullopt,
                         std::nullopt},
            model.partnerMemberID().has_value(), model.partnerName()};
}

qreal launcherHeaderHeight()
{
    const qreal greeting = lineHeight(titleStyle()) + headerTextSpacing + lineHeight(subtitleStyle());
    const qreal partner = CreatureDrawing::viewHeight(headerCreatureSize) + headerCreatureSpacing +
                          lineHeight(partnerNameStyle());
    return std::ceil(std::max(greeting, partner));
}

LauncherHeaderLayout launcherHeaderLayout(const QRectF& header, const LauncherHeaderContent& content)
{
    LauncherHeaderLayout layout;
    const qreal titleHeight = lineHeight(titleStyle());
    layout.title = QRectF(header.left(), header.top(), header.width(), titleHeight);
    layout.subtitle = QRectF(header.left(), layout.title.bottom() + headerTextSpacing, header.width(),
                             lineHeight(subtitleStyle()));
    // The creature and the name share a column as wide as the wider of the two, at the right edge.
    const qreal nameWidth = textWidth(partnerNameStyle(), content.partnerName.toLower());
    const qreal column = std::max(headerCreatureSize, std::ceil(nameWidth));
    const qreal columnLeft = header.right() - column;
    layout.creature = QRectF(columnLeft + (column - headerCreatureSize) / 2, header.top(), headerCreatureSize,
                             CreatureDrawing::viewHeight(headerCreatureSize));
    layout.name = QRectF(columnLeft, layout.creature.bottom() + headerCreatureSpacing, column,
                         lineHeight(partnerNameStyle()));
    // The greeting keeps clear of the creature's column.
    layout.title.setRight(columnLeft - headerCreatureSpacing);
    layout.subtitle.setRight(columnLeft - headerCreatureSpacing);
    return layout;
}

void paintLauncherHeader(QPainter& painter, const QRectF& header, const LauncherHeaderContent& content,
                         ColorScheme scheme)
{
    const LauncherHeaderLayout layout = launcherHeaderLayout(header, content);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    drawElidedLine(painter, layout.title, titleStyle(), launcher_text::title, ZuvColor::ink.resolve(scheme),
                   Qt::AlignLeft | Qt::AlignVCenter);
    drawElidedLine(painter, layout.subtitle, subtitleStyle(), launcher_text::subtitle,
                   ZuvColor::inkSecondary.resolve(scheme), Qt::AlignLeft | Qt::AlignVCenter);
    painter.save();
    painter.setOpacity(painter.opacity() * (content.hasPartner ? 1.0 : absentPartnerOpacity));
    paintCreature(painter, layout.creature.topLeft(), headerCreatureSize, content.partner);
    painter.restore();
    drawText(painter, layout.name, partnerNameStyle(), content.partnerName.toLower(),
             ZuvColor::them.resolve(scheme), Qt::AlignHCenter | Qt::AlignVCenter);
    painter.restore();
}

ReceiptContent ReceiptContent::of(const RorazodovMessage& message, const QString& partnerName,
                                  const RorazodovArtworkFace& artwork, const QLocale& locale,
                                  const QTimeZone& zone)
{
    return {message.text, ZuvReceipt::line(message, partnerName, locale, zone), message.readAt.has_value(),
            artwork};
}

QString ReceiptContent::accessibleName() const
{
    return text + QStringLiteral(", ") + line;
}

ReceiptLayout receiptLayout(const QRectF& strip, const ReceiptContent& content)
{
    const QRectF inner = strip.adjusted(receiptPadding, 0, -receiptPadding, 0);
    ReceiptLayout layout;
    layout.artwork = QRectF(inner.left(), inner.center().y() - receiptArtworkSize / 2, receiptArtworkSize,
                            receiptArtworkSize);
    // The receipt line keeps its whole width; the phrase takes what is left and is cut.
    const qreal lineWidth = std::ceil(textWidth(receiptLineStyle(), content.line));
    layout.line = QRectF(inner.right() - lineWidth, inner.top(), lineWidth, inner.height());
    const qreal textLeft = layout.artwork.right() + receiptSpacing;
    layout.text = QRectF(textLeft, inner.top(),
                         std::max<qreal>(0, layout.line.left() - receiptSpacing - textLeft), inner.height());
    return layout;
}

void paintReceipt(QPainter& painter, const QRectF& strip, const ReceiptContent& content, ColorScheme scheme)
{
    const ReceiptLayout layout = receiptLayout(strip, content);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    paintCardSurface(painter, strip, launcher_style::receiptCard, scheme);
    paintRorazodovArtwork(painter, layout.artwork, content.artwork, scheme);
    drawElidedLine(painter, layout.text, receiptTextStyle(), content.text, ZuvColor::ink.resolve(scheme),
                   Qt::AlignLeft | Qt::AlignVCenter);
    const AdaptiveColor lineColor = content.read ? ZuvColor::together : ZuvColor::inkSecondary;
    drawText(painter, layout.line, receiptLineStyle(), content.line, lineColor.resolve(scheme),
             Qt::AlignRight | Qt::AlignVCenter);
    painter.restore();
}

namespace {

qreal tileTextColumnWidth(qreal tileWidth)
{
    return std::max<qreal>(0, tileWidth - 2 * tilePadding - tileBallSize - tileContentSpacing);
}

// The phrase in the tile's text column: wrapped at word boundaries, and shrunk rather than broken where one
// word is wider than the column (a larger text size makes that likely).
FittedLines tilePhraseLines(const QString& text, qreal tileWidth)
{
    return fitLines(text, tileTextStyle().font(), tileTextColumnWidth(tileWidth),
                    textScaledLineCount(tileTextLines), tileTextMinimumScale);
}

qreal tileTextBlockHeight(const FittedLines& lines, bool hasCreator)
{
    qreal height = fittedLinesHeight(lines, tileTextStyle().font());
    if (hasCreator)
        height += tileTextSpacing + lineHeight(creatorStyle());
    return height;
}

QString creatorLine(const QString& label)
{
    return QStringLiteral("by ") + label;
}

} // namespace

DefinitionTileLayout definitionTileLayout(const QRectF& tile, const DefinitionTileFace& face)
{
    DefinitionTileLayout layout;
    const QRectF inner = tile.adjusted(tilePadding, tilePadding, -tilePadding, -tilePadding);
    layout.ball = QRectF(inner.left(), inner.center().y() - tileBallSize / 2, tileBallSize, tileBallSize);
    const qreal columnWidth = tileTextColumnWidth(tile.width());
    layout.lines = tilePhraseLines(face.text, tile.width());
    const qreal block = tileTextBlockHeight(layout.lines, face.creator.has_value());
    const qreal left = layout.ball.right() + tileContentSpacing;
    const qreal top = inner.center().y() - block / 2;
    layout.text = QRectF(left, top, columnWidth, fittedLinesHeight(layout.lines, tileTextStyle().font()));
    if (face.creator)
        layout.creator =
            QRectF(left, layout.text.bottom() + tileTextSpacing, columnWidth, lineHeight(creatorStyle()));
    return layout;
}

qreal definitionTileHeight(qreal width, const DefinitionTileFace& face)
{
    const FittedLines lines = tilePhraseLines(face.text, width);
    const qreal content = std::max(tileBallSize, tileTextBlockHeight(lines, face.creator.has_value()));
    return std::max(tileMinimumHeight, std::ceil(content + 2 * tilePadding));
}

namespace {

void drawDefinitionTile(QPainter& painter, const QRectF& tile, const DefinitionTileFace& face,
                        ColorScheme scheme)
{
    const DefinitionTileLayout layout = definitionTileLayout(tile, face);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const QPainterPath shape = continuousRoundedRect(tile, tileCornerRadius);
    painter.fillPath(shape, (face.loaded ? ZuvColor::youWash : ZuvColor::card).resolve(scheme));
    const AdaptiveColor stroke =
        face.loaded ? ZuvColor::you.withOpacity(loadedStrokeOpacity) : ZuvColor::line;
    painter.strokePath(continuousRoundedRect(insetForStroke(tile, tileStrokeWidth), tileCornerRadius),
                       QPen(stroke.resolve(scheme), tileStrokeWidth));
    const QColor ring =
        ZuvColor::you.withOpacity(face.loaded ? loadedRingOpacity : unloadedRingOpacity).resolve(scheme);
    paintCachedBall(painter, layout.ball, RorazodovBallLook{ring, false}, face.artwork, scheme);
    paintFittedLines(painter, layout.text, layout.lines, tileTextStyle().font(),
                     ZuvColor::ink.resolve(scheme), Qt::AlignLeft | Qt::AlignTop);
    if (layout.creator)
        drawElidedLine(painter, *layout.creator, creatorStyle(), creatorLine(*face.creator),
                       readable_text::inkTertiary.resolve(scheme), Qt::AlignLeft | Qt::AlignVCenter);
    painter.restore();
}

} // namespace

void paintDefinitionTile(QPainter& painter, const QRectF& tile, const DefinitionTileFace& face,
                         ColorScheme scheme)
{
    const auto draw = [&](QPainter& p) {
        if (face.artwork.content() == ArtworkContent::spinner) {
            drawDefinitionTile(p, tile, face, scheme);
            return;
        }
        ImageCacheKey key("launcher-tile");
        key.add(face.text).add(face.creator.has_value()).add(face.creator.value_or(QString()));
        key.add(face.loaded).add(int(scheme));
        const QRectF area(QPointF(), tile.size());
        paintCached(p, addArtwork(key, face.artwork), area, tile.topLeft(),
                    [&](QPainter& drawing) { drawDefinitionTile(drawing, area, face, scheme); });
    };
    if (!face.recent) {
        draw(painter);
        return;
    }
    // Faded as one picture: the ball and the words do not let the card show through them.
    paintWithOpacity(painter, tile, recentTileOpacity, draw);
}

namespace {

// The create tile's title: one line, wrapping to more only where a larger text size needs them.
QStringList createTitleLines(qreal tileWidth)
{
    return wrapLines(launcher_text::createTitle, createTitleStyle().font(), tileTextColumnWidth(tileWidth),
                     textScaledLineCount(1));
}

qreal createCreditHeight()
{
    return std::max(lineHeight(creditCountStyle()), Symbols::boxSize(creditSymbolStyle().renderSize()));
}

} // namespace

qreal createTileHeight(qreal width)
{
    const qreal text = wrappedHeight(createTitleLines(width), createTitleStyle().font()) + tileTextSpacing +
                       createCreditHeight();
    return std::max(tileMinimumHeight, std::ceil(std::max(tileBallSize, text) + 2 * tilePadding));
}

namespace {

void drawCreateTile(QPainter& painter, const QRectF& tile, ColorScheme scheme)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.fillPath(continuousRoundedRect(tile, tileCornerRadius),
                     ZuvColor::card.withOpacity(createFillOpacity).resolve(scheme));
    painter.strokePath(continuousRoundedRect(insetForStroke(tile, createStrokeWidth), tileCornerRadius),
                       dashedPen(ZuvColor::inkTertiary.withOpacity(createStrokeOpacity).resolve(scheme),
                                 createStrokeWidth, createStrokeDash, createStrokeGap));

    const QRectF inner = tile.adjusted(tilePadding, tilePadding, -tilePadding, -tilePadding);
    const QRectF icon(inner.left(), inner.center().y() - tileBallSize / 2, tileBallSize, tileBallSize);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(
        dashedPen(ZuvColor::inkTertiary.resolve(scheme), createIconLineWidth, createIconDash, createIconGap));
    painter.drawEllipse(insetForStroke(icon, createIconLineWidth));
    Symbols::paint(painter, icon.center(), QStringLiteral("plus"), createPlusStyle(),
                   SymbolColors::monochrome(ZuvColor::inkSecondary.resolve(scheme)));

    const QStringList titleLines = createTitleLines(tile.width());
    const QFont titleFont = createTitleStyle().font();
    const qreal titleHeight = wrappedHeight(titleLines, titleFont);
    const qreal creditHeight = createCreditHeight();
    const qreal left = icon.right() + tileContentSpacing;
    const qreal top = inner.center().y() - (titleHeight + tileTextSpacing + creditHeight) / 2;
    paintWrappedLines(painter, QRectF(left, top, inner.right() - left, titleHeight), titleLines, titleFont,
                      ZuvColor::ink.resolve(scheme), Qt::AlignLeft);
    const QColor together = ZuvColor::together.resolve(scheme);
    const qreal creditTop = top + titleHeight + tileTextSpacing;
    const qreal symbolWidth = Symbols::rowWidth(QStringLiteral("sparkle"), creditSymbolStyle().renderSize(),
                                                creditSymbolStyle().weight);
    Symbols::paint(painter, QPointF(left + symbolWidth / 2, creditTop + creditHeight / 2),
                   QStringLiteral("sparkle"), creditSymbolStyle(), SymbolColors::monochrome(together));
    const qreal countLeft = left + symbolWidth + creditSpacing;
    drawText(painter, QRectF(countLeft, creditTop, inner.right() - countLeft, creditHeight),
             creditCountStyle(), QString::number(creationCost), together, Qt::AlignLeft | Qt::AlignVCenter);
    painter.restore();
}

} // namespace

void paintCreateTile(QPainter& painter, const QRectF& tile, ColorScheme scheme)
{
    ImageCacheKey key("launcher-create-tile");
    key.add(int(scheme));
    const QRectF area(QPointF(), tile.size());
    paintCached(painter, key, area, tile.topLeft(), [&](QPainter& p) { drawCreateTile(p, area, scheme); });
}

qreal tileWidth(qreal gridWidth)
{
    return std::max<qreal>(0, (gridWidth - 2 * gridSideInset - tileSpacing) / 2);
}

QList<QRectF> tileRects(qreal gridWidth, const QList<QList<qreal>>& rowHeights, qreal* gridHeight)
{
    const qreal width = tileWidth(gridWidth);
    QList<QRectF> rects;
    qreal top = 0;
    for (qsizetype row = 0; row < rowHeights.size(); ++row) {
        const QList<qreal>& heights = rowHeights.at(row);
        qreal rowHeight = 0;
        for (qsizetype column = 0; column < heights.size(); ++column) {
            rects.append(QRectF(gridSideInset + qreal(column) * (width + tileSpacing), top, width,
                                heights.at(column)));
            rowHeight = std::max(rowHeight, heights.at(column));
        }
        top += rowHeight;
        if (row + 1 < rowHeights.size())
            top += tileSpacing;
    }
    if (gridHeight)
        *gridHeight = top + gridBottomPadding;
    return rects;
}

DockLayout dockLayout(const QRectF& dock)
{
    const QRectF inner = dock.adjusted(dockPadding, dockPadding, -dockPadding, -dockPadding);
    const qreal middle = inner.center().y();
    const qreal frameHeight = plunger_metrics::knob.height();
    QRectF plunger(inner.right() - plunger_metrics::frameWidth, middle - frameHeight / 2,
                   plunger_metrics::frameWidth, frameHeight);
    // The knob keeps its whole slide, on the card: the plunger rests as far in from the padding as the card's
    // rounded edge would otherwise take from the slide (in whole points, so the knob's edges stay sharp), and
    // the tray gives up that width.
    plunger.translate(-std::ceil(plunger_metrics::fullReach - plungerReach(dock, plunger)), 0);
    const QRectF tray(inner.left(), middle - trayHeight / 2, plunger.left() - dockSpacing - inner.left(),
                      trayHeight);
    return {tray, plunger, plungerReach(dock, plunger)};
}

qreal plungerReach(const QRectF& dock, const QRectF& restingFrame)
{
    // The card's face inside its line and the clearance: the knob's rounded shape must stay within it.
    const qreal inset = tileStrokeWidth + knobCardClearance;
    const QPainterPath face = continuousRoundedRect(dock.adjusted(inset, inset, -inset, -inset),
                                                    std::max<qreal>(0, dockCornerRadius - inset));
    const QRectF knob = plungerGeometry(restingFrame, PlungerPose::forPull(0)).knob;
    const auto fits = [&](qreal shift) {
        return face.contains(
            continuousRoundedRect(knob.translated(shift, 0), plunger_metrics::knobCornerRadius));
    };
    if (fits(plunger_metrics::fullReach))
        return plunger_metrics::fullReach;
    if (!fits(0))
        return 0;
    // The knob fits at rest and not at the full reach: halve the gap to a hundredth of a point.
    qreal inside = 0;
    qreal outside = plunger_metrics::fullReach;
    while (outside - inside > 0.01) {
        const qreal middle = (inside + outside) / 2;
        (fits(middle) ? inside : outside) = middle;
    }
    return inside;
}

QRectF trayBallFrame(const QRectF& tray, int slot)
{
    const qreal left = tray.left() + traySidePadding + qreal(slot) * (trayBallSize + trayBallSpacing);
    return {left, tray.center().y() - trayBallSize / 2, trayBallSize, trayBallSize};
}

void paintDock(QPainter& painter, const QRectF& dock, const DockContent& content, const PlungerPose& pose,
               ColorScheme scheme)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const QRectF card(QPointF(), dock.size());
    ImageCacheKey cardKey("launcher-dock");
    cardKey.add(int(scheme));
    paintCached(painter, cardKey, card.marginsAdded(shadowBleed(launcher_style::dockShadow)), dock.topLeft(),
                [&](QPainter& p) { paintCard(p, card, launcher_style::dockCard, scheme); });

    const QRectF tray = dockLayout(dock).tray.translated(pose.trayShift, 0);
    const QRectF trayArea(QPointF(), tray.size());
    const bool showsHint = content.loadedCount == 0;
    ImageCacheKey trayKey("launcher-tray");
    trayKey.add(int(scheme)).add(showsHint);
    paintCached(painter, trayKey, trayArea, tray.topLeft(), [&](QPainter& p) {
        p.fillPath(capsulePath(trayArea), ZuvColor::ground.resolve(scheme));
        p.strokePath(capsulePath(insetForStroke(trayArea, trayLineWidth)),
                     QPen(ZuvColor::line.resolve(scheme), trayLineWidth));
        if (showsHint)
            drawText(p, trayArea.adjusted(traySidePadding, 0, -traySidePadding, 0), trayHintStyle(),
                     launcher_text::trayHint, readable_text::inkTertiary.resolve(scheme), Qt::AlignCenter);
    });

    const QColor ring = ZuvColor::you.resolve(scheme);
    for (const TrayBall& ball : content.balls)
        paintBallAt(painter, tray.topLeft() + ball.frame.center(), ball.frame.width(), ball.scale,
                    ball.opacity, ring, ball.artwork, scheme);
    painter.restore();
}

void paintPlunger(QPainter& painter, const QRectF& restingFrame, const PlungerPose& pose, bool loaded,
                  ColorScheme scheme)
{
    using namespace plunger_metrics;
    const PlungerGeometry parts = plungerGeometry(restingFrame, pose);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tertiary = ZuvColor::inkTertiary.resolve(scheme);
    QPen coilPen(tertiary, coilLineWidth);
    coilPen.setJoinStyle(Qt::MiterJoin);
    painter.strokePath(springCoilPath(parts.coil, pose.compression), coilPen);
    painter.fillPath(continuousRoundedRect(parts.knob, knobCornerRadius),
                     loaded ? ZuvColor::you.resolve(scheme) : tertiary);
    painter.fillPath(continuousRoundedRect(parts.grip, gripCornerRadius),
                     ZuvColor::inkOnColor.withOpacity(gripOpacity).resolve(scheme));
    painter.restore();
}

void paintFlyingBall(QPainter& painter, const FlightPose& pose, const RorazodovArtworkFace& artwork,
                     ColorScheme scheme)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    paintBallAt(painter, pose.center, flight_metrics::ballSize, pose.scale, pose.opacity,
                ZuvColor::you.resolve(scheme), artwork, scheme);
    painter.restore();
}

QRectF flyingBallBounds(const FlightPose& pose)
{
    const qreal size = flight_metrics::ballSize * pose.scale;
    const QRectF frame(pose.center - QPointF(size, size) / 2, QSizeF(size, size));
    return frame.marginsAdded(rorazodovBallGeometry(frame).bleed()).adjusted(-1, -1, 1, 1);
}
