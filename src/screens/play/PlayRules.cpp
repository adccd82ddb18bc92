/*
 * Turns counts, records and stored values into the words, colours, poses and card faces the play
 * page shows. None of the functions keeps state, so a caller such as PlayView passes in what it
 * knows at each refresh. There, the result of readyCapsules feeds capsuleLine, machineHint and
 * canDispense, which keeps the line, the hint and the crank in step. For the daily question,
 * dailyCardFace and revealedChip both look answers up through choiceWithID, so an id that matches
 * no choice counts as no answer in either.
 */
#include "screens/play/PlayRules.h"

#include "domain/json/JsonReader.h"

#include <algorithm>
#include <cmath>

namespace play_rules {

QString capsuleLine(qint64 capsules)
{
    return QString::number(capsules) +
           (capsules == 1 ? QStringLiteral(" capsule") : QStringLiteral(" capsules")) +
           QStringLiteral(" ready");
}

QString machineHint(qint64 capsules)
{
    if (capsules >= 1)
        return QStringLiteral("Press and hold the machine, then let go.");
    return QStringLiteral("Free spins anytime. Answer the Daily Zuv together to earn a capsule.");
}

QString unlockedCounter(qsizetype unlocked, qsizetype catalog)
{
    return QString::number(unlocked) + QLatin1Char('/') + QString::number(catalog);
}

qint64 readyCapsules(qint64 capsules, qint64 queuedPulls)
{
    // The inner max stops a negative queue count from adding capsules: 2 capsules and -1 queued
    // stay 2. The outer one covers more pulls queued than capsules held: 1 and 3 give 0, not -2.
    return std::max<qint64>(0, capsules - std::max<qint64>(0, queuedPulls));
}

ZuvballStagePose settlingPose(const ZuvballStagePose& from, const ZuvballStagePose& to, double progress)
{
    // Written as a negation so that NaN, which fails every comparison, also returns the starting
    // pose instead of spreading into the blended numbers.
    if (!(progress > 0))
        return from;
    if (progress >= 1)
        return to;
    const auto along = [progress](double a, double b) { return a + (b - a) * progress; };
    // Starts from the resting pose, so a field with no line of its own below jumps straight to its
    // final value.
    ZuvballStagePose pose = to;
    // The remainder brings the difference into -180 to 180. From 350 to 10 it is -340, which
    // becomes 20, so halfway is 360 rather than 180. The angle may therefore pass 360 on the way.
    pose.crankAngle = from.crankAngle + std::remainder(to.crankAngle - from.crankAngle, 360.0) * progress;
    pose.crankSpeed = along(from.crankSpeed, to.crankSpeed);
    pose.stirPhase = along(from.stirPhase, to.stirPhase);
    pose.windProgress = along(from.windProgress, to.windProgress);
    pose.windCharge = along(from.windCharge, to.windCharge);
    pose.celebrationPhase = along(from.celebrationPhase, to.celebrationPhase);
    return pose;
}

bool canDispense(qint64 readyCapsules, bool pullPending)
{
    // A pending pull blocks the crank even with capsules to spare, so pulls go out one at a time.
    return readyCapsules >= 1 && !pullPending;
}

QString stageValue(qint64 capsules)
{
    if (capsules < 1)
        return QStringLiteral("Free spin");
    return capsuleLine(capsules);
}

QString stageHint(bool canDispense)
{
    if (canDispense)
        // A tap turns the crank far enough to dispense; a longer hold only winds it harder.
        return QStringLiteral("Press to turn the crank and dispense a sticker.");
    return QStringLiteral("Press to spin the crank. Earn capsules with the daily question.");
}

QString arrivalAnnouncement(const ZuvballCelebration& celebration)
{
    return (celebration.isNew ? QStringLiteral("New sticker") : QStringLiteral("Duplicate upgraded")) +
           QStringLiteral(": ") + (celebration.isRare ? QStringLiteral("rare ") : QString()) +
           celebration.title + QLatin1Char('.');
}

ZuvballMachineStyle styleFromRaw(const std::optional<QString>& raw)
{
    if (!raw)
        return defaultZuvballMachineStyle;
    return json::fromRawValue<ZuvballMachineStyle>(*raw).value_or(defaultZuvballMachineStyle);
}

QString styleTitle(ZuvballMachineStyle style)
{
    switch (style) {
    case ZuvballMachineStyle::stickerPet:
        return QStringLiteral("Sticker Pet");
    case ZuvballMachineStyle::toyRender:
        return QStringLiteral("Toy Shop");
    case ZuvballMachineStyle::neonJackpot:
        return QStringLiteral("Neon Jackpot");
    }
    // Reached only by a value outside the enumerators. With no default label, compilers can warn
    // when a new style lacks a case.
    return {};
}

QString styleSymbol(ZuvballMachineStyle style)
{
    switch (style) {
    case ZuvballMachineStyle::stickerPet:
        return QStringLiteral("face.smiling");
    case ZuvballMachineStyle::toyRender:
        return QStringLiteral("gift");
    case ZuvballMachineStyle::neonJackpot:
        return QStringLiteral("sparkles");
    }
    return {};
}

ZuvballCelebration celebrationFor(const StickerPullResult& pull, const QUuid& id)
{
    // Everything but common counts as rare, so arrivalAnnouncement says "rare" for a legendary
    // sticker too.
    return ZuvballCelebration{id, pull.sticker.emoji, pull.sticker.title, pull.isNew,
                              pull.sticker.rarity != StickerRarity::common};
}

QString lastPullTitle(const StickerPullResult& pull)
{
    return pull.isNew ? QStringLiteral("New! ") + pull.sticker.title : pull.sticker.title;
}

QString capitalizedWords(const QString& text)
{
    // Only white space starts a new word, and later letters keep their case: "semi-holo foil"
    // becomes "Semi-holo Foil".
    QString result = text;
    bool atWordStart = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            atWordStart = true;
        } else {
            if (atWordStart)
                c = c.toUpper();
            atWordStart = false;
        }
    }
    return result;
}

QString lastPullDetail(const StickerPullResult& pull)
{
    // The finish is the pull's own text, not a name from finishName, so the two can word it
    // differently.
    return capitalizedWords(pull.finish) + QStringLiteral(" · ") +
           capitalizedWords(json::rawValue(pull.sticker.rarity));
}

QString finishName(qint64 copies)
{
    // Zero or negative counts also land here; from 4 copies on, the name stays Prismatic.
    if (copies <= 1)
        return QStringLiteral("Plain");
    if (copies == 2)
        return QStringLiteral("Sparkle");
    if (copies == 3)
        return QStringLiteral("Holographic");
    return QStringLiteral("Prismatic");
}

AdaptiveColor rarityColor(StickerRarity rarity)
{
    switch (rarity) {
    case StickerRarity::common:
        return ZuvPalette::mint;
    case StickerRarity::rare:
        return ZuvPalette::coral;
    case StickerRarity::legendary:
        return ZuvPalette::amber;
    }
    return ZuvPalette::mint;
}

AdaptiveColor classicCountColor(qint64 uses)
{
    // The higher threshold must be tested first, or 20 uses would stop at coral. As it stands, 15
    // is amber, 14 and 5 are coral, and 4 is mint.
    if (uses >= 15)
        return readable_text::amber;
    if (uses >= 5)
        return readable_text::coral;
    return readable_text::mint;
}

DailyCardFace dailyCardFace(const DailyZuvState& daily)
{
    // Tested before the own choice, which may still be set after the reveal and would hold the
    // card at waiting.
    if (daily.revealedAnswers)
        return DailyCardFace::revealed;
    if (choiceWithID(daily.prompt, daily.ownChoiceID))
        return DailyCardFace::waiting;
    return DailyCardFace::choosing;
}

std::optional<DailyPromptChoice> choiceWithID(const DailyPrompt& prompt, const std::optional<QString>& id)
{
    if (!id)
        return std::nullopt;
    // The first match wins if ids repeat, and the caller gets a copy that does not depend on the
    // prompt's lifetime.
    for (const DailyPromptChoice& choice : prompt.choices)
        if (choice.id == *id)
            return choice;
    return std::nullopt;
}

QString waitingLine(bool partnerResponded, const std::optional<QString>& partnerName)
{
    if (partnerResponded)
        return QStringLiteral("Both answers are landing…");
    return QStringLiteral("Waiting for ") + partnerName.value_or(QStringLiteral("your zuv"));
}

std::optional<AnswerChipContent> revealedChip(const DailyPrompt& prompt, const DailyZuvAnswer& answer,
                                              const std::optional<QString>& ownAccountID,
                                              const std::optional<QString>& partnerName)
{
    const std::optional<DailyPromptChoice> choice = choiceWithID(prompt, answer.choiceID);
    if (!choice)
        return std::nullopt;
    // Without a known account no answer can be matched as own, so it takes the partner's label
    // below.
    if (ownAccountID && answer.memberID == *ownAccountID)
        return AnswerChipContent{*choice, QStringLiteral("You"), true};
    return AnswerChipContent{*choice, partnerName.value_or(QStringLiteral("your zuv")), false};
}

} // namespace play_rules
