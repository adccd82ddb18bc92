#include "PopoverWindow.h"

#include "PopoverPlacement.h"
#include "shell/popover/PopoverAccessibility.h"

#include "kit/Accessibility.h"
#include "kit/KitEnvironment.h"
#include "kit/Shadow.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QWindow>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Soft and deep enough to lift the popover off whatever is behind it, light enough for a dark desktop.
const ShadowStyle popoverShadow{SystemColor::black.withOpacity(0.28), 22, {0, 6}};

} // namespace

PopoverWindow::PopoverWindow(QWidget* parent) : QWidget(parent, windowFlagsFor(Dismissal::grabsThePointer))
{
    setObjectName(QStringLiteral("popover"));
    m_contentSize = PopoverPlacement::popoverSize;
    setFixedSize(m_contentSize);
    setWindowTitle(QStringLiteral("Twinkell"));
    // A window of its own to assistive technologies, named like the application, and listed among the
    // application's windows while it is shown.
    shell_accessibility::install();
    kit_accessibility::setRole(this, QAccessible::Window);
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The focus is given inside as the window opens, before the desktop makes it the focus window; a screen
    // reader answers that activation by saying the window's name, and then nothing of the control inside.
    // Once the window has the focus, the control that holds it is said again, after the activation.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (focused && focused == windowHandle())
            QMetaObject::invokeMethod(this, &PopoverWindow::sayFocus, Qt::QueuedConnection);
    });
}

Qt::WindowFlags PopoverWindow::windowFlagsFor(Dismissal dismissal)
{
    switch (dismissal) {
    case Dismissal::grabsThePointer:
        return Qt::Popup | Qt::FramelessWindowHint;
    case Dismissal::losesTheFocus:
        // A tool window stays off the task bar and out of the window switcher, as a popup does.
        return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    }
    return Qt::Popup | Qt::FramelessWindowHint;
}

PopoverWindow::Dismissal PopoverWindow::dismissalFor(bool windowManager, bool xwayland)
{
    return windowManager && !xwayland ? Dismissal::losesTheFocus : Dismissal::grabsThePointer;
}

void PopoverWindow::setDismissal(Dismissal dismissal)
{
    if (dismissal == m_dismissal || isVisible())
        return;
    m_dismissal = dismissal;
    // Gives back the native window; the next show makes one of the new kind.
    setWindowFlags(windowFlagsFor(dismissal));
}

QMargins PopoverWindow::shadowReach()
{
    const QMarginsF bleed = shadowBleed(popoverShadow);
    return QMargins(int(std::ceil(bleed.left())), int(std::ceil(bleed.top())), int(std::ceil(bleed.right())),
                    int(std::ceil(bleed.bottom())));
}

QMargins PopoverWindow::shadowMargins() const
{
    return m_shadowed ? shadowReach() : QMargins();
}

void PopoverWindow::setShadowed(bool shadowed)
{
    if (shadowed == m_shadowed || isVisible())
        return;
    m_shadowed = shadowed;
    // The native window's pixels have an alpha channel or not from its making: the next show makes one of
    // the new kind.
    if (windowHandle())
        destroy();
    setAttribute(Qt::WA_TranslucentBackground, shadowed);
    const QMargins margins = shadowMargins();
    layout()->setContentsMargins(margins);
    setFixedSize(m_contentSize.grownBy(margins));
}

void PopoverWindow::setContentGeometry(const QRect& content)
{
    const QMargins margins = shadowMargins();
    m_contentSize = content.size();
    setFixedSize(m_contentSize.grownBy(margins));
    move(content.topLeft() - QPoint(margins.left(), margins.top()));
}

QRect PopoverWindow::contentRect() const
{
    return rect().marginsRemoved(shadowMargins());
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
    // A popup sees the clicks that land outside it; the base class closes it on those. The shadow is outside
    // the popover too, though in its window: a click there closes it as well, with or without a window
    // manager. (It cannot be let through to the window beneath: a window manager's frame around the window
    // would take it, and a window without a frame takes the focus only by racing the window manager.)
    const QPoint at = event->position().toPoint();
    const bool outside = !contentRect().contains(at);
    if (outside && m_keepOpen && m_keepOpen()) {
        event->accept();
        return;
    }
    if (outside && rect().contains(at)) {
        event->accept();
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PopoverWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || m_dismissal != Dismissal::losesTheFocus)
        return;
    if (isActiveWindow()) {
        m_activeSinceShown = true;
        return;
    }
    // The focus went to another window: the person clicked elsewhere (the click itself goes on to what it
    // was aimed at). A popup of our own (a menu, a combo's list) keeps this window the active one. Not when
    // the window is on its way out (hiding the active window deactivates it), nor before the window manager
    // has given this opening the focus: a focus given up late by the previous opening is no click elsewhere.
    if (isHidden() || !isVisible() || !m_activeSinceShown)
        return;
    if (m_keepOpen && m_keepOpen())
        return;
    Q_EMIT focusLeft();
    close();
}

void PopoverWindow::sayFocus()
{
    QWidget* focused = focusWidget();
    if (!focused || !isActiveWindow() || !focused->hasFocus())
        return;
    QAccessibleEvent event(focused, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void PopoverWindow::keyPressEvent(QKeyEvent* event)
{
    // A popup closes on Escape by itself; the tool window does the same.
    if (m_dismissal == Dismissal::losesTheFocus && event->matches(QKeySequence::Cancel)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverWindow::paintEvent(QPaintEvent* event)
{
    if (!m_shadowed) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // The content is opaque: the shadow is drawn only where it shows, from a tile a few kilobytes large.
    paintOpaqueRoundedRectShadow(painter, contentRect(), 0, popoverShadow,
                                 KitEnvironment::shared().colorScheme());
}

void PopoverWindow::showEvent(QShowEvent* event)
{
    m_activeSinceShown = false;
    QWidget::showEvent(event);
}

void PopoverWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Q_EMIT closing();
}
