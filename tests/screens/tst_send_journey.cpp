// Two paired computers on the loopback backend, the sender driven as a person would: three tiles clicked into
// the launcher and the plunger dragged with the mouse; the partner receives the three in load order and the
// backend sees exactly three sends; the partner reads the latest and the sender's receipt turns to "Read by";
// a double click on the plunger fires the next one. The steps run in order and build on one another.
#include "SendTestKit.h"

#include "kit/TimeFormat.h"

using namespace sendtest;

namespace {

QStringList field(const QList<QJsonObject>& frames, const char* key)
{
    QStringList values;
    for (const QJsonObject& frame : frames)
        values.append(frame.value(QLatin1String(key)).toString());
    return values;
}

// The definitions of the messages a computer holds from a sender, in the order they arrived.
QStringList arrivedFrom(const AppModel& model, const QString& senderID)
{
    QStringList ids;
    if (model.state().snapshot)
        for (const RorazodovMessage& message : model.state().snapshot->messages)
            if (message.senderID == senderID)
                ids << message.definitionID;
    return ids;
}

} // namespace

// Ada and Bo, their computers and the backend are the test's own members.
class SendJourneyTest : public QObject, ConnectedPair
{
    Q_OBJECT

    FrameTime frames;
    std::unique_ptr<SendScreen> screen;
    QStringList fired;

    QList<QJsonObject> sendFrames()
    {
        return backend.receivedFrames(pair.creator.id, QStringLiteral("send"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        setMotion(false);
        QVERIFY2(startPair(), qPrintable(backend.errorString()));
        screen = std::make_unique<SendScreen>(*ada, frames);
    }

    void cleanupTestCase()
    {
        screen.reset();
        QVERIFY(stopPair());
    }

    void threeLoadedBallsReachThePartnerInLoadOrder()
    {
        LauncherSendView* view = screen->view();
        QVERIFY(view);
        QCOMPARE(view->header()->content().partnerName, QStringLiteral("Bo"));
        QVERIFY(view->header()->content().hasPartner);
        QVERIFY(!view->receipt()->isVisible());

        const QList<RorazodovDefinition> offered = ada->model->definitions();
        QVERIFY(offered.size() >= 4);
        fired = {offered.at(3).id, offered.at(0).id, offered.at(2).id};
        for (const QString& id : fired)
            QVERIFY(screen->clickTile(id));
        // A fourth does not go in.
        QVERIFY(screen->clickTile(offered.at(1).id));
        QCOMPARE(view->loaded().size(), 3);

        // A real drag on the plunger, past the threshold, and let go.
        screen->pullBy(40, frames);
        QCOMPARE(screen->plunger()->pull(), 40.0);
        screen->release(40);
        QVERIFY(view->loaded().isEmpty());
        frames.run(1.0);

        QTRY_COMPARE_WITH_TIMEOUT(sendFrames().size(), 3, networkWaitMs);
        QCOMPARE(field(sendFrames(), "templateID"), fired);
        QTRY_COMPARE_WITH_TIMEOUT(bo->model->unreadMessages().size(), 3, networkWaitMs);
        QCOMPARE(arrivedFrom(*bo->model, pair.creator.id), fired);
        // Every send answered, and still three frames: nothing was sent twice.
        QTRY_VERIFY_WITH_TIMEOUT(ada->model->state().pendingActions.isEmpty(), networkWaitMs);
        QCOMPARE(sendFrames().size(), 3);

        // The receipt shows the latest sent, unread.
        QTRY_VERIFY(view->receipt()->isVisible());
        const std::optional<RorazodovMessage> latest = ada->model->latestSentMessage();
        QVERIFY(latest);
        QCOMPARE(view->receipt()->content().text, latest->text);
        QCOMPARE(view->receipt()->content().line,
                 QStringLiteral("Sent · ") + TimeFormat::shortTime(latest->sentAt, ada->clock));
        QVERIFY(!view->receipt()->content().read);
        screentest::snapshot(screen->root.get(), QStringLiteral("send-journey-sent"));
    }

    void theReceiptTurnsWhenThePartnerReads()
    {
        const std::optional<RorazodovMessage> latest = ada->model->latestSentMessage();
        QVERIFY(latest);
        std::optional<RorazodovMessage> received;
        for (const RorazodovMessage& message : bo->model->recentInbox())
            if (message.id == latest->id)
                received = message;
        QVERIFY(received);
        bo->model->markRead(*received);
        QTRY_COMPARE_WITH_TIMEOUT(backend.receivedFrames(pair.partner.id, QStringLiteral("markRead")).size(),
                                  1, networkWaitMs);

        ReceiptStrip* receipt = screen->view()->receipt();
        QTRY_VERIFY_WITH_TIMEOUT(receipt->content().read, networkWaitMs);
        const std::optional<RorazodovMessage> read = ada->model->latestSentMessage();
        QVERIFY(read && read->readAt);
        QCOMPARE(receipt->content().line,
                 QStringLiteral("Read by Bo · ") + TimeFormat::shortTime(*read->readAt, ada->clock));
        QVERIFY(receipt->accessibleName().endsWith(receipt->content().line));
        QCOMPARE(bo->model->unreadMessages().size(), 2);
        screentest::snapshot(screen->root.get(), QStringLiteral("send-journey-read"));
    }

    void aDoubleClickFires()
    {
        // The tiles just fired stay dimmed for the model's moment; another one loads.
        const QString next = ada->model->definitions().at(1).id;
        QVERIFY(!fired.contains(next));
        // Sent times count whole seconds: a minute later on the server, the next one is the newest for sure.
        QCOMPARE(backend.control(QStringLiteral("clock"), {{QStringLiteral("offsetSeconds"), 60}}).status,
                 200);
        QVERIFY(screen->clickTile(next));
        QTest::mouseDClick(screen->plunger(), Qt::LeftButton, {}, screen->knobCenter());
        QTRY_COMPARE_WITH_TIMEOUT(sendFrames().size(), 4, networkWaitMs);
        QCOMPARE(field(sendFrames(), "templateID").last(), next);
        QTRY_COMPARE_WITH_TIMEOUT(bo->model->unreadMessages().size(), 3, networkWaitMs);
        // The receipt follows the newest, unread again.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->view()->receipt()->content().read, networkWaitMs);
        QCOMPARE(ada->model->latestSentMessage()->definitionID, next);
        QCOMPARE(screen->view()->receipt()->content().text, ada->model->latestSentMessage()->text);
    }
};

QTEST_MAIN(SendJourneyTest)
#include "tst_send_journey.moc"
