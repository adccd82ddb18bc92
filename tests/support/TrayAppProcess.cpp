/*
 * Runs the application as a child process whose home, settings, data and cache folders lie in a
 * temporary directory, apart from those of whoever runs the tests. The preparing calls write what
 * the application finds when it starts, so they come before a start. The X11 and Wayland starts
 * share environment() and the private start(), and differ only in the display variables. Output
 * gathers in m_log whenever log() is called, and the sanitizer report is drawn from all of it.
 */
#include "TrayAppProcess.h"
#include "CredentialsWaiting.h"

#include "TestBackendProcess.h"

#include "ChildProcess.h"
#include "SanitizerFindings.h"

#include "backend/KeychainCredentialsStore.h"
#include "backend/StateStore.h"
#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QProcessEnvironment>

namespace {

QString folder(const QTemporaryDir& home, const char* name)
{
    return home.path() + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

TrayAppProcess::TrayAppProcess(QString program) : m_program(std::move(program))
{
    for (const char* name : {"config", "data", "cache"})
        QDir().mkpath(folder(m_home, name));
}

TrayAppProcess::~TrayAppProcess()
{
    // The child must end while m_home still exists, because that member removes the folder when it
    // is destroyed.
    stop();
}

bool TrayAppProcess::saveCredentials(const BackendCredentials& credentials)
{
    // The keychain is reached through the session bus and does not lie in the temporary home, so
    // the item can outlast this object.
    KeychainCredentialsStore keychain;
    return !CredentialsWaiting::save(keychain, credentials).has_value();
}

QString TrayAppProcess::stateFilePath() const
{
    // The state store's place under XDG_DATA_HOME, which start() points into this home.
    return folder(m_home, "data") + QStringLiteral("/Twinkell/state.json");
}

void TrayAppProcess::saveState(const CachedState& state)
{
    DiskStateStore(stateFilePath()).write(state, StateFileText::of(state));
}

QString TrayAppProcess::settingsFilePath() const
{
    // Where the application's settings (INI, organisation and application "Twinkell") live under
    // XDG_CONFIG_HOME.
    return folder(m_home, "config") + QStringLiteral("/Twinkell/Twinkell.ini");
}

void TrayAppProcess::setSetting(const QString& key, bool value)
{
    UserDefaults(settingsFilePath()).setBool(key, value);
}

bool TrayAppProcess::prepareAsCreator(TestBackendProcess& backend, const TestPair& pair)
{
    if (!saveCredentials(backend.credentials(pair.creator, pair.roomCode)))
        return false;
    // Read with the creator as viewer, since the state file stands for that account's view of the
    // room.
    const std::optional<RoomSnapshot> snapshot = backend.roomSnapshot(pair.roomCode, pair.creator.id);
    if (!snapshot)
        return false;
    saveState(CachedState{snapshot, {}, pair.creator.displayName, pair.creator.id});
    return true;
}

QProcessEnvironment TrayAppProcess::environment(const QUrl& server) const
{
    // Starts from the test's own environment so that the child inherits the session bus address,
    // through which it finds the Secret Service.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder(m_home, "config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder(m_home, "data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder(m_home, "cache"));
    environment.insert(QString::fromLatin1(BundleInfo::apiURLEnvironmentVariable), server.toString());
    return environment;
}

bool TrayAppProcess::start(const QString& display, const QUrl& server)
{
    QProcessEnvironment environment = this->environment(server);
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // In a Wayland session the test's environment would hand its own compositor's name on to the
    // child.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return start(environment);
}

bool TrayAppProcess::startOnWayland(const QString& waylandDisplay, const QUrl& server,
                                    const QString& xDisplay)
{
    QProcessEnvironment environment = this->environment(server);
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // Removed, not just left alone: an inherited DISPLAY would let the application reach the X
    // server of the test's own session.
    if (xDisplay.isEmpty())
        environment.remove(QStringLiteral("DISPLAY"));
    else
        environment.insert(QStringLiteral("DISPLAY"), xDisplay);
    // An inherited value would make the platform choice in the application's place.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return start(environment);
}

bool TrayAppProcess::start(const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    ChildProcess::endWithParent(m_process);
    // Puts standard error into the same stream as standard output, so the readAll() in log() gets
    // both.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(m_program, m_arguments);
    if (!m_process.waitForStarted(waitMilliseconds)) {
        m_error = m_process.errorString();
        return false;
    }
    return true;
}

bool TrayAppProcess::stop()
{
    // An application that already ended by itself did not end on request, so this is false.
    if (m_process.state() == QProcess::NotRunning)
        return false;
    const bool ended = ChildProcess::end(m_process, waitMilliseconds);
    // Takes in what was written during the shutdown, such as a leak report.
    log();
    return ended;
}

QByteArray TrayAppProcess::log()
{
    // readAll() hands out each byte once, so the text is gathered here and later calls still
    // return it from the beginning.
    m_log += m_process.readAll();
    return m_log;
}

QByteArray TrayAppProcess::end(std::unique_ptr<TrayAppProcess>& app)
{
    if (!app)
        return {};
    // Stopping comes first because leaks are reported at exit, and the report is copied before
    // reset() destroys the log. `app` is null afterwards, so a second call returns nothing.
    app->stop();
    const QByteArray report = app->sanitizerReport();
    app.reset();
    return report;
}

QByteArray TrayAppProcess::sanitizerReport()
{
    return sanitizerFindings(log());
}
