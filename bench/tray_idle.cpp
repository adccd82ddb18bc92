// How quietly the tray application idles, how much memory it holds, and how soon its icon appears.
//
// Runs the real application, paired and signed in, on a virtual display with a tray panel against the
// loopback test backend, exactly as the end-to-end test does. It measures the time from the process start to
// the docked tray icon over several starts, then opens and closes the popover once (so nothing it started may
// keep running) and watches the process for a while with nothing unread and nothing animating: wake-ups per
// thread (context switches from /proc), CPU time and resident memory. Last, the resident memory once the
// popover has opened and closed, at 1 and at 2 device pixels a point (QT_SCALE_FACTOR), each in a fresh
// start: the closed popover gives back its window, its drawn images, the font engines and the freed heap,
// which the figure shows. What stays is mostly pages of the libraries and fonts that painting touched (read
// from files, shared, given back by the system whenever it needs them), so the figure says how much of it is
// anonymous memory of the process itself.
//
// With --start-rows it measures only the start to the tray icon, against a bare Qt tray icon started the same
// way (this program itself, as --bare-tray): with a state file of 0, 10,000 and 100,000 messages, and with a
// keyring that answers only after 1.5 s (its service stopped, then resumed).
//
// Usage (needs a private session bus with a Secret Service, which the wrapper gives):
//   scripts/with-secret-service.sh build/bench/tray_idle [--seconds 60] [--starts 5] [--settle 35]
//   scripts/with-secret-service.sh build/bench/tray_idle --start-rows [--starts 5] [--app <twinkell>]
#include "BenchRoom.h"
#include "TestBackendProcess.h"
#include "TrayAppProcess.h"
#include "VirtualDesktop.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPixmap>
#include <QProcess>
#include <QSystemTrayIcon>

#include <csignal>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>

#include <unistd.h>

namespace {

const QString appWindowClass = QStringLiteral("twinkell");
constexpr int largestIconSide = 64;
constexpr int waitMs = 10000;

struct ThreadSample
{
    QString name;
    qint64 switches = 0; // voluntary + involuntary context switches so far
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
                                       statusField(status, "voluntary_ctxt_switches") +
                                           statusField(status, "nonvoluntary_ctxt_switches")};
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

int fail(const QString& message)
{
    std::fprintf(stderr, "tray_idle: %s\n", qPrintable(message));
    return 1;
}

// Start rows.

// The bare tray program: an application object and one tray icon, named as the application is, so that its
// icon is found the same way.
int runBareTray(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Twinkell"));
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkMagenta);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    return application.exec();
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The median time from the start of the bare tray program to its docked icon; -1 when it did not dock.
qint64 bareTrayStart(const VirtualDesktop& desktop, int starts)
{
    QList<qint64> times;
    for (int i = 0; i < starts; ++i) {
        QProcess bare;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), desktop.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        bare.setProcessEnvironment(environment);
        QElapsedTimer sinceStart;
        sinceStart.start();
        bare.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-tray")});
        const bool docked = waitFor([&] { return window(desktop, true).has_value(); });
        times << sinceStart.elapsed();
        bare.terminate();
        bare.waitForFinished(5000);
        waitFor([&] { return !window(desktop, true).has_value(); });
        if (!docked)
            return -1;
    }
    return median(times);
}

// The median time from the application's start to its docked icon, its state file holding `messages`
// messages, its keyring stopped for the first `keyringDelay` of each start; -1 when it did not dock.
qint64 appStart(const VirtualDesktop& desktop, TrayAppProcess& app, const TestBackendProcess& backend,
                const TestPair& pair, qint64 messages, std::chrono::milliseconds keyringDelay, int starts)
{
    CachedState state = CachedState::empty();
    if (messages > 0) {
        state.snapshot = BenchRoom::withMessages(messages);
        state.snapshot->roomCode = pair.roomCode;
        state.accountID = pair.creator.id;
    }
    const auto keyring = static_cast<pid_t>(
        QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets")));
    QList<qint64> times;
    for (int i = 0; i < starts; ++i) {
        // The connected room's own snapshot replaces the file's at each start: it is written again.
        app.saveState(state);
        const bool stopKeyring = keyringDelay.count() > 0 && keyring > 0;
        if (stopKeyring)
            ::kill(keyring, SIGSTOP);
        bool keyringStopped = stopKeyring;
        QElapsedTimer sinceStart;
        sinceStart.start();
        if (!app.start(desktop.display(), backend.serverURL()))
            return -1;
        const bool docked = waitFor([&] {
            if (keyringStopped && sinceStart.elapsed() >= keyringDelay.count()) {
                ::kill(keyring, SIGCONT);
                keyringStopped = false;
            }
            return window(desktop, true).has_value();
        });
        times << sinceStart.elapsed();
        if (keyringStopped)
            ::kill(keyring, SIGCONT);
        app.stop();
        waitFor([&] { return !window(desktop, true).has_value(); });
        if (!docked)
            return -1;
    }
    return median(times);
}

int printStartRows(const VirtualDesktop& desktop, TrayAppProcess& app, const TestBackendProcess& backend,
                   const TestPair& pair, int starts)
{
    const qint64 bare = bareTrayStart(desktop, starts);
    if (bare < 0)
        return fail(QStringLiteral("the bare tray icon did not dock"));
    std::printf("start to tray icon, median of %d starts: bare Qt tray icon %lld ms\n", starts, bare);
    std::printf("  %-34s %8s %10s\n", "application", "ms", "app/bare");
    struct Row
    {
        const char* name;
        qint64 messages;
        std::chrono::milliseconds keyringDelay;
    };
    for (const Row& row :
         {Row{"0 messages", 0, {}}, Row{"10,000 messages", 10000, {}}, Row{"100,000 messages", 100000, {}},
          Row{"0 messages, keyring answers in 1.5 s", 0, std::chrono::milliseconds(1500)}}) {
        const qint64 time = appStart(desktop, app, backend, pair, row.messages, row.keyringDelay, starts);
        if (time < 0)
            return fail(QStringLiteral("no tray icon:\n") + QString::fromUtf8(app.log()));
        std::printf("  %-34s %8lld %10.2f\n", row.name, time, double(time) / double(bare));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--bare-tray") == 0)
            return runBareTray(argc, argv);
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
    parser.addOption({QStringLiteral("start-rows"),
                      QStringLiteral("Only the start to the tray icon by room size and keyring speed.")});
    parser.addOption({QStringLiteral("app"), QStringLiteral("The application to run."),
                      QStringLiteral("path"), QStringLiteral(TWINKELL_APP)});
    parser.process(application);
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

    TrayAppProcess app(parser.value(QStringLiteral("app")));
    if (!app.saveCredentials(backend.credentials(pair.creator, pair.roomCode)))
        return fail(
            QStringLiteral("the Secret Service refused the session (run under with-secret-service.sh)"));
    app.setSetting(QStringLiteral("hasShownFirstLaunchPopover"), true);
    app.setSetting(QStringLiteral("notifications-enabled-v1"), true);
    if (parser.isSet(QStringLiteral("start-rows")))
        return printStartRows(desktop, app, backend, pair, starts);

    // Start to tray icon. The icon window is looked for as fast as xdotool answers (a few ms a look).
    QList<qint64> dockTimes;
    for (int i = 0; i < starts; ++i) {
        QElapsedTimer sinceStart;
        sinceStart.start();
        if (!app.start(desktop.display(), backend.serverURL()))
            return fail(app.errorString());
        if (!waitFor([&] { return window(desktop, true).has_value(); }))
            return fail(QStringLiteral("no tray icon:\n") + QString::fromUtf8(app.log()));
        dockTimes << sinceStart.elapsed();
        if (i + 1 < starts) {
            app.stop();
            waitFor([&] { return !window(desktop, true).has_value(); });
        }
    }
    std::sort(dockTimes.begin(), dockTimes.end());
    std::printf("start to tray icon (ms), %d starts: min %lld, median %lld, max %lld\n", starts,
                dockTimes.first(), dockTimes[dockTimes.size() / 2], dockTimes.last());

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

    // Let the close settle, then watch. Closing sends the away presence at once; painting the popover woke
    // Qt's painting workers and the keychain's start woke a GLib pool thread, and each of those ends on its
    // own after it has idled for a while (30 s at most), once. The default waits for that, so the window
    // sees the process at rest; --settle 2 puts those endings into it (they are listed as "ended").
    QThread::sleep(settleSeconds);
    const qint64 pid = app.processId();
    const ProcessSample before = sample(pid);
    QThread::sleep(idleSeconds);
    const ProcessSample after = sample(pid);
    if (!app.isRunning())
        return fail(QStringLiteral("the application ended while idle"));

    qint64 total = 0;
    std::printf("\nidle %d s from %d s after the popover closed, nothing unread:\n  %-8s %-18s %s\n",
                idleSeconds, settleSeconds, "thread", "name", "wake-ups");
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
    std::printf("  total %s%lld wake-ups = %.2f per 10 s\n", ended ? "at least " : "", total,
                double(total) * 10.0 / idleSeconds);
    std::printf("  CPU %.3f s = %.3f %% of one core\n", cpu, 100.0 * cpu / idleSeconds);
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
    return 0;
}
