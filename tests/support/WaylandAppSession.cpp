/*
 * Brings up the compositor, the backend, the accessibility bus and the application in that order,
 * and gives up at the first step that fails, with its message; an empty string means success. The
 * pair is made once, and startApp() uses it for the first run and for each later one, so a restart
 * replaces the application process and leaves the rest of the session running. The popover can be
 * read only after findApplication() has succeeded for the current run.
 */
#include "WaylandAppSession.h"

#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>

WaylandAppSession::WaylandAppSession(WaylandCompositor::Options compositor) : m_compositor(compositor) {}

QString WaylandAppSession::start(const QString& program)
{
    if (!QDBusConnection::sessionBus().isConnected())
        return QStringLiteral("run on a private session bus");
    if (const QStringList missing = WaylandCompositor::missingTools(m_compositor.options());
        !missing.isEmpty())
        return missing.join(u", ") + QStringLiteral(" missing (scripts/install-deps.sh)");
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platforms/libqwayland-generic.so")))
        return QStringLiteral("Qt's Wayland platform is missing (qt6-wayland, scripts/install-deps.sh)");
    if (!m_compositor.start())
        return m_compositor.errorString();
    if (!m_backend.start())
        return m_backend.errorString();
    m_a11y = std::make_unique<AccessibilityBus>();
    if (!m_a11y->open())
        return m_a11y->errorString();
    // The application finds the accessibility bus through the session bus, as on a desktop.
    qunsetenv("AT_SPI_BUS_ADDRESS");

    // startApp() dereferences m_pair, so it has to be set first; restarts then sign in with this
    // same pair.
    m_pair = m_backend.makePair();
    return startApp(program, {});
}

QString WaylandAppSession::startApp(const QString& program, const QString& xDisplay)
{
    // Paired, so the popover shows its sections and tabs; not the first launch, so nothing but a click (or a
    // missing tray) opens it.
    m_app = std::make_unique<TrayAppProcess>(program);
    // The remembered accessibility object belongs to the run before. Forgetting it makes
    // findApplication() look up the new process.
    m_application.reset();
    if (!m_app->isReady() || !m_app->prepareAsCreator(m_backend, *m_pair))
        return QStringLiteral("the application's home could not be prepared");
    m_app->setSetting(QStringLiteral("hasShownFirstLaunchPopover"), true);
    if (!m_app->startOnWayland(m_compositor.socketName(), m_backend.serverURL(), xDisplay))
        return m_app->errorString();
    return {};
}

QString WaylandAppSession::startAgainWithXwayland(const QString& program, QByteArray& report)
{
    if (m_compositor.xDisplay().isEmpty())
        return QStringLiteral("the compositor runs no Xwayland");
    return startAgainWithXDisplay(program, m_compositor.xDisplay(), report);
}

QString WaylandAppSession::startAgainWithXDisplay(const QString& program, const QString& xDisplay,
                                                  QByteArray& report)
{
    // The old run is ended here for its report, before startApp() puts a new process into m_app.
    report = TrayAppProcess::end(m_app);
    m_xDesktop.attach(xDisplay);
    return startApp(program, xDisplay);
}

QByteArray WaylandAppSession::end()
{
    const QByteArray report = TrayAppProcess::end(m_app);
    m_a11y.reset();
    m_compositor.stop();
    return report;
}

bool WaylandAppSession::findApplication()
{
    // A found application is kept, a failed lookup is not, so a test can call this repeatedly
    // until the application has registered.
    if (!m_application)
        m_application = m_a11y->application(QStringLiteral("Twinkell"));
    return m_application.has_value();
}

QList<AtspiNode> WaylandAppSession::shownPopover() const
{
    if (!m_application)
        return {};
    const QList<AtspiNode> popover = m_a11y->windowTree(*m_application, QStringLiteral("Twinkell"));
    // The first node is the window itself: a popover that exists but is hidden counts as none.
    return !popover.isEmpty() && popover.first().showing ? popover : QList<AtspiNode>{};
}

QByteArray WaylandAppSession::loadedFiles() const
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(m_app->processId()));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

QString WaylandAppSession::said()
{
    // m_app is still null when start() failed before startApp(), and the compositor's log is
    // wanted then too.
    return QString::fromUtf8((m_app ? m_app->log() : QByteArray()) + "\n--- compositor ---\n" +
                             m_compositor.log());
}
