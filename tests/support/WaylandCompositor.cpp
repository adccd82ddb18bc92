/*
 * Runs weston or sway headless as a child process and, for sway, drives it through short-lived
 * helper programs: swaymsg over its IPC socket, wtype for keys and grim for pixels. start() picks
 * the program, then each stage polls through waitFor() until a socket, a keyboard or an X display
 * has appeared, filling in m_socket, m_ipcSocket and m_xDisplay for the later calls. What the
 * compositor writes is gathered in m_log, which serves both as the source of the X display number
 * and as the text of failure messages. A stage that times out stops the compositor again.
 */
#include "WaylandCompositor.h"

#include "ChildProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <functional>
#include <limits>
#include <unistd.h>

namespace {

const QString westonProgram = QStringLiteral("weston");
const QString swayProgram = QStringLiteral("sway");
const QString swaymsgProgram = QStringLiteral("swaymsg");
const QString wtypeProgram = QStringLiteral("wtype");
const QString xwaylandProgram = QStringLiteral("Xwayland");
const QString setprivProgram = QStringLiteral("setpriv");
const QString xhostProgram = QStringLiteral("xhost");
const QString grimProgram = QStringLiteral("grim");
// sway refuses to run as root: there it runs as this user (nobody).
constexpr int unprivilegedId = 65534;

QStringList programsFor(const WaylandCompositor::Options& options)
{
    QStringList programs;
    if (options.program == WaylandCompositor::Program::weston) {
        programs << westonProgram;
    } else {
        programs << swayProgram << swaymsgProgram << wtypeProgram << grimProgram;
        // Only startSway() changes user, so weston needs no setpriv even as root. Run by root with
        // Xwayland, sway's list is sway, swaymsg, wtype, grim, setpriv, xhost and Xwayland.
        if (::geteuid() == 0)
            programs << setprivProgram;
        if (options.xwayland)
            programs << xhostProgram;
    }
    if (options.xwayland)
        programs << xwaylandProgram;
    return programs;
}

// The focused window's node in sway's tree, depth first.
std::optional<QJsonObject> focusedNode(const QJsonObject& node)
{
    // The node itself is tested before its children, and tiled children before floating ones. What
    // comes back need not be a window: with an empty workspace focused it is the workspace's node.
    if (node.value(QStringLiteral("focused")).toBool())
        return node;
    for (const QString& children : {QStringLiteral("nodes"), QStringLiteral("floating_nodes")})
        for (const QJsonValue& child : node.value(children).toArray())
            if (std::optional<QJsonObject> found = focusedNode(child.toObject()))
                return found;
    return std::nullopt;
}

} // namespace

WaylandCompositor::WaylandCompositor() : WaylandCompositor(Options{}) {}

WaylandCompositor::WaylandCompositor(Options options) : m_options(options) {}

WaylandCompositor::~WaylandCompositor()
{
    stop();
}

QStringList WaylandCompositor::missingTools()
{
    return missingTools(Options{});
}

QStringList WaylandCompositor::missingTools(Options options)
{
    QStringList missing;
    for (const QString& program : programsFor(options))
        if (QStandardPaths::findExecutable(program).isEmpty())
            missing << program;
    return missing;
}

bool WaylandCompositor::start()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir()) {
        m_error =
            QStringLiteral("XDG_RUNTIME_DIR names no folder: the compositor has nowhere for its socket");
        return false;
    }
    ChildProcess::endWithParent(m_compositor);
    m_compositor.setProcessChannelMode(QProcess::MergedChannels);
    return m_options.program == Program::weston ? startWeston(runtime) : startSway();
}

// Asks `ready` until it holds, the time runs out or the compositor ends. On failure it has already
// set m_error and stopped everything, so callers just return false. Each call has its own
// waitMilliseconds, so a start with several stages may take several times that.
bool WaylandCompositor::waitFor(const std::function<bool()>& ready, const QString& what)
{
    const QDeadlineTimer deadline(waitMilliseconds);
    while (!ready()) {
        if (deadline.hasExpired() || m_compositor.state() == QProcess::NotRunning) {
            m_error =
                QStringLiteral("the compositor did not start (%1): ").arg(what) + QString::fromUtf8(log());
            stop();
            return false;
        }
        // More than a pause of 20 ms: with no event loop running, this is where QProcess reads the
        // compositor's output, which log() then hands to waitForXDisplay(). It also returns early
        // when the process ends.
        m_compositor.waitForFinished(20);
    }
    return true;
}

bool WaylandCompositor::startWeston(const QString& runtime)
{
    // The process number keeps tests running side by side in one runtime folder from taking each
    // other's socket.
    m_socket = QStringLiteral("twinkell-test-%1").arg(QCoreApplication::applicationPid());
    const QString socketPath = runtime + QLatin1Char('/') + m_socket;
    // No configuration of the machine's: the default desktop shell, no screen blanking.
    QStringList arguments{QStringLiteral("--backend=headless-backend.so"),
                          QStringLiteral("--socket=") + m_socket,
                          QStringLiteral("--idle-time=0"),
                          QStringLiteral("--no-config"),
                          QStringLiteral("--width=1280"),
                          QStringLiteral("--height=800")};
    if (m_options.xwayland)
        arguments << QStringLiteral("--xwayland");
    m_compositor.start(westonProgram, arguments);
    if (!waitFor([&] { return QFileInfo::exists(socketPath); }, QStringLiteral("no socket")))
        return false;
    // It listens on the X display itself and starts Xwayland when the first X client comes.
    return !m_options.xwayland || waitForXDisplay(QStringLiteral("xserver listening on display (:\\d+)"));
}

// `announcement` must have one capture group holding the display with its colon: "Starting
// Xwayland on :1" gives ":1", ready to use as DISPLAY.
bool WaylandCompositor::waitForXDisplay(const QString& announcement)
{
    const QRegularExpression said(announcement);
    return waitFor(
        [&] {
            // The whole log is searched, not just what is new, because the line may have been
            // written and read during an earlier wait.
            const QByteArray written = log();
            const QRegularExpressionMatch match = said.match(QString::fromUtf8(written));
            if (match.hasMatch())
                m_xDisplay = match.captured(1);
            return !m_xDisplay.isEmpty();
        },
        QStringLiteral("no Xwayland"));
}

bool WaylandCompositor::startSway()
{
    m_runtime = std::make_unique<QTemporaryDir>();
    if (!m_runtime->isValid()) {
        m_error = QStringLiteral("no runtime folder for the compositor");
        return false;
    }
    const QString folder = m_runtime->path();
    const bool asRoot = ::geteuid() == 0;
    // A QTemporaryDir is open to its owner alone, so sway, running as another user, could not
    // create its sockets there. Root can still write the configuration into it afterwards.
    if (asRoot && ::chown(QFile::encodeName(folder).constData(), unprivilegedId, unprivilegedId) != 0) {
        m_error = QStringLiteral("cannot hand the runtime folder to the compositor's user");
        return false;
    }
    // No configuration of the machine's: one output of the desktop's size, Xwayland when asked for.
    QFile config(folder + QStringLiteral("/config"));
    if (!config.open(QIODevice::WriteOnly)) {
        m_error = config.errorString();
        return false;
    }
    config.write("output HEADLESS-1 resolution 1280x800\n");
    // With "force" sway starts Xwayland at once instead of on the first X client, so the wait at
    // the end of this method need not bring a client of its own first.
    config.write(m_options.xwayland ? "xwayland force\n" : "xwayland disable\n");
    config.write(m_configuration);
    config.close();
    // When the test runs as root the file stays root's, and sway's user reads it as "other".
    config.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadOther);

    // Built from nothing rather than copied, so a DISPLAY or WAYLAND_DISPLAY of the surrounding
    // desktop does not reach sway.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    // Headless, with no input devices and no GPU.
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    m_compositor.setProcessEnvironment(environment);
    const QStringList swayArguments{QStringLiteral("--verbose"), QStringLiteral("--config"),
                                    config.fileName()};
    // setpriv replaces itself with sway, so m_compositor's process is sway and ending it needs no
    // detour.
    if (asRoot) {
        // Changing the user clears the signal that ends it with the test: set again.
        m_compositor.start(setprivProgram, QStringList{QStringLiteral("--reuid=%1").arg(unprivilegedId),
                                                       QStringLiteral("--regid=%1").arg(unprivilegedId),
                                                       QStringLiteral("--clear-groups"),
                                                       QStringLiteral("--pdeathsig=TERM"), swayProgram} +
                                               swayArguments);
    } else {
        m_compositor.start(swayProgram, swayArguments);
    }
    const QDir runtimeFolder(folder);
    if (!waitFor(
            [&] {
                // Sockets are listed only with QDir::System; they are not regular files.
                const QStringList sockets =
                    runtimeFolder.entryList({QStringLiteral("wayland-*")}, QDir::System);
                const QStringList ipc =
                    runtimeFolder.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
                // The full path is kept, not just "wayland-1": clients look up a bare name in
                // their own XDG_RUNTIME_DIR, which is not this folder.
                for (const QString& name : sockets)
                    if (!name.endsWith(QLatin1String(".lock")))
                        m_socket = runtimeFolder.filePath(name);
                if (!ipc.isEmpty())
                    m_ipcSocket = runtimeFolder.filePath(ipc.first());
                // Both are needed before going on: the keyboard connects to the first, and
                // swaymsg() asks about it through the second.
                return !m_socket.isEmpty() && !m_ipcSocket.isEmpty();
            },
            QStringLiteral("no socket")))
        return false;
    // A keyboard plugged in before any client comes, as on a desktop: a seat whose only keyboard comes and
    // goes with each typed key takes the focus from the window and gives it back each time.
    QProcessEnvironment keyboardEnvironment = QProcessEnvironment::systemEnvironment();
    keyboardEnvironment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    m_keyboard.setProcessEnvironment(keyboardEnvironment);
    ChildProcess::endWithParent(m_keyboard);
    // "-s" makes wtype sleep for that many milliseconds, and its virtual keyboard lasts as long as
    // it runs. The largest int, 2147483647, is nearly 25 days; stop() ends it long before.
    m_keyboard.start(wtypeProgram, {QStringLiteral("-s"), QString::number(std::numeric_limits<int>::max())});
    if (!waitFor(
            [&] {
                // A swaymsg that fails counts as "not yet" and is tried again.
                const std::optional<QByteArray> inputs =
                    swaymsg({QStringLiteral("-t"), QStringLiteral("get_inputs")});
                return inputs && inputs->contains("\"keyboard\"");
            },
            QStringLiteral("no keyboard")))
        return false;
    if (!m_options.xwayland)
        return true;
    // "Starting Xwayland on :N"; the X server is ready once it answers a client.
    return waitForXDisplay(QStringLiteral("Starting Xwayland on (:\\d+)")) &&
           waitFor([&] { return letRootIntoXwayland(asRoot); }, QStringLiteral("Xwayland answers no client"));
}

// Doubles as the test of whether Xwayland answers: xhost fails while the server takes no clients,
// and waitFor() calls this again until it succeeds. That is why it runs for a user other than root
// as well, then without changing user.
bool WaylandCompositor::letRootIntoXwayland(bool asRoot) const
{
    // Xwayland lets in only its own user's clients, and the test's are root's: its user lets root in too.
    QProcess access;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("DISPLAY"), m_xDisplay);
    access.setProcessEnvironment(environment);
    const QStringList arguments{QStringLiteral("+si:localuser:root")};
    if (asRoot)
        access.start(setprivProgram, QStringList{QStringLiteral("--reuid=%1").arg(unprivilegedId),
                                                 QStringLiteral("--regid=%1").arg(unprivilegedId),
                                                 QStringLiteral("--clear-groups"), xhostProgram} +
                                         arguments);
    else
        access.start(xhostProgram, arguments);
    // waitForFinished() is also false when the program could not be started, so the exit status is
    // read only for a run that took place.
    return access.waitForFinished(waitMilliseconds) && access.exitStatus() == QProcess::NormalExit &&
           access.exitCode() == 0;
}

// The keyboard goes first, as it is a client of the compositor. Processes that are not running are
// skipped, so this may be called after a failed start and again from the destructor.
void WaylandCompositor::stop()
{
    if (m_keyboard.state() != QProcess::NotRunning)
        ChildProcess::end(m_keyboard, waitMilliseconds);
    if (m_compositor.state() != QProcess::NotRunning)
        ChildProcess::end(m_compositor, waitMilliseconds);
    // Collects the last output, written while the compositor was ending, so log() still has it
    // afterwards.
    log();
}

// readAll() empties the process's buffer, so the text is added to m_log and callers get everything
// so far, however often they ask.
QByteArray WaylandCompositor::log()
{
    m_log += m_compositor.readAll();
    return m_log;
}

// Works with sway alone: startWeston() leaves m_ipcSocket empty. A successful command that prints
// nothing gives an empty array, which is still a value and so counts as success.
std::optional<QByteArray> WaylandCompositor::swaymsg(const QStringList& arguments) const
{
    QProcess message;
    message.start(swaymsgProgram, QStringList{QStringLiteral("--socket"), m_ipcSocket} + arguments);
    if (!message.waitForFinished(waitMilliseconds) || message.exitStatus() != QProcess::NormalExit ||
        message.exitCode() != 0)
        return std::nullopt;
    return message.readAllStandardOutput();
}

// This wtype brings a keyboard of its own and takes it away on exit; the one held by m_keyboard
// stays, so the seat is never left without any.
bool WaylandCompositor::pressKey(const QString& key) const
{
    QProcess typing;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    typing.setProcessEnvironment(environment);
    typing.start(wtypeProgram, {QStringLiteral("-k"), key});
    return typing.waitForFinished(waitMilliseconds) && typing.exitStatus() == QProcess::NormalExit &&
           typing.exitCode() == 0;
}

bool WaylandCompositor::clickScreen(QPoint point) const
{
    const QString cursor = QStringLiteral("seat seat0 cursor ");
    // One message a step, each sent only when the one before succeeded. For the point (100, 12)
    // the first is "seat seat0 cursor set 100 12".
    return swaymsg({cursor + QStringLiteral("set %1 %2").arg(point.x()).arg(point.y())}) &&
           swaymsg({cursor + QStringLiteral("press button1")}) &&
           swaymsg({cursor + QStringLiteral("release button1")});
}

// Null when grim fails, and also when its output cannot be read as a PNG.
QImage WaylandCompositor::capture() const
{
    QProcess grabbing;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    grabbing.setProcessEnvironment(environment);
    grabbing.start(grimProgram, {QStringLiteral("-t"), QStringLiteral("png"), QStringLiteral("-")});
    if (!grabbing.waitForFinished(waitMilliseconds) || grabbing.exitStatus() != QProcess::NormalExit ||
        grabbing.exitCode() != 0)
        return {};
    return QImage::fromData(grabbing.readAllStandardOutput(), "PNG");
}

std::optional<qint64> WaylandCompositor::focusedProcess() const
{
    const std::optional<QByteArray> tree = swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!tree)
        return std::nullopt;
    // Output that is not JSON becomes an empty object, in which nothing is focused.
    const std::optional<QJsonObject> focused = focusedNode(QJsonDocument::fromJson(*tree).object());
    // sway gives a "pid" to windows but not to workspaces, so a focused empty workspace means no
    // process.
    if (!focused || !focused->contains(QStringLiteral("pid")))
        return std::nullopt;
    return focused->value(QStringLiteral("pid")).toInteger();
}
