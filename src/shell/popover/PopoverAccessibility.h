#pragma once

// What assistive technologies see of the application as a whole. Qt lists only ordinary top-level windows as
// the application's children and leaves every pop-up out, so a screen reader walking the tree from the
// application never finds the popover, which is the whole interface of a tray application. The application's
// interface here lists the visible pop-ups too.

#include <QAccessibleObject>
#include <QWindow>

namespace shell_accessibility {
// Installs the application's interface with Qt, once. Call it before anything asks for the application's
// interface: Qt keeps an interface once made. Safe to call again.
void install();
// The windows the application shows to assistive technologies, in Qt's order: every top-level window that is
// not the desktop, and every pop-up or tool window (the popover's two kinds) while it is shown.
bool listsWindow(Qt::WindowType type, bool visible);
} // namespace shell_accessibility

class AccessibleTrayApplication : public QAccessibleApplication
{
public:
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* child(int index) const override;

private:
    QList<QAccessibleInterface*> windows() const;
};
