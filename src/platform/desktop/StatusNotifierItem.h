#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>

// The application's icon in a StatusNotifierItem tray (KDE Plasma, xfce4-panel's status tray, swaybar,
// GNOME's AppIndicator extension), served over the session bus. Qt's own tray icon serves one too, but it
// drops where the host says the icon was clicked, draws and converts every size of the icon again each time
// a host reads it, and answers every read from the main thread. Here a click comes with the host's
// coordinates, and the icon's pictures are handed over once per picture, already in the bus's form.
//
// A host reads the item's properties after every new picture. Those reads are answered on QtDBus's own
// thread, from a copy of what the item shows, so the main thread is not woken to answer them: a breathing
// icon costs the main thread only its frame timer and the new picture.
//
// It registers with the watcher ("org.kde.StatusNotifierWatcher") as "org.kde.StatusNotifierItem-<pid>-<n>"
// with its object at /StatusNotifierItem, and again whenever a watcher comes back (a panel that restarts).
class StatusNotifierItem : public QObject
{
    Q_OBJECT

public:
    // One picture of the icon as the bus carries it: ARGB32, not premultiplied, in network byte order.
    struct Picture
    {
        int width = 0;
        int height = 0;
        QByteArray argb;

        bool operator==(const Picture&) const = default;
    };

    // What a click on the icon asks for: the host's primary action (Activate), its secondary one (a middle
    // click: SecondaryActivate) or the context menu.
    enum class Click { primary, secondary, contextMenu };
    Q_ENUM(Click)

    explicit StatusNotifierItem(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Takes its name on the bus, serves the item and registers it with the watcher (now, if one is there,
    // else once one comes). False when the bus refused the name or the object.
    bool start();
    QString serviceName() const { return m_serviceName; }

    // A new picture of the icon, one for each size offered: the hosts are told, and read it when they redraw.
    void setIcon(QList<Picture> pictures);
    void setToolTip(const QString& title);
    QString toolTip() const { return m_toolTip; }

    // Where a host says a click was, in its screen's device pixels; nothing for (0, 0), which a host sends
    // when it does not tell.
    static std::optional<QPoint> clickPlace(int x, int y);

Q_SIGNALS:
    void clicked(StatusNotifierItem::Click click, std::optional<QPoint> at);
    // A host read the icon's pictures: the first read since the item registered with a watcher (and again
    // the first since it registered with one that came back), not every read.
    void iconRead();

private:
    struct Shown;
    class Served;

    void registerWithWatcher();
    void announce(const QString& signal);

    QDBusConnection m_bus;
    QString m_serviceName;
    std::shared_ptr<Shown> m_shown; // shared with m_served, on the bus's thread
    Served* m_served = nullptr;     // lives on the bus's thread, which deletes it
    QString m_toolTip;
    bool m_serving = false; // the bus has the item's name and object
};
