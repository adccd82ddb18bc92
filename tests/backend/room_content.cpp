/*
 * Turns UTF-16 literals into the catalog and prompt lists that RoomEngine reads by rarity, id and
 * day. Both lists are built once, on the first call, and handed out as const references, so
 * pointers and references to their items stay valid while the program runs. The order and contents
 * of the tables carry rules: the engine picks a prompt by its position, and the finish lookup
 * takes the first row that fits.
 */
#include "room_content.h"

namespace twinkell::testbackend {

namespace {

struct FinishStep
{
    qint64 minimumCopies;
    const char16_t* name;
};

// Highest threshold first, because finishForCopies stops at the first row that fits; in ascending
// order the paper row would catch every count from 1 up. The last row also serves as the fallback.
constexpr std::array<FinishStep, 4> finishSteps{{{4, u"gold"}, {3, u"holo"}, {2, u"glossy"}, {1, u"paper"}}};

StickerCatalogItem sticker(const char16_t* id, const char16_t* title, const char16_t* text,
                           const char16_t* emoji, StickerRarity rarity, const char16_t* effect = nullptr)
{
    StickerCatalogItem item;
    item.id = QString::fromUtf16(id);
    item.title = QString::fromUtf16(title);
    item.text = QString::fromUtf16(text);
    item.emoji = QString::fromUtf16(emoji);
    item.rarity = rarity;
    // The asset name is all that follows the first hyphen of the id: "sticker-sleepy-cat" gives
    // "sticker.sleepy-cat". An id without a hyphen would give a bare "sticker.".
    item.assetName = QStringLiteral("sticker.") + item.id.section(QLatin1Char('-'), 1);
    // Without an effect the field keeps its default instead of being set to an empty string.
    if (effect)
        item.effectID = QString::fromUtf16(effect);
    return item;
}

DailyPromptChoice choice(const char16_t* id, const char16_t* text, const char16_t* emoji)
{
    return {QString::fromUtf16(id), QString::fromUtf16(text), QString::fromUtf16(emoji)};
}

} // namespace

QList<QString> roomCapabilities()
{
    return {QStringLiteral("daily-zuv-v1"), QStringLiteral("sticker-collection-v1"),
            QStringLiteral("sticker-display-v1"), QStringLiteral("play-state-version-v1"),
            QStringLiteral("mood-v1")};
}

const QList<StickerCatalogItem>& stickerCatalog()
{
    // RoomEngine::drawSticker chooses a rarity first and then indexes into its stickers, so each
    // rarity needs at least one entry here.
    static const QList<StickerCatalogItem> catalog{
        sticker(u"sticker-sleepy-cat", u"Sleepy Cat", u"naps are a love language", u"\U0001F431",
                StickerRarity::common),
        sticker(u"sticker-toast", u"Happy Toast", u"warm, golden, on your side", u"\U0001F35E",
                StickerRarity::common),
        sticker(u"sticker-cactus", u"Hug Cactus", u"a little prickly, a lot of love", u"\U0001F335",
                StickerRarity::common),
        sticker(u"sticker-tea", u"Cup of Calm", u"steeping in good vibes", u"\U0001F375",
                StickerRarity::common),
        sticker(u"sticker-sock", u"Lost Sock", u"we found each other", u"\U0001F9E6", StickerRarity::common),
        sticker(u"sticker-snail", u"Slow Snail", u"no rush, just us", u"\U0001F40C", StickerRarity::common),
        sticker(u"sticker-cloud", u"Soft Cloud", u"floating through the day", u"\u2601\uFE0F",
                StickerRarity::common),
        sticker(u"sticker-rainbow", u"Pocket Rainbow", u"after every storm", u"\U0001F308",
                StickerRarity::rare, u"shimmer"),
        sticker(u"sticker-moon", u"Night Moon", u"goodnight, zuv", u"\U0001F319", StickerRarity::rare),
        sticker(u"sticker-octopus", u"Octo Hug", u"eight arms for you", u"\U0001F419", StickerRarity::rare),
        sticker(u"sticker-dragon", u"Cuddle Dragon", u"guards your heart", u"\U0001F409",
                StickerRarity::legendary, u"ember"),
        sticker(u"sticker-comet", u"Wish Comet", u"make it count", u"\u2604\uFE0F", StickerRarity::legendary,
                u"stardust"),
    };
    return catalog;
}

const QList<DailyPrompt>& dailyPrompts()
{
    // The day number modulo the list size selects the prompt, so adding or reordering entries
    // changes which question a given day gets. Choice ids must differ between prompts: answerDaily
    // recognises an answer to an earlier question by its id not being among today's choices.
    static const QList<DailyPrompt> prompts{
        {QStringLiteral("daily-dinner"),
         QStringLiteral("Pick tonight's dinner vibe"),
         {choice(u"dinner-pizza", u"Pizza on the couch", u"\U0001F355"),
          choice(u"dinner-noodles", u"Big bowl of noodles", u"\U0001F35C"),
          choice(u"dinner-tacos", u"Taco night", u"\U0001F32E"),
          choice(u"dinner-salad", u"Something green", u"\U0001F957")}},
        {QStringLiteral("daily-sunday"),
         QStringLiteral("The perfect lazy Sunday?"),
         {choice(u"sunday-fort", u"Blanket fort", u"\U0001F6CB\uFE0F"),
          choice(u"sunday-walk", u"A long walk", u"\U0001F6B6"),
          choice(u"sunday-movies", u"Movie marathon", u"\U0001F3AC")}},
        {QStringLiteral("daily-superpower"),
         QStringLiteral("Which superpower would help today?"),
         {choice(u"superpower-teleport", u"Teleport to you", u"\U0001F300"),
          choice(u"superpower-invisible", u"Invisibility", u"\U0001F47B"),
          choice(u"superpower-animals", u"Talk to animals", u"\U0001F43E"),
          choice(u"superpower-fly", u"Flying", u"\U0001F54A\uFE0F")}},
        {QStringLiteral("daily-soundtrack"),
         QStringLiteral("What's our soundtrack today?"),
         {choice(u"soundtrack-love", u"A sappy love song", u"\U0001F498"),
          choice(u"soundtrack-lofi", u"Lo-fi beats", u"\U0001F3A7"),
          choice(u"soundtrack-karaoke", u"Loud karaoke", u"\U0001F3A4")}},
    };
    return prompts;
}

QString finishForCopies(qint64 copies)
{
    // With 2 copies the rows for 4 and 3 fail and the row for 2 gives "glossy"; 7 copies stop at
    // once at "gold".
    for (const FinishStep& step : finishSteps) {
        if (copies >= step.minimumCopies)
            return QString::fromUtf16(step.name);
    }
    // Reached only for counts below 1, which get the lowest finish.
    return QString::fromUtf16(finishSteps.back().name);
}

} // namespace twinkell::testbackend
