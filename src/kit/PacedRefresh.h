#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs a view's refresh after the turn that asked for it, and at most once a frame: a burst of model changes,
// each asking, costs one refresh a frame however many changes it holds. For a view whose refresh reads lists
// that grow with the room (the day's messages), so that its work follows the frames, not the messages.
class PacedRefresh
{
public:
    static constexpr int frameGapMs = 16;

    PacedRefresh(QObject* owner, std::function<void()> refresh);

    // The refresh runs once this turn is over, or a frame after the last one if that is later.
    void request();
    // The owner refreshed (asked or not): a request waiting is answered, and the next one waits from now.
    void ran();
    bool isPending() const { return m_timer.isActive(); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
};
