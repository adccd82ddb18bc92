#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs a view's refresh at once, or, for a view whose refresh reads lists of many messages (a day of
// hundreds, thousands in a burst), after the turn that asked for it and at most once a frame: a burst of
// model changes, each asking, then costs one refresh a frame however many changes it holds. Small lists,
// which cost little to read, are refreshed at each change, so whoever changed the model sees the view follow
// at once.
class PacedRefresh
{
public:
    static constexpr int frameGapMs = 16;
    // Lists from this many messages on are refreshed at most once a frame.
    static constexpr qsizetype largeList = 64;

    PacedRefresh(QObject* owner, std::function<void()> refresh);

    // With `listed` messages in what the refresh reads: the refresh runs now, or for a large list once this
    // turn is over, or a frame after the last one if that is later.
    void request(qsizetype listed);
    // The owner refreshed (asked or not): a request waiting is answered, and the next one waits from now.
    void ran();
    bool isPending() const { return m_timer.isActive(); }

private:
    std::function<void()> m_refresh;
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
};
