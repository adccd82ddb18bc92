#pragma once

#include "platform/SystemAppearance.h"

#include <QObject>
#include <QPointer>

class SystemSettings;

// The look every kit widget draws in: light or dark, reduced motion, contrast, low power. One per
// application, fed by the desktop's SystemSettings; widgets read it when they paint and repaint when it
// changes.
class KitEnvironment : public QObject
{
    Q_OBJECT

public:
    explicit KitEnvironment(QObject* parent = nullptr);

    // The environment the widgets use; created on first use, owned by the application object.
    static KitEnvironment& shared();

    SystemAppearance appearance() const { return m_appearance; }
    ColorScheme colorScheme() const { return m_appearance.colorScheme; }
    bool reduceMotion() const { return m_appearance.reduceMotion; }

    void setAppearance(const SystemAppearance& appearance);
    // Takes the settings' appearance now and on every change.
    void follow(SystemSettings* settings);

Q_SIGNALS:
    void appearanceChanged(const SystemAppearance& appearance);

private:
    SystemAppearance m_appearance;
    QPointer<SystemSettings> m_settings;
};
