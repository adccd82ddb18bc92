/*
 * Turns the desktop's display preferences, read over D-Bus, into one SystemAppearance and signals
 * when it changes. Raw answers collect in m_readings: seven portal settings from the session bus,
 * the power profile from the system bus, and the font DPI scale passed in by a caller. Each stored
 * reading leads to recompute(), which derives the whole appearance afresh with
 * desktopAppearance(), lays the environment overrides on top with applyOverrides() and emits only
 * if the result differs. The object holds a usable appearance from construction on, while the bus
 * work waits for start(), called directly or by a zero timer. The free functions keep no state, so
 * the rules can be followed without a bus.
 */
#include "platform/SystemSettings.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcSystemSettings, "twinkell.systemsettings")

namespace {

namespace portal {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interfaceName = QStringLiteral("org.freedesktop.portal.Settings");
// Namespaces and keys are used twice: startReading() asks for each pair and recordPortalSetting()
// files it. A pair added in only one of the two is either read and dropped, or filed only once it
// changes.
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeA11yInterface = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString kdeGlobals = QStringLiteral("org.kde.kdeglobals.KDE");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString contrastKey = QStringLiteral("contrast");
const QString reducedMotionKey = QStringLiteral("reduced-motion");
const QString enableAnimationsKey = QStringLiteral("enable-animations");
const QString highContrastKey = QStringLiteral("high-contrast");
const QString animationFactorKey = QStringLiteral("AnimationDurationFactor");
const QString textScalingFactorKey = QStringLiteral("text-scaling-factor");
// These three are compared for equality, so any other number a portal sends counts as light,
// normal contrast or full motion.
constexpr uint colorSchemePreferDark = 1;
constexpr uint contrastHigher = 1;
constexpr uint motionReduced = 1;
} // namespace portal

namespace power {
struct Endpoint
{
    const char* service;
    const char* path;
    const char* interfaceName;
};
// power-profiles-daemon renamed its bus name in 0.20; Debian 12 ships the older one.
constexpr Endpoint endpoints[] = {
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
     "org.freedesktop.UPower.PowerProfiles"},
};
const QString activeProfile = QStringLiteral("ActiveProfile");
const QString powerSaver = QStringLiteral("power-saver");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace power

// Surrounding spaces and letter case don't matter, so " Yes " reads as true. Empty text matches
// neither list and gives no value.
std::optional<bool> parseFlag(const QString& text)
{
    const QString value = text.trimmed().toLower();
    if (value == u"1" || value == u"true" || value == u"yes" || value == u"on")
        return true;
    if (value == u"0" || value == u"false" || value == u"no" || value == u"off")
        return false;
    return std::nullopt;
}

// An unset variable is silently absent; one that is set but unreadable, such as "2" or empty text,
// is absent too but logged.
std::optional<bool> flagFrom(const QProcessEnvironment& environment, const char* name)
{
    const QString key = QString::fromLatin1(name);
    if (!environment.contains(key))
        return std::nullopt;
    const auto flag = parseFlag(environment.value(key));
    if (!flag)
        qCWarning(lcSystemSettings) << "ignoring" << key << "=" << environment.value(key);
    return flag;
}

std::optional<uint> unsignedFrom(const QVariant& value)
{
    bool ok = false;
    const uint number = value.toUInt(&ok);
    // QVariant would also convert text or a bool to a number, so the type is checked as well as
    // the conversion: only a real integer counts as a setting.
    if (!ok || (value.metaType().id() != QMetaType::UInt && value.metaType().id() != QMetaType::Int))
        return std::nullopt;
    return number;
}

// Accepts whatever QVariant can convert, text and integers included; a caller that wants only real
// doubles checks the type first.
std::optional<double> doubleFrom(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

std::optional<bool> boolFrom(const QVariant& value)
{
    // toBool() gives an answer for many types, non-empty text among them, so anything but a real
    // bool is turned away before it.
    if (value.metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

} // namespace

AppearanceOverrides appearanceOverrides(const QProcessEnvironment& environment)
{
    AppearanceOverrides overrides;
    const QString scheme =
        environment.value(QString::fromLatin1(appearance_env::colorScheme)).trimmed().toLower();
    if (scheme == u"dark")
        overrides.colorScheme = ColorScheme::dark;
    else if (scheme == u"light")
        overrides.colorScheme = ColorScheme::light;
    else if (!scheme.isEmpty())
        qCWarning(lcSystemSettings) << "ignoring" << appearance_env::colorScheme << "=" << scheme;
    overrides.reduceMotion = flagFrom(environment, appearance_env::reduceMotion);
    overrides.increaseContrast = flagFrom(environment, appearance_env::increaseContrast);
    overrides.lowPower = flagFrom(environment, appearance_env::lowPower);
    const QString scaleKey = QString::fromLatin1(appearance_env::textScale);
    if (environment.contains(scaleKey)) {
        bool ok = false;
        const double scale = environment.value(scaleKey).trimmed().toDouble(&ok);
        // A number outside the range is ignored, not brought inside: 4 here leaves the desktop's
        // scale in force, whereas a desktop factor of 4 is clamped to 3. NaN fails both
        // comparisons and is ignored as well.
        if (ok && scale >= text_scale::minimum && scale <= text_scale::maximum)
            overrides.textScale = scale;
        else
            qCWarning(lcSystemSettings) << "ignoring" << scaleKey << "=" << environment.value(scaleKey);
    }
    return overrides;
}

double textScaleBeyondToolkit(std::optional<double> factor, std::optional<double> dpiScaleApplied)
{
    // Zero, negative or not a number: GNOME never writes such a factor; read as no wish at all.
    if (!factor || !(*factor > 0))
        return 1.0;
    const double wanted = std::clamp(*factor, text_scale::minimum, text_scale::maximum);
    if (!dpiScaleApplied || !(*dpiScaleApplied > 0))
        return wanted;
    const double applied = *dpiScaleApplied;
    // Dividing by the wanted factor first keeps a large text factor from passing for window scale.
    // The floor of 1 prevents a division by zero below: 0.5 / 2 would round to 0.
    const double windowScale = std::max(1.0, std::round(applied / wanted));
    const double textApplied = applied / windowScale;
    const double beyond = wanted / textApplied;
    // Factor 1 with DPI scale 1.25 gives 0.8, which would shrink text the font DPI enlarged, so
    // the answer is 1. Factor 0.8 with DPI scale 1 also gives 0.8, but there the wish for smaller
    // text is real and passes through.
    if (beyond < 1.0 && textApplied > 1.0)
        return 1.0;
    return std::clamp(beyond, text_scale::minimum, text_scale::maximum);
}

SystemAppearance desktopAppearance(const DesktopReadings& readings)
{
    SystemAppearance appearance;
    // "No preference" and an unknown value both mean the light look.
    appearance.colorScheme =
        readings.portalColorScheme == portal::colorSchemePreferDark ? ColorScheme::dark : ColorScheme::light;
    // A portal value decides even when it says normal; GNOME's key counts only while the portal
    // has given none.
    if (readings.portalContrast)
        appearance.increaseContrast = *readings.portalContrast == portal::contrastHigher;
    else
        appearance.increaseContrast = readings.gnomeHighContrast.value_or(false);

    // The first source present decides alone. A KDE factor of 0 means reduced motion, 0.5 does
    // not, and with no source at all motion stays full.
    if (readings.portalReducedMotion)
        appearance.reduceMotion = *readings.portalReducedMotion == portal::motionReduced;
    else if (readings.gnomeEnableAnimations)
        appearance.reduceMotion = !*readings.gnomeEnableAnimations;
    else if (readings.kdeAnimationFactor)
        appearance.reduceMotion = *readings.kdeAnimationFactor <= 0.0;

    // An empty optional never equals a value, so without a power daemon this is false.
    appearance.lowPower = readings.powerProfile == power::powerSaver;
    appearance.textScale =
        textScaleBeyondToolkit(readings.gnomeTextScalingFactor, readings.fontDpiScaleApplied);
    return appearance;
}

// Field by field, an override that is present wins even when it is false: reduceMotion set to "0"
// keeps motion on although the desktop asks for less.
SystemAppearance applyOverrides(SystemAppearance appearance, const AppearanceOverrides& overrides)
{
    appearance.colorScheme = overrides.colorScheme.value_or(appearance.colorScheme);
    appearance.reduceMotion = overrides.reduceMotion.value_or(appearance.reduceMotion);
    appearance.increaseContrast = overrides.increaseContrast.value_or(appearance.increaseContrast);
    appearance.lowPower = overrides.lowPower.value_or(appearance.lowPower);
    appearance.textScale = overrides.textScale.value_or(appearance.textScale);
    return appearance;
}

// Loops because the depth varies between replies and change signals; a value with no such layer
// comes back unchanged.
QVariant unwrapDBusVariant(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

// True means a value was stored, not that it differs from the one before; recompute() sorts out
// repeats.
bool recordPortalSetting(DesktopReadings& readings, const QString& nameSpace, const QString& key,
                         const QVariant& wrapped)
{
    const QVariant value = unwrapDBusVariant(wrapped);
    // A value that fails to parse leaves the earlier reading in place instead of clearing it.
    auto store = [](auto& field, auto parsed) {
        if (!parsed)
            return false;
        field = *parsed;
        return true;
    };
    if (nameSpace == portal::appearanceNamespace) {
        if (key == portal::colorSchemeKey)
            return store(readings.portalColorScheme, unsignedFrom(value));
        if (key == portal::contrastKey)
            return store(readings.portalContrast, unsignedFrom(value));
        if (key == portal::reducedMotionKey)
            return store(readings.portalReducedMotion, unsignedFrom(value));
    } else if (nameSpace == portal::gnomeInterface && key == portal::enableAnimationsKey) {
        return store(readings.gnomeEnableAnimations, boolFrom(value));
    } else if (nameSpace == portal::gnomeInterface && key == portal::textScalingFactorKey) {
        // Only a real double is taken here, while the KDE factor below may also arrive as text
        // such as "0.5".
        return store(readings.gnomeTextScalingFactor,
                     value.metaType().id() == QMetaType::Double ? doubleFrom(value) : std::nullopt);
    } else if (nameSpace == portal::gnomeA11yInterface && key == portal::highContrastKey) {
        return store(readings.gnomeHighContrast, boolFrom(value));
    } else if (nameSpace == portal::kdeGlobals && key == portal::animationFactorKey) {
        bool ok = false;
        const double factor = value.toDouble(&ok);
        return store(readings.kdeAnimationFactor, ok ? std::optional<double>(factor) : std::nullopt);
    }
    return false;
}

SystemSettings::SystemSettings(QObject* parent) : SystemSettings(Options{}, parent) {}

SystemSettings::SystemSettings(const Options& options, QObject* parent)
    : QObject(parent), m_options(options), m_overrides(appearanceOverrides(options.environment))
{
    // Gives appearance() a valid answer before any reply: the defaults plus the overrides. It is
    // assigned directly, without a signal, since nobody can be connected yet.
    m_appearance = applyOverrides(desktopAppearance(m_readings), m_overrides);
    // Nothing left for the desktop to decide: stay off the bus entirely.
    if (!m_options.readDesktop || m_overrides.coversEverything())
        return;
    // Set before the reading begins, so hasSettled() is false during the wait for start() too.
    m_reading = true;
    // Connecting to a bus talks to its daemon; do that after start-up has handed control to the event loop.
    if (m_options.readsAtOnce)
        QTimer::singleShot(0, this, &SystemSettings::start);
}

void SystemSettings::start()
{
    // Makes repeated calls harmless: if a caller starts the reading before the zero timer fires,
    // the timer finds m_started set and does nothing.
    if (m_reading && !m_started)
        startReading();
}

void SystemSettings::startReading()
{
    m_started = true;
    // The read methods dereference both connections without checking, so these must be set before
    // the first read.
    m_portalBus = m_options.portalBus.value_or(QDBusConnection::sessionBus());
    m_powerBus = m_options.powerBus.value_or(QDBusConnection::systemBus());

    // The subscription comes before the reads, so a change made while they are under way is still
    // reported. The two buses are independent: without this one, the power profile is still read.
    if (m_portalBus->isConnected()) {
        // An empty service name matches any sender, so Qt need not ask the bus who owns the portal's name.
        m_portalBus->connect(QString(), portal::path, portal::interfaceName, QStringLiteral("SettingChanged"),
                             this, SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
        // The calls go out without waiting for each other. Replies may come in any order, since
        // each fills its own field.
        readPortalSetting(portal::appearanceNamespace, portal::colorSchemeKey);
        readPortalSetting(portal::appearanceNamespace, portal::contrastKey);
        readPortalSetting(portal::appearanceNamespace, portal::reducedMotionKey);
        readPortalSetting(portal::gnomeInterface, portal::enableAnimationsKey);
        readPortalSetting(portal::gnomeInterface, portal::textScalingFactorKey);
        readPortalSetting(portal::gnomeA11yInterface, portal::highContrastKey);
        readPortalSetting(portal::kdeGlobals, portal::animationFactorKey);
    } else {
        qCInfo(lcSystemSettings) << "no session bus; using the default appearance";
    }

    if (m_powerBus->isConnected()) {
        // Both names are tried because either may be the one in use. The absent one answers with
        // an error, which leaves the reading untouched.
        for (const auto& endpoint : power::endpoints) {
            const QString service = QString::fromLatin1(endpoint.service);
            const QString path = QString::fromLatin1(endpoint.path);
            const QString interfaceName = QString::fromLatin1(endpoint.interfaceName);
            m_powerBus->connect(QString(), path, power::propertiesInterface,
                                QStringLiteral("PropertiesChanged"), this,
                                SLOT(onPowerPropertiesChanged(QString, QVariantMap, QStringList)));
            readPowerProfile(service, path, interfaceName);
        }
    }
}

void SystemSettings::readPortalSetting(const QString& nameSpace, const QString& key)
{
    // "Read" rather than the newer "ReadOne": every portal version has it.
    QDBusMessage call = QDBusMessage::createMethodCall(portal::service, portal::path, portal::interfaceName,
                                                       QStringLiteral("Read"));
    call << nameSpace << key;
    auto* watcher = new QDBusPendingCallWatcher(m_portalBus->asyncCall(call, m_options.callTimeoutMs),
                                                this); // owned by this
    // Counted per call and taken off once in the handler, whether the call succeeds, fails or
    // times out; hasSettled() relies on the two staying paired.
    ++m_pendingCalls;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, nameSpace, key](QDBusPendingCallWatcher* w) {
                // The watcher is the sender of the signal being handled, so it can't be deleted on
                // the spot.
                w->deleteLater();
                // Lowered before the error return, or a missing key would keep hasSettled() false
                // for good, and before recompute(), so that a slot reacting to the last answer
                // already sees the reads as settled.
                --m_pendingCalls;
                const QDBusPendingReply<QDBusVariant> reply = *w;
                if (reply.isError())
                    return; // the key is unknown on this desktop, or there is no portal
                if (recordPortalSetting(m_readings, nameSpace, key, QVariant::fromValue(reply.value())))
                    recompute();
            });
}

// Follows the same pattern as readPortalSetting(), but through the standard properties interface,
// where the daemon's own interface name is an argument of the call.
void SystemSettings::readPowerProfile(const QString& service, const QString& path,
                                      const QString& interfaceName)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, power::propertiesInterface, QStringLiteral("Get"));
    call << interfaceName << power::activeProfile;
    auto* watcher = new QDBusPendingCallWatcher(m_powerBus->asyncCall(call, m_options.callTimeoutMs),
                                                this); // owned by this
    ++m_pendingCalls;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        --m_pendingCalls;
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError())
            return;
        const QVariant value = unwrapDBusVariant(QVariant::fromValue(reply.value()));
        // A value that isn't text is dropped, and the profile known so far stays.
        if (value.metaType().id() != QMetaType::QString)
            return;
        m_readings.powerProfile = value.toString();
        recompute();
    });
}

void SystemSettings::onPortalSettingChanged(const QString& nameSpace, const QString& key,
                                            const QDBusVariant& value)
{
    // The portal announces settings nobody here follows as well; those return false and cost no
    // recomputation.
    if (recordPortalSetting(m_readings, nameSpace, key, QVariant::fromValue(value)))
        recompute();
}

void SystemSettings::onPowerPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                              const QStringList& invalidated)
{
    Q_UNUSED(invalidated)
    bool known = false;
    // The subscription matches any sender and every interface at those paths, so the interface
    // name inside the signal is checked against both endpoints.
    for (const auto& endpoint : power::endpoints)
        known = known || interfaceName == QLatin1String(endpoint.interfaceName);
    if (!known || !changed.contains(power::activeProfile))
        return;
    const QVariant value = unwrapDBusVariant(changed.value(power::activeProfile));
    if (value.metaType().id() != QMetaType::QString)
        return;
    m_readings.powerProfile = value.toString();
    recompute();
}

// Feeds the text scale only. With a desktop factor of 1.25, going from absent to 1.25 moves
// textScale from 1.25 to 1.0, because the toolkit now does the enlarging.
void SystemSettings::setFontDpiScaleApplied(std::optional<double> scale)
{
    if (scale == m_readings.fontDpiScaleApplied)
        return;
    m_readings.fontDpiScaleApplied = scale;
    recompute();
}

void SystemSettings::recompute()
{
    const SystemAppearance next = applyOverrides(desktopAppearance(m_readings), m_overrides);
    // Several readings can change without any visible effect, for instance under an override or
    // when a profile other than power saver replaces another; listeners hear nothing then.
    if (next == m_appearance)
        return;
    // Stored before the signal, so a slot that calls appearance() gets the new value.
    m_appearance = next;
    Q_EMIT appearanceChanged(m_appearance);
}
