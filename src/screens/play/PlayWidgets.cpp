/*
 * Paints wrapped text, a symbol row and the last-pull plate directly with QPainter, without child
 * widgets. Setters store the new content and ask for a repaint, plus a new layout where the size
 * can change; paintEvent then draws from the stored members in the colour scheme current at that
 * moment. For wrapped text, measuring and painting both go through PlayText::lines, so the height
 * given to the layout matches the lines that are drawn. The widgets let mouse events through and
 * repaint when the kit's appearance changes.
 */
#include "screens/play/PlayWidgets.h"

#include "kit/Accessibility.h"
#include "kit/Emoji.h"
#include "kit/KitEnvironment.h"
#include "kit/Shadow.h"
#include "kit/TextMeasures.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

PlayText::PlayText(const ZuvTypeStyle& style, const AdaptiveColor& color, QWidget* parent)
    : QWidget(parent), m_style(style), m_color(color)
{
    // Height follows width here: a narrower column wraps the text onto more lines and needs more
    // room.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    kit_accessibility::setRole(this, QAccessible::StaticText);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

void PlayText::markAsHeading()
{
    kit_accessibility::setRole(this, QAccessible::Heading);
}

void PlayText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // No widget is -1 wide, so both caches miss on their next use. Their keys hold only width and
    // text scale, so a new text has to reset them by hand.
    m_linesWidth = -1;
    m_preparedWidth = -1;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void PlayText::setColor(const AdaptiveColor& color)
{
    // The colour is no part of the cached lines: the pen is set at paint time, so a repaint is
    // enough and no layout is redone.
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void PlayText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void PlayText::setMaxLines(int lines)
{
    m_maxLines = lines;
    m_linesWidth = -1;
    m_preparedWidth = -1;
    updateGeometry();
    update();
}

QStringList PlayText::lines(int width) const
{
    // There is one slot, for the last width asked for, so a sizeHint at the natural width replaces
    // the lines kept for the painted width. preparedLines has its own key, so such a query does
    // not make it shape its lines again.
    if (width != m_linesWidth || currentTextScale() != m_linesScale) {
        m_lines = text_measures::wrappedLines(m_style.displayText(m_text), m_style.font(), width, m_maxLines);
        m_linesWidth = width;
        m_linesScale = currentTextScale();
    }
    return m_lines;
}

const QList<QStaticText>& PlayText::preparedLines(int width) const
{
    if (width != m_preparedWidth || currentTextScale() != m_preparedScale) {
        m_prepared.clear();
        const QFont font = m_style.font();
        for (const QString& line : lines(width)) {
            QStaticText text(line);
            // Without this, QStaticText guesses the format, and a text containing something like
            // "<b>" could be read as markup.
            text.setTextFormat(Qt::PlainText);
            // The font has to be the one paintEvent sets on its painter: QStaticText lays itself
            // out again when it is drawn with another.
            text.prepare(QTransform(), font);
            m_prepared << text;
        }
        m_preparedWidth = width;
        m_preparedScale = currentTextScale();
    }
    return m_prepared;
}

int PlayText::heightForWidth(int width) const
{
    // An empty list counts as one line, so the widget keeps a line's height. The total is rounded
    // up: three lines at a spacing of 16.4 make 49.2, so 50.
    const qsizetype count = std::max<qsizetype>(1, lines(width).size());
    return int(std::ceil(text_measures::lineMetrics(m_style.font()).lineSpacing * count));
}

QSize PlayText::sizeHint() const
{
    // The natural width is the whole text on one line, rounded up, since a width rounded down
    // could be too narrow and push the last word onto a second line.
    const int width = int(std::ceil(text_measures::advance(m_style.font(), m_style.displayText(m_text))));
    return QSize(width, heightForWidth(width));
}

QSize PlayText::minimumSizeHint() const
{
    // A zero width lets a layout squeeze the text below its natural width, where it wraps; the
    // height of one line is the floor.
    return QSize(0, int(std::ceil(text_measures::lineMetrics(m_style.font()).lineSpacing)));
}

void PlayText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_style.font());
    painter.setPen(m_color.resolve(KitEnvironment::shared().colorScheme()));
    const FontLineMetrics metrics = text_measures::lineMetrics(m_style.font());
    const qreal spacing = metrics.lineSpacing;
    // Each line centred in its line box, as a line of that font sits: its own height is the font's.
    const qreal lead = (spacing - metrics.height) / 2;
    // The lines are shaped in the whole-pixel font: drawn scaled to the asked size, as they were measured
    // (unscaled, a text at a fractional size would run past the width its lines were fitted to).
    const qreal scale = fontSizeScale(m_style.font());
    qreal y = 0;
    for (const QStaticText& line : preparedLines(width())) {
        const qreal lineWidth = line.size().width() * scale;
        qreal x = 0;
        if (m_alignment & Qt::AlignHCenter)
            x = (width() - lineWidth) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = width() - lineWidth;
        painter.save();
        // Moving before scaling keeps x and y in widget units, so just the glyphs are scaled. The
        // save and restore around it stop the transforms from adding up from line to line.
        painter.translate(x, y + lead);
        painter.scale(scale, scale);
        painter.drawStaticText(QPointF(), line);
        painter.restore();
        y += spacing;
    }
}

RowLabel::RowLabel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    kit_accessibility::setRole(this, QAccessible::StaticText);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

void RowLabel::setRow(const LabelRow& row, const QString& accessibleText)
{
    // Set ahead of the equality check, because the spoken text can change while the painted row
    // stays the same.
    setAccessibleName(accessibleText);
    if (row == m_row)
        return;
    m_row = row;
    updateGeometry();
    update();
}

QSize RowLabel::sizeHint() const
{
    // toSize rounds to the nearest whole number, so a row 40.4 wide would get 40 and lose its
    // edge; the extra pixel makes it 41.
    return m_row.size().toSize() + QSize(1, 1);
}

void RowLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_row.paint(painter, QRectF(rect()), KitEnvironment::shared().colorScheme());
}

namespace {

ZuvTypeStyle pullTitleStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption, FontWeight::bold, FontDesign::rounded);
}

ZuvTypeStyle pullDetailStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption);
}

} // namespace

LastPullRow::LastPullRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lastPull"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

void LastPullRow::setPull(const QString& emoji, const QString& title, const QString& detail)
{
    setAccessibleName(title + QStringLiteral(", ") + detail);
    if (emoji == m_emoji && title == m_title && detail == m_detail)
        return;
    m_emoji = emoji;
    m_title = title;
    m_detail = detail;
    // No new layout is needed: the size hint depends on the fonts and constants, and texts too
    // long for the plate are elided when painted.
    update();
}

QSize LastPullRow::sizeHint() const
{
    const qreal text = text_measures::lineMetrics(pullTitleStyle().font()).lineSpacing + 1 +
                       text_measures::lineMetrics(pullDetailStyle().font()).lineSpacing;
    // The taller of the two text lines and the emoji decides. The emoji's share is 25 * 1.2 = 30,
    // so with 9 of padding above and below the row is at least 48 high.
    return QSize(200, int(std::ceil(std::max(text, emojiSize * 1.2) + 2 * padding)));
}

void LastPullRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    const QRectF plate = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(ZuvPalette::mint.withOpacity(0.09).resolve(scheme));
    painter.drawRoundedRect(plate, card_metrics::controlCornerRadius, card_metrics::controlCornerRadius);
    // The leading :: picks the kit's function; inside this class the plain name means the constant
    // emojiSize.
    const QSizeF emoji = ::emojiSize(m_emoji, LastPullRow::emojiSize);
    const QPointF emojiCentre(plate.left() + padding + emoji.width() / 2, plate.center().y());
    paintEmoji(painter, emojiCentre, m_emoji, LastPullRow::emojiSize);
    const qreal textLeft = plate.left() + padding + emoji.width() + spacing;
    // In a row 200 wide with an emoji 30 wide, the text starts at 9 + 30 + 9 = 48 and gets 200 - 9
    // - 48 = 143. A row too narrow for that gets 0 instead of a negative width.
    const qreal textWidth = std::max<qreal>(0, plate.right() - padding - textLeft);
    const TextMetrics titleMetrics(pullTitleStyle().font());
    const TextMetrics detailMetrics(pullDetailStyle().font());
    const qreal block = titleMetrics.lineSpacing() + 1 + detailMetrics.lineSpacing();
    qreal y = plate.center().y() - block / 2;
    painter.setFont(pullTitleStyle().font());
    painter.setPen(ZuvColor::ink.resolve(scheme));
    paintText(painter, QRectF(textLeft, y, textWidth, titleMetrics.lineSpacing()),
              Qt::AlignLeft | Qt::AlignVCenter, titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    y += titleMetrics.lineSpacing() + 1;
    painter.setFont(pullDetailStyle().font());
    painter.setPen(ZuvColor::inkSecondary.resolve(scheme));
    paintText(painter, QRectF(textLeft, y, textWidth, detailMetrics.lineSpacing()),
              Qt::AlignLeft | Qt::AlignVCenter,
              detailMetrics.elidedText(m_detail, Qt::ElideRight, textWidth));
}
