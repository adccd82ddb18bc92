#pragma once

#include <vector>

// Where the gumballs sit in the globe, in the machines' 300 x 380 design canvas (origin top left, y down).
namespace ZuvballStageLayout {

struct GumballSlot
{
    double x = 0;
    double y = 0;
    bool operator==(const GumballSlot&) const = default;
};

// At most this many gumballs are drawn, however many capsules wait.
inline constexpr int maxGumballs = 18;

// Rows of 5, 4, 3, 2, 2, 2 from the bottom up, each slot nudged by a jitter seeded from the count alone, so
// every redraw and every scene puts the same count of gumballs in the same places.
std::vector<GumballSlot> gumballSlots(int count);

} // namespace ZuvballStageLayout
