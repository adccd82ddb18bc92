/*
 * Lays out the globe's gumballs from nothing but their count. The capped count seeds a generator,
 * rows fill from the bottom up, and each slot takes two generator steps, one per axis of its
 * jitter.
 */
#include "domain/machine/ZuvballStageLayout.h"

#include "domain/machine/ZuvballAttractScheduler.h"

#include <algorithm>

namespace ZuvballStageLayout {
namespace {

constexpr quint64 seedPerGumball = 977;
constexpr quint64 seedOffset = 7053589;
constexpr int widestRow = 5;
constexpr int narrowestRow = 2;
constexpr double centreX = 150;
constexpr double bottomRowY = 170;
constexpr double slotSpacing = 27;
constexpr double rowSpacing = 24;
constexpr double jitterX = 10;
constexpr double jitterY = 8;

// One byte of the generator's high bits as a fraction in 0...1.
double highByteFraction(quint64 word)
{
    return static_cast<double>((word >> 40) & 255) / 255.0;
}

} // namespace

std::vector<GumballSlot> gumballSlots(int count)
{
    std::vector<GumballSlot> slots;
    if (count < 1)
        return slots;
    const int wanted = std::min(count, maxGumballs);
    slots.reserve(static_cast<size_t>(wanted));
    // Seeding from the capped count makes 18 and 40 waiting capsules give the same picture.
    quint64 state = static_cast<quint64>(wanted) * seedPerGumball + seedOffset;
    for (int row = 0; static_cast<int>(slots.size()) < wanted; ++row) {
        // Rows narrow by one until the floor of 2 holds: 5 + 4 + 3 + 2 + 2 + 2 = 18.
        const int width = std::max(widestRow - row, narrowestRow);
        for (int i = 0; i < width && static_cast<int>(slots.size()) < wanted; ++i) {
            state = zuvballLcgNext(state);
            const quint64 a = state;
            state = zuvballLcgNext(state);
            const quint64 b = state;
            // Subtracting half the span centres the jitter: byte 0 gives -5 and byte 255 gives +5.
            const double jx = highByteFraction(a) * jitterX - jitterX / 2;
            const double jy = highByteFraction(b) * jitterY - jitterY / 2;
            // Centres the row on x = 150: five slots start at 96, two at 136.5, before jitter.
            slots.push_back(
                {centreX + slotSpacing * (i - (width - 1) / 2.0) + jx, bottomRowY - rowSpacing * row + jy});
        }
    }
    return slots;
}

} // namespace ZuvballStageLayout
