/*
 * Refreshes short lists at once and folds requests for long ones into a single timer shot, at
 * least frameGapMs after the last ran(), which also cancels a waiting shot.
 */
#include "kit/PacedRefresh.h"

#include <algorithm>

PacedRefresh::PacedRefresh(QObject* owner, std::function<void()> refresh) : m_refresh(std::move(refresh))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, owner, [this] { m_refresh(); });
}

void PacedRefresh::request(qsizetype listed)
{
    if (listed < largeList) {
        m_refresh();
        return;
    }
    if (m_timer.isActive())
        return;
    // Before the first ran() the gap counts as over.
    const qint64 since = m_sinceLast.isValid() ? m_sinceLast.elapsed() : frameGapMs;
    m_timer.start(int(std::max<qint64>(0, frameGapMs - since)));
}

void PacedRefresh::ran()
{
    m_timer.stop();
    m_sinceLast.start();
}
