#include "kit/controls/Buttons.h"

#include "kit/Gradients.h"
#include "kit/Shapes.h"
#include "kit/Spinner.h"
#include "kit/Symbols.h"
#include "kit/TextFit.h"

#include <QPainter>

#include <cmath>

namespace {

ZuvTypeStyle choiceTitleStyle()
{
    return ZuvTypeStyle::of(ZuvType::label, FontWeight::bold, FontDesign::rounded);
}
ZuvTypeStyle choiceDetailStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption);
}
ZuvTypeStyle choiceSymbolStyle()
{
    return ZuvTypeStyle::of(ZuvType::heading, FontWeight::semibold);
}

qreal chevronWidth()
{
    return Symbols::rowWidth(QStringLiteral("chevron.right"), control_styles::chevron().renderSize(),
                             control_styles::chevron().weight);
}

AdaptiveColor tintColor(PrimaryTint tint)
{
    switch (tint) {
    case PrimaryTint::coral:
        return ZuvPalette::coral;
    case PrimaryTint::gray:
        return SystemColor::gray;
    }
    return ZuvPalette::coral;
}

QSize rowSize(const LabelRow& row)
{
    const QSizeF size = row.size();
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

LabelRow textRow(const QString& title, const ZuvTypeStyle& style, const AdaptiveColor& color)
{
    return LabelRow{.items = {RowText{title, style, std::nullopt}}, .color = color};
}

} // namespace

// Drawing.

void ControlDrawing::primaryButton(QPainter& painter, const QRectF& rect, const PrimaryButtonLook& look,
                                   ColorScheme scheme, double spinnerTime)
{
    const QPainterPath shape = continuousRoundedRect(rect, control_metrics::cornerRadius);
    painter.fillPath(shape, linearGradient(standardGradient(tintColor(look.tint).resolve(scheme)),
                                           unit_point::top, unit_point::bottom, rect));
    LabelRow row{.items = {}, .color = SystemColor::white};
    if (look.busy)
        row.items.push_back(RowSpinner{spinner_metrics::smallDiameter, SystemColor::white});
    else
        row.items.push_back(RowSymbol{look.symbol, control_styles::primaryLabel()});
    row.items.push_back(RowText{look.title, control_styles::primaryLabel()});
    row.paint(painter, rect, scheme, spinnerTime);
}

void ControlDrawing::borderedButton(QPainter& painter, const QRectF& rect, const LabelRow& row,
                                    ColorScheme scheme)
{
    const QRectF inset = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = continuousRoundedRect(inset, control_metrics::borderedCornerRadius);
    painter.fillPath(shape, SystemColor::controlBackground.resolve(scheme));
    painter.strokePath(shape, QPen(soft_card_colors::stroke.resolve(scheme), card_metrics::strokeWidth));
    row.paint(painter, rect, scheme);
}

QStringList ControlDrawing::choiceDetailLines(const ChoiceRowLook& look, qreal rowWidth)
{
    const qreal textWidth = rowWidth - 2 * control_metrics::choicePadding -
                            control_metrics::choiceSymbolColumn - 2 * control_metrics::choiceSpacing -
                            chevronWidth();
    return wrapLines(look.detail, choiceDetailStyle().font(),
                     std::max<qreal>(textWidth, control_metrics::minimumDetailWidth), 0);
}

qreal ControlDrawing::choiceRowHeight(const ChoiceRowLook& look, qreal rowWidth)
{
    const qreal titleHeight = TextMetrics(choiceTitleStyle().font()).height();
    const qreal detailHeight = wrappedHeight(choiceDetailLines(look, rowWidth), choiceDetailStyle().font());
    const qreal textHeight = titleHeight + control_metrics::titleStackSpacing + detailHeight;
    const qreal content = std::max(textHeight, Symbols::boxSize(choiceSymbolStyle().renderSize()));
    return content + 2 * control_metrics::choicePadding;
}

void ControlDrawing::choiceRow(QPainter& painter, const QRectF& rect, const ChoiceRowLook& look,
                               ColorScheme scheme)
{
    painter.fillPath(continuousRoundedRect(rect, control_metrics::cornerRadius),
                     control_colors::quietFill.resolve(scheme));
    const QRectF inner = rect.adjusted(control_metrics::choicePadding, control_metrics::choicePadding,
                                       -control_metrics::choicePadding, -control_metrics::choicePadding);
    const QColor ink = SystemColor::primary.resolve(scheme);
    Symbols::paint(painter,
                   QPointF(inner.left() + control_metrics::choiceSymbolColumn / 2, inner.center().y()),
                   look.symbol, choiceSymbolStyle(), SymbolColors::hierarchical(ink));
    const qreal chevron = chevronWidth();
    Symbols::paint(painter, QPointF(inner.right() - chevron / 2, inner.center().y()),
                   QStringLiteral("chevron.right"), control_styles::chevron(),
                   SymbolColors::monochrome(SystemColor::tertiary.resolve(scheme)));

    const qreal textLeft =
        inner.left() + control_metrics::choiceSymbolColumn + control_metrics::choiceSpacing;
    const qreal textRight = inner.right() - chevron - control_metrics::choiceSpacing;
    const QFont titleFont = choiceTitleStyle().font();
    const QFont detailFont = choiceDetailStyle().font();
    const QStringList lines = choiceDetailLines(look, rect.width());
    const qreal titleHeight = TextMetrics(titleFont).height();
    const qreal lineHeight = TextMetrics(detailFont).height();
    const qreal total = titleHeight + control_metrics::titleStackSpacing + lineHeight * qreal(lines.size());
    qreal y = inner.center().y() - total / 2;
    painter.setFont(titleFont);
    painter.setPen(ink);
    paintText(painter, QRectF(textLeft, y, textRight - textLeft, titleHeight),
              Qt::AlignLeft | Qt::AlignVCenter, look.title);
    y += titleHeight + control_metrics::titleStackSpacing;
    painter.setFont(detailFont);
    painter.setPen(SystemColor::secondary.resolve(scheme));
    for (const QString& line : lines) {
        paintText(painter, QRectF(textLeft, y, textRight - textLeft, lineHeight),
                  Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

// The main button.

PrimaryButton::PrimaryButton(const QString& title, const QString& symbol, QWidget* parent, FrameClock* clock)
    : PressButton(parent, clock), m_look{title, symbol, PrimaryTint::coral, false},
      m_clock(clock ? clock : &FrameClock::shared())
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    keepTextHeight(this, control_metrics::primaryButtonHeight);
    setLabelPainter([this](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        const double time = m_look.busy && m_clock ? m_clock->now() - m_spinStart : 0;
        ControlDrawing::primaryButton(painter, rect, m_look, scheme, time);
    });
}

void PrimaryButton::setTitle(const QString& title)
{
    if (m_look.title == title)
        return;
    m_look.title = title;
    setText(title);
    update();
}

void PrimaryButton::setTint(PrimaryTint tint)
{
    if (m_look.tint == tint)
        return;
    m_look.tint = tint;
    update();
}

void PrimaryButton::setBusy(bool busy)
{
    if (m_look.busy == busy)
        return;
    m_look.busy = busy;
    if (busy)
        startSpinning();
    update();
}

void PrimaryButton::startSpinning()
{
    if (!m_clock)
        return;
    m_spinStart = m_clock->now();
    if (m_clock->isRegistered(m_spinId))
        return;
    // The spinner turns on the frame clock while the button is busy and on screen.
    m_spinId = m_clock->start(this, [this](double) {
        update();
        return m_look.busy;
    });
}

QSize PrimaryButton::sizeHint() const
{
    return {control_metrics::preferredButtonWidth, textScaled(control_metrics::primaryButtonHeight)};
}

// Text buttons.

TextButton::TextButton(const QString& title, const ZuvTypeStyle& style, const AdaptiveColor& color,
                       QWidget* parent)
    : PressButton(parent), m_style(style), m_color(color)
{
    setCursor(Qt::PointingHandCursor);
    setText(title);
    setLabelRow(textRow(title, m_style, m_color));
}

void TextButton::setTitle(const QString& title)
{
    if (text() == title)
        return;
    setText(title);
    setLabelRow(textRow(title, m_style, m_color));
}

// Bordered buttons.

BorderedButton::BorderedButton(const QString& title, const ZuvTypeStyle& style, const AdaptiveColor& color,
                               QWidget* parent)
    : PressButton(parent), m_style(style), m_color(color)
{
    setCursor(Qt::PointingHandCursor);
    setFocusRingRadius(control_metrics::borderedCornerRadius);
    applyTitle(title);
}

void BorderedButton::setTitle(const QString& title)
{
    if (text() != title)
        applyTitle(title);
}

void BorderedButton::applyTitle(const QString& title)
{
    setText(title);
    const LabelRow row = textRow(title, m_style, m_color);
    setPreferredSize([row] {
        return QSize(rowSize(row).width() + 2 * control_metrics::borderedSidePadding,
                     textScaled(control_metrics::borderedHeight));
    });
    setLabelPainter([row](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        ControlDrawing::borderedButton(painter, rect, row, scheme);
    });
}

// Choice rows.

ChoiceButton::ChoiceButton(const QString& title, const QString& detail, const QString& symbol,
                           QWidget* parent)
    : PressButton(parent), m_look{title, detail, symbol}
{
    setText(title);
    setAccessibleDescription(detail);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setLabelPainter([this](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        ControlDrawing::choiceRow(painter, rect, m_look, scheme);
    });
}

int ChoiceButton::heightForWidth(int width) const
{
    return int(std::ceil(ControlDrawing::choiceRowHeight(m_look, width)));
}

QSize ChoiceButton::sizeHint() const
{
    const int width = std::max(this->width(), control_metrics::preferredRowWidth);
    return {width, heightForWidth(width)};
}
