#include "kit/controls/Fields.h"

#include "kit/FocusRing.h"
#include "kit/Shapes.h"

#include <QFocusEvent>
#include <QPainter>

ZuvField::ZuvField(const QString& placeholder, QWidget* parent, const ZuvTypeStyle& style)
    : QLineEdit(parent), m_style(style)
{
    setPlaceholderText(placeholder);
    setFrame(false);
    setTextMargins(control_metrics::fieldSidePadding, 0, control_metrics::fieldSidePadding, 0);
    followLook(this, [this] { applyLook(); });
    keepTextHeight(this, control_metrics::fieldHeight);
}

void ZuvField::applyLook()
{
    // The text and the field around it grow with the desktop's text size.
    setFont(m_style.font());
    const ColorScheme scheme = currentScheme();
    QPalette palette = this->palette();
    // The fill is painted below, rounded; the platform's square panel stays clear.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, SystemColor::primary.resolve(scheme));
    palette.setColor(QPalette::PlaceholderText, SystemColor::tertiary.resolve(scheme));
    setPalette(palette);
    update();
}

void ZuvField::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(rect(), control_metrics::cornerRadius),
                         control_colors::quietFill.resolve(currentScheme()));
    }
    QLineEdit::paintEvent(event);
}

void ZuvField::updateFocusRing()
{
    const bool shown = hasFocus() && m_keyboardFocus;
    if (!m_ringFrame && shown && parentWidget()) {
        m_ringFrame = new FocusRingFrame(this);
        m_ringFrame->setCornerRadius(control_metrics::cornerRadius);
    }
    if (m_ringFrame)
        m_ringFrame->setRingShown(shown);
}

void ZuvField::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    const bool hadSelection = hasSelectedText();
    const int cursor = cursorPosition();
    QLineEdit::focusInEvent(event);
    // Only Tab selects the whole text for typing over: a focus the program hands back after a key (a dialog
    // or a layer closing) leaves the text as it was, so the next key adds to it instead of replacing it.
    const bool tab = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (!tab && !hadSelection && hasSelectedText()) {
        deselect();
        setCursorPosition(cursor);
    }
    updateFocusRing();
}

void ZuvField::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QLineEdit::focusOutEvent(event);
    updateFocusRing();
}

QLabel* makeFieldCaption(const QString& text, QWidget* parent, QWidget* field)
{
    const ZuvTypeStyle style = ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold)
                                   .withTracking(control_metrics::fieldCaptionTracking);
    QLabel* caption = makeText(text, style, SystemColor::secondary, parent);
    if (field) {
        caption->setBuddy(field);
        field->setAccessibleName(text);
    }
    return caption;
}
