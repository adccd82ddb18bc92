/*
 * Derives both answers afresh from the model's current values, keeping nothing between calls.
 */
#include "ZuvCoupleModel.h"

bool partnerIsHere(const ZuvCoupleModel& model)
{
    return model.isSocketOnline() && model.partnerPresence() == PartnerPresence::online;
}

std::optional<QString> mascotEmoji(const ZuvCoupleModel& model)
{
    const std::optional<QString> mascot = model.stickerCollection().mascotStickerID;
    if (!mascot)
        return std::nullopt;
    // A mascot id the catalog lacks ends as nullopt too.
    for (const StickerCatalogItem& item : model.stickerCatalog())
        if (item.id == *mascot)
            return item.emoji;
    return std::nullopt;
}
