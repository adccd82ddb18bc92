#pragma once

#include "domain/records/StoredState.h"

class TestBackendProcess;
struct TestPair;

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

// The real application in a child process, as one computer: a home folder of its own (settings, state file,
// caches), its session in the Secret Service of the test's session bus, the backend and the display it is
// given. Before the start a test prepares what a person would already have: the keychain item, the state file
// and settings. The process ends with this object, and also when the test process dies.
class TrayAppProcess
{
public:
    static constexpr int waitMilliseconds = 10000;

    explicit TrayAppProcess(QString program);
    ~TrayAppProcess();

    TrayAppProcess(const TrayAppProcess&) = delete;
    TrayAppProcess& operator=(const TrayAppProcess&) = delete;

    bool isReady() const { return m_home.isValid(); }
    QString homePath() const { return m_home.path(); }

    // The keychain item the application reads at start (service "com.twinkell.app.backend", account
    // "current-session"); false when the Secret Service refused it.
    bool saveCredentials(const BackendCredentials& credentials);
    // The state file, where the application's state store keeps it under this home.
    QString stateFilePath() const;
    void saveState(const CachedState& state);
    // The pair's creator, signed in and paired as the application last left it: the keychain item and the
    // state file with the room as the backend holds it now. False when either could not be made.
    bool prepareAsCreator(TestBackendProcess& backend, const TestPair& pair);
    // One flag of the application's settings.
    void setSetting(const QString& key, bool value);
    // The command line's arguments for the next start (links, as the desktop passes them).
    void setArguments(QStringList arguments) { m_arguments = std::move(arguments); }

    // Starts the application on `display` against the backend at `server`; false, with errorString(), when it
    // did not start.
    bool start(const QString& display, const QUrl& server);
    // Starts the application in a Wayland session (WAYLAND_DISPLAY), with the X display `xDisplay` of its
    // Xwayland when given, else with none, leaving the choice of the windowing platform to the application;
    // false, with errorString(), when it did not start.
    bool startOnWayland(const QString& waylandDisplay, const QUrl& server, const QString& xDisplay = {});
    // Ends the application; true when it was still running and ended on request.
    bool stop();
    QString errorString() const { return m_error; }
    qint64 processId() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // How the application ended, once it has: a normal exit and its code, or a crash (a signal's default
    // action).
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    int exitCode() const { return m_process.exitCode(); }
    // What the application wrote to its standard error so far.
    QByteArray log();
    // In a sanitizer build: the reports the application wrote (memory errors, undefined behaviour, leaks at
    // its end, data races), from the first; empty when there are none of its own (sanitizerFindings).
    QByteArray sanitizerReport();
    // Stops and lets go of `app`, if there is one; what sanitizerReport() said of it.
    static QByteArray end(std::unique_ptr<TrayAppProcess>& app);

private:
    QString settingsFilePath() const;
    // The environment every start gives: this home's folders and the backend.
    QProcessEnvironment environment(const QUrl& server) const;
    bool start(const QProcessEnvironment& environment);

    QString m_program;
    QStringList m_arguments;
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_log;
    QString m_error;
};
