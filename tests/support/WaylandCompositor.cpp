#include "WaylandCompositor.h"

#include "ChildProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString compositorProgram = QStringLiteral("weston");

} // namespace

WaylandCompositor::~WaylandCompositor()
{
    stop();
}

QStringList WaylandCompositor::missingTools()
{
    return QStandardPaths::findExecutable(compositorProgram).isEmpty() ? QStringList{compositorProgram}
                                                                       : QStringList{};
}

bool WaylandCompositor::start()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir()) {
        m_error =
            QStringLiteral("XDG_RUNTIME_DIR names no folder: the compositor has nowhere for its socket");
        return false;
    }
    m_socket = QStringLiteral("twinkell-test-%1").arg(QCoreApplication::applicationPid());
    const QString socketPath = runtime + QLatin1Char('/') + m_socket;
    ChildProcess::endWithParent(m_compositor);
    m_compositor.setProcessChannelMode(QProcess::MergedChannels);
    // No configuration of the machine's: the default desktop shell, no screen blanking.
    m_compositor.start(compositorProgram, {QStringLiteral("--backend=headless-backend.so"),
                                           QStringLiteral("--socket=") + m_socket,
                                           QStringLiteral("--idle-time=0"), QStringLiteral("--no-config"),
                                           QStringLiteral("--width=1280"), QStringLiteral("--height=800")});
    const QDeadlineTimer deadline(waitMilliseconds);
    while (!QFileInfo::exists(socketPath)) {
        if (deadline.hasExpired() || m_compositor.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("the compositor did not start: ") + QString::fromUtf8(log());
            stop();
            return false;
        }
        m_compositor.waitForFinished(20);
    }
    return true;
}

void WaylandCompositor::stop()
{
    if (m_compositor.state() != QProcess::NotRunning)
        ChildProcess::end(m_compositor, waitMilliseconds);
    log();
}

QByteArray WaylandCompositor::log()
{
    m_log += m_compositor.readAll();
    return m_log;
}
