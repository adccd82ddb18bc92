#pragma once

#include "domain/indicator/MenuBarIndicatorPolicy.h"
#include "domain/records/BackendMessages.h"
#include "domain/records/RoomRecords.h"
#include "domain/records/StoredState.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The tone of the header's status line.
enum class ZuvStatusTone {
    // Online and the partner is here.
    ok,
    // Unpaired, connecting, or online with the partner away or offline.
    neutral,
    // Offline or expired.
    attention
};

// A custom definition the partner keeps using, with how often.
struct ClassicDefinition
{
    RorazodovDefinition definition;
    qint64 uses = 0;

    bool operator==(const ClassicDefinition&) const = default;
};

// The values the screens and the tray read, as pure functions of the model's state. The model computes them
// afresh on every read; nothing here is cached.
namespace CoupleDerivation {

// Who the partner is called before the room names them.
inline constexpr QStringView unknownPartnerName = u"your zuv";
// Credits assumed while this member is not known yet.
inline constexpr qint64 defaultCredits = 5;
// What one custom definition costs.
inline constexpr qint64 definitionCost = 2;

// The first member whose id is not `ownID`; nothing without a room or an own id.
std::optional<ZuvMember> partner(const std::optional<RoomSnapshot>& snapshot,
                                 const std::optional<QString>& ownID);
// The partner's display name, or "your zuv".
QString partnerName(const std::optional<ZuvMember>& partner);

// The header's status line.
QString partnerStatusLabel(const std::optional<ZuvMember>& partner, ConnectionStatus status,
                           PartnerPresence presence);
ZuvStatusTone statusTone(ConnectionStatus status, PartnerPresence presence);

// Credits left after the creations already queued (2 each), never below 0.
qint64 spendableCredits(const std::optional<ZuvMember>& currentMember, const QList<BackendAction>& pending);

// The send list: the room's definitions (the built-ins without a room) without archived ones, built-ins
// first, then newest first within each group; equal keys keep their order.
QList<RorazodovDefinition> sendableDefinitions(const std::optional<RoomSnapshot>& snapshot);

// Custom definitions of the send list that the partner has used at least once, most used first.
QList<ClassicDefinition> classicDefinitions(const QList<RorazodovDefinition>& sendable,
                                            const std::optional<RoomSnapshot>& snapshot);

// Catalog items this pair owns: rarest first, then by title in code-point order of the composed text.
QList<StickerCatalogItem> unlockedStickers(const QList<StickerCatalogItem>& catalog,
                                           const StickerCollection& collection);

// How the tray draws the partner.
MenuBarAvailability menuBarAvailability(bool hasRoom, bool hasPartner, ConnectionStatus status,
                                        PartnerPresence presence);
// The tray's status line, worded for the tooltip.
QString menuBarStatusDescription(bool hasRoom, const std::optional<ZuvMember>& partner,
                                 ConnectionStatus status, PartnerPresence presence);

// Negative, zero or positive as `a` sorts before, with or after `b` by Unicode code points (not UTF-16
// units).
int compareCodePoints(QStringView a, QStringView b);

} // namespace CoupleDerivation
