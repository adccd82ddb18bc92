#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

// Follows the machine going to sleep and waking up through logind's PrepareForSleep signal on the system bus.
// Without a system bus (containers, some minimal sessions) it stays silent, and nothing depends on it.
class SleepWakeObserver : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The system bus unless given; tests use their private session bus.
        std::optional<QDBusConnection> bus;
    };

    explicit SleepWakeObserver(QObject* parent = nullptr);
    SleepWakeObserver(const Options& options, QObject* parent);

    // Whether a bus was there to listen on.
    bool isObserving() const { return m_observing; }

Q_SIGNALS:
    void aboutToSleep();
    void woke();

private Q_SLOTS:
    void onPrepareForSleep(bool goingToSleep);

private:
    bool m_observing = false;
};
