/*
 * Runs the update service from feed to verified file against two local HTTP servers, one for the
 * feed and one for the download. serveFeed() completes a feed with the address, signature and
 * length of a fixed payload; the service under test then fetches, compares versions, downloads
 * into a temporary folder and reports through checkFinished. Network replies arrive through the
 * event loop, which waitForResult() runs, whereas delays pass only when a test advances the manual
 * timers. Servers, folder, timers and keys are shared by the tests, so init() clears the folder
 * and resets the file server before each test and row, and requests are counted as differences.
 */
#include "platform/updates/UpdateService.h"

#include "CannedHttpServer.h"
#include "ManualTimers.h"
#include "UpdateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Outcome = UpdateCheckResult::Outcome;

namespace {

// Chosen so that the rows of check_data can sit around it: 1.1.0 is equal, 1.0.9 and 1.1rc2 are
// older, 1.1.5 and 1.2.0 are newer.
const QString runningVersion = QStringLiteral("1.1");
// Serves as the last segment of the address in serveFeed() and as the name expected on disk, since
// the service names the file after the address.
const QString downloadName = QStringLiteral("Twinkell-1.2.0.tar.gz");

// One item; %FILE%, %SIG%, %BADSIG% and %LEN% are filled in by the test.
QByteArray item(const QByteArray& version, const QByteArray& enclosureExtras)
{
    // enclosureExtras ends up inside the enclosure tag, so a row can add a signature, a length,
    // both or neither. The placeholders stay in the text until serveFeed() runs; a row that
    // replaces %FILE% beforehand keeps its own address.
    return "<item><title>Twinkell " + version + "</title><enclosure url=\"%FILE%\" sparkle:version=\"" +
           version + "\" sparkle:shortVersionString=\"" + version + "\" type=\"application/octet-stream\" " +
           enclosureExtras + "/></item>";
}

// Bytes no one could mistake for a feed, large enough to arrive in several reads.
QByteArray updatePayload()
{
    // Decimal multiples of 7919, each closed by a zero byte: "0", "7919", "15838" and so on until
    // at least 307200 bytes are reached. The result is the same on each call, so it can be signed
    // and compared.
    QByteArray payload;
    for (int i = 0; payload.size() < 300 * 1024; ++i)
        payload += QByteArray::number(i * 7919) + '\0';
    return payload;
}

} // namespace

class UpdateServiceTest : public QObject
{
    Q_OBJECT

private:
    // A single key pair for the whole run: serveFeed() signs with it and configuration() hands its
    // public half to the service.
    TestSigningKeys m_keys;
    QByteArray m_payload = updatePayload();
    QTemporaryDir m_downloads;
    CannedHttpServer m_feedServer;
    CannedHttpServer m_fileServer;
    // The services hold a pointer to these timers, so the fixture has to outlive them; each test
    // keeps its service as a local variable.
    ManualTimers m_timers;

    // Fills the structure directly, without the acceptance rules of fromInfoDictionary().
    UpdateConfiguration configuration() const
    {
        return {m_feedServer.url(QStringLiteral("/appcast.xml")), m_keys.publicKeyBase64()};
    }

    // Fields not set here keep their defaults, among them the download limit and the delay of the
    // first check. Tests that need other values change their own copy.
    UpdateService::Options options()
    {
        UpdateService::Options options;
        options.currentVersion = runningVersion;
        options.downloadFolder = m_downloads.path();
        options.timers = &m_timers;
        return options;
    }

    // The body is taken by value because replace() edits it in place. A placeholder that does not
    // occur is simply not replaced, so malformed and empty feeds pass through unchanged.
    void serveFeed(int status, QByteArray body)
    {
        body.replace("%FILE%", m_fileServer.url(QStringLiteral("/downloads/") + downloadName).toEncoded());
        body.replace("%SIG%", m_keys.sign(m_payload).toLatin1());
        // Made with the right key over different bytes: a well-formed signature that fails on the
        // payload. The order of the replacements does not matter, as "%SIG%" does not occur inside
        // "%BADSIG%".
        body.replace("%BADSIG%", m_keys.sign(m_payload + "tampered").toLatin1());
        body.replace("%LEN%", QByteArray::number(m_payload.size()));
        m_feedServer.setReply({status, {{"Content-Type", "application/rss+xml"}}, body});
    }

    QStringList downloadedFiles() const
    {
        // Hidden files are included so that a leftover under a dot name is noticed too.
        // entryList() sorts by name by default, which the comparison with a fixed list in check()
        // relies on.
        return QDir(m_downloads.path()).entryList(QDir::Files | QDir::Hidden);
    }

    // Call this before control returns to the event loop after starting a check: the spy is
    // connected only here and would miss a result already delivered. A timeout comes back as a
    // failed result with its own reason, because QVERIFY cannot be used in a function that returns
    // a value.
    static UpdateCheckResult waitForResult(UpdateService& service)
    {
        QSignalSpy finished(&service, &UpdateService::checkFinished);
        if (!finished.wait(10000))
            return {Outcome::failed, false, {}, {}, QStringLiteral("no result within 10 s")};
        return finished.takeFirst().at(0).value<UpdateCheckResult>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QSignalSpy stores signal arguments as QVariant, so the result type has to be known to
        // the meta-type system before the first spy on checkFinished.
        qRegisterMetaType<UpdateCheckResult>();
        QVERIFY(m_downloads.isValid());
        QVERIFY(m_feedServer.listen());
        QVERIFY(m_fileServer.listen());
    }

    // The cache folder is named once for the application: the organization and the application are both
    // "Twinkell", and the standard cache location names both.
    void downloadsGoToTheApplicationsCacheFolder()
    {
        const QString organization = QCoreApplication::organizationName();
        const QString application = QCoreApplication::applicationName();
        QCoreApplication::setOrganizationName(QStringLiteral("Twinkell"));
        QCoreApplication::setApplicationName(QStringLiteral("Twinkell"));
        const UpdateService updates(std::nullopt);
        // The names are put back before the comparison, since a failing QCOMPARE returns from the
        // test at once and would leave them changed for the others. It follows that the service
        // must settle its folder while it is constructed.
        QCoreApplication::setOrganizationName(organization);
        QCoreApplication::setApplicationName(application);
        QCOMPARE(updates.downloadFolder(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                     QStringLiteral("/Twinkell/updates"));
    }

    // Qt Test calls this before each test function and each data row. Removing the record along
    // with the download matters: otherwise a row could reuse the file verified by an earlier one
    // and its request count would be off.
    void init()
    {
        for (const QString& name : downloadedFiles())
            QVERIFY(QFile::remove(m_downloads.filePath(name)));
        // Undoes the error reply that check() sets for rows whose fileStatus is not 200.
        m_fileServer.setReply({200, {}, m_payload});
    }

    void check_data()
    {
        QTest::addColumn<int>("feedStatus");
        QTest::addColumn<QByteArray>("feedBody");
        QTest::addColumn<int>("fileStatus");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("expectedVersion");
        // Counts requests at the file server, not files kept: a download that is fetched and then
        // rejected still counts as 1.
        QTest::addColumn<int>("expectedDownloads");

        QTest::newRow("newer version, signed")
            << 200 << appcastFeed(item("1.2.0", "sparkle:edSignature=\"%SIG%\"")) << 200
            << int(Outcome::updateAvailable) << "1.2.0" << 1;
        QTest::newRow("newer version, signed, length given")
            << 200 << appcastFeed(item("1.2.0", "sparkle:edSignature=\"%SIG%\" length=\"%LEN%\"")) << 200
            << int(Outcome::updateAvailable) << "1.2.0" << 1;
        // The two older items carry bad signatures, so picking either one would end in a failure,
        // and trying them in turn would show up as extra requests.
        QTest::newRow("newest of several") << 200
                                           << appcastFeed(item("1.1.5", "sparkle:edSignature=\"%BADSIG%\"") +
                                                          item("1.2.0", "sparkle:edSignature=\"%SIG%\"") +
                                                          item("1.0", "sparkle:edSignature=\"%BADSIG%\""))
                                           << 200 << int(Outcome::updateAvailable) << "1.2.0" << 1;
        // The signature covers the file's bytes, so the file has to be fetched once before it can
        // be rejected.
        QTest::newRow("bad signature")
            << 200 << appcastFeed(item("1.2.0", "sparkle:edSignature=\"%BADSIG%\"")) << 200
            << int(Outcome::failed) << "" << 1;
        QTest::newRow("no signature")
            << 200 << appcastFeed(item("1.2.0", "")) << 200 << int(Outcome::failed) << "" << 1;
        QTest::newRow("same version") << 200 << appcastFeed(item("1.1.0", "sparkle:edSignature=\"%SIG%\""))
                                      << 200 << int(Outcome::upToDate) << "" << 0;
        QTest::newRow("older version") << 200 << appcastFeed(item("1.0.9", "sparkle:edSignature=\"%SIG%\""))
                                       << 200 << int(Outcome::upToDate) << "" << 0;
        QTest::newRow("pre-release of the running version")
            << 200 << appcastFeed(item("1.1rc2", "sparkle:edSignature=\"%SIG%\"")) << 200
            << int(Outcome::upToDate) << "" << 0;
        // A feed that is valid but lists nothing means there is nothing newer, not that the check
        // failed.
        QTest::newRow("empty feed") << 200 << appcastFeed("") << 200 << int(Outcome::upToDate) << "" << 0;
        QTest::newRow("malformed feed")
            << 200 << QByteArray("<rss><channel><item>") << 200 << int(Outcome::failed) << "" << 0;
        QTest::newRow("not a feed") << 200 << QByteArray("<!doctype html><p>Moved</p>") << 200
                                    << int(Outcome::failed) << "" << 0;
        QTest::newRow("feed missing")
            << 404 << QByteArray("not here") << 200 << int(Outcome::failed) << "" << 0;
        // The body is a perfectly good feed offering 1.2.0; the status alone must make the check
        // fail.
        QTest::newRow("feed server error")
            << 500 << appcastFeed(item("1.2.0", "sparkle:edSignature=\"%SIG%\"")) << 200
            << int(Outcome::failed) << "" << 0;
        // The row puts in its own address before serveFeed() looks for %FILE%. The signature would
        // fit the payload, so the failure has to come from the address, and the test's file server
        // sees no request.
        QTest::newRow("download over plain http elsewhere")
            << 200
            << appcastFeed(item("1.2.0", "sparkle:edSignature=\"%SIG%\"")
                               .replace("%FILE%", "http://downloads.example.com/Twinkell-1.2.0.tar.gz"))
            << 200 << int(Outcome::failed) << "" << 0;
        QTest::newRow("download from a local file")
            << 200
            << appcastFeed(
                   item("1.2.0", "sparkle:edSignature=\"%SIG%\"").replace("%FILE%", "file:///etc/passwd"))
            << 200 << int(Outcome::failed) << "" << 0;
        QTest::newRow("download missing")
            << 200 << appcastFeed(item("1.2.0", "sparkle:edSignature=\"%SIG%\"")) << 404
            << int(Outcome::failed) << "" << 1;
        // The signature is right and about 300 KB are served where the feed announced 1000 bytes,
        // so only the length can cause the failure. The next row is the opposite case, with far
        // more announced than arrives.
        QTest::newRow("download longer than announced")
            << 200 << appcastFeed(item("1.2.0", "sparkle:edSignature=\"%SIG%\" length=\"1000\"")) << 200
            << int(Outcome::failed) << "" << 1;
        QTest::newRow("download shorter than announced")
            << 200 << appcastFeed(item("1.2.0", "sparkle:edSignature=\"%SIG%\" length=\"99999999\"")) << 200
            << int(Outcome::failed) << "" << 1;
    }

    void check()
    {
        QFETCH(int, feedStatus);
        QFETCH(QByteArray, feedBody);
        QFETCH(int, fileStatus);
        QFETCH(int, expected);
        QFETCH(QString, expectedVersion);
        QFETCH(int, expectedDownloads);

        serveFeed(feedStatus, feedBody);
        if (fileStatus != 200)
            m_fileServer.setReply({fileStatus, {}, "nothing"});
        // The server's list of requests grows over the whole run, so the row compares sizes before
        // and after.
        const qsizetype downloadsBefore = m_fileServer.requests().size();

        UpdateService service(configuration(), options(), nullptr);
        QSignalSpy available(&service, &UpdateService::updateAvailable);
        QSignalSpy upToDate(&service, &UpdateService::upToDate);
        QSignalSpy failed(&service, &UpdateService::failed);
        service.checkForUpdates();
        // checkForUpdates() changes the state within the call, before the event loop has run and
        // any reply could have arrived.
        QCOMPARE(service.state(), UpdateService::State::checking);
        const UpdateCheckResult result = waitForResult(service);

        QCOMPARE(int(result.outcome), expected);
        // The check was started by checkForUpdates() and not by the timer; periodicChecks() covers
        // the opposite value.
        QVERIFY(result.userInitiated);
        QCOMPARE(service.lastResult(), std::optional<UpdateCheckResult>(result));
        QCOMPARE(m_fileServer.requests().size() - downloadsBefore, expectedDownloads);
        switch (result.outcome) {
        case Outcome::updateAvailable: {
            QCOMPARE(service.state(), UpdateService::State::updateAvailable);
            QCOMPARE(result.version, expectedVersion);
            QCOMPARE(result.filePath, m_downloads.filePath(downloadName));
            QFile file(result.filePath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll() == m_payload);
            // The download, and the record that keeps it across restarts.
            QCOMPARE(downloadedFiles(),
                     (QStringList{downloadName, UpdateService::verifiedRecordName.toString()}));
            // The signal carries the version first and the file path second, and both must agree
            // with the result passed to checkFinished.
            QCOMPARE(available.count(), 1);
            QCOMPARE(available.front().at(0).toString(), expectedVersion);
            QCOMPARE(available.front().at(1).toString(), result.filePath);
            break;
        }
        case Outcome::upToDate:
            QCOMPARE(service.state(), UpdateService::State::upToDate);
            QCOMPARE(upToDate.count(), 1);
            QCOMPARE(downloadedFiles(), QStringList());
            break;
        case Outcome::failed:
            QCOMPARE(service.state(), UpdateService::State::failed);
            QVERIFY(!result.reason.isEmpty());
            QCOMPARE(failed.count(), 1);
            QCOMPARE(failed.front().at(0).toString(), result.reason);
            // Nothing unverified is left behind, not even a partial file.
            QCOMPARE(downloadedFiles(), QStringList());
            break;
        }
    }

    // Beyond the failed outcome that check() covers, the reason has to mention the signature, so a
    // user can tell this from a network error.
    void signatureFailureIsReportedAsSuch()
    {
        serveFeed(200, appcastFeed(item("1.2.0", "sparkle:edSignature=\"%BADSIG%\"")));
        UpdateService service(configuration(), options(), nullptr);
        service.checkForUpdates();
        const UpdateCheckResult result = waitForResult(service);
        QCOMPARE(result.outcome, Outcome::failed);
        QVERIFY2(result.reason.contains(QStringLiteral("signature")), qPrintable(result.reason));
    }

    void unusableKeyFails()
    {
        serveFeed(200, appcastFeed(item("1.2.0", "sparkle:edSignature=\"%SIG%\"")));
        // The key is text but no usable key. The service still counts as configured, because that
        // depends on having a configuration; the key is found wanting only during the check, and
        // whatever was downloaded by then must be gone.
        UpdateService service(UpdateConfiguration{configuration().feedURL, QStringLiteral("not a key")},
                              options(), nullptr);
        QVERIFY(service.isConfigured());
        service.checkForUpdates();
        const UpdateCheckResult result = waitForResult(service);
        QCOMPARE(result.outcome, Outcome::failed);
        QVERIFY2(result.reason.contains(QStringLiteral("key")), qPrintable(result.reason));
        QCOMPARE(downloadedFiles(), QStringList());
    }

    void downloadLimitWithoutAnnouncedLength()
    {
        serveFeed(200, appcastFeed(item("1.2.0", "sparkle:edSignature=\"%SIG%\"")));
        UpdateService::Options limited = options();
        // The feed announces no length and the signature is right, so this limit is what has to
        // stop the payload of over 300 KB. The folder must be empty afterwards, without the part
        // already received.
        limited.maximumDownloadBytes = 4096;
        UpdateService service(configuration(), limited, nullptr);
        service.checkForUpdates();
        const UpdateCheckResult result = waitForResult(service);
        QCOMPARE(result.outcome, Outcome::failed);
        QCOMPARE(downloadedFiles(), QStringList());
    }

    void periodicChecks()
    {
        serveFeed(200, appcastFeed(item("1.0", "sparkle:edSignature=\"%SIG%\"")));
        UpdateService::Options periodic = options();
        periodic.firstCheckDelay = 30s;
        UpdateService service(configuration(), periodic, nullptr);
        const qsizetype feedRequests = m_feedServer.requests().size();

        QVERIFY(!service.isStarted());
        service.startIfNeeded();
        // The second call must not arm a second timer, which would show as two entries of 30 s in
        // the pending delays.
        service.startIfNeeded();
        QVERIFY(service.isStarted());
        QCOMPARE(m_timers.pendingDelays(), std::vector<ManualTimers::Duration>{30s});

        // 29 s is one second short of the delay, so nothing may happen yet; the next second
        // completes the 30 s and the check starts inside advance() itself.
        m_timers.advance(29s);
        QCOMPARE(service.state(), UpdateService::State::idle);
        m_timers.advance(1s);
        QCOMPARE(service.state(), UpdateService::State::checking);
        UpdateCheckResult result = waitForResult(service);
        QCOMPARE(result.outcome, Outcome::upToDate);
        QVERIFY(!result.userInitiated);
        QCOMPARE(m_feedServer.requests().size() - feedRequests, 1);
        // After the first check the next one is due in 24 h, not after the short first delay. The
        // interval is not set by this test, so it is the service's default.
        QCOMPARE(m_timers.pendingDelays(), std::vector<ManualTimers::Duration>{24h});

        // Shows that the timer is armed again after each check: the second one makes exactly one
        // more feed request and leaves one delay of 24 h pending.
        m_timers.advance(24h);
        result = waitForResult(service);
        QCOMPARE(result.outcome, Outcome::upToDate);
        QCOMPARE(m_feedServer.requests().size() - feedRequests, 2);
        QCOMPARE(m_timers.pendingDelays(), std::vector<ManualTimers::Duration>{24h});
    }

    void userCheckJoinsARunningCheck()
    {
        serveFeed(200, appcastFeed(item("1.0", "sparkle:edSignature=\"%SIG%\"")));
        UpdateService::Options periodic = options();
        periodic.firstCheckDelay = 1s;
        UpdateService service(configuration(), periodic, nullptr);
        const qsizetype feedRequests = m_feedServer.requests().size();
        service.startIfNeeded();
        m_timers.advance(1s);
        QCOMPARE(service.state(), UpdateService::State::checking);
        // No event loop has run since the timer fired, so the first check is still open. The
        // user's request must join it: one feed request in all, and the single result is marked as
        // user-initiated although the timer started the check.
        service.checkForUpdates();

        QSignalSpy finished(&service, &UpdateService::checkFinished);
        QVERIFY(finished.wait(10000));
        QVERIFY(finished.front().at(0).value<UpdateCheckResult>().userInitiated);
        QCOMPARE(m_feedServer.requests().size() - feedRequests, 1);
        // The user's check neither starts a second periodic timer nor moves the first.
        QCOMPARE(m_timers.pendingDelays(), std::vector<ManualTimers::Duration>{24h});
    }

    void verifiedDownloadIsNotFetchedAgain()
    {
        serveFeed(200, appcastFeed(item("1.2.0", "sparkle:edSignature=\"%SIG%\"")));
        UpdateService service(configuration(), options(), nullptr);
        const qsizetype downloads = m_fileServer.requests().size();
        service.checkForUpdates();
        const UpdateCheckResult first = waitForResult(service);
        QCOMPARE(first.outcome, Outcome::updateAvailable);
        service.checkForUpdates();
        const UpdateCheckResult second = waitForResult(service);
        // The whole result has to match, file path included, so the second check answers with the
        // file already verified. It may ask for the feed again but not for the download.
        QCOMPARE(second, first);
        QCOMPARE(m_fileServer.requests().size() - downloads, 1);

        // Once the file is gone, the next check fetches it again.
        QVERIFY(QFile::remove(first.filePath));
        service.checkForUpdates();
        QCOMPARE(waitForResult(service), first);
        QCOMPARE(m_fileServer.requests().size() - downloads, 2);
    }
};

// No display is needed, but the QCoreApplication made here is: its event loop carries the network
// traffic of the service and of both servers.
QTEST_GUILESS_MAIN(UpdateServiceTest)
#include "tst_update_service.moc"
