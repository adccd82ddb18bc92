// Image bytes for the views, fetched over a real loopback connection from a server that records every request
// and can answer slowly or badly: one download shared by everyone asking at once, the memory cache, a failed
// download that leaves nothing behind, and a pair that changes while a download or an upload is still
// running.
#include "ModelTestKit.h"

#include "CannedHttpServer.h"
#include "TestBackendProcess.h"

#include <QSignalSpy>

namespace {

constexpr int networkWaitMs = 15000;
const QString roomCode = QStringLiteral("ABCD2345");

RorazodovImage pictureNamed(const QString& id)
{
    return {id, QStringLiteral("image/png"), 32, 24, 2048};
}

// What one view was handed; nothing until it was called.
using Delivery = std::shared_ptr<std::optional<std::optional<QByteArray>>>;

Delivery ask(AppModel& model, const RorazodovImage& image, QObject* context)
{
    auto delivery = std::make_shared<std::optional<std::optional<QByteArray>>>();
    model.imageData(image, context, [delivery](std::optional<QByteArray> bytes) { *delivery = bytes; });
    return delivery;
}

} // namespace

class ModelImagesTest : public QObject
{
    Q_OBJECT

    CannedHttpServer server;
    std::unique_ptr<Computer> computer;

    // Downloads of `imageID` the server has seen.
    int downloads(const QString& imageID) const
    {
        const QByteArray path = QStringLiteral("/api/rooms/%1/media/%2").arg(roomCode, imageID).toUtf8();
        int count = 0;
        for (const RecordedRequest& request : server.requests())
            if (request.method == "GET" && request.target == path)
                ++count;
        return count;
    }

    // A paired computer whose room lives on the recording server (its socket cannot connect there, which
    // does not matter to images).
    AppModel& startPaired()
    {
        computer->keychain = BackendCredentials{server.url(),
                                                roomCode,
                                                QStringLiteral("me-account"),
                                                QStringLiteral("me@example.org"),
                                                QStringLiteral("token"),
                                                QDateTime::currentMSecsSinceEpoch() + 3600000};
        return computer->start();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.listen()); }

    void init() { computer = std::make_unique<Computer>(QDateTime::currentDateTimeUtc()); }

    void cleanup() { computer.reset(); }

    void viewsAskingAtOnceShareOneDownload()
    {
        const QByteArray png = TestBackendProcess::pngBytes(32, 24, 2048);
        server.setReply({200, {{"Content-Type", "image/png"}}, png});
        AppModel& model = startPaired();
        const RorazodovImage image = pictureNamed(QStringLiteral("shared"));

        const Delivery first = ask(model, image, this);
        const Delivery second = ask(model, image, this);
        QTRY_VERIFY_WITH_TIMEOUT(first->has_value() && second->has_value(), networkWaitMs);
        QCOMPARE(first->value(), std::optional<QByteArray>(png));
        QCOMPARE(second->value(), std::optional<QByteArray>(png));
        QCOMPARE(downloads(image.id), 1);

        // Later views are served from memory.
        const Delivery later = ask(model, image, this);
        QTRY_VERIFY(later->has_value());
        QCOMPARE(later->value(), std::optional<QByteArray>(png));
        QCOMPARE(downloads(image.id), 1);
    }

    void aFailedDownloadIsTriedAgain()
    {
        server.setReply({500,
                         {{"Content-Type", "application/json"}},
                         R"({"error":{"code":"internal","message":"Broken."}})"});
        AppModel& model = startPaired();
        const RorazodovImage image = pictureNamed(QStringLiteral("flaky"));

        const Delivery failed = ask(model, image, this);
        QTRY_VERIFY_WITH_TIMEOUT(failed->has_value(), networkWaitMs);
        QCOMPARE(failed->value(), std::nullopt);
        QCOMPARE(model.toast(), std::nullopt);

        const QByteArray png = TestBackendProcess::pngBytes(8, 8, 256);
        server.setReply({200, {{"Content-Type", "image/png"}}, png});
        const Delivery retried = ask(model, image, this);
        QTRY_VERIFY_WITH_TIMEOUT(retried->has_value(), networkWaitMs);
        QCOMPARE(retried->value(), std::optional<QByteArray>(png));
        QCOMPARE(downloads(image.id), 2);
    }

    void aDownloadOfAnEarlierPairComesBackEmpty()
    {
        // The server announces more than it sends: the download stays open until it is given up.
        server.setReply({200,
                         {{"Content-Type", "image/png"}},
                         QByteArray(16, 'p'),
                         CannedReply::Framing::declaredLength,
                         4096});
        AppModel& model = startPaired();
        const RorazodovImage image = pictureNamed(QStringLiteral("slow"));
        const Delivery owner = ask(model, image, this);
        const Delivery joiner = ask(model, image, this);
        QTRY_COMPARE_WITH_TIMEOUT(downloads(image.id), 1, networkWaitMs);
        QVERIFY(!owner->has_value());

        // The pair goes while the bytes are on their way.
        BackendEvent deleted;
        deleted.type = BackendEventType::roomDeleted;
        model.handle(deleted);
        QTRY_VERIFY(owner->has_value() && joiner->has_value());
        QCOMPARE(owner->value(), std::nullopt);
        QCOMPARE(joiner->value(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(server.closedConnections() > 0, networkWaitMs);
    }

    void signedOutWithNothingCachedAsksNobody()
    {
        server.setReply({200, {{"Content-Type", "image/png"}}, QByteArray("png")});
        AppModel& model = computer->start();
        const RorazodovImage image = pictureNamed(QStringLiteral("nobody"));
        const Delivery delivery = ask(model, image, this);
        QTRY_VERIFY(delivery->has_value());
        QCOMPARE(delivery->value(), std::nullopt);
        QCOMPARE(downloads(image.id), 0);
    }

    void anUploadCutShortByThePairGoingQueuesNothing()
    {
        TestBackendProcess backend;
        QVERIFY2(startServer(backend), qPrintable(backend.errorString()));
        const TestPair pair = backend.makePair();
        AppModel& model = startConnected(*computer, backend, pair.creator, pair.roomCode);
        computer->timers.advance(3s);

        auto queued = std::make_shared<std::optional<bool>>();
        model.createDefinition(QStringLiteral("a picture"), TestBackendProcess::pngBytes(8, 8, 512),
                               newRequestID(), this, [queued](bool result) { *queued = result; });
        QVERIFY(model.isUploadingImage());
        QSignalSpy toasts(&model, &AppModel::toastChanged);

        // Before the upload can answer, the pair is gone on the server's word.
        BackendEvent deleted;
        deleted.type = BackendEventType::roomDeleted;
        model.handle(deleted);
        QVERIFY(!model.isUploadingImage());
        QTRY_VERIFY_WITH_TIMEOUT(queued->has_value(), networkWaitMs);
        QVERIFY(!**queued);
        QVERIFY(model.state().pendingActions.isEmpty());
        // Only the pair's own toast: the cancelled upload says nothing.
        QCOMPARE(toastText(model), QStringLiteral("Your shared pair was deleted"));
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(backend.receivedFrames(pair.creator.id, QStringLiteral("createTemplate")).size(), 0);
        computer.reset();
        QVERIFY(backend.stop());
    }
};

QTEST_MAIN(ModelImagesTest)
#include "tst_model_images.moc"
