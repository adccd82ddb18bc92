#include "kit/controls/ControlAccessibility.h"

#include "kit/controls/SegmentedPicker.h"
#include "kit/controls/SettingsRows.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface* controlAccessibleFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("SwitchView"))
        return switchAccessible(static_cast<SwitchView*>(object));
    if (className == QLatin1String("SegmentedPicker"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    return nullptr;
}

} // namespace

void installControlAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&controlAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
