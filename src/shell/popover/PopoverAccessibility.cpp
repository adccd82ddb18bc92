/*
 * Gives Qt an application interface whose children are worked out afresh from the top-level
 * windows. Counting, indexing and lookup all go through windows(), so they agree on filter and
 * order, but an index holds only until a window is shown, hidden or closed.
 */
#include "shell/popover/PopoverAccessibility.h"

#include <QApplication>

#include <mutex>

namespace {

// Qt asks with each class name up an object's inheritance chain; only the application's own most
// derived name matches, and null leaves the object to other factories.
QAccessibleInterface* applicationFactory(const QString& className, QObject* object)
{
    if (object && object == qApp && className == QLatin1String(object->metaObject()->className()))
        return new AccessibleTrayApplication;
    return nullptr;
}

} // namespace

void shell_accessibility::install()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(applicationFactory); });
}

bool shell_accessibility::listsWindow(Qt::WindowType type, bool visible)
{
    if (type == Qt::Desktop)
        return false;
    // The popover, a popup or a tool window by the desktop, is one of the application's windows while shown.
    if (type == Qt::Popup || type == Qt::Tool)
        return visible;
    return true;
}

QList<QAccessibleInterface*> AccessibleTrayApplication::windows() const
{
    QList<QAccessibleInterface*> list;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!shell_accessibility::listsWindow(window->type(), window->isVisible()))
            continue;
        // indexOfChild compares objects, so a root without one is left out.
        if (QAccessibleInterface* root = window->accessibleRoot(); root && root->object())
            list.append(root);
    }
    return list;
}

int AccessibleTrayApplication::childCount() const
{
    return int(windows().size());
}

int AccessibleTrayApplication::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    const QList<QAccessibleInterface*> list = windows();
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i)->object() == child->object())
            return i;
    return -1;
}

QAccessibleInterface* AccessibleTrayApplication::child(int index) const
{
    const QList<QAccessibleInterface*> list = windows();
    // An index out of range, as after a window has closed, gives null.
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}
