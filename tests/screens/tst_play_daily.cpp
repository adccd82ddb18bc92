// The daily question card on two computers against the loopback backend, answered by clicks: both see the
// choices, Ada's answer is tucked away and waits for Bo, Bo sees that she answered, and once both have
// answered both cards read "REVEALED" with both answers labelled for whoever looks, and the room's capsule
// shows on both machines.
#include "PlayTestKit.h"

#include "screens/play/DailyCard.h"

using namespace playtest;

namespace {

QStringList chipLabels(DailyCard* card)
{
    QStringList labels;
    for (AnswerChip* chip : card->chips())
        labels << chip->content().label + QLatin1Char('=') + chip->content().choice.id;
    return labels;
}

} // namespace

// The pair and both play sections are the test's own members.
class PlayDailyTest : public QObject, PlayPair
{
    Q_OBJECT

    DailyPrompt prompt;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(startPlay(), qPrintable(backend.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->dailyZuv() && bo->model->dailyZuv(), networkWaitMs);
        prompt = ada->model->dailyZuv()->prompt;
        QVERIFY(prompt.choices.size() >= 2);
    }

    void cleanupTestCase() { QVERIFY(stopPlay()); }

    void bothSeeTheChoices()
    {
        for (PlayScreen* screen : {adaScreen.get(), boScreen.get()}) {
            DailyCard* card = screen->view()->dailyCard();
            QVERIFY(card->isVisibleTo(screen->root.get()));
            QCOMPARE(card->face(), play_rules::DailyCardFace::choosing);
            QCOMPARE(card->choiceButtons().size(), prompt.choices.size());
            QVERIFY(!card->showsRevealedTag());
            QCOMPARE(screen->find(QStringLiteral("dailyQuestion"))->accessibleName(), prompt.question);
            for (const DailyPromptChoice& choice : prompt.choices)
                QCOMPARE(screen->find(QStringLiteral("dailyChoice-") + choice.id)->accessibleName(),
                         choice.text);
        }
        snapshot(adaScreen->root.get(), QStringLiteral("play-daily-01-choosing"));
    }

    void adasAnswerWaitsForBo()
    {
        const DailyPromptChoice mine = prompt.choices.first();
        QVERIFY(adaScreen->click(QStringLiteral("dailyChoice-") + mine.id));
        QCOMPARE(toastText(*ada->model), QStringLiteral("Answer tucked away"));
        DailyCard* card = adaScreen->view()->dailyCard();
        QTRY_COMPARE_WITH_TIMEOUT(card->face(), play_rules::DailyCardFace::waiting, networkWaitMs);
        QCOMPARE(card->statusLine(), QStringLiteral("Waiting for Bo"));
        QCOMPARE(chipLabels(card), QStringList{QStringLiteral("You=") + mine.id});
        QVERIFY(!adaScreen->find(QStringLiteral("dailyChoice-") + mine.id));
        // Bo is still choosing; Ada's answer stays sealed.
        QTRY_VERIFY_WITH_TIMEOUT(bo->model->dailyZuv()->partnerResponded, networkWaitMs);
        QCOMPARE(boScreen->view()->dailyCard()->face(), play_rules::DailyCardFace::choosing);
        snapshot(adaScreen->root.get(), QStringLiteral("play-daily-02-waiting"));
    }

    void bothAnswersRevealAndEarnACapsule()
    {
        const DailyPromptChoice mine = prompt.choices.first();
        const DailyPromptChoice his = prompt.choices.last();
        QVERIFY(boScreen->click(QStringLiteral("dailyChoice-") + his.id));
        for (PlayScreen* screen : {adaScreen.get(), boScreen.get()}) {
            DailyCard* card = screen->view()->dailyCard();
            QTRY_COMPARE_WITH_TIMEOUT(card->face(), play_rules::DailyCardFace::revealed, networkWaitMs);
            QVERIFY(card->showsRevealedTag());
            QCOMPARE(card->chips().size(), 2);
            QTRY_COMPARE_WITH_TIMEOUT(screen->view()->capsuleLineText(), QStringLiteral("1 capsule ready"),
                                      networkWaitMs);
            QVERIFY(screen->stage()->inputs().canDispense);
        }
        QStringList adaSees = chipLabels(adaScreen->view()->dailyCard());
        QStringList boSees = chipLabels(boScreen->view()->dailyCard());
        adaSees.sort();
        boSees.sort();
        QCOMPARE(adaSees, (QStringList{QStringLiteral("Bo=") + his.id, QStringLiteral("You=") + mine.id}));
        QCOMPARE(boSees, (QStringList{QStringLiteral("Ada=") + mine.id, QStringLiteral("You=") + his.id}));
        snapshot(adaScreen->root.get(), QStringLiteral("play-daily-03-revealed"));
        // A click after the reveal cannot answer again: the choices are gone.
        QVERIFY(!adaScreen->find(QStringLiteral("dailyChoice-") + his.id));
    }
};

QTEST_MAIN(PlayDailyTest)
#include "tst_play_daily.moc"
