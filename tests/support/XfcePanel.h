#pragma once

#include "ChildProcess.h"
#include "VirtualDesktop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

// Debian's xfce4-panel on a virtual desktop: one panel across the screen holding its status tray, a
// StatusNotifierItem host (it serves the watcher on the session bus) as people meet it on Xfce. Its settings
// daemon starts on the session bus on request and reads the panel's settings from XDG_CONFIG_HOME, which the
// private session (scripts/with-secret-service.sh) makes a folder of its own.
class XfcePanel
{
public:
    static inline const QString program = QStringLiteral("xfce4-panel");
    static inline const QString settingsProgram = QStringLiteral("xfconf-query");
    // The bottom edge of the screen and the top, as the panel's settings name them.
    static inline const QString bottomPosition = QStringLiteral("p=10");
    static inline const QString topPosition = QStringLiteral("p=6");

    static bool installed()
    {
        return !QStandardPaths::findExecutable(program).isEmpty() &&
               !QStandardPaths::findExecutable(settingsProgram).isEmpty();
    }

    // The panel's settings as its settings daemon keeps them: one panel across the screen at `position`,
    // holding the status tray between two empty stretches, so the icon sits in the middle.
    static QByteArray settings(const QString& position)
    {
        return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="%1;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
        <value type="int" value="3"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray"/>
    <property name="plugin-3" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
  </property>
</channel>
)")
            .arg(position)
            .toUtf8();
    }

    // Writes the settings for `position` and starts the panel on `desktop`; the error when it could not.
    std::optional<QString> start(const VirtualDesktop& desktop, const QString& position)
    {
        const QString settingsHome = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (settingsHome.isEmpty())
            return QStringLiteral("no XDG_CONFIG_HOME: run under scripts/with-secret-service.sh");
        const QString channels = settingsHome + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml");
        QFile channel(channels + QStringLiteral("/xfce4-panel.xml"));
        if (!QDir().mkpath(channels) || !channel.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            channel.write(settings(position)) <= 0)
            return QStringLiteral("could not write the panel's settings");
        channel.close();
        ChildProcess::endWithParent(m_process);
        m_process.setProcessEnvironment(desktop.environment());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program, {});
        if (!m_process.waitForStarted(30000))
            return QStringLiteral("the panel did not start");
        return std::nullopt;
    }

    // The panel's window on `desktop`, across the whole width of a screen `screenWidth` wide.
    static std::optional<QRect> window(const VirtualDesktop& desktop, int screenWidth)
    {
        for (const VirtualDesktop::Window& window : desktop.visibleWindows(program))
            if (window.geometry.width() == screenWidth)
                return window.geometry;
        return std::nullopt;
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }

    void stop(int waitMilliseconds)
    {
        if (m_process.state() != QProcess::NotRunning)
            ChildProcess::end(m_process, waitMilliseconds);
    }

private:
    QProcess m_process;
};
