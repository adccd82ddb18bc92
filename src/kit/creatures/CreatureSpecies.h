#pragma once

#include "domain/json/Json.h"

#include <QString>

#include <array>
#include <optional>

class ZuvCoupleModel;

// The six creatures a member can be. The species is derived from the member id alone, so both computers of a
// pair show the same creature for the same person without storing or exchanging anything. A species decides
// only the creature's appendage, its body top and when it blinks; colour and face come from the mood.
enum class CreatureSpecies { bloop, nib, sprout, pip, cloudy, tuft };

template <> struct json::EnumTable<CreatureSpecies>
{
    static constexpr std::array<std::pair<CreatureSpecies, const char16_t*>, 6> values{{
        {CreatureSpecies::bloop, u"bloop"},
        {CreatureSpecies::nib, u"nib"},
        {CreatureSpecies::sprout, u"sprout"},
        {CreatureSpecies::pip, u"pip"},
        {CreatureSpecies::cloudy, u"cloudy"},
        {CreatureSpecies::tuft, u"tuft"},
    }};
};

// Every species in case order: the order the assignment rule and the blink stagger count in.
inline constexpr std::array<CreatureSpecies, 6> allCreatureSpecies{
    CreatureSpecies::bloop, CreatureSpecies::nib,    CreatureSpecies::sprout,
    CreatureSpecies::pip,   CreatureSpecies::cloudy, CreatureSpecies::tuft};

namespace creature_species {

// The species' position in case order.
int index(CreatureSpecies species);
// The species after this one in case order, the last wrapping around to the first.
CreatureSpecies next(CreatureSpecies species);

// The species of a member id: its FNV-1a hash modulo 6 in case order; no id or an empty one gives bloop.
CreatureSpecies assigned(const std::optional<QString>& memberID);

// The species a partner is shown with next to the own member: their own, unless it equals the own one, then
// the next in case order, so the two creatures on one screen always differ. Without a partner id it is the
// species of no id.
CreatureSpecies partnerSpecies(const std::optional<QString>& selfMemberID,
                               const std::optional<QString>& partnerMemberID);

} // namespace creature_species

// The two creatures of a couple model.
CreatureSpecies selfSpecies(const ZuvCoupleModel& model);
CreatureSpecies partnerSpecies(const ZuvCoupleModel& model);
