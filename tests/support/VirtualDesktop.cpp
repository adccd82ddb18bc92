#include "VirtualDesktop.h"

#include "ChildProcess.h"

#include "platform/desktop/WindowManagerPresence.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

const QString serverProgram = QStringLiteral("Xvfb");
const QString trayProgram = QStringLiteral("trayer");
const QString xdotool = QStringLiteral("xdotool");
const QString importProgram = QStringLiteral("import");

// The tray panel: a strip along the top edge, icons at its right end, in a colour unlike any of the icon's.
const QStringList trayArguments{QStringLiteral("--edge"),        QStringLiteral("top"),
                                QStringLiteral("--align"),       QStringLiteral("right"),
                                QStringLiteral("--widthtype"),   QStringLiteral("request"),
                                QStringLiteral("--height"),      QStringLiteral("26"),
                                QStringLiteral("--SetDockType"), QStringLiteral("true"),
                                QStringLiteral("--transparent"), QStringLiteral("false"),
                                QStringLiteral("--tint"),        QStringLiteral("0x302030")};

void end(QProcess& process)
{
    if (process.state() != QProcess::NotRunning)
        ChildProcess::end(process, VirtualDesktop::waitMilliseconds);
}

// xdotool's "--shell" geometry output: WINDOW=, X=, Y=, WIDTH=, HEIGHT=, SCREEN= lines, one block a window.
QList<VirtualDesktop::Window> parseGeometries(const QByteArray& output)
{
    QList<VirtualDesktop::Window> windows;
    VirtualDesktop::Window current;
    for (const QByteArray& line : output.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        const qint64 value = line.mid(equals + 1).trimmed().toLongLong();
        if (key == "WINDOW")
            current = {quint64(value), {}};
        else if (key == "X")
            current.geometry.moveLeft(int(value));
        else if (key == "Y")
            current.geometry.moveTop(int(value));
        else if (key == "WIDTH")
            current.geometry.setWidth(int(value));
        else if (key == "HEIGHT")
            current.geometry.setHeight(int(value));
        else if (key == "SCREEN")
            windows.append(current);
    }
    return windows;
}

template <class Reply> using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

// What a window manager coming up has to do: take in every top-level window already on the screen (mapped,
// drawn, and not one that places itself, as pop-ups and menus do), and what it has done so far: the windows
// it lists as its clients. It says it runs before it takes them in, which reparents, unmaps and maps them
// again; a click meanwhile can land on nothing.
struct WindowManagerProgress
{
    int toTakeIn = 0;
    int takenIn = 0;
};

std::optional<WindowManagerProgress> windowManagerProgress(const QString& display, bool countClients)
{
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(display.toUtf8().constData(), nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return std::nullopt;
    xcb_connection_t* c = connection.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    WindowManagerProgress progress;

    const XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr),
                                              &std::free);
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const XReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr),
            &std::free);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect &&
            attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
            ++progress.toTakeIn;
    }
    if (!countClients)
        return progress;

    static constexpr char clientList[] = "_NET_CLIENT_LIST";
    const XReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof clientList - 1, clientList), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return progress;
    const XReply<xcb_get_property_reply_t> clients(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 4096),
                               nullptr),
        &std::free);
    if (clients && clients->format == 32)
        progress.takenIn = xcb_get_property_value_length(clients.get()) / 4;
    return progress;
}

} // namespace

VirtualDesktop::~VirtualDesktop()
{
    stop();
}

QStringList VirtualDesktop::missingTools()
{
    QStringList missing;
    for (const QString& program : {serverProgram, trayProgram, xdotool, importProgram})
        if (QStandardPaths::findExecutable(program).isEmpty())
            missing << program;
    return missing;
}

bool VirtualDesktop::start(QSize screen, Tray tray)
{
    // -displayfd: the server takes the first free display number and writes it to standard output when it is
    // ready for clients, so tests running side by side never collide. -noreset: without it the server starts
    // afresh whenever its last client leaves, and refuses the clients that come meanwhile (a desktop with no
    // tray has no client that stays).
    ChildProcess::endWithParent(m_server);
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start(serverProgram,
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    const QDeadlineTimer deadline(waitMilliseconds);
    while (!m_server.canReadLine()) {
        if (deadline.hasExpired() || !m_server.waitForReadyRead(int(deadline.remainingTime()))) {
            m_error = QStringLiteral("the X server did not start: ") +
                      QString::fromUtf8(m_server.readAllStandardError());
            stop();
            return false;
        }
    }
    bool ok = false;
    const int number = m_server.readLine().trimmed().toInt(&ok);
    if (!ok) {
        m_error = QStringLiteral("the X server named no display");
        stop();
        return false;
    }
    m_display = QStringLiteral(":%1").arg(number);
    if (tray == Tray::none)
        return true;

    if (!startTray()) {
        stop();
        return false;
    }
    return true;
}

bool VirtualDesktop::startTray()
{
    ChildProcess::endWithParent(m_tray);
    m_tray.setProcessEnvironment(environment());
    m_tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_tray.setStandardOutputFile(QProcess::nullDevice());
    m_tray.start(trayProgram, trayArguments);
    // The panel is up once its window is mapped; only then does an icon find a tray to dock into.
    const QDeadlineTimer deadline(waitMilliseconds);
    while (visibleWindows(trayProgram).isEmpty()) {
        if (deadline.hasExpired() || m_tray.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("the tray panel did not start");
            return false;
        }
        m_tray.waitForFinished(20);
    }
    return true;
}

bool VirtualDesktop::startWindowManager()
{
    ChildProcess::endWithParent(m_windowManager);
    m_windowManager.setProcessEnvironment(environment());
    m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
    const std::optional<WindowManagerProgress> before = windowManagerProgress(m_display, false);
    if (!before) {
        m_error = QStringLiteral("the X display did not answer");
        return false;
    }
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    const QDeadlineTimer deadline(waitMilliseconds);
    int takenIn = 0;
    const auto hasTakenIn = [&] {
        const std::optional<WindowManagerProgress> now = windowManagerProgress(m_display, true);
        takenIn = now ? now->takenIn : 0;
        return takenIn >= before->toTakeIn;
    };
    bool runs = false;
    while (!(runs = WindowManagerPresence::xDisplayHasWindowManager(m_display.toUtf8())) || !hasTakenIn()) {
        if (runs && deadline.hasExpired()) {
            m_error = QStringLiteral("the window manager took in %1 of the %2 windows on the screen")
                          .arg(takenIn)
                          .arg(before->toTakeIn);
            return false;
        }
        if (deadline.hasExpired() || m_windowManager.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("the window manager did not start (exit %1, %2): %3")
                          .arg(m_windowManager.exitCode())
                          .arg(m_windowManager.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                                   : QStringLiteral("ended"))
                          .arg(QString::fromUtf8(m_windowManager.readAll()));
            return false;
        }
        m_windowManager.waitForFinished(20);
    }
    return true;
}

void VirtualDesktop::stop()
{
    end(m_windowManager);
    end(m_tray);
    end(m_server);
}

QProcessEnvironment VirtualDesktop::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    return environment;
}

std::optional<QByteArray> VirtualDesktop::run(const QString& program, const QStringList& arguments,
                                              QByteArray* errors) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    if (!process.waitForFinished(waitMilliseconds)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (errors)
            *errors = process.readAllStandardError();
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

std::optional<QPoint> VirtualDesktop::pointer() const
{
    // X=, Y=, SCREEN=, WINDOW= lines.
    const std::optional<QByteArray> output =
        run(xdotool, {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    if (!output)
        return std::nullopt;
    std::optional<int> x, y;
    for (const QByteArray& line : output->split('\n')) {
        if (line.startsWith("X="))
            x = line.mid(2).trimmed().toInt();
        else if (line.startsWith("Y="))
            y = line.mid(2).trimmed().toInt();
    }
    return x && y ? std::optional<QPoint>(QPoint(*x, *y)) : std::nullopt;
}

QList<VirtualDesktop::Window> VirtualDesktop::searchVisible(const QString& by, const QString& pattern) const
{
    // xdotool ends with an error when nothing matches: no windows. Its search walks the whole window tree
    // without holding the server, so a window another client closes during the walk (a tooltip, a panel
    // redrawing its tray) ends it with a BadWindow error, which says nothing about the windows asked for:
    // walk again.
    constexpr int walks = 5;
    const QStringList arguments{QStringLiteral("search"),
                                QStringLiteral("--onlyvisible"),
                                by,
                                pattern,
                                QStringLiteral("getwindowgeometry"),
                                QStringLiteral("--shell"),
                                QStringLiteral("%@")};
    for (int walk = 1;; ++walk) {
        QByteArray errors;
        const std::optional<QByteArray> output = run(xdotool, arguments, &errors);
        if (output)
            return parseGeometries(*output);
        if (walk == walks || !errors.contains("BadWindow"))
            return {};
    }
}

QList<VirtualDesktop::Window> VirtualDesktop::visibleWindows(const QString& windowClass) const
{
    return searchVisible(QStringLiteral("--class"), QStringLiteral("^%1$").arg(windowClass));
}

QList<VirtualDesktop::Window> VirtualDesktop::visibleWindowsTitled(const QString& title) const
{
    return searchVisible(QStringLiteral("--name"),
                         QStringLiteral("^%1$").arg(QRegularExpression::escape(title)));
}

bool VirtualDesktop::click(quint64 window, QPoint point) const
{
    const QString id = QString::number(window);
    // No "--sync": it waits for the pointer to move, for ever when it is already there.
    return run(xdotool,
               {QStringLiteral("mousemove"), QStringLiteral("--window"), id, QString::number(point.x()),
                QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

bool VirtualDesktop::clickScreen(QPoint point) const
{
    return run(xdotool, {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                         QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

bool VirtualDesktop::movePointer(QPoint point) const
{
    return run(xdotool, {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())})
        .has_value();
}

bool VirtualDesktop::pressKey(const QString& key) const
{
    return run(xdotool, {QStringLiteral("key"), key}).has_value();
}

std::optional<quint64> VirtualDesktop::focusedWindow() const
{
    const std::optional<QByteArray> output = run(xdotool, {QStringLiteral("getwindowfocus")});
    bool ok = false;
    const quint64 id = output ? output->trimmed().toULongLong(&ok) : 0;
    return ok ? std::optional<quint64>(id) : std::nullopt;
}

QImage VirtualDesktop::capture(std::optional<quint64> window) const
{
    const QString target = window ? QString::number(*window) : QStringLiteral("root");
    const std::optional<QByteArray> png =
        run(importProgram,
            {QStringLiteral("-silent"), QStringLiteral("-window"), target, QStringLiteral("png:-")});
    if (!png)
        return {};
    return QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32);
}
