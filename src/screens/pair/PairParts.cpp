#include "PairParts.h"

#include "PairRules.h"

#include "kit/Cards.h"
#include "kit/Gradients.h"
#include "kit/KitEnvironment.h"
#include "kit/Shapes.h"
#include "kit/Spinner.h"
#include "kit/Symbols.h"
#include "kit/TextFit.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

const ZuvTypeStyle choiceTitleStyle = ZuvTypeStyle::of(ZuvType::label, FontWeight::bold, FontDesign::rounded);
const ZuvTypeStyle choiceDetailStyle = ZuvTypeStyle::of(ZuvType::caption);
const ZuvTypeStyle choiceSymbolStyle = ZuvTypeStyle::of(ZuvType::heading, FontWeight::semibold);
const ZuvTypeStyle chevronStyle = ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold);
const ZuvTypeStyle rowStyle = ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
const ZuvTypeStyle primaryStyle = ZuvTypeStyle::of(ZuvType::label, FontWeight::bold, FontDesign::rounded);

// The spinner's repaint interval while a button is busy.
constexpr int spinnerFrameMs = 50;

double secondsNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

ColorScheme currentScheme()
{
    return KitEnvironment::shared().colorScheme();
}

void styleText(QLabel* label, const ZuvTypeStyle& style, const AdaptiveColor& color)
{
    QFont font = style.font();
    if (style.tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.resolve(currentScheme()));
    label->setPalette(palette);
}

void followLook(QWidget* widget, const std::function<void()>& apply)
{
    apply();
    QObject::connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, widget,
                     [apply] { apply(); });
}

QLabel* makeText(const QString& text, const ZuvTypeStyle& style, const AdaptiveColor& color, QWidget* parent,
                 Qt::Alignment alignment, bool wraps)
{
    auto* label = new QLabel(style.displayText(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setWordWrap(wraps);
    followLook(label, [label, style, color] { styleText(label, style, color); });
    return label;
}

QWidget* makeIntro(const QString& title, const QString& detail, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(pair_metrics::introSpacing);
    QLabel* heading =
        makeText(title, ZuvTypeStyle::of(ZuvType::heading, FontWeight::bold, FontDesign::rounded),
                 SystemColor::primary, block, Qt::AlignCenter, true);
    heading->setObjectName(QStringLiteral("introTitle"));
    layout->addWidget(heading);
    QLabel* line = makeText(detail, ZuvTypeStyle::of(ZuvType::caption), SystemColor::secondary, block,
                            Qt::AlignCenter, true);
    line->setObjectName(QStringLiteral("introDetail"));
    layout->addWidget(line);
    return block;
}

QLabel* makeFieldLabel(const QString& text, QWidget* parent)
{
    const ZuvTypeStyle style =
        ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold).withTracking(pair_metrics::fieldLabelTracking);
    return makeText(text, style, SystemColor::secondary, parent);
}

QLineEdit* makePairField(const QString& placeholder, QWidget* parent, const ZuvTypeStyle& style)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setFixedHeight(pair_metrics::fieldHeight);
    field->setFont(style.font());
    followLook(field, [field] {
        const ColorScheme scheme = currentScheme();
        const QColor fill =
            SystemColor::foreground.withOpacity(pair_metrics::quietFillOpacity).resolve(scheme);
        const QColor ink = SystemColor::primary.resolve(scheme);
        field->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: %3px;"
                           " padding: 0 %4px; }")
                .arg(fill.name(QColor::HexArgb), ink.name(QColor::HexArgb))
                .arg(int(pair_metrics::controlCornerRadius))
                .arg(pair_metrics::fieldSidePadding));
        QPalette palette = field->palette();
        palette.setColor(QPalette::PlaceholderText, SystemColor::tertiary.resolve(scheme));
        field->setPalette(palette);
    });
    return field;
}

PressButton* makeTextButton(const QString& title, const ZuvTypeStyle& style, const AdaptiveColor& color,
                            QWidget* parent)
{
    auto* button = new PressButton(parent);
    button->setText(title);
    button->setLabelRow(LabelRow{.items = {RowText{title, style, std::nullopt}}, .color = color});
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

PressButton* makeBorderedButton(const QString& title, const ZuvTypeStyle& style, const AdaptiveColor& color,
                                QWidget* parent)
{
    auto* button = new PressButton(parent);
    button->setText(title);
    button->setCursor(Qt::PointingHandCursor);
    const LabelRow row{.items = {RowText{title, style, std::nullopt}}, .color = color};
    button->setPreferredSize(QSize(int(std::ceil(row.size().width())) + 2 * pair_metrics::borderedSidePadding,
                                   pair_metrics::borderedHeight));
    button->setLabelPainter([row](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        const QRectF inset = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = continuousRoundedRect(inset, pair_metrics::borderedCornerRadius);
        painter.fillPath(shape, SystemColor::controlBackground.resolve(scheme));
        painter.strokePath(shape, QPen(soft_card_colors::stroke.resolve(scheme), 1));
        row.paint(painter, rect, scheme);
    });
    return button;
}

void followLookInControl(QWidget* control)
{
    // The platform's palette stays in its own look (a light one on a desktop without a theme) while the
    // popover may be dark: the control draws in the kit's colours instead.
    followLook(control, [control] {
        const ColorScheme scheme = currentScheme();
        const QColor ink = SystemColor::primary.resolve(scheme);
        const QColor surface = SystemColor::controlBackground.resolve(scheme);
        QPalette palette = control->palette();
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, ink);
        for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::AlternateBase})
            palette.setColor(role, surface);
        palette.setColor(QPalette::Window, SystemColor::windowBackground.resolve(scheme));
        palette.setColor(QPalette::Highlight, ZuvPalette::coral.resolve(scheme));
        palette.setColor(QPalette::HighlightedText, SystemColor::white.resolve(scheme));
        control->setPalette(palette);
    });
}

void makeTransparent(QScrollArea* area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
                                       "{ background: transparent; }"));
    followLookInControl(area->verticalScrollBar());
}

// Choice rows.

ChoiceButton::ChoiceButton(const QString& title, const QString& detail, const QString& symbol,
                           QWidget* parent)
    : PressButton(parent), m_title(title), m_detail(detail), m_symbol(symbol)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setLabelPainter([this](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        paintLabel(painter, rect, scheme);
    });
}

QStringList ChoiceButton::detailLines(qreal width) const
{
    const qreal textWidth =
        width - 2 * pair_metrics::choicePadding - pair_metrics::choiceSymbolColumn -
        2 * pair_metrics::choiceSpacing -
        Symbols::rowWidth(QStringLiteral("chevron.right"), chevronStyle.size, chevronStyle.weight);
    return wrapLines(m_detail, choiceDetailStyle.font(),
                     std::max<qreal>(textWidth, pair_metrics::minimumDetailWidth), 0);
}

int ChoiceButton::heightForWidth(int width) const
{
    const qreal titleHeight = QFontMetricsF(choiceTitleStyle.font()).height();
    const qreal detailHeight = wrappedHeight(detailLines(width), choiceDetailStyle.font());
    const qreal textHeight = titleHeight + pair_metrics::titleStackSpacing + detailHeight;
    const qreal content = std::max(textHeight, Symbols::boxSize(choiceSymbolStyle.size));
    return int(std::ceil(content + 2 * pair_metrics::choicePadding));
}

QSize ChoiceButton::sizeHint() const
{
    const int width = std::max(this->width(), pair_metrics::preferredRowWidth);
    return {width, heightForWidth(width)};
}

void ChoiceButton::paintLabel(QPainter& painter, const QRectF& rect, ColorScheme scheme) const
{
    painter.fillPath(continuousRoundedRect(rect, pair_metrics::controlCornerRadius),
                     SystemColor::foreground.withOpacity(pair_metrics::quietFillOpacity).resolve(scheme));
    const QRectF inner = rect.adjusted(pair_metrics::choicePadding, pair_metrics::choicePadding,
                                       -pair_metrics::choicePadding, -pair_metrics::choicePadding);
    const QColor ink = SystemColor::primary.resolve(scheme);
    Symbols::paint(painter, QPointF(inner.left() + pair_metrics::choiceSymbolColumn / 2, inner.center().y()),
                   m_symbol, choiceSymbolStyle, SymbolColors::hierarchical(ink));
    const qreal chevronWidth =
        Symbols::rowWidth(QStringLiteral("chevron.right"), chevronStyle.size, chevronStyle.weight);
    Symbols::paint(painter, QPointF(inner.right() - chevronWidth / 2, inner.center().y()),
                   QStringLiteral("chevron.right"), chevronStyle,
                   SymbolColors::monochrome(SystemColor::tertiary.resolve(scheme)));

    const qreal textLeft = inner.left() + pair_metrics::choiceSymbolColumn + pair_metrics::choiceSpacing;
    const qreal textRight = inner.right() - chevronWidth - pair_metrics::choiceSpacing;
    const QFont titleFont = choiceTitleStyle.font();
    const QFont detailFont = choiceDetailStyle.font();
    const QStringList lines = detailLines(rect.width());
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    const qreal lineHeight = QFontMetricsF(detailFont).height();
    const qreal total = titleHeight + pair_metrics::titleStackSpacing + lineHeight * lines.size();
    qreal y = inner.center().y() - total / 2;
    painter.setFont(titleFont);
    painter.setPen(ink);
    painter.drawText(QRectF(textLeft, y, textRight - textLeft, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     m_title);
    y += titleHeight + pair_metrics::titleStackSpacing;
    painter.setFont(detailFont);
    painter.setPen(SystemColor::secondary.resolve(scheme));
    for (const QString& line : lines) {
        painter.drawText(QRectF(textLeft, y, textRight - textLeft, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

// The main button.

PrimaryButton::PrimaryButton(const QString& title, const QString& symbol, QWidget* parent)
    : PressButton(parent), m_title(title), m_symbol(symbol)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(pair_metrics::primaryButtonHeight);
    m_spin.setInterval(spinnerFrameMs);
    connect(&m_spin, &QTimer::timeout, this, [this] { update(); });
    setLabelPainter([this](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        paintLabel(painter, rect, scheme);
    });
}

void PrimaryButton::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    setText(title);
    update();
}

void PrimaryButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    m_spinStart = secondsNow();
    if (busy)
        m_spin.start();
    else
        m_spin.stop();
    update();
}

QSize PrimaryButton::sizeHint() const
{
    return {pair_metrics::preferredButtonWidth, pair_metrics::primaryButtonHeight};
}

void PrimaryButton::paintLabel(QPainter& painter, const QRectF& rect, ColorScheme scheme) const
{
    const QPainterPath shape = continuousRoundedRect(rect, pair_metrics::controlCornerRadius);
    painter.fillPath(shape, linearGradient(standardGradient(ZuvPalette::coral.color()), unit_point::top,
                                           unit_point::bottom, rect));
    LabelRow row{.items = {}, .color = SystemColor::white};
    if (m_busy)
        row.items.push_back(RowSpinner{spinner_metrics::smallDiameter, SystemColor::white});
    else
        row.items.push_back(RowSymbol{m_symbol, primaryStyle});
    row.items.push_back(RowText{m_title, primaryStyle});
    row.paint(painter, rect, scheme, m_busy ? secondsNow() - m_spinStart : 0);
}

// Settings rows.

SettingsRow::SettingsRow(const QString& symbol, const QString& title, bool destructive, QWidget* parent)
    : PressButton(parent), m_symbol(symbol), m_title(title), m_destructive(destructive)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(pair_metrics::settingsRowHeight);
    setLabelPainter([this](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        const QRectF inner =
            rect.adjusted(pair_metrics::settingsRowSidePadding, 0, -pair_metrics::settingsRowSidePadding, 0);
        const AdaptiveColor tint = m_destructive ? ZuvPalette::coral : SystemColor::primary;
        const QColor color = tint.resolve(scheme);
        Symbols::paint(painter,
                       QPointF(inner.left() + pair_metrics::settingsSymbolColumn / 2, inner.center().y()),
                       m_symbol, rowStyle, SymbolColors::hierarchical(color));
        const qreal textLeft =
            inner.left() + pair_metrics::settingsSymbolColumn + pair_metrics::settingsRowSpacing;
        painter.setFont(rowStyle.font());
        painter.setPen(color);
        painter.drawText(QRectF(textLeft, inner.top(), inner.right() - textLeft, inner.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_title);
        const qreal chevronWidth =
            Symbols::rowWidth(QStringLiteral("chevron.right"), chevronStyle.size, chevronStyle.weight);
        Symbols::paint(painter, QPointF(inner.right() - chevronWidth / 2, inner.center().y()),
                       QStringLiteral("chevron.right"), chevronStyle,
                       SymbolColors::monochrome(SystemColor::tertiary.resolve(scheme)));
    });
}

QSize SettingsRow::sizeHint() const
{
    return {pair_metrics::preferredButtonWidth, pair_metrics::settingsRowHeight};
}

// Symbols as labels.

SymbolView::SymbolView(const QString& name, const ZuvTypeStyle& style, const AdaptiveColor& color,
                       qreal width, QWidget* parent)
    : QWidget(parent), m_name(name), m_pointSize(style.size), m_weight(style.weight), m_color(color),
      m_width(width)
{
    followLook(this, [this] { update(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SymbolView::SymbolView(const QString& name, qreal pointSize, const AdaptiveColor& color, QWidget* parent)
    : QWidget(parent), m_name(name), m_pointSize(pointSize), m_weight(FontWeight::regular), m_color(color),
      m_width(0)
{
    followLook(this, [this] { update(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolView::sizeHint() const
{
    const qreal box = Symbols::boxSize(m_pointSize);
    return {int(std::ceil(m_width > 0 ? m_width : box)), int(std::ceil(box))};
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, QRectF(rect()).center(), m_name, m_pointSize, m_weight,
                   SymbolColors::hierarchical(m_color.resolve(currentScheme())));
}

// Avatars.

AvatarBadge::AvatarBadge(const QString& name, const AdaptiveColor& color, QWidget* parent)
    : QWidget(parent), m_initial(avatarInitial(name)), m_color(color)
{
    followLook(this, [this] { update(); });
    setFixedSize(pair_metrics::avatarSide, pair_metrics::avatarSide);
}

QSize AvatarBadge::sizeHint() const
{
    return {pair_metrics::avatarSide, pair_metrics::avatarSide};
}

void AvatarBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const ColorScheme scheme = currentScheme();
    const QRectF circle = QRectF(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(linearGradient(standardGradient(m_color.resolve(scheme)), unit_point::top,
                                    unit_point::bottom, circle));
    painter.drawEllipse(circle);
    painter.setFont(ZuvTypeStyle::of(ZuvType::heading, FontWeight::bold, FontDesign::rounded).font());
    painter.setPen(Qt::white);
    painter.drawText(circle, Qt::AlignCenter, m_initial);
    const qreal inset = pair_metrics::avatarRingWidth / 2;
    painter.setPen(QPen(SystemColor::windowBackground.resolve(scheme), pair_metrics::avatarRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
}

// The switch.

SwitchView::SwitchView(QWidget* parent) : QAbstractButton(parent)
{
    followLook(this, [this] { update(); });
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT toggleRequested(!m_on); });
}

void SwitchView::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

QSize SwitchView::sizeHint() const
{
    return pair_metrics::switchSize.toSize();
}

void SwitchView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = currentScheme();
    const QRectF track(QPointF(0, (height() - pair_metrics::switchSize.height()) / 2),
                       pair_metrics::switchSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        m_on ? ZuvColor::ok.resolve(scheme)
             : SystemColor::foreground.withOpacity(pair_metrics::switchOffTrackOpacity).resolve(scheme));
    painter.drawPath(capsulePath(track));
    const qreal knob = pair_metrics::switchSize.height() - 2 * pair_metrics::switchKnobInset;
    const qreal x = m_on ? track.right() - pair_metrics::switchKnobInset - knob
                         : track.left() + pair_metrics::switchKnobInset;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + pair_metrics::switchKnobInset, knob, knob));
}

QWidget* makeDivider(int leadingInset, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(leadingInset, 0, 0, 0);
    auto* line = new QWidget(holder);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    followLook(line, [line] {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, ZuvColor::line.resolve(currentScheme()));
        line->setPalette(palette);
    });
    layout->addWidget(line);
    holder->setFixedHeight(1);
    return holder;
}
