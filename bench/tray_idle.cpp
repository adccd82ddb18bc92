// How quietly the tray application idles, how much memory it holds, and how soon its icon appears.
//
// Runs the real application, paired and signed in, on a virtual display with a tray panel against the
// loopback test backend, exactly as the end-to-end test does. It measures the time from the process start to
// the docked tray icon over several starts, each after a start of the floor (bare_tray: a Qt tray icon and
// nothing else, QtWidgets the only library it links), then opens and closes the popover once (so nothing it
// started may keep running) and watches the process from the moment it closed, then for a while with nothing
// unread and nothing animating: wake-ups per thread (the times a thread went to sleep and was woken, its
// voluntary context switches in /proc; being preempted by another program is not a wake-up), CPU time and
// resident memory. Last, the resident memory once the
// popover has opened and closed, at 1 and at 2 device pixels a point (QT_SCALE_FACTOR), each in a fresh
// start: the closed popover gives back its window, its drawn images, the font engines and the freed heap,
// which the figure shows. What stays is mostly pages of the libraries and fonts that painting touched (read
// from files, shared, given back by the system whenever it needs them), so the figure says how much of it is
// anonymous memory of the process itself.
//
// With --start-rows it measures only the start to the tray icon, against the floor started the same way just
// before each start of the application: with a state file of
// 0, 10,000 and 100,000 messages, and with a keyring that answers only after 1.5 s (its service stopped, then
// resumed). The icon is looked for over this program's own X connection, with a short pause between looks.
//
// Usage (needs a private session bus with a Secret Service, which the wrapper gives):
//   scripts/with-secret-service.sh build/bench/tray_idle [--seconds 60] [--starts 5] [--settle 35]
//       [--rest-seconds 120] [--openings 200] [--breathing-seconds 30] [--big-room 100000] [--app PATH]
//       [--floor PATH]
//
// Then how lightly it rests, each in a fresh start: the threads and wake-ups of a long idle stretch, the
// memory after many openings that visit every tab, the memory in a room of many messages, and the cost of the
// breathing icon while a message waits (the CPU and wake-ups of the application and of the tray panel, each
// thread's wake-ups, and the X server's CPU; xfce4-panel's status tray, a StatusNotifierItem host whose
// tray runs in a process of the panel's own, last, as it takes the XEmbed tray's place on the display, with
// the application and panel together held against what a breathing icon may cost).
//   scripts/with-secret-service.sh build/bench/tray_idle --start-rows [--starts 5] [--app <twinkell>]
#include "BenchRoom.h"
#include "ChildProcess.h"
#include "StatusNotifierWatcher.h"
#include "TestBackendProcess.h"
#include "TrayAppProcess.h"
#include "VirtualDesktop.h"
#include "WaylandCompositor.h"
#include "XfcePanel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <csignal>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include <unistd.h>

#include <xcb/xcb.h>

namespace {

const QString appWindowClass = QStringLiteral("twinkell");
// The application measured: this build's, unless --app names another (an earlier build, to compare).
QString appProgram = QStringLiteral(TWINKELL_APP);
// The floor its start is measured against.
QString floorProgram = QStringLiteral(TWINKELL_BARE_TRAY);
constexpr int largestIconSide = 64;
constexpr int waitMs = 10000;

struct ThreadSample
{
    QString name;
    // Voluntary context switches so far: each a sleep the thread was woken from. Involuntary ones are
    // preemptions by whatever else runs on the machine, which wake nothing.
    qint64 switches = 0;
};

struct ProcessSample
{
    std::map<int, ThreadSample> threads; // by thread id
    double cpuSeconds = 0;               // user + system
    qint64 residentKiB = 0;
    qint64 anonymousKiB = 0; // of the resident memory: the heap, stacks and written pages of libraries
};

qint64 statusField(const QByteArray& status, const QByteArray& name)
{
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(QByteArray(name + ':')))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
    return 0;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ProcessSample sample(qint64 pid)
{
    ProcessSample result;
    const QString base = QStringLiteral("/proc/%1").arg(pid);
    for (const QString& tid :
         QDir(base + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString task = base + QStringLiteral("/task/") + tid;
        const QByteArray status = readFile(task + QStringLiteral("/status"));
        result.threads[tid.toInt()] = {QString::fromUtf8(readFile(task + QStringLiteral("/comm")).trimmed()),
                                       statusField(status, "voluntary_ctxt_switches")};
    }
    // /proc/<pid>/stat: fields 14 and 15 are utime and stime in clock ticks; the name (field 2) may hold
    // spaces, so count from its closing parenthesis.
    const QByteArray stat = readFile(base + QStringLiteral("/stat"));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double tick = double(::sysconf(_SC_CLK_TCK));
    if (fields.size() > 12)
        result.cpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) / tick;
    const QByteArray status = readFile(base + QStringLiteral("/status"));
    result.residentKiB = statusField(status, "VmRSS");
    result.anonymousKiB = statusField(status, "RssAnon");
    return result;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs = waitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::optional<VirtualDesktop::Window> window(const VirtualDesktop& desktop, bool icon)
{
    for (const VirtualDesktop::Window& w : desktop.visibleWindows(appWindowClass))
        if ((w.geometry.width() <= largestIconSide) == icon)
            return w;
    return std::nullopt;
}

// The tray icon's window, looked for over a connection of this program's own: a walk of the window tree takes
// a millisecond or two, where a search program started for each look sees the icon only every 10-30 ms, which
// was most of the spread between runs of a start row.
class IconWatch
{
public:
    explicit IconWatch(const QString& display) : m_connection(xcb_connect(qPrintable(display), nullptr))
    {
        if (xcb_connection_has_error(m_connection) == 0)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~IconWatch() { xcb_disconnect(m_connection); }
    IconWatch(const IconWatch&) = delete;
    IconWatch& operator=(const IconWatch&) = delete;

    // Whether a viewable window of the application's class, no larger than an icon, is on the display.
    // Windows that end during the walk are passed over.
    bool iconShown() const
    {
        if (m_root == XCB_NONE)
            return false;
        QList<xcb_window_t> level{m_root};
        while (!level.isEmpty()) {
            // Each level's questions go out together and their answers are read after: one round trip a
            // level.
            QList<xcb_query_tree_cookie_t> trees;
            for (const xcb_window_t window : level)
                trees << xcb_query_tree(m_connection, window);
            QList<xcb_window_t> children;
            for (const xcb_query_tree_cookie_t cookie : trees) {
                xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, cookie, nullptr);
                if (!tree)
                    continue;
                const xcb_window_t* first = xcb_query_tree_children(tree);
                for (int c = 0; c < xcb_query_tree_children_length(tree); ++c)
                    children << first[c];
                std::free(tree);
            }
            if (anyIcon(children))
                return true;
            level = children;
        }
        return false;
    }

private:
    bool anyIcon(const QList<xcb_window_t>& windows) const
    {
        QList<xcb_get_property_cookie_t> classes;
        QList<xcb_get_window_attributes_cookie_t> attributes;
        QList<xcb_get_geometry_cookie_t> geometries;
        for (const xcb_window_t window : windows) {
            classes << xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64);
            attributes << xcb_get_window_attributes(m_connection, window);
            geometries << xcb_get_geometry(m_connection, window);
        }
        bool found = false;
        for (qsizetype i = 0; i < windows.size(); ++i) {
            xcb_get_property_reply_t* windowClass = xcb_get_property_reply(m_connection, classes[i], nullptr);
            xcb_get_window_attributes_reply_t* attribute =
                xcb_get_window_attributes_reply(m_connection, attributes[i], nullptr);
            xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_connection, geometries[i], nullptr);
            if (windowClass && attribute && geometry && attribute->map_state == XCB_MAP_STATE_VIEWABLE &&
                std::max(geometry->width, geometry->height) <= largestIconSide) {
                // WM_CLASS holds the instance name and the class name, each ended by a zero.
                const QByteArray names(static_cast<const char*>(xcb_get_property_value(windowClass)),
                                       xcb_get_property_value_length(windowClass));
                const QList<QByteArray> parts = names.split('\0');
                found =
                    found || std::any_of(parts.begin(), parts.end(), [](const QByteArray& part) {
                        return QString::fromLatin1(part).compare(appWindowClass, Qt::CaseInsensitive) == 0;
                    });
            }
            std::free(windowClass);
            std::free(attribute);
            std::free(geometry);
        }
        return found;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
};

// Looks until the icon is shown, without turning the event loop (nothing of this program's is needed for it),
// so that the time is read within a fraction of a millisecond. Each look walks the display's windows in a
// few round trips; a pause between looks leaves the X server to the program that starts, which a desktop's
// X server is too, rather than answering this watch without end.
bool waitForIcon(const IconWatch& watch, const std::function<void()>& meanwhile = {})
{
    constexpr unsigned long pauseMicroseconds = 250;
    QElapsedTimer timer;
    timer.start();
    while (!watch.iconShown()) {
        if (timer.elapsed() > waitMs)
            return false;
        if (meanwhile)
            meanwhile();
        QThread::usleep(pauseMicroseconds);
    }
    return true;
}

// One click on the tray icon opens the popover, the next closes it.
std::optional<QString> openAndClosePopover(const VirtualDesktop& desktop)
{
    for (int click = 0; click < 2; ++click) {
        const std::optional<VirtualDesktop::Window> icon = window(desktop, true);
        if (!icon || !desktop.click(icon->id, icon->geometry.center() - icon->geometry.topLeft()))
            return QStringLiteral("could not click the icon");
        const bool shouldBeOpen = click == 0;
        if (!waitFor([&] { return window(desktop, false).has_value() == shouldBeOpen; }))
            return QStringLiteral("the popover did not follow the click");
    }
    return std::nullopt;
}

// How many sockets an account has open at the backend.
int openConnections(TestBackendProcess& backend, const QString& accountID)
{
    for (const QJsonValue& account : backend.inspect(QStringLiteral("accounts")).value(u"accounts").toArray())
        if (account.toObject().value(u"id").toString() == accountID)
            return account.toObject().value(u"connections").toInt();
    return 0;
}

qint64 totalSwitches(const ProcessSample& sample)
{
    qint64 total = 0;
    for (const auto& [tid, thread] : sample.threads)
        total += thread.switches;
    return total;
}

// Each thread's wake-ups between two samples, the threads that ended meanwhile, and the totals with the CPU.
void printWakeUps(const ProcessSample& before, const ProcessSample& after, int seconds)
{
    qint64 total = 0;
    std::printf("  %-8s %-18s %s\n", "thread", "name", "wake-ups");
    for (const auto& [tid, thread] : after.threads) {
        const auto earlier = before.threads.find(tid);
        const qint64 wakeups =
            thread.switches - (earlier != before.threads.end() ? earlier->second.switches : 0);
        total += wakeups;
        std::printf("  %-8d %-18s %lld\n", tid, qPrintable(thread.name), wakeups);
    }
    // A thread that ended while watched (a pool's idle worker expiring) woke at least once, to end; what it
    // did before is gone with it.
    int ended = 0;
    for (const auto& [tid, thread] : before.threads)
        if (!after.threads.contains(tid)) {
            ++ended;
            std::printf("  %-8d %-18s ended (1 counted)\n", tid, qPrintable(thread.name));
        }
    total += ended;
    const double cpu = after.cpuSeconds - before.cpuSeconds;
    const int span = std::max(1, seconds);
    std::printf("  total %s%lld wake-ups = %.2f per 10 s\n", ended ? "at least " : "", total,
                double(total) * 10.0 / span);
    std::printf("  CPU %.3f s = %.3f %% of one core\n", cpu, 100.0 * cpu / span);
}

double mebibytes(qint64 kibibytes)
{
    return double(kibibytes) / 1024.0;
}

// Starts the application and waits for its icon and its connection; an error otherwise.
std::optional<QString> startOnline(TrayAppProcess& app, const VirtualDesktop& desktop,
                                   TestBackendProcess& backend, const QString& accountID,
                                   int timeoutMs = waitMs)
{
    if (!app.start(desktop.display(), backend.serverURL()))
        return app.errorString();
    if (!waitFor(
            [&] { return window(desktop, true).has_value() && openConnections(backend, accountID) >= 1; },
            timeoutMs))
        return QStringLiteral("%1 (the application %2):\n%3")
            .arg(window(desktop, true) ? QStringLiteral("no connection") : QStringLiteral("no tray icon"),
                 app.isRunning() ? QStringLiteral("runs") : QStringLiteral("ended"),
                 QString::fromUtf8(app.log()));
    return std::nullopt;
}

void stopApp(TrayAppProcess& app, const VirtualDesktop& desktop, TestBackendProcess& backend,
             const QString& accountID)
{
    app.stop();
    waitFor([&] { return !window(desktop, true).has_value() && openConnections(backend, accountID) == 0; });
}

// The tab bar's four tabs (home, send, inbox, play), in the popover window's coordinates: evenly across the
// bar at the popover's bottom.
QList<QPoint> tabCentres(QSize popover)
{
    constexpr int sideInset = 14 + 5;
    constexpr int barMiddleFromBottom = 11 + 62 / 2;
    const int width = popover.width() - 2 * sideInset;
    QList<QPoint> centres;
    for (int tab = 0; tab < 4; ++tab)
        centres << QPoint(sideInset + width * (2 * tab + 1) / 8, popover.height() - barMiddleFromBottom);
    return centres;
}

// Clicks the tray icon and waits for the popover to open: its window, or nothing.
std::optional<VirtualDesktop::Window> clickOpen(const VirtualDesktop& desktop)
{
    const std::optional<VirtualDesktop::Window> icon = window(desktop, true);
    if (!icon || !desktop.click(icon->id, icon->geometry.center() - icon->geometry.topLeft()))
        return std::nullopt;
    std::optional<VirtualDesktop::Window> popover;
    waitFor([&] { return (popover = window(desktop, false)).has_value(); });
    return popover;
}

// Clicks the tray icon and waits for the popover to close.
bool clickClose(const VirtualDesktop& desktop)
{
    const std::optional<VirtualDesktop::Window> icon = window(desktop, true);
    return icon && desktop.click(icon->id, icon->geometry.center() - icon->geometry.topLeft()) &&
           waitFor([&] { return !window(desktop, false).has_value(); });
}

// Opens the popover, visits every tab, and closes it. The popover opens on the tab it closed on, the last
// one, so every visit builds its section afresh.
std::optional<QString> openVisitingEveryTab(const VirtualDesktop& desktop)
{
    const std::optional<VirtualDesktop::Window> popover = clickOpen(desktop);
    if (!popover)
        return QStringLiteral("the popover did not open on a click");
    for (const QPoint& tab : tabCentres(popover->geometry.size())) {
        if (!desktop.click(popover->id, tab))
            return QStringLiteral("could not click a tab");
        // Let the section build and paint.
        const qint64 until = QDateTime::currentMSecsSinceEpoch() + 120;
        waitFor([&] { return QDateTime::currentMSecsSinceEpoch() >= until; });
    }
    if (!clickClose(desktop))
        return QStringLiteral("the popover did not close on a click");
    return std::nullopt;
}

// Threads and wake-ups over a long idle stretch, after one opening and the usual settling.
std::optional<QString> measureRest(const VirtualDesktop& desktop, TestBackendProcess& backend,
                                   const TestPair& pair, TrayAppProcess& app, int seconds, int settleSeconds)
{
    if (const std::optional<QString> error = startOnline(app, desktop, backend, pair.creator.id))
        return error;
    if (const std::optional<QString> error = openAndClosePopover(desktop))
        return error;
    QThread::sleep(settleSeconds);
    const ProcessSample before = sample(app.processId());
    QThread::sleep(seconds);
    const ProcessSample after = sample(app.processId());
    const qint64 wakeups = totalSwitches(after) - totalSwitches(before);
    std::printf(
        "\nat rest for %d s, %d s after one opening: %zu threads, %lld wake-ups = %.3f per second, CPU "
        "%.3f %%\n",
        seconds, settleSeconds, after.threads.size(), wakeups, double(wakeups) / seconds,
        100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds);
    for (const auto& [tid, thread] : after.threads) {
        const auto earlier = before.threads.find(tid);
        std::printf("  %-8d %-18s %lld\n", tid, qPrintable(thread.name),
                    thread.switches - (earlier != before.threads.end() ? earlier->second.switches : 0));
    }
    stopApp(app, desktop, backend, pair.creator.id);
    return std::nullopt;
}

// Resident memory after 1, 2, 50 and `openings` openings that visit every tab, a few seconds after each
// closes.
std::optional<QString> measureOpenings(const VirtualDesktop& desktop, TestBackendProcess& backend,
                                       const TestPair& pair, TrayAppProcess& app, int openings,
                                       int settleSeconds)
{
    if (const std::optional<QString> error = startOnline(app, desktop, backend, pair.creator.id))
        return error;
    std::printf("\nresident memory %d s after closing, openings visiting every tab:\n", settleSeconds);
    const QList<int> marks{1, 2, 10, 50, 100, openings};
    for (int opening = 1; opening <= openings; ++opening) {
        if (const std::optional<QString> error = openVisitingEveryTab(desktop))
            return QStringLiteral("opening %1: %2").arg(opening).arg(*error);
        if (!marks.contains(opening))
            continue;
        QThread::sleep(settleSeconds);
        const ProcessSample closed = sample(app.processId());
        std::printf("  after %3d: %.1f MiB (%.1f MiB anonymous), %zu threads\n", opening,
                    mebibytes(closed.residentKiB), mebibytes(closed.anonymousKiB), closed.threads.size());
        std::fflush(stdout);
    }
    stopApp(app, desktop, backend, pair.creator.id);
    return std::nullopt;
}

// A process and those it started, as they run now: a panel runs some of its plugins (xfce4-panel's status
// tray among them) in processes of their own.
QList<qint64> processTree(qint64 root)
{
    QList<qint64> tree{root};
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (qsizetype i = 0; i < tree.size(); ++i)
        for (const QString& entry : all) {
            bool isProcess = false;
            const qint64 pid = entry.toLongLong(&isProcess);
            if (!isProcess || tree.contains(pid))
                continue;
            const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
            const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toLongLong() == tree[i])
                tree << pid;
        }
    return tree;
}

// Processes sampled together, by process id, with their names.
struct GroupSample
{
    std::map<qint64, std::pair<QString, ProcessSample>> processes;
};

GroupSample sampleGroup(const QList<qint64>& pids)
{
    GroupSample group;
    for (const qint64 pid : pids)
        group.processes[pid] = {
            QString::fromUtf8(readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed()), sample(pid)};
    return group;
}

// A thread's wake-ups between two samples of its process: its voluntary context switches; one, to end, for a
// thread that ended meanwhile; all of them for one that began.
qint64 wakeUpsOf(const ProcessSample& before, const ProcessSample& after, int tid)
{
    const auto now = after.threads.find(tid);
    const auto earlier = before.threads.find(tid);
    if (now == after.threads.end())
        return 1;
    return now->second.switches - (earlier != before.threads.end() ? earlier->second.switches : 0);
}

struct GroupCost
{
    double cpuSeconds = 0;
    qint64 wakeUps = 0;
};

// What a group of processes spent between two samples, each thread's wake-ups listed with `label`.
GroupCost groupCost(const GroupSample& before, const GroupSample& after, int seconds, const char* label)
{
    GroupCost cost;
    for (const auto& [pid, named] : after.processes) {
        const auto& [name, now] = named;
        const auto earlier = before.processes.find(pid);
        const ProcessSample then =
            earlier != before.processes.end() ? earlier->second.second : ProcessSample();
        cost.cpuSeconds += now.cpuSeconds - then.cpuSeconds;
        std::set<int> tids;
        for (const auto& [tid, thread] : then.threads)
            tids.insert(tid);
        for (const auto& [tid, thread] : now.threads)
            tids.insert(tid);
        for (const int tid : tids) {
            const qint64 wakeUps = wakeUpsOf(then, now, tid);
            cost.wakeUps += wakeUps;
            const auto thread = now.threads.find(tid);
            if (wakeUps > 0)
                std::printf("  %-12s %-14s %-8d %-18s %.2f wake-ups a second\n", label, qPrintable(name), tid,
                            thread != now.threads.end() ? qPrintable(thread->second.name) : "(ended)",
                            double(wakeUps) / seconds);
        }
    }
    return cost;
}

// What the breathing icon may cost the application and its StatusNotifierItem host together.
constexpr double breathingCpuTargetPercent = 0.3;
constexpr double breathingWakeUpsTarget = 10;

// The processes this bench started that are named `name`, each with those it started.
QList<qint64> childProcessTrees(const QString& name)
{
    QList<qint64> trees;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(entry));
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < 0 || stat.mid(open + 1, close - open - 1) != name.toUtf8())
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == ::getpid())
            trees << processTree(entry.toLongLong());
    }
    return trees;
}

double cpuSeconds(const GroupSample& group)
{
    double seconds = 0;
    for (const auto& [pid, named] : group.processes)
        seconds += named.second.cpuSeconds;
    return seconds;
}

// Who takes part while the icon breathes: the application, the tray that shows it (none: the bench itself
// reads the pictures) and the display server or compositor that shows the tray.
struct BreathingParties
{
    qint64 app = 0;
    QList<qint64> host;
    const char* hostName = "";
    QList<qint64> display;
    const char* displayName = "";
};

struct BreathingWatch
{
    GroupSample app;
    GroupSample host;
    GroupSample display;
};

BreathingWatch sampleBreathing(const BreathingParties& parties)
{
    return {sampleGroup({parties.app}), sampleGroup(parties.host), sampleGroup(parties.display)};
}

// Prints a breathing window's figures from its first sample on: each thread's wake-ups, the CPU and
// wake-ups of the application and of its tray, and the display's CPU; the application and tray together,
// held against what the breathing icon may cost with `againstTargets`.
void printBreathing(const BreathingParties& parties, const BreathingWatch& before, int seconds,
                    bool againstTargets)
{
    const BreathingWatch after = sampleBreathing(parties);
    const GroupCost own = groupCost(before.app, after.app, seconds, "application");
    const GroupCost tray = groupCost(before.host, after.host, seconds, parties.hostName);
    std::printf("  application %.2f %% of one core and %.2f wake-ups a second",
                100.0 * own.cpuSeconds / seconds, double(own.wakeUps) / seconds);
    if (parties.host.isEmpty()) {
        std::printf("\n");
        std::fflush(stdout);
        return;
    }
    const double cpuPercent = 100.0 * (own.cpuSeconds + tray.cpuSeconds) / seconds;
    const double wakeUps = double(own.wakeUps + tray.wakeUps) / seconds;
    std::printf("; %s (%zu processes) %.2f %% and %.2f wake-ups a second; %s %.2f %%\n", parties.hostName,
                after.host.processes.size(), 100.0 * tray.cpuSeconds / seconds,
                double(tray.wakeUps) / seconds, parties.displayName,
                100.0 * (cpuSeconds(after.display) - cpuSeconds(before.display)) / seconds);
    std::printf("  application and %s together %.2f %% of one core and %.2f wake-ups a second",
                parties.hostName, cpuPercent, wakeUps);
    if (againstTargets)
        std::printf(
            " (target at most %.1f %% and %.0f): %s", breathingCpuTargetPercent, breathingWakeUpsTarget,
            cpuPercent <= breathingCpuTargetPercent && wakeUps <= breathingWakeUpsTarget ? "met" : "NOT met");
    std::printf("\n");
    // Out before the next row starts its programs.
    std::fflush(stdout);
}

// While a message waits the tray icon breathes: the CPU and wake-ups of the application and the tray panel,
// and the X server's CPU, over `seconds` once the arrival's pop is over.
std::optional<QString> measureBreathing(const VirtualDesktop& desktop, TestBackendProcess& backend,
                                        const TestPair& pair, TrayAppProcess& app, int seconds)
{
    if (const std::optional<QString> error = startOnline(app, desktop, backend, pair.creator.id))
        return error;
    const HttpAnswer sent =
        backend.control(QStringLiteral("burst"),
                        {{QStringLiteral("account"), pair.creator.id}, {QStringLiteral("count"), 1}});
    if (sent.status != 200)
        return QStringLiteral("the backend sent no message");
    QThread::sleep(3);
    const BreathingParties parties{app.processId(), childProcessTrees(QStringLiteral("trayer")), "tray panel",
                                   childProcessTrees(QStringLiteral("Xvfb")), "X server"};
    const BreathingWatch before = sampleBreathing(parties);
    QThread::sleep(seconds);
    std::printf("\nbreathing icon over %d s (XEmbed tray, trayer); wake-ups by thread:\n", seconds);
    printBreathing(parties, before, seconds, false);
    stopApp(app, desktop, backend, pair.creator.id);
    return std::nullopt;
}

// A tray panel over StatusNotifierItem as far as the bus goes: on each NewIcon it fetches the item's
// pictures, as a panel must before it redraws, and counts them and their bytes.
class IconFetcher : public QObject
{
    Q_OBJECT

public:
    int icons = 0;
    qint64 bytes = 0;

public Q_SLOTS:
    void newIcon(const QDBusMessage& signal)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(signal.service(), signal.path(),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        ++icons;
        const QDBusArgument pixmaps =
            reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
        pixmaps.beginArray();
        while (!pixmaps.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray data;
            pixmaps.beginStructure();
            pixmaps >> width >> height >> data;
            pixmaps.endStructure();
            bytes += data.size();
        }
        pixmaps.endArray();
    }
};

// The breathing icon on a StatusNotifierItem tray: the application's CPU and the pictures a panel is given,
// over `seconds`. A message must already wait (measureBreathing leaves one).
std::optional<QString> measureBreathingOverStatusNotifier(TestBackendProcess& backend,
                                                          const VirtualDesktop& desktop, const TestPair& pair,
                                                          TrayAppProcess& app, int seconds)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    StatusNotifierWatcher watcher;
    if (!serveStatusNotifierWatcher(bus, watcher))
        return QStringLiteral("could not serve a StatusNotifierItem watcher");
    IconFetcher fetcher;
    bus.connect(QString(), QString(), QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon"),
                &fetcher, SLOT(newIcon(QDBusMessage)));
    auto end = [&] {
        bus.disconnect(QString(), QString(), QStringLiteral("org.kde.StatusNotifierItem"),
                       QStringLiteral("NewIcon"), &fetcher, SLOT(newIcon(QDBusMessage)));
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    };
    if (!app.start(desktop.display(), backend.serverURL())) {
        end();
        return app.errorString();
    }
    if (!waitFor(
            [&] { return !watcher.items().isEmpty() && openConnections(backend, pair.creator.id) >= 1; })) {
        end();
        return QStringLiteral("the application registered no StatusNotifierItem");
    }
    waitFor([] { return false; }, 3000);
    fetcher.icons = 0;
    fetcher.bytes = 0;
    // The bench is the host here: its own cost is not the application's.
    const BreathingParties parties{app.processId(), {}, "", {}, ""};
    const BreathingWatch before = sampleBreathing(parties);
    waitFor([] { return false; }, seconds * 1000);
    std::printf("breathing icon over %d s (StatusNotifierItem, a host that only reads the pictures): %.2f "
                "pictures a second of %lld bytes each; wake-ups by thread:\n",
                seconds, double(fetcher.icons) / seconds, fetcher.icons ? fetcher.bytes / fetcher.icons : 0);
    printBreathing(parties, before, seconds, false);
    app.stop();
    waitFor([&] { return openConnections(backend, pair.creator.id) == 0; });
    end();
    return std::nullopt;
}

// Counts the icon's NewIcon signals on the bus, each a new picture the host reads.
class NewIconCounter : public QObject
{
    Q_OBJECT

public:
    int count = 0;

public Q_SLOTS:
    void newIcon() { ++count; }
};

// Whether a StatusNotifierItem watcher is on the session bus.
bool watcherServed()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.kde.StatusNotifierWatcher"));
}

// The breathing icon in a real StatusNotifierItem host (the tray's processes in `parties`, which serve the
// watcher), named `where`, over `seconds`: the application is started, and once its icon is registered with
// the host's watcher and has settled, its and the host's CPU and wake-ups are watched, with the new pictures
// the host is told of, and held against the targets. A message must already wait.
std::optional<QString> measureBreathingInHost(TestBackendProcess& backend, const VirtualDesktop& desktop,
                                              const TestPair& pair, TrayAppProcess& app, int seconds,
                                              BreathingParties parties, const char* where)
{
    if (!app.start(desktop.display(), backend.serverURL()) ||
        !waitFor([&] { return openConnections(backend, pair.creator.id) >= 1; }))
        return QStringLiteral("no connection:\n") + QString::fromUtf8(app.log());
    const bool registered = waitFor([] {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierWatcher")
            << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
               !reply.arguments().first().value<QDBusVariant>().variant().toStringList().isEmpty();
    });
    if (!registered) {
        app.stop();
        return QStringLiteral("the application's icon did not go to ") + QLatin1String(where);
    }
    waitFor([] { return false; }, 3000);
    QDBusConnection bus = QDBusConnection::sessionBus();
    NewIconCounter pictures;
    bus.connect(QString(), QString(), QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon"),
                &pictures, SLOT(newIcon()));
    parties.app = app.processId();
    const BreathingWatch before = sampleBreathing(parties);
    // Asleep in the event loop meanwhile, woken only by the signals counted.
    QEventLoop asleep;
    QTimer::singleShot(seconds * 1000, &asleep, &QEventLoop::quit);
    asleep.exec();
    bus.disconnect(QString(), QString(), QStringLiteral("org.kde.StatusNotifierItem"),
                   QStringLiteral("NewIcon"), &pictures, SLOT(newIcon()));
    std::printf(
        "breathing icon over %d s (StatusNotifierItem, %s), %d new pictures (%.2f a second); wake-ups "
        "by thread:\n",
        seconds, where, pictures.count, double(pictures.count) / seconds);
    printBreathing(parties, before, seconds, true);
    app.stop();
    waitFor([&] { return openConnections(backend, pair.creator.id) == 0; });
    return std::nullopt;
}

// The application started again on the state file of a room of `messages` messages: until its processor time
// stops rising (the room read from the file, the server's snapshot merged over it, the file written), the
// processor time of all its threads from its start, and its peak and final resident memory.
std::optional<QString> measureRoomFromFile(TrayAppProcess& app, const VirtualDesktop& desktop,
                                           TestBackendProcess& backend, const TestPair& pair, int messages)
{
    QElapsedTimer clock;
    clock.start();
    if (const std::optional<QString> error = startOnline(app, desktop, backend, pair.creator.id, 120000))
        return error;
    const qint64 connectedMs = clock.elapsed();
    // Settled: no processor time spent over a whole second (the tick is 10 ms).
    ProcessSample last = sample(app.processId());
    for (int quiet = 0; quiet < 4 && clock.elapsed() < 120000;) {
        QThread::msleep(250);
        const ProcessSample now = sample(app.processId());
        quiet = now.cpuSeconds == last.cpuSeconds ? quiet + 1 : 0;
        last = now;
    }
    const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(app.processId()));
    std::printf("a room of %d messages online from its state file: connected after %lld ms; CPU %.2f s (all "
                "threads, from the start until it settled at %lld ms); peak resident (VmHWM) %.1f MiB, then "
                "%.1f MiB\n",
                messages, connectedMs, last.cpuSeconds, clock.elapsed() - 1000,
                mebibytes(statusField(status, "VmHWM")), mebibytes(statusField(status, "VmRSS")));
    stopApp(app, desktop, backend, pair.creator.id);
    return std::nullopt;
}

// The breathing icon in xfce4-panel's status tray: the panel with its plugins' processes (the status tray
// runs in one of its own), and the X server, which redraws what the panel draws. Its icon goes to the
// panel's status tray, not to the XEmbed tray beside it. Skipped where the panel is not installed.
std::optional<QString> measureBreathingInXfcePanel(TestBackendProcess& backend, const VirtualDesktop& desktop,
                                                   const TestPair& pair, TrayAppProcess& app, int seconds)
{
    if (!XfcePanel::installed()) {
        std::printf(
            "breathing icon in xfce4-panel's status tray: not measured, xfce4-panel is not installed\n");
        return std::nullopt;
    }
    XfcePanel panel;
    if (std::optional<QString> error = panel.start(desktop, XfcePanel::topPosition))
        return error;
    if (!waitFor(watcherServed)) {
        panel.stop(5000);
        return QStringLiteral("xfce4-panel served no StatusNotifierItem watcher");
    }
    const std::optional<QString> error = measureBreathingInHost(
        backend, desktop, pair, app, seconds,
        {0, processTree(panel.processId()), "panel", childProcessTrees(QStringLiteral("Xvfb")), "X server"},
        "xfce4-panel's status tray");
    panel.stop(5000);
    return error;
}

// The breathing icon in swaybar's tray, a bar of a headless sway that draws into the compositor: swaybar
// runs as this bench's user, so that it reaches the session bus, while sway runs as its own (it does not run
// as root). Skipped where sway or swaybar is missing.
std::optional<QString> measureBreathingInSwaybar(TestBackendProcess& backend, const VirtualDesktop& desktop,
                                                 const TestPair& pair, TrayAppProcess& app, int seconds)
{
    const QString barProgram = QStringLiteral("swaybar");
    WaylandCompositor::Options options;
    options.program = WaylandCompositor::Program::sway;
    if (!WaylandCompositor::missingTools(options).isEmpty() ||
        QStandardPaths::findExecutable(barProgram).isEmpty()) {
        std::printf("breathing icon in swaybar's tray: not measured, sway or swaybar is not installed\n");
        return std::nullopt;
    }
    WaylandCompositor sway(options);
    // The bar is started here, not by sway: "true" stands in for it there.
    sway.addConfiguration("bar {\n  id tray\n  swaybar_command true\n  tray_output *\n}\n");
    if (!sway.start())
        return sway.errorString();
    QProcess bar;
    ChildProcess::endWithParent(bar);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), sway.socketName());
    bar.setProcessEnvironment(environment);
    bar.setStandardOutputFile(QProcess::nullDevice());
    bar.setStandardErrorFile(QProcess::nullDevice());
    bar.start(barProgram,
              {QStringLiteral("-s"), sway.ipcSocket(), QStringLiteral("-b"), QStringLiteral("tray")});
    if (!bar.waitForStarted() || !waitFor(watcherServed)) {
        ChildProcess::end(bar, 5000);
        return QStringLiteral("swaybar served no StatusNotifierItem watcher");
    }
    const std::optional<QString> error = measureBreathingInHost(
        backend, desktop, pair, app, seconds,
        {0, processTree(bar.processId()), "swaybar", childProcessTrees(QStringLiteral("sway")), "sway"},
        "swaybar's tray under sway");
    ChildProcess::end(bar, 5000);
    sway.stop();
    return error;
}

// A room of `messages` messages: resident memory online with the popover closed, open on the inbox, and
// closed again, beside the state file's size; then started again on its file (measureRoomFromFile).
std::optional<QString> measureBigRoom(const VirtualDesktop& desktop, TestBackendProcess& backend,
                                      int messages, int settleSeconds)
{
    const TestPair pair = backend.makePair(QStringLiteral("Cy"), QStringLiteral("Di"));
    if (!pair.creator.isValid())
        return QStringLiteral("no second pair");
    const HttpAnswer sent =
        backend.control(QStringLiteral("burst"), {{QStringLiteral("account"), pair.creator.id},
                                                  {QStringLiteral("count"), messages},
                                                  {QStringLiteral("historyOnly"), true}});
    if (sent.status != 200)
        return QStringLiteral("the backend made no history");
    TrayAppProcess app(appProgram);
    if (!app.saveCredentials(backend.credentials(pair.creator, pair.roomCode)))
        return QStringLiteral("the Secret Service refused the session");
    app.setSetting(QStringLiteral("hasShownFirstLaunchPopover"), true);
    if (const std::optional<QString> error = startOnline(app, desktop, backend, pair.creator.id, 120000))
        return error;
    // The room is in once its state file stops growing.
    QFileInfo stateFile(app.stateFilePath());
    qint64 size = -1;
    for (int unchanged = 0; unchanged < 3;) {
        QThread::sleep(2);
        stateFile.refresh();
        unchanged = stateFile.size() == size && size > 0 ? unchanged + 1 : 0;
        size = stateFile.size();
    }
    QThread::sleep(settleSeconds);
    const ProcessSample online = sample(app.processId());
    const std::optional<VirtualDesktop::Window> popover = clickOpen(desktop);
    if (!popover)
        return QStringLiteral("the popover did not open on a click");
    const QList<QPoint> tabs = tabCentres(popover->geometry.size());
    desktop.click(popover->id, tabs[2]); // the inbox
    QThread::sleep(settleSeconds);
    waitFor([] { return false; }, 500);
    const ProcessSample open = sample(app.processId());
    if (!clickClose(desktop))
        return QStringLiteral("the popover did not close on a click");
    QThread::sleep(settleSeconds);
    const ProcessSample closed = sample(app.processId());
    std::printf(
        "\na room of %d messages, state file %.1f MiB: online %.1f MiB, popover open on the inbox %.1f "
        "MiB, closed again %.1f MiB (anonymous %.1f / %.1f / %.1f MiB)\n",
        messages, double(size) / 1048576.0, mebibytes(online.residentKiB), mebibytes(open.residentKiB),
        mebibytes(closed.residentKiB), mebibytes(online.anonymousKiB), mebibytes(open.anonymousKiB),
        mebibytes(closed.anonymousKiB));
    stopApp(app, desktop, backend, pair.creator.id);
    return measureRoomFromFile(app, desktop, backend, pair, messages);
}

void addRestOptions(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("rest-seconds"), QStringLiteral("Long idle stretch watched (0: none)."),
                      QStringLiteral("s"), QStringLiteral("120")});
    parser.addOption({QStringLiteral("openings"),
                      QStringLiteral("Openings that visit every tab, for the memory (0: none)."),
                      QStringLiteral("n"), QStringLiteral("200")});
    parser.addOption({QStringLiteral("breathing-seconds"),
                      QStringLiteral("Time the breathing icon is watched (0: none)."), QStringLiteral("s"),
                      QStringLiteral("30")});
    parser.addOption({QStringLiteral("big-room"),
                      QStringLiteral("Messages in the large room measured (0: none)."), QStringLiteral("n"),
                      QStringLiteral("100000")});
    parser.addOption({QStringLiteral("app"), QStringLiteral("The application to measure."),
                      QStringLiteral("path"), appProgram});
    parser.addOption({QStringLiteral("floor"),
                      QStringLiteral("The bare tray program the start to the icon is measured against."),
                      QStringLiteral("path"), floorProgram});
}

// The rows of how lightly the application rests, each in a fresh start; the large room (a pair of its own)
// before the breathing, which leaves a message unread and ends with xfce4-panel's tray.
std::optional<QString> measureResting(const QCommandLineParser& parser, const VirtualDesktop& desktop,
                                      TestBackendProcess& backend, const TestPair& pair, TrayAppProcess& app)
{
    const int settleSeconds = std::max(0, parser.value(QStringLiteral("settle")).toInt());
    const int memorySettleSeconds = std::max(0, parser.value(QStringLiteral("memory-settle")).toInt());
    if (const int seconds = parser.value(QStringLiteral("rest-seconds")).toInt(); seconds > 0)
        if (std::optional<QString> error = measureRest(desktop, backend, pair, app, seconds, settleSeconds))
            return error;
    if (const int openings = parser.value(QStringLiteral("openings")).toInt(); openings > 0)
        if (std::optional<QString> error =
                measureOpenings(desktop, backend, pair, app, openings, memorySettleSeconds))
            return error;
    if (const int messages = parser.value(QStringLiteral("big-room")).toInt(); messages > 0) {
        if (std::optional<QString> error = measureBigRoom(desktop, backend, messages, memorySettleSeconds))
            return error;
        // The large room's pair took the one keychain item of the session.
        if (!app.saveCredentials(backend.credentials(pair.creator, pair.roomCode)))
            return QStringLiteral("the Secret Service refused the session back");
    }
    if (const int seconds = parser.value(QStringLiteral("breathing-seconds")).toInt(); seconds > 0) {
        if (std::optional<QString> error = measureBreathing(desktop, backend, pair, app, seconds))
            return error;
        if (std::optional<QString> error =
                measureBreathingOverStatusNotifier(backend, desktop, pair, app, seconds))
            return error;
        // Last: the panel's own tray takes the XEmbed tray's selection, and the desktop has none once it
        // ends.
        if (std::optional<QString> error = measureBreathingInXfcePanel(backend, desktop, pair, app, seconds))
            return error;
        if (std::optional<QString> error = measureBreathingInSwaybar(backend, desktop, pair, app, seconds))
            return error;
    }
    return std::nullopt;
}

int fail(const QString& message)
{
    std::fprintf(stderr, "tray_idle: %s\n", qPrintable(message));
    return 1;
}

// Start rows.

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The time in microseconds from the start of the floor (the bare tray program) to its docked icon; -1 when it
// did not dock.
qint64 bareTrayStart(const VirtualDesktop& desktop, const IconWatch& watch)
{
    QProcess bare;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), desktop.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    bare.setProcessEnvironment(environment);
    QElapsedTimer sinceStart;
    sinceStart.start();
    bare.start(floorProgram, {});
    const bool docked = waitForIcon(watch);
    const qint64 time = sinceStart.nsecsElapsed() / 1000;
    bare.terminate();
    bare.waitForFinished(5000);
    waitFor([&] { return !window(desktop, true).has_value(); });
    return docked ? time : -1;
}

struct StartRow
{
    const char* name;
    qint64 messages;
    std::chrono::milliseconds keyringDelay;
};

// The time in microseconds from the application's start to its docked icon, its state file holding the row's
// messages, its keyring stopped for the row's first moments; -1 when it did not dock.
qint64 appStart(const VirtualDesktop& desktop, const IconWatch& watch, TrayAppProcess& app,
                const TestBackendProcess& backend, const CachedState& state,
                std::chrono::milliseconds keyringDelay)
{
    const auto keyring = static_cast<pid_t>(
        QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets")));
    // The connected room's own snapshot replaces the file's at each start: it is written again.
    app.saveState(state);
    // Written out before the start, as a file saved long ago would be: the start is not timed against the
    // system writing a file this program has just made, nor against what follows making a large one (this
    // program giving back the memory it wrote it from, the system's writeback settling), which slowed the
    // large rooms' starts by a millisecond where the application's own path to its icon is the same.
    ::sync();
    QThread::msleep(500);
    const bool stopKeyring = keyringDelay.count() > 0 && keyring > 0;
    if (stopKeyring)
        ::kill(keyring, SIGSTOP);
    bool keyringStopped = stopKeyring;
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (!app.start(desktop.display(), backend.serverURL()))
        return -1;
    const bool docked = waitForIcon(watch, [&] {
        if (keyringStopped && sinceStart.elapsed() >= keyringDelay.count()) {
            ::kill(keyring, SIGCONT);
            keyringStopped = false;
        }
    });
    const qint64 time = sinceStart.nsecsElapsed() / 1000;
    if (keyringStopped)
        ::kill(keyring, SIGCONT);
    app.stop();
    waitFor([&] { return !window(desktop, true).has_value(); });
    return docked ? time : -1;
}

// Each row's starts alternate with starts of the bare tray program, so that both meet the machine as it is
// at that moment; the ratio is the median of each pair's.
int printStartRows(const VirtualDesktop& desktop, TrayAppProcess& app, const TestBackendProcess& backend,
                   const TestPair& pair, int starts)
{
    const IconWatch watch(desktop.display());
    std::printf("start to tray icon, median of %d starts, each after a start of the floor (bare_tray)\n",
                starts);
    std::printf("  %-38s %8s %8s %10s\n", "application", "ms", "bare ms", "app/bare");
    for (const StartRow& row :
         {StartRow{"0 messages", 0, {}}, StartRow{"10,000 messages", 10000, {}},
          StartRow{"100,000 messages", 100000, {}},
          StartRow{"0 messages, keyring answers in 1.5 s", 0, std::chrono::milliseconds(1500)}}) {
        CachedState state = CachedState::empty();
        if (row.messages > 0) {
            state.snapshot = BenchRoom::withMessages(row.messages);
            state.snapshot->roomCode = pair.roomCode;
            state.accountID = pair.creator.id;
        }
        QList<qint64> times;
        QList<qint64> bareTimes;
        QList<double> ratios;
        for (int i = 0; i < starts; ++i) {
            const qint64 bare = bareTrayStart(desktop, watch);
            if (bare < 0)
                return fail(QStringLiteral("the bare tray icon did not dock"));
            const qint64 time = appStart(desktop, watch, app, backend, state, row.keyringDelay);
            if (time < 0)
                return fail(QStringLiteral("no tray icon:\n") + QString::fromUtf8(app.log()));
            times << time;
            bareTimes << bare;
            ratios << double(time) / double(std::max<qint64>(1, bare));
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("  %-38s %8.1f %8.1f %10.2f\n", row.name, median(times) / 1000.0,
                    median(bareTimes) / 1000.0, ratios.at(ratios.size() / 2));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Idle time watched."), QStringLiteral("s"),
                      QStringLiteral("60")});
    parser.addOption({QStringLiteral("starts"), QStringLiteral("Starts timed to the tray icon."),
                      QStringLiteral("n"), QStringLiteral("5")});
    parser.addOption(
        {QStringLiteral("memory-settle"),
         QStringLiteral("Seconds between closing the popover and reading the memory at each scale."),
         QStringLiteral("s"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("settle"),
                      QStringLiteral("Seconds between closing the popover and watching."),
                      QStringLiteral("s"), QStringLiteral("35")});
    addRestOptions(parser);
    parser.addOption({QStringLiteral("start-rows"),
                      QStringLiteral("Only the start to the tray icon by room size and keyring speed.")});
    parser.process(application);
    appProgram = parser.value(QStringLiteral("app"));
    floorProgram = parser.value(QStringLiteral("floor"));
    const int idleSeconds = parser.value(QStringLiteral("seconds")).toInt();
    const int starts = std::max(1, parser.value(QStringLiteral("starts")).toInt());
    const int settleSeconds = std::max(0, parser.value(QStringLiteral("settle")).toInt());
    const int memorySettleSeconds = std::max(0, parser.value(QStringLiteral("memory-settle")).toInt());

    if (!VirtualDesktop::missingTools().isEmpty())
        return fail(QStringLiteral("missing ") + VirtualDesktop::missingTools().join(u' '));
    VirtualDesktop desktop;
    if (!desktop.start())
        return fail(desktop.errorString());
    TestBackendProcess backend;
    if (!backend.start())
        return fail(backend.errorString());
    const TestPair pair = backend.makePair();
    if (!pair.creator.isValid())
        return fail(QStringLiteral("no pair"));

    TrayAppProcess app(appProgram);
    if (!app.saveCredentials(backend.credentials(pair.creator, pair.roomCode)))
        return fail(
            QStringLiteral("the Secret Service refused the session (run under with-secret-service.sh)"));
    app.setSetting(QStringLiteral("hasShownFirstLaunchPopover"), true);
    app.setSetting(QStringLiteral("notifications-enabled-v1"), true);
    if (parser.isSet(QStringLiteral("start-rows")))
        return printStartRows(desktop, app, backend, pair, starts);

    // Start to tray icon, each start after one of the floor, so that both meet the machine as it is then.
    const IconWatch watch(desktop.display());
    QList<qint64> dockTimes;
    QList<qint64> floorTimes;
    QList<double> ratios;
    for (int i = 0; i < starts; ++i) {
        const qint64 floor = bareTrayStart(desktop, watch);
        if (floor < 0)
            return fail(QStringLiteral("the floor's tray icon did not dock"));
        QElapsedTimer sinceStart;
        sinceStart.start();
        if (!app.start(desktop.display(), backend.serverURL()))
            return fail(app.errorString());
        if (!waitForIcon(watch))
            return fail(QStringLiteral("no tray icon:\n") + QString::fromUtf8(app.log()));
        dockTimes << sinceStart.nsecsElapsed() / 1000;
        floorTimes << floor;
        ratios << double(dockTimes.last()) / double(std::max<qint64>(1, floor));
        if (i + 1 < starts) {
            app.stop();
            waitFor([&] { return !window(desktop, true).has_value(); });
        }
    }
    std::sort(dockTimes.begin(), dockTimes.end());
    std::sort(floorTimes.begin(), floorTimes.end());
    std::sort(ratios.begin(), ratios.end());
    const auto ms = [](qint64 microseconds) { return double(microseconds) / 1000.0; };
    std::printf(
        "start to tray icon (ms), %d starts: min %.1f, median %.1f, max %.1f; the floor's (bare_tray) "
        "min %.1f, median %.1f, max %.1f; application/floor median %.2f\n",
        starts, ms(dockTimes.first()), ms(dockTimes[dockTimes.size() / 2]), ms(dockTimes.last()),
        ms(floorTimes.first()), ms(floorTimes[floorTimes.size() / 2]), ms(floorTimes.last()),
        ratios[ratios.size() / 2]);

    // Online, then the popover opened and closed once.
    auto connections = [&] {
        for (const QJsonValue& account :
             backend.inspect(QStringLiteral("accounts")).value(u"accounts").toArray())
            if (account.toObject().value(u"id").toString() == pair.creator.id)
                return account.toObject().value(u"connections").toInt();
        return 0;
    };
    if (!waitFor([&] { return connections() >= 1; }))
        return fail(QStringLiteral("the application did not connect"));
    if (const std::optional<QString> error = openAndClosePopover(desktop))
        return fail(*error);

    // Watched from the moment the popover closed: closing sends the away presence at once; painting the
    // popover woke Qt's painting workers and the keychain's start woke a GLib pool thread, and each of those
    // ends on its own after it has idled for a while (30 s at most), once. Then the idle window, which by
    // default starts once those have ended, so that it sees the process at rest.
    const qint64 pid = app.processId();
    const ProcessSample closing = sample(pid);
    QThread::sleep(settleSeconds);
    const ProcessSample before = sample(pid);
    QThread::sleep(idleSeconds);
    const ProcessSample after = sample(pid);
    if (!app.isRunning())
        return fail(QStringLiteral("the application ended while idle"));
    std::printf("\nfrom the popover's closing, %d s, %zu threads alive at the closing:\n", settleSeconds,
                closing.threads.size());
    printWakeUps(closing, before, settleSeconds);
    std::printf("\nidle %d s from %d s after the popover closed, nothing unread:\n", idleSeconds,
                settleSeconds);
    printWakeUps(before, after, idleSeconds);
    std::printf("  resident memory %.1f MiB\n", double(after.residentKiB) / 1024.0);
    app.stop();
    waitFor([&] { return connections() == 0; });

    // The popover opened and closed once, in a fresh start at each scale.
    std::printf("\nresident memory %d s after the popover closed:\n", memorySettleSeconds);
    for (const char* scale : {"1", "2"}) {
        qputenv("QT_SCALE_FACTOR", scale);
        const bool started = app.start(desktop.display(), backend.serverURL());
        qunsetenv("QT_SCALE_FACTOR");
        if (!started)
            return fail(app.errorString());
        if (!waitFor([&] { return window(desktop, true).has_value() && connections() >= 1; }))
            return fail(QStringLiteral("no tray icon or no connection at scale ") + QLatin1String(scale));
        if (const std::optional<QString> error = openAndClosePopover(desktop))
            return fail(*error);
        QThread::sleep(memorySettleSeconds);
        const ProcessSample closed = sample(app.processId());
        std::printf("  at scale %s: %.1f MiB (%.1f MiB anonymous, %.1f MiB pages of files)\n", scale,
                    double(closed.residentKiB) / 1024.0, double(closed.anonymousKiB) / 1024.0,
                    double(closed.residentKiB - closed.anonymousKiB) / 1024.0);
        app.stop();
        waitFor([&] { return !window(desktop, true).has_value() && connections() == 0; });
    }
    if (const std::optional<QString> error = measureResting(parser, desktop, backend, pair, app))
        return fail(*error);
    return 0;
}

#include "tray_idle.moc"
