#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Turns the signals that ask a program to end (SIGTERM from the session or the service manager, SIGINT from a
// terminal, SIGHUP when the terminal goes) into an orderly request on the owner's thread. Their default
// action ends the process at once, and a state write still on the writer's thread would be lost with it.
//
// The handler only writes the signal's number into a socket pair (all a handler may safely do); the read end
// wakes the event loop. After the first request the default actions are back, so a second signal ends a quit
// that hangs. One instance at a time; its end restores the default actions.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    // Catches the signals from now on, before any event loop (or application object) exists: one received
    // meanwhile is the first request of the instance made later. False when they cannot be caught.
    static bool catchFromNow();
    ~TerminationSignals() override;

    // Whether the handlers are in place (false when the socket pair or a handler could not be had).
    bool isWatching() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // Once, for the first of the signals received.
    void endRequested(int signalNumber);

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_notifier;
    static bool m_instanceExists;
};
