#pragma once

#include <QEventLoop>
#include <QTimer>

#include <functional>

// Runs the event loop until `condition` holds or `timeoutMilliseconds` pass; whether it holds. Unlike QTest's
// qWaitFor it never sleeps between turns of the loop, so transfers that take many turns (a 4 MiB upload) run
// at full speed.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 10000)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeoutMilliseconds, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return condition();
}
