#pragma once

// The sticker machine's sound for the benchmarks: asked to play, it plays nothing, so only the machine is
// measured.
#include "domain/machine/ZuvballSoundPlaying.h"

class SilentSound final : public ZuvballSoundPlaying
{
public:
    void prepare() override {}
    void click(double) override {}
    void pawlKnock() override {}
    void dispense() override {}
    void flourish(bool) override {}
    void emptyClack() override {}
    void quiet() override {}
};
