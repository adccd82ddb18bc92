#include "kit/controls/SettingsRows.h"

#include "kit/Shapes.h"
#include "kit/Symbols.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>

// Drawing.

void ControlDrawing::settingsRow(QPainter& painter, const QRectF& rect, const SettingsRowLook& look,
                                 ColorScheme scheme)
{
    const QRectF inner = rect.adjusted(control_metrics::settingsRowSidePadding, 0,
                                       -control_metrics::settingsRowSidePadding, 0);
    const AdaptiveColor tint = look.destructive ? readable_text::coral : SystemColor::primary;
    const QColor color = tint.resolve(scheme);
    Symbols::paint(painter,
                   QPointF(inner.left() + control_metrics::settingsSymbolColumn / 2, inner.center().y()),
                   look.symbol, control_styles::rowTitle(), SymbolColors::hierarchical(color));
    const qreal textLeft =
        inner.left() + control_metrics::settingsSymbolColumn + control_metrics::settingsRowSpacing;
    painter.setFont(control_styles::rowTitle().font());
    painter.setPen(color);
    paintText(painter, QRectF(textLeft, inner.top(), inner.right() - textLeft, inner.height()),
              Qt::AlignLeft | Qt::AlignVCenter, look.title);
    const qreal chevronWidth =
        Symbols::rowWidth(QStringLiteral("chevron.right"), control_styles::chevron().renderSize(),
                          control_styles::chevron().weight);
    Symbols::paint(painter, QPointF(inner.right() - chevronWidth / 2, inner.center().y()),
                   QStringLiteral("chevron.right"), control_styles::chevron(),
                   SymbolColors::monochrome(SystemColor::tertiary.resolve(scheme)));
}

void ControlDrawing::switchTrack(QPainter& painter, const QRectF& rect, bool on, ColorScheme scheme)
{
    const QSizeF size = control_metrics::switchSize;
    const QRectF track(QPointF(rect.left(), rect.center().y() - size.height() / 2), size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        on ? ZuvColor::ok.resolve(scheme)
           : SystemColor::foreground.withOpacity(control_metrics::switchOffTrackOpacity).resolve(scheme));
    painter.drawPath(capsulePath(track));
    const qreal knob = size.height() - 2 * control_metrics::switchKnobInset;
    const qreal x = on ? track.right() - control_metrics::switchKnobInset - knob
                       : track.left() + control_metrics::switchKnobInset;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + control_metrics::switchKnobInset, knob, knob));
}

// Settings rows.

SettingsRow::SettingsRow(const QString& symbol, const QString& title, bool destructive, QWidget* parent)
    : PressButton(parent), m_look{symbol, title, destructive}
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    keepTextHeight(this, control_metrics::settingsRowHeight);
    setLabelPainter([this](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        ControlDrawing::settingsRow(painter, rect, m_look, scheme);
    });
}

QSize SettingsRow::sizeHint() const
{
    return {control_metrics::preferredButtonWidth, control_metrics::settingsRowHeight};
}

QWidget* makeControlRow(const QString& symbol, const QString& title, QWidget* control, const QString& tooltip,
                        QWidget* parent)
{
    auto* row = new QWidget(parent);
    // At least a line high; a caption too long beside its control wraps and the row grows for it.
    followLook(row, [row] { row->setMinimumHeight(textScaled(control_metrics::controlRowHeight)); });
    row->setToolTip(tooltip);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(control_metrics::controlSidePadding, 0, control_metrics::controlSidePadding,
                               0);
    layout->setSpacing(control_metrics::settingsRowSpacing);
    layout->addWidget(new SymbolView(symbol, control_styles::rowTitle(), SystemColor::primary,
                                     control_metrics::settingsSymbolColumn, row));
    QLabel* caption = makeText(title, control_styles::rowTitle(), SystemColor::primary, row,
                               Qt::AlignLeft | Qt::AlignVCenter, true);
    layout->addWidget(caption, 1);
    control->setParent(row);
    // The control keeps the room its value needs; the caption gives way.
    control->setSizePolicy(QSizePolicy::Minimum, control->sizePolicy().verticalPolicy());
    // The caption labels the control: a picker is read by its caption, not only by the value it shows (a
    // combo box's name on this desktop is its current text; the label comes as its "labelled by").
    caption->setBuddy(control);
    // A label with a buddy reads "&" as the mark of a shortcut key; the caption has none, and shows its "&".
    caption->setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    control->setToolTip(tooltip);
    control->setAccessibleName(title);
    control->setAccessibleDescription(tooltip);
    layout->addWidget(control);
    return row;
}

// Dividers.

Divider::Divider(int leadingInset, QWidget* parent) : QWidget(parent), m_leadingInset(leadingInset)
{
    setFixedHeight(control_metrics::dividerThickness);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followLook(this, [this] { update(); });
}

QSize Divider::sizeHint() const
{
    return {m_leadingInset + 1, control_metrics::dividerThickness};
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(m_leadingInset, 0, width() - m_leadingInset, height()),
                     ZuvColor::line.resolve(currentScheme()));
}

// The switch.

SwitchView::SwitchView(QWidget* parent) : PressButton(parent)
{
    // A check box to assistive technology, checked while on; the checked state is only ever the value shown.
    setCheckable(true);
    setAccessibleRole(QAccessible::CheckBox);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusRingRadius(control_metrics::switchSize.height() / 2);
    setPreferredSize(control_metrics::switchSize.toSize());
    setLabelPainter([this](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        ControlDrawing::switchTrack(painter, rect, isOn(), scheme);
    });
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT toggleRequested(!isOn()); });
}

void SwitchView::setOn(bool on)
{
    if (isChecked() != on)
        setChecked(on);
}

void SwitchView::nextCheckState()
{
    // A click asks; the owner answers with setOn.
}

QSize SwitchView::sizeHint() const
{
    return control_metrics::switchSize.toSize();
}
