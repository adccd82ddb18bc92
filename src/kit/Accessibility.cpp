#include "kit/Accessibility.h"

#include "kit/PressButton.h"

#include <mutex>

namespace {

class AccessibleElementInterface : public QAccessibleWidget
{
public:
    explicit AccessibleElementInterface(AccessibleElement* element)
        : QAccessibleWidget(element, element->role())
    {}

    QString text(QAccessible::Text t) const override
    {
        const auto* element = static_cast<const AccessibleElement*>(widget());
        if (t == QAccessible::Value)
            return element->value();
        if (t == QAccessible::Description && element->accessibleDescription().isEmpty())
            return element->toolTip();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // A stand-in is never a place for the keyboard.
        state.focusable = false;
        return state;
    }
};

// Any other widget, as Qt makes it, but listing only the children a person can see: a hidden part (the tab
// bar under the pair section, a section on its way out, a form not chosen) and a drawing that hides itself
// from assistive technologies (a decoration) are left out of the tree rather than listed as invisible,
// which a screen reader would still walk through.
class AccessibleContainer : public QAccessibleWidget
{
public:
    AccessibleContainer(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    int childCount() const override { return int(shownChildren().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QAccessibleInterface*> children = shownChildren();
        return index >= 0 && index < children.size() ? children.at(index) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(shownChildren().indexOf(child)) : -1;
    }

private:
    QList<QAccessibleInterface*> shownChildren() const
    {
        QList<QAccessibleInterface*> shown;
        // Everything in a window not on screen reads as invisible; only a child's own hiding counts.
        const bool onScreen = widget()->isVisible();
        for (int i = 0, count = QAccessibleWidget::childCount(); i < count; ++i) {
            QAccessibleInterface* candidate = QAccessibleWidget::child(i);
            const QObject* object = candidate ? candidate->object() : nullptr;
            if (!object || (object->isWidgetType() && static_cast<const QWidget*>(object)->isHidden()))
                continue;
            if (onScreen && candidate->state().invisible)
                continue;
            shown.append(candidate);
        }
        return shown;
    }
};

constexpr const char* roleProperty = "kitAccessibleRole";
constexpr const char* decorationProperty = "kitAccessibleDecoration";

// A drawing with nothing to say: no name, no children, and invisible, so a screen reader passes over it and
// the containers above leave it out.
class DecorationInterface : public QAccessibleWidget
{
public:
    explicit DecorationInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = true;
        return state;
    }
    QString text(QAccessible::Text) const override { return {}; }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override { return {}; }
};

QAccessibleInterface* kitInterfaceFactory(const QString& className, QObject* object)
{
    // Asked for the object's own class first: a role set on the widget wins over its base classes'.
    if (object && object->isWidgetType() && className == QLatin1String(object->metaObject()->className())) {
        if (object->property(decorationProperty).toBool())
            return new DecorationInterface(static_cast<QWidget*>(object));
        const QVariant role = object->property(roleProperty);
        if (role.isValid())
            return new AccessibleContainer(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
    }
    if (className == QLatin1String("PressButton")) {
        if (auto* button = qobject_cast<PressButton*>(object))
            return new AccessiblePressButton(button);
    }
    if (className == QLatin1String("AccessibleElement")) {
        if (auto* element = qobject_cast<AccessibleElement*>(object))
            return new AccessibleElementInterface(element);
    }
    // Reached only when no class below QWidget has an interface of its own (Qt's controls all have one).
    if (className == QLatin1String("QWidget") && object && object->isWidgetType())
        return new AccessibleContainer(static_cast<QWidget*>(object), QAccessible::Client);
    return nullptr;
}

} // namespace

void kit_accessibility::install()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(kitInterfaceFactory); });
}

void kit_accessibility::setRole(QWidget* widget, QAccessible::Role role)
{
    install();
    widget->setProperty(roleProperty, int(role));
}

void kit_accessibility::hideAsDecoration(QWidget* widget)
{
    install();
    widget->setProperty(decorationProperty, true);
}

AccessibleElement::AccessibleElement(QAccessible::Role role, QWidget* parent) : QWidget(parent), m_role(role)
{
    kit_accessibility::install();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void AccessibleElement::setValue(const QString& value)
{
    if (value == m_value)
        return;
    m_value = value;
    QAccessibleValueChangeEvent event(this, value);
    QAccessible::updateAccessibility(&event);
}

AccessiblePressButton::AccessiblePressButton(PressButton* button)
    : QAccessibleWidget(button, QAccessible::Button)
{}

PressButton* AccessiblePressButton::button() const
{
    return static_cast<PressButton*>(widget());
}

QAccessible::Role AccessiblePressButton::role() const
{
    return button()->accessibleRole();
}

QString AccessiblePressButton::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return button()->accessibleName().isEmpty() ? button()->text() : button()->accessibleName();
    case QAccessible::Description:
        return button()->accessibleDescription().isEmpty() ? button()->toolTip()
                                                           : button()->accessibleDescription();
    case QAccessible::Value:
        return button()->accessibleValue();
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State AccessiblePressButton::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    PressButton* b = button();
    state.pressed = b->isDown();
    state.checkable = b->isCheckable();
    state.checked = b->isChecked();
    if (b->accessibleRole() == QAccessible::PageTab) {
        state.selectable = true;
        state.selected = b->isSelected();
    }
    return state;
}

QStringList AccessiblePressButton::actionNames() const
{
    if (!button()->isEnabled())
        return QAccessibleWidget::actionNames();
    QStringList names{button()->isCheckable() ? toggleAction() : pressAction()};
    for (const QString& name : QAccessibleWidget::actionNames())
        if (!names.contains(name))
            names << name;
    return names;
}

void AccessiblePressButton::doAction(const QString& actionName)
{
    if (!button()->isEnabled())
        return;
    if (actionName == pressAction() || actionName == toggleAction())
        button()->click();
    else
        QAccessibleWidget::doAction(actionName);
}

QStringList AccessiblePressButton::keyBindingsForAction(const QString& actionName) const
{
    if (actionName == pressAction() || actionName == toggleAction())
        return {QStringLiteral("Space"), QStringLiteral("Return")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
