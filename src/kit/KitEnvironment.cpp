#include "kit/KitEnvironment.h"

#include "platform/SystemSettings.h"

#include <QCoreApplication>

KitEnvironment::KitEnvironment(QObject* parent) : QObject(parent) {}

KitEnvironment& KitEnvironment::shared()
{
    // Parented to the application object so it goes away with it, before statics are torn down.
    static QPointer<KitEnvironment> instance;
    if (!instance)
        instance = new KitEnvironment(QCoreApplication::instance());
    return *instance;
}

void KitEnvironment::setAppearance(const SystemAppearance& appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    Q_EMIT appearanceChanged(m_appearance);
}

void KitEnvironment::follow(SystemSettings* settings)
{
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (!settings)
        return;
    connect(settings, &SystemSettings::appearanceChanged, this, &KitEnvironment::setAppearance);
    setAppearance(settings->appearance());
}
