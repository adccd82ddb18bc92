#include "kit/KitEnvironment.h"

#include "platform/SystemSettings.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <utility>

namespace {

std::atomic<double> sharedTextScale{1.0};

// What the toolkit applied of the desktop's font DPI. On X11 Qt turns the XSETTINGS Xft/DPI into the device
// pixel ratio of every screen; elsewhere (Wayland) the ratio is the compositor's buffer scale, which says
// nothing about text, and no font DPI is applied.
std::optional<double> fontDpiScaleOfToolkit()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? std::optional<double>(screen->devicePixelRatio()) : std::nullopt;
}

} // namespace

KitEnvironment::KitEnvironment(QObject* parent) : QObject(parent) {}

double KitEnvironment::currentTextScale()
{
    return sharedTextScale.load(std::memory_order_relaxed);
}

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
    const bool textScaleChanged = appearance.textScale != m_appearance.textScale;
    m_appearance = appearance;
    if (this == &shared())
        sharedTextScale.store(appearance.textScale, std::memory_order_relaxed);
    Q_EMIT appearanceChanged(m_appearance);
    if (textScaleChanged)
        Q_EMIT this->textScaleChanged(m_appearance.textScale);
}

void KitEnvironment::follow(SystemSettings* settings)
{
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (!settings)
        return;
    connect(settings, &SystemSettings::appearanceChanged, this, &KitEnvironment::setAppearance);
    tellFontDpiScale();
    // A new Xft/DPI reaches the screens as a change of their logical DPI.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application && !std::exchange(m_watchingScreens, true)) {
        connect(application, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* screen) {
            tellFontDpiScale();
            if (screen)
                connect(screen, &QScreen::logicalDotsPerInchChanged, this, &KitEnvironment::tellFontDpiScale);
        });
        if (QScreen* screen = QGuiApplication::primaryScreen())
            connect(screen, &QScreen::logicalDotsPerInchChanged, this, &KitEnvironment::tellFontDpiScale);
    }
    setAppearance(settings->appearance());
}

void KitEnvironment::tellFontDpiScale()
{
    if (m_settings)
        m_settings->setFontDpiScaleApplied(fontDpiScaleOfToolkit());
}
