#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The desktop's accessibility bus as a screen reader meets it (at-spi2-core, started by the session bus on
// request): the tree of a running application, read with plain method calls, its press actions, and the
// events it sends once a listener has asked the registry for them.

// An object on the accessibility bus: the connection that serves it and its path.
struct AtspiObject
{
    QString service;
    QDBusObjectPath path;

    bool operator==(const AtspiObject&) const = default;
};
Q_DECLARE_METATYPE(AtspiObject)

// What a screen reader learns of one object in the tree.
struct AtspiNode
{
    AtspiObject reference;
    QString roleName;
    QString name;
    QString description;
    bool focused = false;
    bool showing = false;
    bool selected = false;
};

// One event the application sent: its interface's last word ("Object", "Focus", "Window"), the signal
// ("StateChanged"), its detail ("showing", "selected", "focused") and numbers, and the object it is about.
struct AtspiEvent
{
    QString category;
    QString signal;
    QString detail;
    int detail1 = 0;
    AtspiObject source;
};

class AccessibilityBus : public QObject
{
    Q_OBJECT

public:
    // Debian's at-spi2-core: the launcher the session bus starts on request.
    static QString busLauncher();

    AccessibilityBus();
    ~AccessibilityBus() override;

    // Switches the desktop's accessibility on, as a screen reader does, and connects to its bus; false, with
    // errorString(), when it could not.
    bool open();
    QString errorString() const { return m_error; }

    QList<AtspiObject> children(const AtspiObject& object) const;
    QString property(const AtspiObject& object, const QString& name) const;
    AtspiNode describe(const AtspiObject& object) const;
    // The object and everything under it, depth first, as far as `depth` levels down.
    QList<AtspiNode> tree(const AtspiObject& object, int depth = 24) const;
    // The application registered with the desktop under `name`.
    std::optional<AtspiObject> application(const QString& name) const;
    // The application's window named `title` with everything in it; empty while there is none.
    QList<AtspiNode> windowTree(const AtspiObject& application, const QString& title) const;
    // The object's first action, as a screen reader's press.
    bool press(const AtspiObject& object) const;

    // Asks the registry for `events` ("object:state-changed", "focus:", "window:"), as a screen reader does
    // when it starts; applications send only the events someone listens for. Events from then on are
    // recorded.
    bool listenFor(const QStringList& events);
    const QList<AtspiEvent>& events() const { return m_events; }
    void clearEvents() { m_events.clear(); }

private Q_SLOTS:
    void objectEvent(const QDBusMessage& message);
    void focusEvent(const QDBusMessage& message);
    void windowEvent(const QDBusMessage& message);

private:
    void record(const QString& category, const QDBusMessage& message);

    QString m_connectionName;
    QDBusConnection m_bus;
    QString m_error;
    QList<AtspiEvent> m_events;
};

class VirtualDesktop;
// For a desktop test on a private session bus: starts `desktop` and opens `bus`; empty when both are up,
// else what is missing.
QString startDesktopWithAccessibility(VirtualDesktop& desktop, AccessibilityBus& bus);

const AtspiNode* findNode(const QList<AtspiNode>& nodes, const QString& roleName, const QString& name);
// "push button "Send"; label "Daily Zuv" (focused); …", for failure messages.
QString listing(const QList<AtspiNode>& nodes);
