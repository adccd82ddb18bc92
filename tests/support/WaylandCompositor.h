#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A Wayland compositor of the test's own: Debian's weston on its headless backend (no screen, no input
// devices), listening on a socket named for this test in XDG_RUNTIME_DIR. It ends with this object, and also
// when the test process dies.
class WaylandCompositor
{
public:
    static constexpr int waitMilliseconds = 10000;

    WaylandCompositor() = default;
    ~WaylandCompositor();

    WaylandCompositor(const WaylandCompositor&) = delete;
    WaylandCompositor& operator=(const WaylandCompositor&) = delete;

    // The programs it needs that are missing from PATH.
    static QStringList missingTools();

    // Starts the compositor and waits for its socket; false, with errorString(), when it did not come up.
    bool start();
    void stop();
    QString errorString() const { return m_error; }
    // The socket's name, for WAYLAND_DISPLAY.
    QString socketName() const { return m_socket; }
    // What the compositor wrote so far.
    QByteArray log();

private:
    QProcess m_compositor;
    QString m_socket;
    QString m_error;
    QByteArray m_log;
};
