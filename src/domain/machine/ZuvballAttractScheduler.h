#pragma once

#include <QtGlobal>

// The 64-bit linear congruential generator the machine's seeded placements and schedules draw from.
constexpr quint64 zuvballLcgNext(quint64 state)
{
    return state * 6364136223846793005ULL + 1442695040888963407ULL;
}

// The random state of the idle attract animation: every 12 to 18 s a short beat plays while nobody touches
// the machine. Seeded, so the sequence is the same on every run; the stage keeps one across restarts of its
// loop.
struct ZuvballAttractScheduler
{
    enum class Beat { chase, glint, wiggle, hop };

    struct Step
    {
        qint64 waitNanoseconds = 0;
        Beat beat = Beat::chase;
        bool operator==(const Step&) const = default;
    };

    static constexpr quint64 initialState = 0x2D7A4F19;

    quint64 state = initialState;
    int beatCount = 0;

    // Schedules the next beat for a machine with `capsules` ready: every fourth beat is a chase; the crank
    // wiggle only plays while capsules are ready; otherwise glint, chase and hop split 40/30/30.
    Step step(int capsules);

    bool operator==(const ZuvballAttractScheduler&) const = default;

private:
    double draw();
};
