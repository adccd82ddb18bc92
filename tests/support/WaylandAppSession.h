#pragma once

#include "AccessibilityBus.h"
#include "TestBackendProcess.h"
#include "TrayAppProcess.h"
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
    // Ends everything; the application's sanitizer report, empty when there is none.
    QByteArray end();

    WaylandCompositor& compositor() { return m_compositor; }
    TrayAppProcess& app() { return *m_app; }
    AccessibilityBus& accessibility() { return *m_a11y; }
    // The files the running application has mapped (/proc/<pid>/maps): the libraries it loaded.
    QByteArray loadedFiles() const;
    // The application on the accessibility bus, once it has registered there.
    bool findApplication();
    // The popover's window when it is on screen, with everything in it; empty when it is not.
    QList<AtspiNode> shownPopover() const;
    // What the application and the compositor said, for failure messages.
    QString said();

private:
    WaylandCompositor m_compositor;
    TestBackendProcess m_backend;
    std::unique_ptr<TrayAppProcess> m_app;
    std::unique_ptr<AccessibilityBus> m_a11y;
    std::optional<AtspiObject> m_application;
};
