#pragma once

#include "AccessibilityBus.h"
#include "TestBackendProcess.h"
#include "TrayAppProcess.h"
#include "VirtualDesktop.h"
#include "WaylandCompositor.h"

#include <QString>

#include <memory>
#include <optional>

// The real application in a Wayland session of the test's own, on the test's private session bus: a headless
// compositor, the loopback backend, the accessibility bus switched on as a screen reader does it, and the
// application signed in and paired as the pair's creator, past its first launch, started with no X display.
class WaylandAppSession
{
public:
    explicit WaylandAppSession(WaylandCompositor::Options compositor);

    // Starts everything; empty when all of it is up, else what is missing or failed.
    QString start(const QString& program);
    // Ends the application and starts it again in the same session with the compositor's X display as well
    // (a session with Xwayland); empty when it started, else what failed. The sanitizer report of the run
    // that ended, if any, goes into `report`.
    QString startAgainWithXwayland(const QString& program, QByteArray& report);
    // The same with `xDisplay` as its X display, whatever serves it (or nothing does).
    QString startAgainWithXDisplay(const QString& program, const QString& xDisplay, QByteArray& report);
    // Ends everything; the application's sanitizer report, empty when there is none.
    QByteArray end();

    WaylandCompositor& compositor() { return m_compositor; }
    TrayAppProcess& app() { return *m_app; }
    AccessibilityBus& accessibility() { return *m_a11y; }
    // The compositor's Xwayland display, read as an X desktop, while the application runs there.
    const VirtualDesktop& xDesktop() const { return m_xDesktop; }
    // The files the running application has mapped (/proc/<pid>/maps): the libraries it loaded.
    QByteArray loadedFiles() const;
    // The application on the accessibility bus, once it has registered there.
    bool findApplication();
    // The popover's window when it is on screen, with everything in it; empty when it is not.
    QList<AtspiNode> shownPopover() const;
    // What the application and the compositor said, for failure messages.
    QString said();

private:
    QString startApp(const QString& program, const QString& xDisplay);

    WaylandCompositor m_compositor;
    TestBackendProcess m_backend;
    std::unique_ptr<TrayAppProcess> m_app;
    std::optional<TestPair> m_pair;
    std::unique_ptr<AccessibilityBus> m_a11y;
    std::optional<AtspiObject> m_application;
    VirtualDesktop m_xDesktop;
};
