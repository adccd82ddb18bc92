/*
 * Lays out and paints a one-row header: a creature, the word mark over a status line, a credits
 * pill and a gear button. HeaderContent is a snapshot of the model, and ZuvHeader::layout turns it
 * and a size into the rectangles that both the painting and the child widgets' geometry use, so
 * what is drawn and what assistive tools find stay together. The widget draws all but the gear,
 * which its button child draws through paintGear, while ZuvHeader::paint draws the whole row
 * without a widget.
 */
#include "kit/chrome/ZuvHeaderView.h"

#include "kit/Accessibility.h"
#include "kit/CachedDrawing.h"
#include "kit/KitEnvironment.h"
#include "kit/PressButton.h"
#include "kit/Shadow.h"
#include "kit/Shapes.h"
#include "kit/Symbols.h"
#include "kit/ZuvType.h"
#include "model/ZuvCoupleModel.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

using namespace header_metrics;

// Like the styles below, made without a text scale, so it follows the desktop's at each
// measurement and painting. Both must use the same style, or the text no longer fits its box.
ZuvTypeStyle wordMarkStyle()
{
    return ZuvTypeStyle::of(ZuvType::heading, FontWeight::bold, FontDesign::rounded);
}
ZuvTypeStyle statusStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption, FontWeight::medium);
}
ZuvTypeStyle sparkleStyle()
{
    return ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold);
}
ZuvTypeStyle creditsStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption, FontWeight::bold, FontDesign::rounded);
}
ZuvTypeStyle gearStyle()
{
    return ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
}

QString translated(const char* text)
{
    return QCoreApplication::translate("ZuvHeaderView", text);
}

qreal creatureHeight()
{
    return CreatureDrawing::viewHeight(creatureWidth);
}

// layout() builds the same column from its own rectangles, so a change to this sum has to be made
// there too, or the text is no longer centred in the row.
qreal textColumnHeight()
{
    return TextMetrics(wordMarkStyle().font()).height() + textLineSpacing +
           std::max(statusDot, TextMetrics(statusStyle().font()).height());
}

void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
              const QColor& color)
{
    painter.setFont(font);
    painter.setPen(color);
    // Qt::TextSingleLine turns line breaks into spaces, so a label that contains one cannot push
    // the text out of the row.
    paintText(painter, rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

} // namespace

// The view compares a new snapshot with the one it keeps to decide whether to redraw, so anything
// more the header shows from the model has to be added here, or its changes go unnoticed.
HeaderContent HeaderContent::of(const ZuvCoupleModel& model)
{
    return {CreatureLook{selfSpecies(model), model.currentMood(), mascotEmoji(model)}, model.statusTone(),
            model.partnerStatusLabel(), model.spendableCredits()};
}

qreal ZuvHeader::height()
{
    return std::max({creatureHeight(), textColumnHeight(), pillHeight, gearSize});
}

AdaptiveColor ZuvHeader::toneColor(ZuvStatusTone tone)
{
    switch (tone) {
    case ZuvStatusTone::ok:
        return ZuvColor::ok;
    case ZuvStatusTone::neutral:
        return ZuvColor::inkTertiary;
    case ZuvStatusTone::attention:
        return ZuvColor::attention;
    }
    // Reached only by a value outside the three tones, which then looks neutral.
    return ZuvColor::inkTertiary;
}

QString ZuvHeader::wordMark()
{
    return translated("twinkell");
}

// Plain digits without group separators in any locale: 12500 gives "12500". layout() measures this
// same string, so the pill's width follows any change of format.
QString ZuvHeader::creditsText(qint64 credits)
{
    return QString::number(credits);
}

QString ZuvHeader::creditsAccessibilityLabel(qint64 credits)
{
    return translated("%1 creation credits — they buy custom zuvmotions").arg(credits);
}

QString ZuvHeader::creditsHelp()
{
    return translated("Creation credits — they buy custom zuvmotions");
}

QString ZuvHeader::gearAccessibilityLabel()
{
    return translated("Pairing and settings");
}

QString ZuvHeader::gearHelp()
{
    return translated("Pairing & settings");
}

// Works inwards from both ends: the creature at the left, the gear and then the pill from the
// right, and the text column in what remains. Only the two texts are shortened in a narrow row;
// the other parts keep their size. The rectangles start at the row's own origin, so a caller
// painting elsewhere translates first.
HeaderLayout ZuvHeader::layout(const HeaderContent& content, const QSizeF& size)
{
    const qreal rowHeight = size.height();
    const auto centred = [rowHeight](qreal x, qreal width, qreal height) {
        return QRectF(x, (rowHeight - height) / 2, width, height);
    };
    HeaderLayout layout;
    layout.creature = centred(0, creatureWidth, creatureHeight());
    layout.gear = centred(size.width() - gearSize, gearSize, gearSize);

    const ZuvTypeStyle sparkle = sparkleStyle();
    const qreal sparkleWidth =
        Symbols::rowWidth(header_text::symbolSparkle.toString(), sparkle.renderSize(), sparkle.weight);
    const qreal creditsWidth =
        TextMetrics(creditsStyle().font()).horizontalAdvance(creditsText(content.credits));
    // The pill grows to the left: one more digit moves its left edge and narrows the text column,
    // while its gap to the gear stays the same.
    const qreal pillWidth = 2 * pillPadding + sparkleWidth + pillSpacing + creditsWidth;
    layout.pill = centred(layout.gear.left() - spacing - pillWidth, pillWidth, pillHeight);
    layout.sparkle = QRectF(layout.pill.left() + pillPadding, layout.pill.top(), sparkleWidth, pillHeight);
    layout.creditsText =
        QRectF(layout.sparkle.right() + pillSpacing, layout.pill.top(), creditsWidth, pillHeight);

    // The text column takes what the spacer leaves, at least 8 points before the pill's own spacing.
    const qreal textLeft = layout.creature.right() + spacing;
    // With the pill at 240, the text at 60, a spacing of 10 and a spacer of 8, this gives 240 - 10
    // - 8 - 10 - 60 = 152. A row too narrow for any text gives 0 rather than a negative width.
    const qreal available =
        std::max(qreal(0), layout.pill.left() - spacing - minimumSpacer - spacing - textLeft);
    const TextMetrics wordMetrics(wordMarkStyle().font());
    const TextMetrics statusMetrics(statusStyle().font());
    const qreal columnTop = (rowHeight - textColumnHeight()) / 2;
    layout.wordMark =
        QRectF(textLeft, columnTop, std::min(wordMetrics.horizontalAdvance(wordMark()), available),
               wordMetrics.height());
    // The extra half point keeps a rounding difference from eliding a word mark whose box is
    // exactly as wide as the text.
    layout.shownWordMark = wordMetrics.elidedText(wordMark(), Qt::ElideRight, layout.wordMark.width() + 0.5);
    const qreal statusTop = layout.wordMark.bottom() + textLineSpacing;
    const qreal statusRowHeight = std::max(statusDot, statusMetrics.height());
    layout.statusDot = QRectF(textLeft, statusTop + (statusRowHeight - statusDot) / 2, statusDot, statusDot);
    const qreal statusLeft = layout.statusDot.right() + statusSpacing;
    const qreal statusAvailable = std::max(qreal(0), textLeft + available - statusLeft);
    layout.shownStatus = statusMetrics.elidedText(content.statusLabel, Qt::ElideRight, statusAvailable);
    // The box takes the width of the elided text, not of the full label, so the backing behind it
    // ends where the drawn words end.
    layout.statusText = QRectF(statusLeft, statusTop,
                               std::min(statusAvailable, statusMetrics.horizontalAdvance(layout.shownStatus)),
                               statusRowHeight);
    // The round end's radius beyond the text, so the text's box lies wholly on the capsule.
    const qreal backingHeight = statusRowHeight + 2 * statusBackingOutset;
    // The width is the right edge less the left one. With the dot at 60, a lead of 6, the text
    // ending at 150 and a backing 20 high, the capsule runs from 54 to 160 and is 106 wide.
    layout.statusBacking =
        QRectF(layout.statusDot.left() - statusBackingLead, statusTop - statusBackingOutset,
               layout.statusText.right() + backingHeight / 2 - (layout.statusDot.left() - statusBackingLead),
               backingHeight);
    return layout;
}

void ZuvHeader::paintWithoutGear(QPainter& painter, const HeaderLayout& layout, const HeaderContent& content,
                                 ColorScheme scheme)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    paintCreature(painter, layout.creature.topLeft(), creatureWidth, content.creature);
    // Has to come before both lines of text, which the glow and the capsule would otherwise cover.
    paintTextBackings(painter, layout, scheme);

    drawLine(painter, layout.wordMark, layout.shownWordMark, wordMarkStyle().font(),
             ZuvColor::ink.resolve(scheme));
    // drawLine leaves its pen set, which would draw an outline around the dot.
    painter.setPen(Qt::NoPen);
    painter.setBrush(toneColor(content.tone).resolve(scheme));
    painter.drawEllipse(layout.statusDot);
    // QPainter clips text to its rectangle by default, so one more point of width keeps rounding
    // from cutting the last letter.
    drawLine(painter, layout.statusText.adjusted(0, 0, 1, 0), layout.shownStatus, statusStyle().font(),
             ZuvColor::inkSecondary.resolve(scheme));

    painter.fillPath(capsulePath(layout.pill), ZuvColor::togetherWash.resolve(scheme));
    const QColor together = ZuvColor::together.resolve(scheme);
    Symbols::paint(painter, layout.sparkle.center(), header_text::symbolSparkle.toString(), sparkleStyle(),
                   SymbolColors::monochrome(together));
    painter.setFont(creditsStyle().font());
    painter.setPen(together);
    paintText(painter, layout.creditsText.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter,
              creditsText(content.credits));
    painter.restore();
}

void ZuvHeader::paintTextBackings(QPainter& painter, const HeaderLayout& layout, ColorScheme scheme)
{
    // The glow changes only with the word mark's text, font and look: outlined and blurred once, then copied.
    const QFont font = wordMarkStyle().font();
    const ShadowStyle glow{wordMarkGlow, wordMarkGlowBlur, {}};
    // A cached image is reused for as long as its key matches, so the key has to hold everything
    // that can change the glow. fontSize adds the asked size with its fractions, and the resolved
    // colour keeps differing looks apart.
    ImageCacheKey key("header-word-mark-glow");
    key.add(layout.shownWordMark).add(font.toString()).add(fontSize(font)).add(wordMarkGlow.resolve(scheme));
    const qreal reach = wordMarkGlowReach;
    // In the word mark's own coordinates, widened by the outline's reach and the shadow's bleed,
    // since a smaller image would cut off the blur at its edges.
    const QRectF area = QRectF(QPointF(), layout.wordMark.size())
                            .marginsAdded(shadowBleed(glow) + QMarginsF(reach, reach, reach, reach));
    paintCached(painter, key, area, layout.wordMark.topLeft(), [&](QPainter& p) {
        // In the word mark's box, where drawLine puts its baseline (one line centred in a box its height).
        const QPainterPath glyphs =
            textPath(font, QPointF(0, TextMetrics(font).ascent()), layout.shownWordMark);
        QPainterPathStroker grown;
        // A stroke lies half on each side of its path, so a reach of 3 needs a width of 6 to grow
        // the letters by 3.
        grown.setWidth(2 * reach);
        grown.setJoinStyle(Qt::RoundJoin);
        grown.setCapStyle(Qt::RoundCap);
        QPainterPath shape = grown.createStroke(glyphs);
        shape.addPath(glyphs);
        // Under the default odd-even rule, the places where the stroke and the letters overlap
        // would become holes in the shape.
        shape.setFillRule(Qt::WindingFill);
        paintShadow(p, shape, glow, scheme);
    });

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsulePath(layout.statusBacking), statusBacking.resolve(scheme));
    painter.restore();
}

// Depends on nothing but the rectangle and the scheme, so the button's label painter and
// ZuvHeader::paint share it.
void ZuvHeader::paintGear(QPainter& painter, const QRectF& gear, ColorScheme scheme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ZuvColor::card.resolve(scheme));
    painter.drawEllipse(gear);
    // The ring stays inside the gear's box.
    const qreal inset = gearStrokeWidth / 2;
    painter.setPen(QPen(ZuvColor::line.resolve(scheme), gearStrokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(gear.adjusted(inset, inset, -inset, -inset));
    Symbols::paint(painter, gear.center(), header_text::symbolGear.toString(), gearStyle(),
                   SymbolColors::monochrome(ZuvColor::inkSecondary.resolve(scheme)));
    painter.restore();
}

void ZuvHeader::paint(QPainter& painter, const QRectF& rect, const HeaderContent& content, ColorScheme scheme)
{
    painter.save();
    painter.translate(rect.topLeft());
    const HeaderLayout shape = layout(content, rect.size());
    paintWithoutGear(painter, shape, content, scheme);
    paintGear(painter, shape.gear, scheme);
    painter.restore();
}

ZuvHeaderView::ZuvHeaderView(ZuvCoupleModel& model, std::function<void()> onGear, QWidget* parent)
    : QWidget(parent), m_model(&model), m_onGear(std::move(onGear))
{
    setObjectName(QStringLiteral("zuvHeader"));
    // The fixed vertical policy holds the row at the height sizeHint() gives, while its width
    // takes the space on offer.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_creatureArea = new AccessibleElement(QAccessible::Graphic, this);
    m_creatureArea->setObjectName(QStringLiteral("headerCreature"));
    m_title = new AccessibleElement(QAccessible::Heading, this);
    m_title->setObjectName(QStringLiteral("headerTitle"));
    m_title->setName(ZuvHeader::wordMark());
    m_status = new AccessibleElement(QAccessible::StaticText, this);
    m_status->setObjectName(QStringLiteral("headerStatus"));
    m_creditsArea = new AccessibleElement(QAccessible::StaticText, this);
    m_creditsArea->setObjectName(QStringLiteral("headerCredits"));
    m_creditsArea->setToolTip(ZuvHeader::creditsHelp());

    m_gear = new PressButton(this);
    m_gear->setObjectName(QStringLiteral("headerGear"));
    m_gear->setPreferredSize(QSize(int(gearSize), int(gearSize)));
    m_gear->setLabelPainter([](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        ZuvHeader::paintGear(painter, rect, scheme);
    });
    m_gear->setAccessibleName(ZuvHeader::gearAccessibilityLabel());
    m_gear->setToolTip(ZuvHeader::gearHelp());
    connect(m_gear, &QAbstractButton::clicked, this, [this] {
        if (m_onGear)
            m_onGear();
    });

    // Most changes (a message arriving) leave the header as it is: its text is laid out again only when it
    // changes.
    connect(&model, &ZuvCoupleModel::changed, this, [this] {
        if (m_model && HeaderContent::of(*m_model) != m_content)
            refresh();
    });
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
    // Comes last because it names and places the children created above without checking that they
    // exist.
    refresh();
}

// Worked out anew from the kept content and the present size on each call, so there is no stored
// layout to invalidate.
HeaderLayout ZuvHeaderView::currentLayout() const
{
    return ZuvHeader::layout(m_content, QSizeF(size()));
}

QSize ZuvHeaderView::sizeHint() const
{
    constexpr int preferredWidth = 354; // the popover's width less the root's padding
    // Rounded up so that a fractional height is not cut: 41.2 asks for 42, and layout() centres
    // the parts in the slightly higher row.
    return {preferredWidth, int(std::ceil(ZuvHeader::height()))};
}

// The snapshot is replaced first, since the names and the placing below read it. Without a model
// the last content stays on show.
void ZuvHeaderView::refresh()
{
    if (!m_model)
        return;
    m_content = HeaderContent::of(*m_model);
    m_creatureArea->setAccessibleName(
        CreatureDrawing::accessibilityDescription(m_content.creature.species, m_content.creature.mood));
    m_creditsArea->setAccessibleName(ZuvHeader::creditsAccessibilityLabel(m_content.credits));
    // The whole status, also when the drawn line is cut short.
    m_status->setName(m_content.statusLabel);
    // A longer status or credits figure moves parts even when the widget keeps its size, so
    // waiting for a resize would leave the children in their old places.
    placeChildren();
    update();
}

void ZuvHeaderView::placeChildren()
{
    // Whole points, keeping each part's size (the row's centre line may fall between two points).
    const auto snapped = [](const QRectF& rect) {
        // The size is rounded apart from the position: a top of 8.4 and a height of 27.2 give 8
        // and 27, where rounding the bottom edge of 35.6 to 36 would make it 28 high.
        return QRect(QPoint(qRound(rect.left()), qRound(rect.top())), rect.size().toSize());
    };
    const HeaderLayout layout = currentLayout();
    m_creatureArea->setGeometry(snapped(layout.creature));
    m_title->setGeometry(snapped(layout.wordMark));
    // The dot and its text count as one element, so the status is found over both.
    m_status->setGeometry(snapped(layout.statusDot.united(layout.statusText)));
    m_creditsArea->setGeometry(snapped(layout.pill));
    m_gear->setGeometry(snapped(layout.gear));
}

void ZuvHeaderView::resizeEvent(QResizeEvent*)
{
    placeChildren();
}

bool ZuvHeaderView::event(QEvent* event)
{
    // The stand-ins let the mouse through to the header, so the header shows the pill's help where the
    // pointer rests on the pill.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (m_creditsArea->geometry().contains(help->pos())) {
            // The pill's rectangle makes the tip disappear once the pointer leaves it. The child's
            // geometry is already in the header's coordinates, which showText expects for the
            // widget it is given.
            QToolTip::showText(help->globalPos(), m_creditsArea->toolTip(), this, m_creditsArea->geometry());
            return true;
        }
    }
    return QWidget::event(event);
}

// Paints the kept snapshot rather than asking the model again, so the picture matches the names
// and geometry refresh() gave the children.
void ZuvHeaderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ZuvHeader::paintWithoutGear(painter, currentLayout(), m_content, KitEnvironment::shared().colorScheme());
}
