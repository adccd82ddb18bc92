#include "PopoverWindow.h"

#include "PopoverPlacement.h"
#include "shell/popover/PopoverAccessibility.h"

#include "kit/Accessibility.h"

#include <QMouseEvent>
#include <QVBoxLayout>

PopoverWindow::PopoverWindow(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("popover"));
    setFixedSize(PopoverPlacement::popoverSize);
    setWindowTitle(QStringLiteral("Twinkell"));
    // A window of its own to assistive technologies, named like the application, and listed among the
    // application's windows while it is shown.
    shell_accessibility::install();
    kit_accessibility::setRole(this, QAccessible::Window);
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void PopoverWindow::setContent(QWidget* content)
{
    delete m_content;
    m_content = content;
    content->setParent(this);
    layout()->addWidget(content);
}

void PopoverWindow::releaseNativeWindow()
{
    if (isVisible() || !windowHandle())
        return;
    destroy();
}

void PopoverWindow::mousePressEvent(QMouseEvent* event)
{
    // A popup sees the clicks that land outside it; the base class closes it on those.
    const bool outside = !rect().contains(event->position().toPoint());
    if (outside && m_keepOpen && m_keepOpen()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PopoverWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Q_EMIT closing();
}
