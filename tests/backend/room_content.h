#pragma once

#include "domain/records/PlayRecords.h"

#include <QList>
#include <QString>

#include <array>

// The fixed content every room of the test backend is given: the play catalog, the daily questions and the
// protocol features it announces.
namespace twinkell::testbackend {

inline constexpr qint64 roomProtocolVersion = 1;

// The five features the client asks for in its socket query; the backend enables all of them.
QList<QString> roomCapabilities();

// Twelve stickers: seven common, three rare, two legendary.
const QList<StickerCatalogItem>& stickerCatalog();

// The daily questions, one a day in turn (see dailyPromptIndex).
const QList<DailyPrompt>& dailyPrompts();

// Creation credits a custom definition costs (the client holds back the same amount per queued creation).
inline constexpr qint64 definitionCreditCost = 2;
// Credits each member earns when a daily question is revealed.
inline constexpr qint64 revealCreditReward = 1;

// Odds of a pull, in percent by rarity, and the pity rule: after this many pulls in a row without a rare or
// legendary sticker, the next pull is drawn from the rare and legendary stickers only.
struct PullOdds
{
    int commonPercent = 70;
    int rarePercent = 25;
    int legendaryPercent = 5;
    qint64 pityAfterPulls = 9;
};
inline constexpr PullOdds pullOdds{};

// The finish a sticker has at a number of copies: "paper" for the first, then "glossy", "holo" and "gold".
QString finishForCopies(qint64 copies);

} // namespace twinkell::testbackend
