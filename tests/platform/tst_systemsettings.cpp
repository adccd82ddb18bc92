/*
 * Checks how desktop settings become one appearance, first through the plain functions and then
 * through a live SystemSettings object. The function tests feed tables of environment variables,
 * readings and scales in and compare the result. The bus tests put a fake portal and a fake power
 * service on the session bus, let the object read them, then send change signals and watch the
 * appearance and its signal follow. The fakes have to be registered before the object under test
 * starts reading. They are unregistered at the end, because a later test requires that no portal
 * is there.
 */
#include "platform/SystemSettings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

// QFETCH takes a column's value out of a QVariant, and QSignalSpy keeps signal arguments in one,
// so these types must be known to the meta-type system.
Q_DECLARE_METATYPE(DesktopReadings)
Q_DECLARE_METATYPE(SystemAppearance)
Q_DECLARE_METATYPE(AppearanceOverrides)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// These are the real services' names. On a bus where a desktop already owns them registerService()
// returns false and the test fails, hence a bus of its own from dbus-run-session.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString powerService = QStringLiteral("net.hadess.PowerProfiles");
const QString powerPath = QStringLiteral("/net/hadess/PowerProfiles");

} // namespace

// A desktop portal's settings interface on the test's own bus, answering the way the real one does: Read
// wraps the value in one more variant, unknown keys are an error.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // The key is the namespace and the setting's name joined by one space, such as
    // "org.freedesktop.appearance color-scheme". Writing here directly sends no signal, which
    // suits values set up before anything listens; change() does both.
    QMap<QString, QVariant> values; // "namespace key" to value

    void change(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        // Stored before the signal goes out, so that a Read made in answer to the signal, or by an
        // object created later, gets the new value.
        values[nameSpace + QLatin1Char(' ') + key] = value;
        QDBusMessage signal =
            QDBusMessage::createSignal(portalPath, portalInterface, QStringLiteral("SettingChanged"));
        // The signal carries the value in a single variant while Read answers with two, so a
        // listener meets both depths and has to unwrap either.
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        QDBusConnection::sessionBus().send(signal);
    }

public Q_SLOTS:
    // Q_SCRIPTABLE goes with the ExportScriptableSlots flag used at registration; without the mark
    // the slot would not be exported and calls to it would fail.
    Q_SCRIPTABLE QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        const auto found = values.constFind(nameSpace + QLatin1Char(' ') + key);
        if (found == values.constEnd()) {
            // sendErrorReply() comes from QDBusContext and works only while a call from the bus is
            // being handled. Once it has answered, the empty value returned below is not sent.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("no such key"));
            return {};
        }
        // The return type is one variant and the value inside it is another, so uint 1 travels as
        // variant(variant(1)).
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*found)));
    }
};

// power-profiles-daemon's one property that matters here.
class FakePowerProfiles : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ activeProfile)

public:
    QString profile = QStringLiteral("balanced");
    QString activeProfile() const { return profile; }

    void change(const QString& next)
    {
        // The property changes before its signal is sent, so a listener that reads the property
        // again instead of using the signal's value sees the same thing.
        profile = next;
        QDBusMessage signal =
            QDBusMessage::createSignal(powerPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("PropertiesChanged"));
        // The arguments follow the standard PropertiesChanged layout: the interface, the changed
        // properties with their values, and the names of properties invalidated without a value,
        // here none.
        signal << QStringLiteral("net.hadess.PowerProfiles")
               << QVariantMap{{QStringLiteral("ActiveProfile"), next}} << QStringList{};
        QDBusConnection::sessionBus().send(signal);
    }
};

// Qt Test runs the private slots in the order they are declared and calls a function once per row
// of its _data partner. The tests that need a bus skip themselves when there is none.
class TestSystemSettings : public QObject
{
    Q_OBJECT

private:
    // Both services are looked for on the session bus, though the real power daemon lives on the
    // system bus. The environment is empty unless a test passes one, so variables from the shell
    // that runs the tests cannot alter the results.
    static SystemSettings::Options optionsOnSessionBus(const QProcessEnvironment& environment = {})
    {
        SystemSettings::Options options;
        options.environment = environment;
        options.portalBus = QDBusConnection::sessionBus();
        options.powerBus = QDBusConnection::sessionBus();
        // Shorter than the five seconds the QTRY macros wait by default, so a call left unanswered
        // can time out while the test is still waiting.
        options.callTimeoutMs = 2000;
        return options;
    }

    bool haveBus() const { return QDBusConnection::sessionBus().isConnected(); }

private Q_SLOTS:
    void overridesFromTheEnvironment_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<AppearanceOverrides>("expected");
        QTest::newRow("none") << QStringList{} << AppearanceOverrides{};
        QTest::newRow("dark") << QStringList{QStringLiteral("TWINKELL_APPEARANCE=dark")}
                              << AppearanceOverrides{ColorScheme::dark, {}, {}, {}};
        // Surrounding spaces and capitals do not matter: " Light " counts as light.
        QTest::newRow("light, spelled loudly") << QStringList{QStringLiteral("TWINKELL_APPEARANCE= Light ")}
                                               << AppearanceOverrides{ColorScheme::light, {}, {}, {}};
        // Shows the order of the braces: colour scheme, reduced motion, increased contrast, low
        // power, with the text scale fifth. An explicit "off" gives false, which is not the same
        // as an empty field.
        QTest::newRow("all four") << QStringList{QStringLiteral("TWINKELL_APPEARANCE=dark"),
                                                 QStringLiteral("TWINKELL_REDUCE_MOTION=1"),
                                                 QStringLiteral("TWINKELL_INCREASE_CONTRAST=yes"),
                                                 QStringLiteral("TWINKELL_LOW_POWER=off")}
                                  << AppearanceOverrides{ColorScheme::dark, true, true, false};
        // A value that cannot be understood leaves its field empty, so the desktop's setting stays
        // in force instead of being replaced by false.
        QTest::newRow("nonsense ignored") << QStringList{QStringLiteral("TWINKELL_APPEARANCE=purple"),
                                                         QStringLiteral("TWINKELL_REDUCE_MOTION=maybe"),
                                                         QStringLiteral("TWINKELL_TEXT_SCALE=big")}
                                          << AppearanceOverrides{};
        QTest::newRow("text scale") << QStringList{QStringLiteral("TWINKELL_TEXT_SCALE=1.5")}
                                    << AppearanceOverrides{{}, {}, {}, {}, 1.5};
        // An override out of range is dropped, not brought to the nearest limit as a desktop
        // factor of 20 is in the text scale table below.
        QTest::newRow("text scale out of range")
            << QStringList{QStringLiteral("TWINKELL_TEXT_SCALE=40")} << AppearanceOverrides{};
    }

    void overridesFromTheEnvironment()
    {
        QFETCH(QStringList, variables);
        QFETCH(AppearanceOverrides, expected);
        QProcessEnvironment environment;
        // The first section is the text before the first "=", the second is everything after it,
        // spaces included, so " Light " reaches the parser untrimmed.
        for (const QString& variable : variables)
            environment.insert(variable.section(QLatin1Char('='), 0, 0),
                               variable.section(QLatin1Char('='), 1));
        QCOMPARE(appearanceOverrides(environment), expected);
    }

    void desktopReadingsDecide_data()
    {
        // The readings are filled by position, so reordering the struct's fields would change what
        // the rows mean. An empty field means no answer, while 0 is an answer.
        QTest::addColumn<DesktopReadings>("readings");
        QTest::addColumn<SystemAppearance>("expected");
        QTest::newRow("nothing answered") << DesktopReadings{} << SystemAppearance{};
        QTest::newRow("prefers dark") << DesktopReadings{1u, {}, {}, {}, {}, {}, {}}
                                      << SystemAppearance{ColorScheme::dark, false, false, false};
        QTest::newRow("prefers light") << DesktopReadings{2u, {}, {}, {}, {}, {}, {}} << SystemAppearance{};
        QTest::newRow("no preference") << DesktopReadings{0u, {}, {}, {}, {}, {}, {}} << SystemAppearance{};
        QTest::newRow("higher contrast") << DesktopReadings{{}, 1u, {}, {}, {}, {}, {}}
                                         << SystemAppearance{ColorScheme::light, false, true, false};
        // A portal answer of 0 still counts as an answer, so GNOME's high contrast is not
        // consulted. Only in the next row, where the portal is silent, does it decide.
        QTest::newRow("portal contrast beats gnome")
            << DesktopReadings{{}, 0u, {}, {}, true, {}, {}} << SystemAppearance{};
        QTest::newRow("gnome high contrast") << DesktopReadings{{}, {}, {}, {}, true, {}, {}}
                                             << SystemAppearance{ColorScheme::light, false, true, false};
        // The two sources disagree here: the portal asks for reduced motion while GNOME has
        // animations on, and the portal wins.
        QTest::newRow("reduced motion") << DesktopReadings{{}, {}, 1u, true, {}, {}, {}}
                                        << SystemAppearance{ColorScheme::light, true, false, false};
        QTest::newRow("portal motion beats gnome")
            << DesktopReadings{{}, {}, 0u, false, {}, {}, {}} << SystemAppearance{};
        // GNOME's switch has the opposite sense, animations enabled, so false turns reduced motion
        // on.
        QTest::newRow("gnome animations off") << DesktopReadings{{}, {}, {}, false, {}, {}, {}}
                                              << SystemAppearance{ColorScheme::light, true, false, false};
        // KDE's reading is a number, not a switch: 0.0 means reduced motion and 1.0 does not.
        QTest::newRow("kde animations off") << DesktopReadings{{}, {}, {}, {}, {}, 0.0, {}}
                                            << SystemAppearance{ColorScheme::light, true, false, false};
        QTest::newRow("kde animations on")
            << DesktopReadings{{}, {}, {}, {}, {}, 1.0, {}} << SystemAppearance{};
        // Of the profile names tried, only "power-saver" turns low power on; "performance" here
        // and "balanced" in the bus test leave it off.
        QTest::newRow("power saver") << DesktopReadings{{}, {}, {}, {}, {}, {}, QStringLiteral("power-saver")}
                                     << SystemAppearance{ColorScheme::light, false, false, true};
        QTest::newRow("performance") << DesktopReadings{{}, {}, {}, {}, {}, {}, QStringLiteral("performance")}
                                     << SystemAppearance{};
    }

    // The text scale still to apply: GNOME's text-scaling factor over what the toolkit already applied from
    // the font DPI (on X11, Xft/DPI / 96, which GNOME sets to 96 × factor × window scale).
    void textScaleBeyondTheToolkit_data()
    {
        using Scale = std::optional<double>;
        const Scale none;
        QTest::addColumn<Scale>("factor");
        QTest::addColumn<Scale>("applied");
        QTest::addColumn<double>("expected");
        QTest::newRow("no factor") << none << none << 1.0;
        QTest::newRow("no factor, KDE font DPI applied") << none << Scale(1.25) << 1.0;
        QTest::newRow("normal") << Scale(1.0) << none << 1.0;
        QTest::newRow("wayland 1.25") << Scale(1.25) << none << 1.25;
        QTest::newRow("wayland 1.5") << Scale(1.5) << none << 1.5;
        QTest::newRow("wayland smaller") << Scale(0.8) << none << 0.8;
        QTest::newRow("x11 1.5, applied") << Scale(1.5) << Scale(1.5) << 1.0;
        // The applied scale is the factor times a window scale of 2: 1.25 × 2 = 2.5. Nothing is
        // left to apply, whereas plain division would give 0.5 and shrink the text.
        QTest::newRow("x11 1.25, window scale 2") << Scale(1.25) << Scale(2.5) << 1.0;
        QTest::newRow("x11 1.5, window scale 2") << Scale(1.5) << Scale(3.0) << 1.0;
        QTest::newRow("x11 0.5, window scale 2") << Scale(0.5) << Scale(1.0) << 1.0;
        QTest::newRow("x11 window scale 2 only") << Scale(1.0) << Scale(2.0) << 1.0;
        // The toolkit has done part of the work, so the rest is 1.5 / 1.25 = 1.2.
        QTest::newRow("x11 DPI short of the factor") << Scale(1.5) << Scale(1.25) << 1.2;
        QTest::newRow("x11 DPI not from the factor") << Scale(1.5) << Scale(1.0) << 1.5;
        // Division would give 0.8, but a font DPI larger than the factor asks for is not undone.
        QTest::newRow("larger font DPI is kept") << Scale(1.0) << Scale(1.25) << 1.0;
        QTest::newRow("smaller on x11 at normal DPI") << Scale(0.8) << Scale(1.0) << 0.8;
        // Results from the desktop's factor are held between 0.5 and 3.0, as this row and the next
        // show.
        QTest::newRow("huge factor brought inside") << Scale(20.0) << none << 3.0;
        QTest::newRow("tiny factor brought inside") << Scale(0.1) << none << 0.5;
        QTest::newRow("zero factor is no wish") << Scale(0.0) << none << 1.0;
        QTest::newRow("nonsense DPI taken as none") << Scale(1.5) << Scale(0.0) << 1.5;
    }

    void textScaleBeyondTheToolkit()
    {
        QFETCH(std::optional<double>, factor);
        QFETCH(std::optional<double>, applied);
        QFETCH(double, expected);
        // QCOMPARE compares doubles with a small tolerance, so a quotient such as 1.5 / 1.25 need
        // not equal 1.2 to the last bit.
        QCOMPARE(textScaleBeyondToolkit(factor, applied), expected);
    }

    void desktopReadingsDecide()
    {
        QFETCH(DesktopReadings, readings);
        QFETCH(SystemAppearance, expected);
        QCOMPARE(desktopAppearance(readings), expected);
    }

    void overridesWin()
    {
        const SystemAppearance desktop{ColorScheme::dark, true, true, true};
        QCOMPARE(applyOverrides(desktop, AppearanceOverrides{}), desktop);
        // The empty third field leaves the desktop's contrast at true, while the explicit false
        // values replace true.
        QCOMPARE(applyOverrides(desktop, AppearanceOverrides{ColorScheme::light, false, {}, false}),
                 (SystemAppearance{ColorScheme::light, false, true, false}));
    }

    void portalValuesAreUnwrappedAndTypeChecked()
    {
        // The same two layers that FakePortal::Read puts round a value; unwrapping has to remove
        // both.
        const QVariant nested = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1)))));
        QCOMPARE(unwrapDBusVariant(nested), QVariant(uint(1)));
        DesktopReadings readings;
        QVERIFY(recordPortalSetting(readings, QStringLiteral("org.freedesktop.appearance"),
                                    QStringLiteral("color-scheme"), nested));
        QCOMPARE(readings.portalColorScheme, std::optional<uint>(1));
        // A string where a number belongs, and keys we do not follow, leave the readings alone.
        QVERIFY(!recordPortalSetting(readings, QStringLiteral("org.freedesktop.appearance"),
                                     QStringLiteral("contrast"), QVariant(QStringLiteral("high"))));
        QVERIFY(!recordPortalSetting(readings, QStringLiteral("org.freedesktop.appearance"),
                                     QStringLiteral("accent-color"), QVariant(uint(3))));
        // A uint 0 would convert to false, yet it is refused: the stored type must match, not
        // merely be convertible.
        QVERIFY(!recordPortalSetting(readings, QStringLiteral("org.gnome.desktop.interface"),
                                     QStringLiteral("enable-animations"), QVariant(uint(0))));
        QVERIFY(recordPortalSetting(readings, QStringLiteral("org.gnome.desktop.interface"),
                                    QStringLiteral("enable-animations"), QVariant(false)));
        QCOMPARE(readings.gnomeEnableAnimations, std::optional<bool>(false));
        // GNOME's text-scaling factor is a double; anything else is not it.
        QVERIFY(!recordPortalSetting(readings, QStringLiteral("org.gnome.desktop.interface"),
                                     QStringLiteral("text-scaling-factor"), QVariant(QStringLiteral("1.5"))));
        QVERIFY(recordPortalSetting(readings, QStringLiteral("org.gnome.desktop.interface"),
                                    QStringLiteral("text-scaling-factor"), QVariant(1.5)));
        QCOMPARE(readings.gnomeTextScalingFactor, std::optional<double>(1.5));
        // The refused "high" must leave the contrast empty, since a stored 0 would count as an
        // answer and hide GNOME's setting.
        QVERIFY(!readings.portalContrast);
    }

    void overridesAloneNeedNoBus()
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("TWINKELL_APPEARANCE"), QStringLiteral("dark"));
        environment.insert(QStringLiteral("TWINKELL_REDUCE_MOTION"), QStringLiteral("1"));
        environment.insert(QStringLiteral("TWINKELL_INCREASE_CONTRAST"), QStringLiteral("0"));
        environment.insert(QStringLiteral("TWINKELL_LOW_POWER"), QStringLiteral("1"));
        environment.insert(QStringLiteral("TWINKELL_TEXT_SCALE"), QStringLiteral("1.25"));
        SystemSettings::Options options;
        options.environment = environment;
        SystemSettings settings(options, nullptr);
        // With all five values overridden there is nothing left to ask the desktop, so the object
        // has settled before any event loop runs.
        QVERIFY(settings.hasSettled());
        QCOMPARE(settings.appearance(), (SystemAppearance{ColorScheme::dark, true, false, true, 1.25}));
    }

    void readsThePortalAndPowerProfiles()
    {
        if (!haveBus())
            QSKIP("needs a session bus (run under dbus-run-session)");
        FakePortal portal;
        // No contrast is set, so that Read gets the error reply and increased contrast keeps its
        // default of false in the comparison below.
        portal.values[QStringLiteral("org.freedesktop.appearance color-scheme")] = uint(1);
        portal.values[QStringLiteral("org.gnome.desktop.interface enable-animations")] = false;
        portal.values[QStringLiteral("org.gnome.desktop.interface text-scaling-factor")] = 1.25;
        FakePowerProfiles power;
        power.profile = QStringLiteral("power-saver");
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The objects are registered before the service names, so whoever sees a name appear also
        // finds the object behind it.
        QVERIFY(bus.registerObject(portalPath, &portal, QDBusConnection::ExportScriptableSlots));
        QVERIFY(bus.registerObject(powerPath, &power, QDBusConnection::ExportAllProperties));
        QVERIFY(bus.registerService(portalService));
        QVERIFY(bus.registerService(powerService));

        SystemSettings settings(optionsOnSessionBus(), nullptr);
        // Nothing is asked before the event loop runs; the defaults hold until the answers come.
        QCOMPARE(settings.appearance(), SystemAppearance{});
        QTRY_COMPARE(settings.appearance(), (SystemAppearance{ColorScheme::dark, true, false, true, 1.25}));

        // Created only after the first readings have arrived, so it counts later changes alone.
        QSignalSpy changed(&settings, &SystemSettings::appearanceChanged);
        // The person makes text larger; the toolkit then applies a font DPI that carries all of it.
        portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("text-scaling-factor"),
                      1.5);
        QTRY_COMPARE(settings.appearance().textScale, 1.5);
        settings.setFontDpiScaleApplied(1.5);
        // Compared without waiting: a new font DPI scale takes effect within the call, giving 1.5
        // / 1.5 = 1.0.
        QCOMPARE(settings.appearance().textScale, 1.0);
        settings.setFontDpiScaleApplied(std::nullopt);
        QCOMPARE(settings.appearance().textScale, 1.5);
        // One signal each for 1.25 to 1.5, 1.5 to 1.0 and back to 1.5.
        QCOMPARE(changed.count(), 3);
        changed.clear();
        portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), uint(2));
        QTRY_COMPARE(settings.appearance().colorScheme, ColorScheme::light);
        portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"), uint(1));
        QTRY_VERIFY(settings.appearance().increaseContrast);
        power.change(QStringLiteral("balanced"));
        QTRY_VERIFY(!settings.appearance().lowPower);
        // Each change was waited for before the next was sent, so colour scheme, contrast and low
        // power give one signal apiece.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.last().first().value<SystemAppearance>(), settings.appearance());

        // The environment still wins over whatever the desktop says later.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("TWINKELL_APPEARANCE"), QStringLiteral("dark"));
        SystemSettings forced(optionsOnSessionBus(environment), nullptr);
        // The fake now answers 2, prefers light. Waiting until that reading is in makes the next
        // check show that the override beats a real answer and not just the default.
        QTRY_VERIFY(forced.readings().portalColorScheme.has_value());
        QCOMPARE(forced.appearance().colorScheme, ColorScheme::dark);

        // The names belong to the connection, which outlives this function, and the next test
        // requires the portal's name to be free.
        bus.unregisterService(portalService);
        bus.unregisterService(powerService);
        bus.unregisterObject(portalPath);
        bus.unregisterObject(powerPath);
    }

    void withoutAPortalTheDefaultsHold()
    {
        if (!haveBus())
            QSKIP("needs a session bus (run under dbus-run-session)");
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(portalService));
        SystemSettings settings(optionsOnSessionBus(), nullptr);
        QSignalSpy changed(&settings, &SystemSettings::appearanceChanged);
        // The reads start from the event loop, so directly after construction nothing can have
        // failed yet.
        QVERIFY(!settings.hasSettled());
        // Every read fails at once (no such service); nothing changes.
        QTRY_VERIFY(settings.hasSettled());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(settings.appearance(), SystemAppearance{});
        // Failed reads leave the fields empty; they are not recorded as zeros, which would count
        // as answers.
        QCOMPARE(settings.readings(), DesktopReadings{});
    }

    void aReadingLeftForLaterWaitsForStart()
    {
        if (!haveBus())
            QSKIP("needs a session bus (run under dbus-run-session)");
        SystemSettings::Options options = optionsOnSessionBus();
        options.readsAtOnce = false;
        SystemSettings settings(options, nullptr);
        // Without a portal every read fails at once: had any been asked, the readings would have settled.
        QTest::qWait(100);
        QVERIFY(!settings.hasSettled());
        settings.start();
        QTRY_VERIFY(settings.hasSettled());
        // Starting again must not undo the settled state. The check follows with no event loop in
        // between, so a reset would show.
        settings.start();
        QVERIFY(settings.hasSettled());
    }
};

// The guiless main gives a QCoreApplication, whose event loop is enough for D-Bus and timers, so
// no display is needed.
QTEST_GUILESS_MAIN(TestSystemSettings)
#include "tst_systemsettings.moc"
