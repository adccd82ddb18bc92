/*
 * Derives a member's species from a hash of their id and steps to the next one when both members
 * of a couple would look alike, counting by position in allCreatureSpecies.
 */
#include "kit/creatures/CreatureSpecies.h"

#include "kit/ZuvScatter.h"
#include "model/ZuvCoupleModel.h"

#include <algorithm>

int creature_species::index(CreatureSpecies species)
{
    const auto found = std::find(allCreatureSpecies.begin(), allCreatureSpecies.end(), species);
    return found == allCreatureSpecies.end() ? 0 : int(found - allCreatureSpecies.begin());
}

CreatureSpecies creature_species::next(CreatureSpecies species)
{
    return allCreatureSpecies[(index(species) + 1) % allCreatureSpecies.size()];
}

CreatureSpecies creature_species::assigned(const std::optional<QString>& memberID)
{
    if (!memberID || memberID->isEmpty())
        return CreatureSpecies::bloop;
    // Reordering or resizing the array would give existing members other creatures.
    return allCreatureSpecies[ZuvScatter::hash(*memberID) % allCreatureSpecies.size()];
}

CreatureSpecies creature_species::partnerSpecies(const std::optional<QString>& selfMemberID,
                                                 const std::optional<QString>& partnerMemberID)
{
    const CreatureSpecies partner = assigned(partnerMemberID);
    // A missing id returns early, so it stays bloop even beside a bloop; an empty id goes on and
    // becomes nib there.
    if (!partnerMemberID)
        return partner;
    return partner == assigned(selfMemberID) ? next(partner) : partner;
}

CreatureSpecies selfSpecies(const ZuvCoupleModel& model)
{
    return creature_species::assigned(model.selfMemberID());
}

CreatureSpecies partnerSpecies(const ZuvCoupleModel& model)
{
    return creature_species::partnerSpecies(model.selfMemberID(), model.partnerMemberID());
}
