#pragma once

#include "platform/SystemAppearance.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QVariant>

#include <optional>

class QDBusPendingCallWatcher;
class QDBusVariant;

// What the desktop told us, one field per source; a source that never answered stays empty.
struct DesktopReadings
{
    std::optional<uint>
        portalColorScheme{};              // org.freedesktop.appearance color-scheme: 0 none, 1 dark, 2 light
    std::optional<uint> portalContrast{}; // org.freedesktop.appearance contrast: 0 normal, 1 higher
    std::optional<uint> portalReducedMotion{}; // org.freedesktop.appearance reduced-motion: 0 none, 1 reduced
    std::optional<bool> gnomeEnableAnimations{}; // org.gnome.desktop.interface enable-animations
    std::optional<bool> gnomeHighContrast{};     // org.gnome.desktop.a11y.interface high-contrast
    std::optional<double> kdeAnimationFactor{};  // org.kde.kdeglobals.KDE AnimationDurationFactor (0 = none)
    std::optional<QString> powerProfile{};       // power-profiles-daemon ActiveProfile
    std::optional<double> gnomeTextScalingFactor{}; // org.gnome.desktop.interface text-scaling-factor
    // How much the toolkit already enlarged the whole interface from the desktop's font DPI (on X11 the
    // XSETTINGS Xft/DPI over 96, which GNOME's settings daemon derives from the text-scaling factor and the
    // window scale, and KDE from its font DPI); absent where it applies none (Wayland).
    std::optional<double> fontDpiScaleApplied{};

    bool operator==(const DesktopReadings&) const = default;
};

// Overrides from the environment, for tests and for people who want to force a look.
struct AppearanceOverrides
{
    std::optional<ColorScheme> colorScheme{};
    std::optional<bool> reduceMotion{};
    std::optional<bool> increaseContrast{};
    std::optional<bool> lowPower{};
    std::optional<double> textScale{};

    bool operator==(const AppearanceOverrides&) const = default;
    bool coversEverything() const
    {
        return colorScheme && reduceMotion && increaseContrast && lowPower && textScale;
    }
};

namespace appearance_env {
inline constexpr char colorScheme[] = "TWINKELL_APPEARANCE";     // "dark" or "light"
inline constexpr char reduceMotion[] = "TWINKELL_REDUCE_MOTION"; // 1/0, true/false, yes/no, on/off
inline constexpr char increaseContrast[] = "TWINKELL_INCREASE_CONTRAST";
inline constexpr char lowPower[] = "TWINKELL_LOW_POWER";
inline constexpr char textScale[] = "TWINKELL_TEXT_SCALE"; // a number, 0.5 to 3 (1 = normal)
} // namespace appearance_env

namespace text_scale {
// The range GNOME's own setting allows; a reading outside it is brought inside.
inline constexpr double minimum = 0.5;
inline constexpr double maximum = 3.0;
} // namespace text_scale

// The text scale still to apply when the desktop asks for text `factor` times its normal size and the
// toolkit has already enlarged everything by `dpiScaleApplied` from a font DPI (absent: it applies none, and
// the factor is all still to apply). A DPI carries the window scale (a whole number) times the text factor,
// so the whole part is taken as the window scale and the rest as text already enlarged. A DPI that already
// makes text larger than the factor asks came from the desktop's own font setting and is kept, never undone.
double textScaleBeyondToolkit(std::optional<double> factor, std::optional<double> dpiScaleApplied);

// Reads the five overrides; a value that is not understood counts as absent.
AppearanceOverrides appearanceOverrides(const QProcessEnvironment& environment);

// The appearance the desktop asks for: the freedesktop keys first, desktop-specific keys where those are
// missing.
SystemAppearance desktopAppearance(const DesktopReadings& readings);

SystemAppearance applyOverrides(SystemAppearance appearance, const AppearanceOverrides& overrides);

// Strips the variant layers the portal's Read method wraps around a value (it nests one variant in another).
QVariant unwrapDBusVariant(QVariant value);

// Files one portal setting into the readings; returns false for keys we do not follow or values of the wrong
// type.
bool recordPortalSetting(DesktopReadings& readings, const QString& nameSpace, const QString& key,
                         const QVariant& value);

// Reads the desktop's appearance settings over D-Bus without ever waiting on a reply, and follows their
// changes. Until the desktop answers, or when nothing answers, the defaults hold (light, full motion, normal
// contrast, normal power). The environment overrides win over everything the desktop says.
class SystemSettings : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        bool readDesktop = true;
        // Where the portal and power-profiles-daemon live: the session and system buses unless given;
        // tests put both on the private bus of their session.
        std::optional<QDBusConnection> portalBus{};
        std::optional<QDBusConnection> powerBus{};
        int callTimeoutMs = 10000;
        // Whether the reading starts as the event loop first runs; otherwise at start(). Connecting to the
        // system bus waits for its daemon, which a launch does after its tray icon.
        bool readsAtOnce = true;
    };

    explicit SystemSettings(QObject* parent = nullptr);
    SystemSettings(const Options& options, QObject* parent);

    // Starts reading the desktop when the options left that for later; once.
    void start();

    SystemAppearance appearance() const { return m_appearance; }
    DesktopReadings readings() const { return m_readings; }
    // Whether every first read of the desktop has been answered or has failed (always true when the desktop
    // is not read at all). Changes keep arriving afterwards.
    bool hasSettled() const { return !m_reading || (m_started && m_pendingCalls == 0); }

    // The scale the toolkit applied from the desktop's font DPI (see DesktopReadings), told by the
    // interface layer, which can see the screens, now and whenever it changes.
    void setFontDpiScaleApplied(std::optional<double> scale);

Q_SIGNALS:
    void appearanceChanged(const SystemAppearance& appearance);

private Q_SLOTS:
    void onPortalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
    void onPowerPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                  const QStringList& invalidated);

private:
    void startReading();
    void readPortalSetting(const QString& nameSpace, const QString& key);
    void readPowerProfile(const QString& service, const QString& path, const QString& interfaceName);
    void recompute();

    Options m_options;
    AppearanceOverrides m_overrides;
    DesktopReadings m_readings;
    SystemAppearance m_appearance;
    bool m_reading = false;
    bool m_started = false;
    int m_pendingCalls = 0;
    std::optional<QDBusConnection> m_portalBus;
    std::optional<QDBusConnection> m_powerBus;
};
