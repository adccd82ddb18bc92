#include "kit/controls/ControlLook.h"

#include "kit/KitEnvironment.h"
#include "kit/Symbols.h"

#include <QPainter>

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
    QFont font = style.font();
    if (style.tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.resolve(currentScheme()));
    label->setPalette(palette);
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
