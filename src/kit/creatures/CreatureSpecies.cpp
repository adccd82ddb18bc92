#include "kit/creatures/CreatureSpecies.h"

#include "model/ZuvCoupleModel.h"

#include <algorithm>

namespace {

constexpr quint64 fnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr quint64 fnvPrime = 0x100000001b3ULL;

} // namespace

int creature_species::index(CreatureSpecies species)
{
    const auto found = std::find(allCreatureSpecies.begin(), allCreatureSpecies.end(), species);
    return found == allCreatureSpecies.end() ? 0 : int(found - allCreatureSpecies.begin());
}

CreatureSpecies creature_species::next(CreatureSpecies species)
{
    return allCreatureSpecies[(index(species) + 1) % allCreatureSpecies.size()];
}

quint64 creature_species::fnv1a64(const QString& text)
{
    quint64 hash = fnvOffsetBasis;
    for (const char byte : text.toUtf8()) {
        hash ^= quint64(quint8(byte));
        hash *= fnvPrime;
    }
    return hash;
}

CreatureSpecies creature_species::assigned(const std::optional<QString>& memberID)
{
    if (!memberID || memberID->isEmpty())
        return CreatureSpecies::bloop;
    return allCreatureSpecies[fnv1a64(*memberID) % allCreatureSpecies.size()];
}

CreatureSpecies creature_species::partnerSpecies(const std::optional<QString>& selfMemberID,
                                                 const std::optional<QString>& partnerMemberID)
{
    const CreatureSpecies partner = assigned(partnerMemberID);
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
