// The play section's rules, without widgets: the texts it shows and speaks, the style read back from its raw
// value, the celebration made from a pull, the finishes, the daily card's face, the colours, the capsules a
// turn may spend; and the idle attract loop on the machine's manual clock.
#include "screens/play/PlayRules.h"
#include "screens/play/ZuvballAttractRunner.h"

#include <QTest>

using namespace play_rules;

// QTest keeps the values of a data table by metatype, so the project's own types used as columns
// are declared before any addColumn or QFETCH names them.
Q_DECLARE_METATYPE(ZuvballMachineStyle)
Q_DECLARE_METATYPE(StickerRarity)
Q_DECLARE_METATYPE(play_rules::DailyCardFace)
Q_DECLARE_METATYPE(AdaptiveColor)
using OptionalText = std::optional<QString>;
using OptionalAnswers = std::optional<QList<DailyZuvAnswer>>;
// The aliases give the optionals a plain name for the macros. They are the same types as the
// spelled-out ones, so a row may stream std::optional<QString> into an OptionalText column; a bare
// QString would not match the column's type.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(OptionalAnswers)

namespace {

// Builds a pull whose id follows from its title, so two pulls of "Cloud" are pulls of the same
// sticker, "s-Cloud".
StickerPullResult pullOf(const QString& title, StickerRarity rarity, bool isNew, const QString& finish)
{
    StickerPullResult pull;
    pull.sticker.id = QStringLiteral("s-") + title;
    pull.sticker.title = title;
    pull.sticker.emoji = QStringLiteral("🍩");
    pull.sticker.rarity = rarity;
    pull.isNew = isNew;
    pull.finish = finish;
    // Keeps the count in step with the flag: a new sticker is the first copy, and a duplicate
    // means at least two.
    pull.copies = isNew ? 1 : 2;
    return pull;
}

// A day with two fixed choices, "a" and "b", in that order; revealedChips relies on the order when
// it indexes them. An absent optional and an engaged one holding an empty list are different
// inputs, and dailyCardFaces tests both.
DailyZuvState dailyWith(std::optional<QString> own, std::optional<QList<DailyZuvAnswer>> revealed)
{
    DailyZuvState daily;
    daily.prompt.question = QStringLiteral("Tea or coffee?");
    daily.prompt.choices = {{QStringLiteral("a"), QStringLiteral("Tea"), QStringLiteral("🍵")},
                            {QStringLiteral("b"), QStringLiteral("Coffee"), QStringLiteral("☕")}};
    daily.ownChoiceID = std::move(own);
    daily.revealedAnswers = std::move(revealed);
    return daily;
}

} // namespace

// Each rule is called directly and compared with a literal result. A slot with a _data partner
// runs once for each row that partner adds, and a failure names the row. The object holds no
// state, so the slots depend on no order and a new case usually needs only a new row.
class PlayRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The three texts change at different counts: the line turns singular at exactly 1, while the
    // hint and the spoken value change as soon as there is a capsule to spend.
    void capsuleTexts_data()
    {
        QTest::addColumn<qint64>("capsules");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("value");
        const QString freeHint =
            QStringLiteral("Free spins anytime. Answer the Daily Zuv together to earn a capsule.");
        const QString holdHint = QStringLiteral("Press and hold the machine, then let go.");
        QTest::newRow("none") << qint64(0) << QStringLiteral("0 capsules ready") << freeHint
                              << QStringLiteral("Free spin");
        QTest::newRow("one") << qint64(1) << QStringLiteral("1 capsule ready") << holdHint
                             << QStringLiteral("1 capsule ready");
        QTest::newRow("two") << qint64(2) << QStringLiteral("2 capsules ready") << holdHint
                             << QStringLiteral("2 capsules ready");
        // A negative count is printed as it stands, in the plural, but otherwise counts as having
        // none: -1 gives "-1 capsules ready" with the free-spin hint and value.
        QTest::newRow("negative") << qint64(-1) << QStringLiteral("-1 capsules ready") << freeHint
                                  << QStringLiteral("Free spin");
    }
    void capsuleTexts()
    {
        QFETCH(qint64, capsules);
        QFETCH(QString, line);
        QFETCH(QString, hint);
        QFETCH(QString, value);
        QCOMPARE(capsuleLine(capsules), line);
        QCOMPARE(machineHint(capsules), hint);
        QCOMPARE(stageValue(capsules), value);
    }

    // The flag chooses between a turn that dispenses a sticker and one that only spins the crank.
    // Both texts are spelled out in full, so any rewording has to be made here as well.
    void stageHints()
    {
        QCOMPARE(stageHint(true), QStringLiteral("Press to turn the crank and dispense a sticker."));
        QCOMPARE(stageHint(false),
                 QStringLiteral("Press to spin the crank. Earn capsules with the daily question."));
    }

    // Queued pulls are taken off the capsules held, never going below zero: 2 held with 1 queued
    // leaves 1, and 1 held with 3 queued leaves 0, not -2.
    void capsulesATurnMaySpend_data()
    {
        QTest::addColumn<qint64>("capsules");
        QTest::addColumn<int>("queued");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<qint64>("ready");
        QTest::addColumn<bool>("dispense");
        QTest::newRow("one, nothing queued") << qint64(1) << 0 << false << qint64(1) << true;
        QTest::newRow("one, its pull queued") << qint64(1) << 1 << false << qint64(0) << false;
        QTest::newRow("two, one queued") << qint64(2) << 1 << false << qint64(1) << true;
        // A pending pull leaves the ready count alone and blocks only the dispensing: 3 stay
        // ready, yet the turn may not spend one.
        QTest::newRow("pending pull") << qint64(3) << 0 << true << qint64(3) << false;
        QTest::newRow("more queued than held") << qint64(1) << 3 << false << qint64(0) << false;
        QTest::newRow("none") << qint64(0) << 0 << false << qint64(0) << false;
    }
    void capsulesATurnMaySpend()
    {
        QFETCH(qint64, capsules);
        QFETCH(int, queued);
        QFETCH(bool, pending);
        QFETCH(qint64, ready);
        QFETCH(bool, dispense);
        QCOMPARE(readyCapsules(capsules, queued), ready);
        // canDispense is given the count already reduced by the queue. Given the raw capsules
        // instead, the row with one capsule and its pull queued would spend the same capsule
        // twice.
        QCOMPARE(canDispense(readyCapsules(capsules, queued), pending), dispense);
    }

    // All four combinations of the two flags. Newness picks the opening words, and rarity only
    // puts "rare" before the title, so neither may change the other's part of the sentence.
    void arrivalAnnouncements_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("isRare");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("new common") << true << false << QStringLiteral("New sticker: Moon Pie.");
        QTest::newRow("new rare") << true << true << QStringLiteral("New sticker: rare Moon Pie.");
        QTest::newRow("duplicate") << false << false << QStringLiteral("Duplicate upgraded: Moon Pie.");
        QTest::newRow("rare duplicate")
            << false << true << QStringLiteral("Duplicate upgraded: rare Moon Pie.");
    }
    void arrivalAnnouncements()
    {
        QFETCH(bool, isNew);
        QFETCH(bool, isRare);
        QFETCH(QString, spoken);
        const ZuvballCelebration celebration{QUuid::createUuid(), QStringLiteral("🥧"),
                                             QStringLiteral("Moon Pie"), isNew, isRare};
        QCOMPARE(arrivalAnnouncement(celebration), spoken);
    }

    // A stored value is matched exactly against the raw names of the styles. Nothing stored, or a
    // name no style has, such as "retro", falls back to stickerPet instead of failing.
    void styleFromItsRawValue_data()
    {
        QTest::addColumn<OptionalText>("raw");
        QTest::addColumn<ZuvballMachineStyle>("style");
        QTest::addColumn<QString>("title");
        QTest::newRow("nothing stored")
            << std::optional<QString>() << ZuvballMachineStyle::stickerPet << QStringLiteral("Sticker Pet");
        QTest::newRow("sticker-pet") << std::optional<QString>(QStringLiteral("sticker-pet"))
                                     << ZuvballMachineStyle::stickerPet << QStringLiteral("Sticker Pet");
        QTest::newRow("toy-render") << std::optional<QString>(QStringLiteral("toy-render"))
                                    << ZuvballMachineStyle::toyRender << QStringLiteral("Toy Shop");
        QTest::newRow("neon-jackpot") << std::optional<QString>(QStringLiteral("neon-jackpot"))
                                      << ZuvballMachineStyle::neonJackpot << QStringLiteral("Neon Jackpot");
        QTest::newRow("retro") << std::optional<QString>(QStringLiteral("retro"))
                               << ZuvballMachineStyle::stickerPet << QStringLiteral("Sticker Pet");
        // The match is case-sensitive: "Neon-Jackpot" is not "neon-jackpot", so it takes the
        // fallback as well.
        QTest::newRow("wrong case") << std::optional<QString>(QStringLiteral("Neon-Jackpot"))
                                    << ZuvballMachineStyle::stickerPet << QStringLiteral("Sticker Pet");
        QTest::newRow("empty") << std::optional<QString>(QString()) << ZuvballMachineStyle::stickerPet
                               << QStringLiteral("Sticker Pet");
    }
    void styleFromItsRawValue()
    {
        QFETCH(OptionalText, raw);
        QFETCH(ZuvballMachineStyle, style);
        QFETCH(QString, title);
        QCOMPARE(styleFromRaw(raw), style);
        // The title is taken from the style that was read back, so a fallback shows the name of
        // the style actually used and not the stored text.
        QCOMPARE(styleTitle(styleFromRaw(raw)), title);
    }

    // The symbols are looked up by name elsewhere, so the exact strings matter.
    void styleSymbols()
    {
        QCOMPARE(styleSymbol(ZuvballMachineStyle::stickerPet), QStringLiteral("face.smiling"));
        QCOMPARE(styleSymbol(ZuvballMachineStyle::toyRender), QStringLiteral("gift"));
        QCOMPARE(styleSymbol(ZuvballMachineStyle::neonJackpot), QStringLiteral("sparkles"));
    }

    // isNew is carried over from the pull, while isRare is derived from the rarity: true for rare
    // and for legendary, false for common. The legendary duplicate shows that the two are
    // independent.
    void celebrationOfAPull_data()
    {
        QTest::addColumn<StickerRarity>("rarity");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("isRare");
        QTest::newRow("new common") << StickerRarity::common << true << false;
        QTest::newRow("duplicate common") << StickerRarity::common << false << false;
        QTest::newRow("rare") << StickerRarity::rare << true << true;
        QTest::newRow("legendary duplicate") << StickerRarity::legendary << false << true;
    }
    void celebrationOfAPull()
    {
        QFETCH(StickerRarity, rarity);
        QFETCH(bool, isNew);
        QFETCH(bool, isRare);
        const StickerPullResult pull =
            pullOf(QStringLiteral("Cloud"), rarity, isNew, QStringLiteral("paper"));
        // The caller supplies the id and it comes back unchanged. It also takes part in comparing
        // celebrations: the last check makes a second one from the same pull, and only the id sets
        // the two apart.
        const QUuid id = QUuid::createUuid();
        const ZuvballCelebration celebration = celebrationFor(pull, id);
        QCOMPARE(celebration.id, id);
        QCOMPARE(celebration.emoji, pull.sticker.emoji);
        QCOMPARE(celebration.title, QStringLiteral("Cloud"));
        QCOMPARE(celebration.isNew, isNew);
        QCOMPARE(celebration.isRare, isRare);
        // Every pull is a celebration of its own, even of the same sticker.
        QVERIFY(celebrationFor(pull, QUuid::createUuid()) != celebration);
    }

    // The title gains "New! " for a first copy only. The detail joins finish and rarity with a
    // middle dot, so "gold" and legendary read "Gold · Legendary".
    void lastPullRow_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<StickerRarity>("rarity");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::newRow("new") << true << StickerRarity::common << QStringLiteral("paper")
                             << QStringLiteral("New! Cloud") << QStringLiteral("Paper · Common");
        QTest::newRow("duplicate") << false << StickerRarity::legendary << QStringLiteral("gold")
                                   << QStringLiteral("Cloud") << QStringLiteral("Gold · Legendary");
        // Each word of the finish is capitalised, not just the first: "holo foil" becomes "Holo
        // Foil".
        QTest::newRow("two words") << false << StickerRarity::rare << QStringLiteral("holo foil")
                                   << QStringLiteral("Cloud") << QStringLiteral("Holo Foil · Rare");
    }
    void lastPullRow()
    {
        QFETCH(bool, isNew);
        QFETCH(StickerRarity, rarity);
        QFETCH(QString, finish);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        const StickerPullResult pull = pullOf(QStringLiteral("Cloud"), rarity, isNew, finish);
        QCOMPARE(lastPullTitle(pull), title);
        QCOMPARE(lastPullDetail(pull), detail);
    }

    // The finish climbs one step with each copy from 1 to 4 and then stays: 9 copies are still
    // Prismatic. A count of 0 reads as Plain, so a sticker without copies also gets a valid name.
    void finishes_data()
    {
        QTest::addColumn<qint64>("copies");
        QTest::addColumn<QString>("finish");
        QTest::newRow("0") << qint64(0) << QStringLiteral("Plain");
        QTest::newRow("1") << qint64(1) << QStringLiteral("Plain");
        QTest::newRow("2") << qint64(2) << QStringLiteral("Sparkle");
        QTest::newRow("3") << qint64(3) << QStringLiteral("Holographic");
        QTest::newRow("4") << qint64(4) << QStringLiteral("Prismatic");
        QTest::newRow("9") << qint64(9) << QStringLiteral("Prismatic");
    }
    void finishes()
    {
        QFETCH(qint64, copies);
        QFETCH(QString, finish);
        QCOMPARE(finishName(copies), finish);
    }

    // These are the palette's brand colours. classicsColours below expects the readable_text
    // shades instead, so the two sets are not interchangeable.
    void rarityColours()
    {
        QCOMPARE(rarityColor(StickerRarity::common), ZuvPalette::mint);
        QCOMPARE(rarityColor(StickerRarity::rare), ZuvPalette::coral);
        QCOMPARE(rarityColor(StickerRarity::legendary), ZuvPalette::amber);
    }

    // The rows sit on both sides of each threshold: 1 to 4 uses are mint, 5 to 14 coral, and 15 or
    // more amber. Moving a boundary by one breaks a row.
    void classicsColours_data()
    {
        QTest::addColumn<qint64>("uses");
        QTest::addColumn<AdaptiveColor>("colour");
        QTest::newRow("1") << qint64(1) << readable_text::mint;
        QTest::newRow("4") << qint64(4) << readable_text::mint;
        QTest::newRow("5") << qint64(5) << readable_text::coral;
        QTest::newRow("14") << qint64(14) << readable_text::coral;
        QTest::newRow("15") << qint64(15) << readable_text::amber;
        QTest::newRow("200") << qint64(200) << readable_text::amber;
    }
    // The counts are small text: each tier's brand colour in the shade that reads on the card.
    void classicsColours()
    {
        QFETCH(qint64, uses);
        QFETCH(AdaptiveColor, colour);
        QCOMPARE(classicCountColor(uses), colour);
    }

    // Revealed answers are decisive whenever they are present, whatever the own choice is. Without
    // them the card waits if the own choice names one of the prompt's choices, and otherwise asks.
    void dailyCardFaces_data()
    {
        QTest::addColumn<OptionalText>("own");
        QTest::addColumn<OptionalAnswers>("revealed");
        QTest::addColumn<DailyCardFace>("face");
        using Answers = std::optional<QList<DailyZuvAnswer>>;
        QTest::newRow("no answer") << std::optional<QString>() << Answers() << DailyCardFace::choosing;
        QTest::newRow("own answer") << std::optional<QString>(QStringLiteral("b")) << Answers()
                                    << DailyCardFace::waiting;
        // An own choice the prompt does not list, "zz" here, counts as no answer. The card offers
        // the choices again, as it would have no choice to show while waiting.
        QTest::newRow("own answer matches nothing")
            << std::optional<QString>(QStringLiteral("zz")) << Answers() << DailyCardFace::choosing;
        QTest::newRow("revealed") << std::optional<QString>(QStringLiteral("a"))
                                  << Answers(
                                         QList<DailyZuvAnswer>{{QStringLiteral("m1"), QStringLiteral("a")}})
                                  << DailyCardFace::revealed;
        // It is the presence of the list that reveals the card, not its length: an engaged
        // optional with no answers in it still gives the revealed face.
        QTest::newRow("revealed but empty")
            << std::optional<QString>() << Answers(QList<DailyZuvAnswer>{}) << DailyCardFace::revealed;
    }
    void dailyCardFaces()
    {
        QFETCH(OptionalText, own);
        QFETCH(OptionalAnswers, revealed);
        QFETCH(DailyCardFace, face);
        QCOMPARE(dailyCardFace(dailyWith(own, revealed)), face);
    }

    // The flag comes first: once it is set, the line no longer names the partner. Otherwise a
    // missing name is replaced by "your zuv", so the sentence stays whole.
    void waitingLines()
    {
        QCOMPARE(waitingLine(false, QStringLiteral("Bo")), QStringLiteral("Waiting for Bo"));
        QCOMPARE(waitingLine(false, std::nullopt), QStringLiteral("Waiting for your zuv"));
        QCOMPARE(waitingLine(true, QStringLiteral("Bo")), QStringLiteral("Both answers are landing…"));
    }

    // A chip is found by matching the answer's choice id against the prompt and its member id
    // against the signed-in one. The result is an optional, because the first match can fail.
    void revealedChips()
    {
        // Only the prompt is needed, so the day is built with no own choice and no revealed
        // answers; the answers are passed to revealedChip one at a time.
        const DailyPrompt prompt = dailyWith(std::nullopt, std::nullopt).prompt;
        const DailyZuvAnswer mine{QStringLiteral("me"), QStringLiteral("a")};
        const DailyZuvAnswer theirs{QStringLiteral("them"), QStringLiteral("b")};
        const OptionalText me = QStringLiteral("me");
        const OptionalText bo = QStringLiteral("Bo");
        // The member id decides both label and ownership: "me" gives "You" and true, while "them"
        // gives the partner's name and false. The choice is compared too, so a chip showing the
        // wrong answer fails.
        QCOMPARE(revealedChip(prompt, mine, me, bo),
                 (AnswerChipContent{prompt.choices[0], QStringLiteral("You"), true}));
        QCOMPARE(revealedChip(prompt, theirs, me, bo),
                 (AnswerChipContent{prompt.choices[1], QStringLiteral("Bo"), false}));
        // No partner in the room: "your zuv".
        QCOMPARE(revealedChip(prompt, theirs, me, std::nullopt)->label, QStringLiteral("your zuv"));
        // Signed out: every answer is the partner's.
        QCOMPARE(revealedChip(prompt, mine, std::nullopt, bo)->label, QStringLiteral("Bo"));
        // With no signed-in id, not even the answer from "me" may be marked as own; the label and
        // the flag must agree on that.
        QVERIFY(!revealedChip(prompt, mine, std::nullopt, bo)->isOwn);
        // An answer naming no choice shows nothing.
        QVERIFY(!revealedChip(prompt, {QStringLiteral("them"), QStringLiteral("zz")}, me, bo));
    }

    // The counter is unlocked over total, and an empty catalog gives "0/0" without any division.
    // The task key joins three flags with dashes in argument order.
    void counterAndTaskKey()
    {
        QCOMPARE(unlockedCounter(0, 0), QStringLiteral("0/0"));
        QCOMPARE(unlockedCounter(4, 12), QStringLiteral("4/12"));
        // The last argument is a count but enters the key as a flag: 3 becomes "true" and 0
        // becomes "false". The key therefore tells having some from having none and does not spell
        // out the number.
        QCOMPARE(ZuvballAttractRunner::taskKey(true, false, 3), QStringLiteral("true-false-true"));
        QCOMPARE(ZuvballAttractRunner::taskKey(false, true, 0), QStringLiteral("false-true-false"));
    }
};

// Runs on a QCoreApplication, without a GUI application. A case that needs a widget, a pixmap or a
// font cannot be added here; it belongs in a test started with QTEST_MAIN.
QTEST_GUILESS_MAIN(PlayRulesTest)
#include "tst_play_rules.moc"
