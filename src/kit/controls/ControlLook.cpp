#include "kit/controls/ControlLook.h"

#include "kit/KitEnvironment.h"
#include "kit/Symbols.h"

#include <QPainter>
#include <QStyle>

#include <cmath>

ColorScheme currentScheme()
{
    return KitEnvironment::shared().colorScheme();
}

void followLook(QWidget* widget, const std::function<void()>& apply)
{
    apply();
    QObject::connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, widget,
                     [apply] { apply(); });
}

void keepTextHeight(QWidget* widget, int height)
{
    followLook(widget, [widget, height] { widget->setFixedHeight(textScaled(height)); });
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

void styleText(QLabel* label, const ZuvTypeStyle& style, const AdaptiveColor& color)
{
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.resolve(currentScheme()));
    label->setPalette(palette);
}

ZuvLabel::ZuvLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

QSize ZuvLabel::scaled(QSize wholeSize) const
{
    const qreal scale = fontSizeScale(font());
    if (scale == 1 || wholeSize.isEmpty())
        return wholeSize;
    const QMargins margins = contentsMargins();
    const QSizeF inner = QSizeF(wholeSize.shrunkBy(margins)) * scale;
    return QSize(int(std::ceil(inner.width() - 1e-6)), int(std::ceil(inner.height() - 1e-6)))
        .grownBy(margins);
}

QSize ZuvLabel::sizeHint() const
{
    if (fontSizeScale(font()) == 1 || wordWrap())
        return scaled(QLabel::sizeHint());
    // One line (or the lines it breaks at), measured at its asked size.
    constexpr qreal unbounded = 1e6;
    const QSizeF text =
        TextMetrics(font())
            .boundingRect(QRectF(0, 0, unbounded, unbounded), int(Qt::AlignLeft), this->text())
            .size();
    const int border = 2 * margin() + (indent() > 0 ? indent() : 0);
    return QSize(int(std::ceil(text.width() - 1e-6)) + border,
                 int(std::ceil(text.height() - 1e-6)) + 2 * margin())
        .grownBy(contentsMargins());
}

QSize ZuvLabel::minimumSizeHint() const
{
    if (fontSizeScale(font()) == 1 || wordWrap())
        return scaled(QLabel::minimumSizeHint());
    return sizeHint();
}

int ZuvLabel::heightForWidth(int width) const
{
    const qreal scale = fontSizeScale(font());
    if (scale == 1 || width < 0)
        return QLabel::heightForWidth(width);
    // The lines break where they would in the whole-pixel font at the width scaled to it.
    const QMargins margins = contentsMargins();
    const int innerWidth = std::max(0, width - margins.left() - margins.right());
    const int wholeWidth = int(std::floor(innerWidth / scale)) + margins.left() + margins.right();
    const int wholeHeight = QLabel::heightForWidth(wholeWidth) - margins.top() - margins.bottom();
    return int(std::ceil(wholeHeight * scale - 1e-6)) + margins.top() + margins.bottom();
}

void ZuvLabel::paintEvent(QPaintEvent* event)
{
    if (fontSizeScale(font()) == 1) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const int indentation = indent() > 0 ? indent() : 0;
    const QRect area = contentsRect().adjusted(margin() + indentation, margin(), -margin(), -margin());
    int flags = int(QStyle::visualAlignment(layoutDirection(), alignment()));
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    paintText(painter, QRectF(area), flags, text());
}

QLabel* makeText(const QString& text, const ZuvTypeStyle& style, const AdaptiveColor& color, QWidget* parent,
                 Qt::Alignment alignment, bool wraps)
{
    auto* label = new ZuvLabel(style.displayText(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setWordWrap(wraps);
    followLook(label, [label, style, color] { styleText(label, style, color); });
    return label;
}

SymbolView::SymbolView(const QString& name, const ZuvTypeStyle& style, const AdaptiveColor& color,
                       qreal width, QWidget* parent)
    : QWidget(parent), m_name(name), m_style(style), m_color(color), m_width(width)
{
    followLook(this, [this] { update(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SymbolView::SymbolView(const QString& name, qreal pointSize, const AdaptiveColor& color, QWidget* parent)
    : QWidget(parent),
      m_name(name), m_style{ZuvType::body, FontWeight::regular, FontDesign::standard, pointSize, 0, false},
      m_color(color), m_width(0)
{
    followLook(this, [this] { update(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolView::sizeHint() const
{
    const qreal box = Symbols::boxSize(m_style.renderSize());
    return {int(std::ceil(m_width > 0 ? m_width : box)), int(std::ceil(box))};
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, QRectF(rect()).center(), m_name, m_style.renderSize(), m_style.weight,
                   SymbolColors::hierarchical(m_color.resolve(currentScheme())));
}
