// The daily question card on two computers against the loopback backend, answered by clicks: both see the
// choices, Ada's answer is tucked away and waits for Bo, Bo sees that she answered, and once both have
// answered both cards read "REVEALED" with both answers labelled for whoever looks, and the room's capsule
// shows on both machines.
#include "PlayTestKit.h"

#include "screens/play/DailyCard.h"

#include <QAccessible>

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
    }

    // Read as a screen reader reads it: the page's and the cards' titles are headings, the other texts are
    // lines of text (no nameless filler), and a choice is heard inside a group named by its question.
    void theTextsAreHeadingsAndLabelsAndAChoiceIsHeardWithItsQuestion()
    {
        QWidget* root = adaScreen->root.get();
        const auto accessible = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); };
        QCOMPARE(accessible(adaScreen->find(QStringLiteral("playTitle")))->role(), QAccessible::Heading);
        QCOMPARE(accessible(adaScreen->find(QStringLiteral("playTitle")))->text(QAccessible::Name),
                 QStringLiteral("Daily Zuv"));
        QCOMPARE(accessible(adaScreen->find(QStringLiteral("dailyQuestion")))->role(),
                 QAccessible::StaticText);
        QCOMPARE(accessible(adaScreen->find(QStringLiteral("capsuleLine")))->role(), QAccessible::StaticText);
        QStringList headings;
        QStringList unnamedTexts;
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(root))
                continue;
            QAccessibleInterface* node = accessible(widget);
            if (node->role() == QAccessible::Heading)
                headings << node->text(QAccessible::Name);
            const bool text = node->role() == QAccessible::StaticText || node->role() == QAccessible::Heading;
            if (text && node->text(QAccessible::Name).isEmpty())
                unnamedTexts << widget->objectName();
        }
        for (const QString& heading : {QStringLiteral("Daily Zuv"), QStringLiteral("Today's question"),
                                       QStringLiteral("Zuvball Machine"), QStringLiteral("Zuvdex")})
            QVERIFY2(headings.contains(heading), qPrintable(headings.join(u", ")));
        QVERIFY2(unnamedTexts.isEmpty(), qPrintable(unnamedTexts.join(u", ")));

        QAccessibleInterface* choice =
            accessible(adaScreen->find(QStringLiteral("dailyChoice-") + prompt.choices.first().id));
        QAccessibleInterface* group = choice->parent();
        QVERIFY(group);
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), prompt.question);
        QVERIFY(group->indexOfChild(choice) >= 0);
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
