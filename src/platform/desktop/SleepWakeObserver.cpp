#include "platform/desktop/SleepWakeObserver.h"

namespace {
namespace login1 {
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace login1
} // namespace

SleepWakeObserver::SleepWakeObserver(QObject* parent) : SleepWakeObserver(Options{}, parent) {}

SleepWakeObserver::SleepWakeObserver(const Options& options, QObject* parent) : QObject(parent)
{
    QDBusConnection bus = options.bus.value_or(QDBusConnection::systemBus());
    if (!bus.isConnected())
        return;
    // Any sender: naming logind would make QtDBus resolve its owner with a blocking call at start-up. A stray
    // signal from elsewhere could at worst make us reconnect once more.
    m_observing = bus.connect(QString(), login1::path, login1::managerInterface,
                              QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

void SleepWakeObserver::onPrepareForSleep(bool goingToSleep)
{
    if (goingToSleep)
        Q_EMIT aboutToSleep();
    else
        Q_EMIT woke();
}
