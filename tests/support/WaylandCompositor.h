#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

// A Wayland compositor of the test's own, headless (no screen, no input devices), that ends with this object,
// and also when the test process dies. Either Debian's weston, listening on a socket named for this test in
// XDG_RUNTIME_DIR; or sway (on wlroots), in a runtime folder of its own, with a keyboard plugged in as on any
// desktop (a virtual one that wtype holds for the compositor's life; keys are typed on another, into the
// window that has the focus), which clicks its own seat's cursor on request, tells which window has the
// focus and shows its screen (grim). Either can run an X server (Xwayland) for X clients; sway's, run as
// another user when the test is root's, lets root's clients in.
class WaylandCompositor
{
public:
    static constexpr int waitMilliseconds = 10000;

    enum class Program { weston, sway };
    struct Options
    {
        Program program = Program::weston;
        // An X server (Xwayland) for X clients: started with sway, on the first X client with weston.
        bool xwayland = false;
    };

    WaylandCompositor();
    explicit WaylandCompositor(Options options);
    ~WaylandCompositor();

    WaylandCompositor(const WaylandCompositor&) = delete;
    WaylandCompositor& operator=(const WaylandCompositor&) = delete;

    // The programs it needs that are missing from PATH.
    static QStringList missingTools();
    static QStringList missingTools(Options options);

    // Starts the compositor and waits for its socket; false, with errorString(), when it did not come up.
    bool start();
    void stop();
    QString errorString() const { return m_error; }
    Options options() const { return m_options; }
    // For WAYLAND_DISPLAY: the socket's name in XDG_RUNTIME_DIR (weston), or its path (sway).
    QString socketName() const { return m_socket; }
    // What the compositor wrote so far.
    QByteArray log();

    // The X display Xwayland serves (":N"); empty without it.
    QString xDisplay() const { return m_xDisplay; }

    // sway only.
    // More of its configuration, such as a bar; before start().
    void addConfiguration(const QByteArray& lines) { m_configuration += lines; }
    // Its IPC socket, for SWAYSOCK (swaymsg, swaybar).
    QString ipcSocket() const { return m_ipcSocket; }
    // Presses and releases a key ("Escape") on a virtual keyboard, in the window that has the focus.
    bool pressKey(const QString& key) const;
    // Moves the seat's cursor to `point` on the screen and clicks the left button there, as the compositor
    // takes a click (no client gets it: there is no pointer device; what it focuses changes).
    bool clickScreen(QPoint point) const;
    // The screen as the compositor shows it (grim); null on failure.
    QImage capture() const;
    // The process whose window has the keyboard focus; nothing when no window has it.
    std::optional<qint64> focusedProcess() const;

private:
    bool startWeston(const QString& runtime);
    bool startSway();
    // Adds root to the clients that sway's Xwayland lets in (it runs as another user when the test is
    // root's), as its own user: false while the X server answers no client.
    bool letRootIntoXwayland(bool asRoot) const;
    // Runs swaymsg with `arguments` on this sway; its output, or nothing when it failed.
    std::optional<QByteArray> swaymsg(const QStringList& arguments) const;
    bool waitFor(const std::function<bool()>& ready, const QString& what);
    // Waits until the log names the X display (the first group of `announcement`).
    bool waitForXDisplay(const QString& announcement);

    Options m_options;
    QProcess m_compositor;
    QProcess m_keyboard;                      // sway's, plugged in for its life
    std::unique_ptr<QTemporaryDir> m_runtime; // sway's own
    QString m_socket;
    QString m_ipcSocket;
    QByteArray m_configuration;
    QString m_xDisplay;
    QString m_error;
    QByteArray m_log;
};
