#pragma once

// A disk the test holds up: given as the state file's write hook (DiskStateStore::WriteHook), it makes each
// write wait, while held, until the test lets it through. Open at first. The hook shares its state, so the
// store may outlive this object; going away opens the disk, so no write is left waiting for good.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class HeldDisk
{
public:
    HeldDisk() = default;
    ~HeldDisk() { open(); }
    HeldDisk(const HeldDisk&) = delete;
    HeldDisk& operator=(const HeldDisk&) = delete;

    // For the store: runs on its writing thread before each write.
    std::function<void()> hook() const
    {
        return [gate = m_gate] {
            std::unique_lock lock(gate->mutex);
            ++gate->waiting;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return !gate->held || gate->turns > 0; });
            if (gate->held)
                --gate->turns;
            --gate->waiting;
            ++gate->passed;
            gate->changed.notify_all();
        };
    }

    // From now on every write waits for a turn.
    void hold()
    {
        const std::lock_guard lock(m_gate->mutex);
        m_gate->held = true;
        m_gate->turns = 0;
    }
    // Lets one more write through while held.
    void letOneWrite()
    {
        const std::lock_guard lock(m_gate->mutex);
        ++m_gate->turns;
        m_gate->changed.notify_all();
    }
    // Every write goes through at once again.
    void open()
    {
        const std::lock_guard lock(m_gate->mutex);
        m_gate->held = false;
        m_gate->changed.notify_all();
    }
    // A write is waiting for its turn.
    bool aWriteWaits() const
    {
        const std::lock_guard lock(m_gate->mutex);
        return m_gate->waiting > 0;
    }
    // Writes that went through so far.
    int writesPassed() const
    {
        const std::lock_guard lock(m_gate->mutex);
        return m_gate->passed;
    }

private:
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        int turns = 0;
        int waiting = 0;
        int passed = 0;
    };
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};
