/*
 * Works out what can be shown about a pair: the partner, labels, credits, definition and sticker
 * lists, and the menu bar's state. The functions keep nothing between calls and work only on what
 * they are handed. One result can serve the next: the member found by partner fits the name and
 * label functions, and the list from sendableDefinitions fits classicDefinitions. A missing
 * snapshot or member gets a fallback value instead of an error.
 */
#include "CoupleDerivation.h"

#include <algorithm>

namespace CoupleDerivation {

// The first member whose id is not our own: for ownID "a" and members a and b it is b, and for a
// alone it is nobody. Without ownID the two cannot be told apart, so nobody is returned.
std::optional<ZuvMember> partner(const std::optional<RoomSnapshot>& snapshot,
                                 const std::optional<QString>& ownID)
{
    if (!snapshot || !ownID)
        return std::nullopt;
    for (const ZuvMember& member : snapshot->members)
        if (member.id != *ownID)
            return member;
    return std::nullopt;
}

QString partnerName(const std::optional<ZuvMember>& partner)
{
    return partner ? partner->displayName : unknownPartnerName.toString();
}

QString partnerStatusLabel(const std::optional<ZuvMember>& partner, ConnectionStatus status,
                           PartnerPresence presence)
{
    // Asked before the status, so without a partner this text shows even when offline or expired.
    if (!partner)
        return QStringLiteral("Waiting for your zuv");
    switch (status) {
    case ConnectionStatus::online:
        return presenceLabel(presence, partner->displayName);
    case ConnectionStatus::unpaired:
        return QStringLiteral("Not paired");
    case ConnectionStatus::connecting:
        return QStringLiteral("Connecting");
    case ConnectionStatus::offline:
        return QStringLiteral("Offline · sends will queue");
    // Leaves the switch for the text at the end. With no default case, a compiler can warn when a
    // new status is not handled.
    case ConnectionStatus::expired:
        break;
    }
    return QStringLiteral("Sign in again to reconnect");
}

ZuvStatusTone statusTone(ConnectionStatus status, PartnerPresence presence)
{
    switch (status) {
    case ConnectionStatus::unpaired:
    case ConnectionStatus::connecting:
        return ZuvStatusTone::neutral;
    case ConnectionStatus::offline:
    case ConnectionStatus::expired:
        return ZuvStatusTone::attention;
    case ConnectionStatus::online:
        break;
    }
    // Only an open connection makes presence count; a partner who is away or offline is neutral,
    // not a call for attention.
    return presence == PartnerPresence::online ? ZuvStatusTone::ok : ZuvStatusTone::neutral;
}

// Takes off the cost of creations still in the outbox, so the same credits are not spent twice.
// With 10 credits and a cost of 3, two queued creations leave 4; four would give -2, which becomes
// 0.
qint64 spendableCredits(const std::optional<ZuvMember>& currentMember, const QList<BackendAction>& pending)
{
    const qint64 queued = std::count_if(pending.cbegin(), pending.cend(), [](const BackendAction& action) {
        return action.type == BackendActionType::createTemplate;
    });
    const qint64 credits = currentMember ? currentMember->credits : defaultCredits;
    return std::max<qint64>(credits - definitionCost * queued, 0);
}

QList<RorazodovDefinition> sendableDefinitions(const std::optional<RoomSnapshot>& snapshot)
{
    const QList<RorazodovDefinition>& source =
        snapshot ? snapshot->definitions : RorazodovDefinition::defaults();
    QList<RorazodovDefinition> definitions;
    definitions.reserve(source.size());
    for (const RorazodovDefinition& definition : source)
        if (!definition.archivedAt)
            definitions.append(definition);
    // Definitions without a creator come first, and each group runs from newest to oldest. A
    // built-in from day 1 and own ones from days 3 and 5 give built-in, day 5, day 3. Equal times
    // keep their incoming order.
    std::stable_sort(definitions.begin(), definitions.end(),
                     [](const RorazodovDefinition& a, const RorazodovDefinition& b) {
                         const bool aBuiltIn = !a.creatorID;
                         const bool bBuiltIn = !b.creatorID;
                         if (aBuiltIn != bBuiltIn)
                             return aBuiltIn;
                         return a.createdAt > b.createdAt;
                     });
    return definitions;
}

QList<ClassicDefinition> classicDefinitions(const QList<RorazodovDefinition>& sendable,
                                            const std::optional<RoomSnapshot>& snapshot)
{
    QList<ClassicDefinition> classics;
    if (!snapshot || !snapshot->definitionStats || snapshot->definitionStats->isEmpty())
        return classics;
    const QMap<QString, DefinitionStats>& stats = *snapshot->definitionStats;
    for (const RorazodovDefinition& definition : sendable) {
        if (!definition.creatorID)
            continue;
        const auto found = stats.constFind(definition.id);
        // No entry in the statistics counts like zero uses: the partner must have used it at least
        // once.
        if (found == stats.cend() || found->partnerUseCount < 1)
            continue;
        classics.append({definition, found->partnerUseCount});
    }
    // Most used first. The sort is stable, so equal counts keep the order of sendable.
    std::stable_sort(classics.begin(), classics.end(),
                     [](const ClassicDefinition& a, const ClassicDefinition& b) { return a.uses > b.uses; });
    return classics;
}

QList<StickerCatalogItem> unlockedStickers(const QList<StickerCatalogItem>& catalog,
                                           const StickerCollection& collection)
{
    QList<StickerCatalogItem> owned;
    for (const StickerCatalogItem& item : catalog)
        if (collection.inventory.contains(item.id))
            owned.append(item);
    std::stable_sort(owned.begin(), owned.end(),
                     [](const StickerCatalogItem& a, const StickerCatalogItem& b) {
                         // Relies on the numeric order of the rarity values, highest first;
                         // reordering the enum would reorder this list.
                         if (a.rarity != b.rarity)
                             return static_cast<int>(a.rarity) > static_cast<int>(b.rarity);
                         // Normalised first, so an accented letter written as one character or as
                         // letter plus accent sorts the same.
                         return compareCodePoints(a.title.normalized(QString::NormalizationForm_C),
                                                  b.title.normalized(QString::NormalizationForm_C)) < 0;
                     });
    return owned;
}

MenuBarAvailability menuBarAvailability(bool hasRoom, bool hasPartner, ConnectionStatus status,
                                        PartnerPresence presence)
{
    // Without a room or a partner the connection does not matter.
    if (!hasRoom || !hasPartner)
        return MenuBarAvailability::unavailable;
    switch (status) {
    case ConnectionStatus::unpaired:
    case ConnectionStatus::expired:
        return MenuBarAvailability::unavailable;
    case ConnectionStatus::connecting:
        return MenuBarAvailability::connecting;
    case ConnectionStatus::offline:
        return MenuBarAvailability::offline;
    case ConnectionStatus::online:
        break;
    }
    switch (presence) {
    case PartnerPresence::online:
        return MenuBarAvailability::online;
    case PartnerPresence::away:
        return MenuBarAvailability::away;
    case PartnerPresence::offline:
        break;
    }
    return MenuBarAvailability::offline;
}

QString menuBarStatusDescription(bool hasRoom, const std::optional<ZuvMember>& partner,
                                 ConnectionStatus status, PartnerPresence presence)
{
    // Asked before the partner, so having no room reads as not paired and not as waiting.
    if (!hasRoom)
        return QStringLiteral("Not paired");
    if (!partner)
        return QStringLiteral("Waiting for your zuv");
    switch (status) {
    case ConnectionStatus::unpaired:
        return QStringLiteral("Not paired");
    case ConnectionStatus::connecting:
        return QStringLiteral("Connecting to ") + partner->displayName;
    case ConnectionStatus::online:
        return presenceLabel(presence, partner->displayName);
    case ConnectionStatus::offline:
        return QStringLiteral("Twinkell is offline — sends will queue");
    case ConnectionStatus::expired:
        break;
    }
    return QStringLiteral("Sign in again on Twinkell");
}

int compareCodePoints(QStringView a, QStringView b)
{
    // Whole code points, not UTF-16 units: U+1F600 starts with the unit D83D and would sort before
    // U+FF5E, although its code point is higher.
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    const auto [l, r] = std::mismatch(left.cbegin(), left.cend(), right.cbegin(), right.cend());
    // The left text ran out first: "ab" against "abc" gives -1, and two equal texts give 0.
    if (l == left.cend())
        return r == right.cend() ? 0 : -1;
    if (r == right.cend())
        return 1;
    return *l < *r ? -1 : 1;
}

} // namespace CoupleDerivation
