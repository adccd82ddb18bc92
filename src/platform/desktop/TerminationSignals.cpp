#include "platform/desktop/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array endingSignals{SIGTERM, SIGINT, SIGHUP};

// The socket pair the handler writes into: [0] written by the handler, [1] read on the owner's thread.
int signalSockets[2] = {-1, -1};

void noteSignal(int signalNumber)
{
    const int savedError = errno;
    const char number = static_cast<char>(signalNumber);
    // Non-blocking: when the pair is full, a request is already waiting to be read.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &number, 1);
    errno = savedError;
}

void setAction(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : endingSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

void closeSockets()
{
    for (int& socket : signalSockets) {
        if (socket >= 0)
            ::close(socket);
        socket = -1;
    }
}

} // namespace

bool TerminationSignals::m_instanceExists = false;

bool TerminationSignals::catchFromNow()
{
    if (signalSockets[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        qWarning("Ending signals are not watched: no socket pair (%s)", std::strerror(errno));
        closeSockets();
        return false;
    }
    setAction(noteSignal);
    return true;
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    Q_ASSERT_X(!m_instanceExists, "TerminationSignals", "one instance at a time");
    if (!catchFromNow())
        return;
    m_instanceExists = true;
    // A signal caught before is waiting in the pair, and is read as soon as the event loop runs.
    m_notifier = std::make_unique<QSocketNotifier>(signalSockets[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    setAction(SIG_DFL);
    m_notifier.reset();
    closeSockets();
    m_instanceExists = false;
}

void TerminationSignals::readSignal()
{
    char number = 0;
    if (::read(signalSockets[1], &number, 1) != 1)
        return;
    // Asked once; a second signal ends the process by the default action, should the quit hang.
    setAction(SIG_DFL);
    m_notifier->setEnabled(false);
    Q_EMIT endRequested(int(number));
}
