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
    double textScale() const { return m_appearance.textScale; }

    // The text scale of the shared environment, readable from any thread (type steps read it whenever a
    // style is made, so every text follows the desktop's text size without being handed it).
    static double currentTextScale();

    void setAppearance(const SystemAppearance& appearance);
    // Takes the settings' appearance now and on every change, and tells them how much the toolkit already
    // enlarged the interface from the desktop's font DPI.
    void follow(SystemSettings* settings);

Q_SIGNALS:
    void appearanceChanged(const SystemAppearance& appearance);
    // After appearanceChanged, when the text scale is another: every widget measures its texts again.
    void textScaleChanged(double textScale);

private:
    void tellFontDpiScale();

    SystemAppearance m_appearance;
    QPointer<SystemSettings> m_settings;
    bool m_watchingScreens = false;
};
