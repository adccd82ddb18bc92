#pragma once

#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// An X display of the test's own (Xvfb on whichever display number is free) with a real system tray on it
// (trayer, docking icons over XEmbed at the top right) unless the test brings a panel of its own, and the X
// tools a test drives it with: xdotool to
// find, measure and click windows, ImageMagick's import to read their pixels. Everything it starts ends with
// it, and also when the test process dies.
class VirtualDesktop
{
public:
    static constexpr int waitMilliseconds = 10000;

    struct Window
    {
        quint64 id = 0;
        QRect geometry; // on the screen
    };

    VirtualDesktop() = default;
    ~VirtualDesktop();

    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    // The programs the desktop needs that are missing from PATH.
    static QStringList missingTools();

    // Which tray the desktop starts with its X server.
    enum class Tray { xembed, none };

    // Starts the X server and the tray panel; false, with errorString(), when either did not come up.
    bool start(QSize screen = {1280, 800}, Tray tray = Tray::xembed);
    void stop();
    // Reads and drives an X display that something else serves (a Wayland compositor's Xwayland), starting
    // nothing on it.
    void attach(const QString& display) { m_display = display; }
    QString errorString() const { return m_error; }
    // Starts the tray panel (trayer) on a desktop started without one, as a tray that comes later; false,
    // with errorString(), when it did not come up.
    bool startTray();
    // Starts a window manager (openbox) on the display and waits until it manages it and has taken in the
    // windows already there; false when it did not. It ends with the desktop.
    bool startWindowManager();

    // ":N", for DISPLAY.
    QString display() const { return m_display; }
    // The test's environment with DISPLAY on this desktop, for the programs a test starts on it.
    QProcessEnvironment environment() const;

    // The mapped windows whose class is `windowClass`, with their geometry.
    QList<Window> visibleWindows(const QString& windowClass) const;
    // The mapped windows titled `title` exactly (for clients that give their windows no class).
    QList<Window> visibleWindowsTitled(const QString& title) const;
    // Moves the pointer to `point` inside the window (window coordinates) and clicks the left button there.
    bool click(quint64 window, QPoint point) const;
    // Moves the pointer to `point` on the screen and clicks the left button there (on whatever is there).
    bool clickScreen(QPoint point) const;
    // Moves the pointer to `point` on the screen.
    bool movePointer(QPoint point) const;
    // Where the pointer is on the screen, when it can be told.
    std::optional<QPoint> pointer() const;
    // Presses and releases a key (an X key name: "Escape") in whichever window has the focus.
    bool pressKey(const QString& key) const;
    // The window that has the keyboard focus, when it can be told.
    std::optional<quint64> focusedWindow() const;
    // The window's pixels as the screen shows them; the whole screen without a window. Null on failure.
    QImage capture(std::optional<quint64> window = std::nullopt) const;

private:
    QList<Window> searchVisible(const QString& by, const QString& pattern) const;
    // Runs an X tool against this display; its standard output, or nothing when it failed (and then what it
    // wrote on its error channel into `errors` when given).
    std::optional<QByteArray> run(const QString& program, const QStringList& arguments,
                                  QByteArray* errors = nullptr) const;

    QProcess m_server;
    QProcess m_tray;
    QProcess m_windowManager;
    QString m_display;
    QString m_error;
};
