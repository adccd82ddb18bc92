#pragma once

// Recording stand-ins for the machine's outer edges (sound, haptic device, audio device) and small helpers
// shared by the machine tests.

#include "domain/machine/ZuvballCrankPhysics.h"
#include "domain/machine/ZuvballHaptics.h"
#include "domain/machine/ZuvballSoundPlaying.h"
#include "media/audio/ZuvballAudioOutput.h"
#include "media/audio/ZuvballMixer.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <variant>
#include <vector>

// Every call the machine model makes on its sound, in order, as text ("click 760", "dispense", ...).
class RecordingSound final : public ZuvballSoundPlaying
{
public:
    void prepare() override { calls.append(QStringLiteral("prepare")); }
    void click(double speed) override
    {
        clickSpeeds.push_back(speed);
        calls.append(QStringLiteral("click"));
    }
    void pawlKnock() override { calls.append(QStringLiteral("pawlKnock")); }
    void dispense() override { calls.append(QStringLiteral("dispense")); }
    void flourish(bool rare) override
    {
        calls.append(rare ? QStringLiteral("flourish rare") : QStringLiteral("flourish"));
    }
    void emptyClack() override { calls.append(QStringLiteral("emptyClack")); }
    void quiet() override { calls.append(QStringLiteral("quiet")); }

    qsizetype count(const QString& call) const { return calls.count(call); }
    void clear()
    {
        calls.clear();
        clickSpeeds.clear();
    }

    QStringList calls;
    std::vector<double> clickSpeeds;
};

struct PerformedHaptic
{
    ZuvballHapticPattern pattern;
    ZuvballHapticTiming timing;
    bool operator==(const PerformedHaptic&) const = default;
};

class RecordingHapticPerformer final : public ZuvballHapticPerforming
{
public:
    void perform(ZuvballHapticPattern pattern, ZuvballHapticTiming timing) override
    {
        performed.push_back({pattern, timing});
    }
    qsizetype count(ZuvballHapticPattern pattern) const
    {
        return std::count_if(performed.begin(), performed.end(),
                             [pattern](const PerformedHaptic& haptic) { return haptic.pattern == pattern; });
    }

    std::vector<PerformedHaptic> performed;
};

// An audio device that can be told to refuse, and counts how it was driven.
class ScriptedOutput final : public ZuvballAudioOutput
{
public:
    bool start(ZuvballMixer& started) override
    {
        ++starts;
        mixer = &started;
        running = acceptsStart;
        return running;
    }
    void pause() override
    {
        ++pauses;
        running = false;
    }
    bool isRunning() const override { return running; }

    bool acceptsStart = true;
    bool running = false;
    // The mixer it was last asked to play.
    ZuvballMixer* mixer = nullptr;
    int starts = 0;
    int pauses = 0;
};

template <class Event> std::vector<Event> eventsOf(const ZuvballCrankPhysics::Events& events)
{
    std::vector<Event> found;
    for (const auto& event : events)
        if (const auto* typed = std::get_if<Event>(&event))
            found.push_back(*typed);
    return found;
}

template <class Event> qsizetype countOf(const ZuvballCrankPhysics::Events& events)
{
    return static_cast<qsizetype>(eventsOf<Event>(events).size());
}
