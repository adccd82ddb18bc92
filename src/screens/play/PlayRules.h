#pragma once

#include "domain/machine/ZuvballMachineStyle.h"
#include "domain/machine/ZuvballStagePose.h"
#include "domain/records/BackendMessages.h"
#include "domain/records/PlayRecords.h"
#include "kit/ZuvColor.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The play section's rules as pure functions: the texts it shows and speaks, the style it reads back, what a
// pull result becomes, the daily card's state and the colours of the collection and the classics.

namespace play_rules {

// "1 capsule ready", "0 capsules ready", "3 capsules ready".
QString capsuleLine(qint64 capsules);
// The hint under the machine.
QString machineHint(qint64 capsules);
// The unlocked counter of the machine card: "4/12".
QString unlockedCounter(qsizetype unlocked, qsizetype catalog);

// The capsules a crank turn may still spend: the collection's count minus the queued pulls, never below 0.
qint64 readyCapsules(qint64 capsules, qint64 queuedPulls);
// A turn may dispense when a capsule is ready and no pull of this computer is pending.
bool canDispense(qint64 readyCapsules, bool pullPending);

// The stage's accessible value and hint.
QString stageValue(qint64 capsules);
QString stageHint(bool canDispense);
// What is spoken when a sticker arrives: "New sticker: rare Moon Pie." or "Duplicate upgraded: Cloud.".
QString arrivalAnnouncement(const ZuvballCelebration& celebration);

// The machine on its way from the pose it showed to a newly published resting pose, `progress` (0 to 1) of
// the way along: every number moves in a straight line (the crank by the shorter way round), and what cannot
// move in between (the dispense) is the resting pose's. The ends are the two poses exactly.
ZuvballStagePose settlingPose(const ZuvballStagePose& from, const ZuvballStagePose& to, double progress);

// The style a stored raw value names; anything else (nothing stored, an unknown or older value) is the
// sticker pet.
ZuvballMachineStyle styleFromRaw(const std::optional<QString>& raw);
QString styleTitle(ZuvballMachineStyle style);
QString styleSymbol(ZuvballMachineStyle style);

// The celebration of a pull result, with the identity the caller gives it.
ZuvballCelebration celebrationFor(const StickerPullResult& pull, const QUuid& id);

// The last-pull row: "New! Moon Pie" or the title alone, and "Holo · Rare".
QString lastPullTitle(const StickerPullResult& pull);
QString lastPullDetail(const StickerPullResult& pull);
// Each word with its first letter in capitals.
QString capitalizedWords(const QString& text);

// A sticker's finish by its copies: Plain, Sparkle, Holographic, Prismatic.
QString finishName(qint64 copies);
// The tint of an owned Zuvdex tile.
AdaptiveColor rarityColor(StickerRarity rarity);
// The colour of a classic's use count: mint, coral or amber by how often, in their shades that read as small
// text on the card.
AdaptiveColor classicCountColor(qint64 uses);

// Which of its three faces the daily card shows, and the choice it shows as the own answer.
enum class DailyCardFace { choosing, waiting, revealed };
DailyCardFace dailyCardFace(const DailyZuvState& daily);
std::optional<DailyPromptChoice> choiceWithID(const DailyPrompt& prompt, const std::optional<QString>& id);
// The waiting line: "Both answers are landing…" or "Waiting for Bo" ("your zuv" without a partner).
QString waitingLine(bool partnerResponded, const std::optional<QString>& partnerName);

// One revealed answer as its chip shows it: the choice, whose it is ("You", the partner's name, or "your
// zuv"), and whether it is this person's own. None when the answer names no choice of the prompt.
struct AnswerChipContent
{
    DailyPromptChoice choice;
    QString label;
    bool isOwn = false;

    bool operator==(const AnswerChipContent&) const = default;
};
std::optional<AnswerChipContent> revealedChip(const DailyPrompt& prompt, const DailyZuvAnswer& answer,
                                              const std::optional<QString>& ownAccountID,
                                              const std::optional<QString>& partnerName);

// How many Zuvdex tiles a row holds, and the pins the cabinet has room for.
inline constexpr int zuvdexColumns = 6;
// How many classics the cabinet lists.
inline constexpr int classicsShown = 4;

} // namespace play_rules
