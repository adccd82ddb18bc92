#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>
#include <QWidget>

class PressButton;

// What assistive technologies see of the kit's drawn controls: every control painted with QPainter exposes a
// role, a name, a description or value and its press action through QAccessible, like Qt's own widgets do.

namespace kit_accessibility {
// Registers the kit's accessible interfaces with Qt, once; the kit's widgets call it as they are made.
void install();
// Gives a widget of the kit's own class (not a Qt class) a role of its own (a tab bar is a page tab list).
// Set it before anything asks for the widget's interface: Qt keeps an interface once made.
void setRole(QWidget* widget, QAccessible::Role role);
// Hides a drawing that says nothing of its own (a picture beside its words, a ball inside a named button)
// from assistive technologies as a whole: it and everything in it are left out of the tree. Set it, like
// the role, before anything asks for the widget's interface.
void hideAsDecoration(QWidget* widget);
} // namespace kit_accessibility

// An invisible stand-in for a part of a drawing that is not a control (a title, a status line, a picture):
// it lies over the part, takes no input and no focus, and gives it a role, a name and a value.
class AccessibleElement : public QWidget
{
    Q_OBJECT

public:
    AccessibleElement(QAccessible::Role role, QWidget* parent);

    QAccessible::Role role() const { return m_role; }
    // Sets the name, telling assistive technologies when it changes (as QWidget::setAccessibleName does).
    void setName(const QString& name) { setAccessibleName(name); }
    void setValue(const QString& value);
    QString value() const { return m_value; }

private:
    QAccessible::Role m_role;
    QString m_value;
};

// The interface of a PressButton: its role (a push button unless told otherwise, a page tab for a tab), its
// name, description (else its tooltip) and value, its pressed, checked and selected states, and the press
// action, which does what a click does.
class AccessiblePressButton : public QAccessibleWidget
{
public:
    explicit AccessiblePressButton(PressButton* button);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    PressButton* button() const;
};
