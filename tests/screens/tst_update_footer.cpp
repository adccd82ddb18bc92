// "Check for Updates…" in the pair section's footer (pictures at 1x: screens/update-footer-*), against the
// loopback test backend serving an update feed and its download: each outcome of the person's check is said
// under the buttons (up to date; failed, with the reason; ready, with its version and how to install it), a
// check nobody asked for says nothing unless it found an update, and a restart finds the verified download on
// disk instead of fetching it again.
#include "ScreenTestKit.h"

#include "ManualTimers.h"
#include "TestBackendProcess.h"
#include "UpdateTestSupport.h"
#include "platform/updates/UpdateService.h"
#include "screens/pair/UpdateStatus.h"

#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace screentest;

namespace {

// The version each service here is told it runs. A feed item of 1.1 therefore counts as up to date
// and one of 1.2.0 as newer, and the expected texts below spell the same number out.
const QString runningVersion = QStringLiteral("1.1");
const QString feedPath = QStringLiteral("/updates/appcast.xml");
// The last segment is also the name the download gets on disk: the restart test looks for
// twinkell_1.2.0_amd64.deb in the download folder.
const QString downloadPath = QStringLiteral("/updates/twinkell_1.2.0_amd64.deb");

// A feed of one item. The values go into the XML as they are, unescaped, so they must hold no
// quotes or markup. Signature and length must describe the bytes published under the download URL
// for the download to be accepted as that build.
QByteArray feedWith(const QByteArray& version, const QString& downloadURL, const QString& signature,
                    qint64 length)
{
    return appcastFeed("<item><title>Twinkell " + version + "</title><enclosure url=\"" +
                       downloadURL.toUtf8() + "\" sparkle:version=\"" + version +
                       "\" sparkle:shortVersionString=\"" + version + "\" sparkle:edSignature=\"" +
                       signature.toLatin1() + "\" length=\"" + QByteArray::number(length) +
                       "\" type=\"application/octet-stream\"/></item>");
}

} // namespace

// The slots share one backend, one key pair and one download folder, and Qt Test runs them in the
// order they are declared. A test that checks for updates therefore publishes its own feed first,
// replacing what an earlier one left under the same path, and then makes a service and puts a
// screen on it.
class UpdateFooterTest : public QObject
{
    Q_OBJECT

    TestBackendProcess backend;
    // One pair for the whole run: feeds are signed with it and the services get its public half,
    // so a second service still accepts what a first one downloaded.
    TestSigningKeys keys;
    // Its content need not be a real package, since signature and length are computed from these
    // same bytes: 204800 of 'u' and 17 of text, 204817 in all.
    QByteArray payload = QByteArray(200 * 1024, 'u') + "the 1.2.0 package";
    // Lives as long as the test object, so a file one service saved is still there for the next
    // one.
    QTemporaryDir downloads;

    // Path and content type travel in the query, so that the request body is exactly the bytes to
    // be served. Any status but 200 gives false, which callers turn into a failure with QVERIFY.
    bool publish(const QString& path, const QByteArray& body, const QByteArray& type)
    {
        QUrlQuery query{{QStringLiteral("path"), path},
                        {QStringLiteral("contentType"), QString::fromLatin1(type)}};
        return backend
                   .request("POST", QStringLiteral("/control/publish?") + query.toString(QUrl::FullyEncoded),
                            body, QString(), "application/octet-stream")
                   .status == 200;
    }

    // How often the backend has served the file since it was last published. A path that is not
    // listed gives -1, which keeps "never published" apart from "published, fetched 0 times".
    qint64 fetches(const QString& path)
    {
        for (const QJsonValue file :
             backend.inspect(QStringLiteral("published")).value(u"published").toArray())
            if (file.toObject().value(u"path").toString() == path)
                return file.toObject().value(u"fetches").toInteger();
        return -1;
    }

    // A new service on each call; two calls with the same folder stand for the program before and
    // after a restart. The feed's address is resolved against the backend's, so the backend must
    // be running already. An empty folder means the shared one.
    std::unique_ptr<UpdateService> service(TimerFactory* timers = nullptr, const QString& folder = {})
    {
        UpdateService::Options options;
        options.currentVersion = runningVersion;
        options.downloadFolder = folder.isEmpty() ? downloads.path() : folder;
        options.timers = timers;
        return std::make_unique<UpdateService>(
            UpdateConfiguration{backend.serverURL().resolved(QUrl(feedPath)), keys.publicKeyBase64()},
            options, nullptr);
    }

    // The pair section over a signed-out computer, with the footer on the service.
    struct Screen
    {
        // Declared before the view so that it is destroyed after it: the view's context points
        // into this computer's model.
        Computer computer;
        std::unique_ptr<PairView> view;

        // Keeps a pointer to the service, which must outlive the screen. The tests ensure this by
        // declaring the service first, as locals are destroyed in reverse order.
        explicit Screen(UpdateService& updates)
        {
            SectionContext context;
            context.model = &computer.start();
            context.updates = &updates;
            view = std::make_unique<PairView>(context);
            view->resize(popoverSize);
            view->show();
        }

        // Looked up anew on each call, because the line comes and goes with the service's state.
        // Null is a result in itself: the tests read it as "nothing is said".
        QLabel* status() const { return visible<QLabel>(view.get(), QStringLiteral("updateStatus")); }
        // What the footer says whole (it shows two lines at most).
        QString said() const { return status() ? status()->accessibleDescription() : QString(); }
        // False when the button is missing or disabled. A click on a disabled button would do
        // nothing, and the test would then fail much later, on a timeout that hides the cause.
        bool checkByClick() const
        {
            auto* button = visible<QAbstractButton>(view.get(), QStringLiteral("updatesButton"));
            if (!button || !button->isEnabled())
                return false;
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    };

    // Waits up to 15 seconds for the check under way to end. The spy is created here and hears
    // nothing emitted earlier, so call this after starting a check and before its end can have
    // been delivered; otherwise the wait runs out and gives false.
    static bool finishes(UpdateService& updates)
    {
        QSignalSpy finished(&updates, &UpdateService::checkFinished);
        return finished.wait(15000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QSignalSpy can record a signal's argument only if its type is known to the meta-type
        // system.
        qRegisterMetaType<UpdateCheckResult>();
        // A fixed starting look: the failure test compares the line's colour with the light one
        // before it switches to dark.
        setLook(ColorScheme::light);
        QVERIFY(downloads.isValid());
        QVERIFY2(backend.start(), qPrintable(backend.errorString()));
    }

    // Each row gives the service's state, whether the person asked for the check, the last result
    // and the running version, then the line expected from them. The line's flag is true for a
    // failure the person is told about and false for the other lines; an empty optional means that
    // nothing is shown.
    void updateStatusLine_data()
    {
        QTest::addColumn<UpdateStatusInput>("input");
        QTest::addColumn<std::optional<UpdateStatusLine>>("line");
        using State = UpdateService::State;
        using Outcome = UpdateCheckResult::Outcome;
        const QString path = QStringLiteral("/home/ada/.cache/Twinkell/updates/twinkell_1.2.0_amd64.deb");
        // Marked as not asked for by the person, so the "ready" row proves that a found update is
        // announced even then.
        const UpdateCheckResult ready{Outcome::updateAvailable, false, QStringLiteral("1.2.0"), path, {}};
        const UpdateCheckResult upToDate{Outcome::upToDate, true, {}, {}, {}};
        const UpdateCheckResult failed{Outcome::failed, true, {}, {}, QStringLiteral("The feed is gone.")};
        // Takes the result by value: the copy is changed, and the original stays one the person
        // asked for.
        auto scheduled = [](UpdateCheckResult result) {
            result.userInitiated = false;
            return result;
        };
        // A typed empty value. The column's type is std::optional<UpdateStatusLine>, and a bare
        // std::nullopt streamed into the row would not match it.
        const std::optional<UpdateStatusLine> none;
        QTest::newRow("never checked") << UpdateStatusInput{State::idle, false, {}, runningVersion} << none;
        QTest::newRow("the person's check under way")
            << UpdateStatusInput{State::checking, true, {}, runningVersion}
            << std::optional(UpdateStatusLine{QStringLiteral("Checking for updates…"), false});
        // The last result still holds an answer the person did ask for. It must not show through
        // while a check nobody asked for is running.
        QTest::newRow("a scheduled check under way")
            << UpdateStatusInput{State::checking, false, upToDate, runningVersion} << none;
        QTest::newRow("up to date") << UpdateStatusInput{State::upToDate, true, upToDate, runningVersion}
                                    << std::optional(UpdateStatusLine{
                                           QStringLiteral("Twinkell 1.1 is up to date."), false});
        QTest::newRow("up to date, found by a scheduled check")
            << UpdateStatusInput{State::upToDate, false, scheduled(upToDate), runningVersion} << none;
        QTest::newRow("failed") << UpdateStatusInput{State::failed, true, failed, runningVersion}
                                << std::optional(UpdateStatusLine{
                                       QStringLiteral("Could not check for updates. The feed is gone."),
                                       true});
        QTest::newRow("failed in a scheduled check")
            << UpdateStatusInput{State::failed, false, scheduled(failed), runningVersion} << none;
        QTest::newRow("ready, whoever checked")
            << UpdateStatusInput{State::updateAvailable, false, ready, runningVersion}
            << std::optional(UpdateStatusLine{
                   QStringLiteral(
                       "Twinkell 1.2.0 is downloaded and its signature checked. To install it, run: "
                       "sudo apt install ") +
                       path + QStringLiteral(". Then quit Twinkell and start it again."),
                   false});
    }
    void updateStatusLine()
    {
        QFETCH(UpdateStatusInput, input);
        QFETCH(std::optional<UpdateStatusLine>, line);
        // The leading :: is needed: inside the class the plain name means this slot, which hides
        // the free function under test.
        QCOMPARE(::updateStatusLine(input), line);
    }

    // The advice follows the file name's ending: .deb, .AppImage and .tar.gz have their own
    // wording, and any other ending gets the general one. The AppImage row alone asks to quit
    // before starting the new file.
    void installAdvice_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("advice");
        QTest::newRow("Debian package")
            << QStringLiteral("/tmp/u/twinkell_1.2_amd64.deb")
            << QStringLiteral("To install it, run: sudo apt install "
                              "/tmp/u/twinkell_1.2_amd64.deb. Then quit Twinkell and "
                              "start it again.");
        QTest::newRow("AppImage") << QStringLiteral("/tmp/u/Twinkell-1.2.AppImage")
                                  << QStringLiteral(
                                         "To use it, run: chmod +x /tmp/u/Twinkell-1.2.AppImage and "
                                         "start Twinkell from it. Quit this Twinkell first.");
        QTest::newRow("archive") << QStringLiteral("/tmp/u/Twinkell-1.2.tar.gz")
                                 << QStringLiteral(
                                        "To install it, unpack it (tar -xf /tmp/u/Twinkell-1.2.tar.gz) "
                                        "and follow its README. Then quit Twinkell and start it again.");
        // The space and the apostrophe both need quoting. A single-quoted shell string cannot
        // contain an apostrophe, so the quotes are closed, an escaped apostrophe is added and they
        // are opened again: '/home/a b/it' then \' then 's.deb'. The sentence's full stop stays
        // outside the quotes, and the paths in the rows above need none.
        QTest::newRow("a path a shell would split is quoted")
            << QStringLiteral("/home/a b/it's.deb")
            << QStringLiteral(
                   "To install it, run: sudo apt install '/home/a b/it'\\''s.deb'. Then quit Twinkell "
                   "and start it again.");
        QTest::newRow("anything else")
            << QStringLiteral("/tmp/u/Twinkell-1.2.update")
            << QStringLiteral("It is saved as /tmp/u/Twinkell-1.2.update; install it "
                              "the way your system installs software. Then quit "
                              "Twinkell and start it again.");
    }
    void installAdvice()
    {
        QFETCH(QString, path);
        QFETCH(QString, advice);
        QCOMPARE(updateInstallAdvice(path), advice);
    }

    // The feed offers 1.1, the version already running, with a valid signature, so the version
    // alone decides the outcome. The line is followed through the check: absent before the click,
    // "Checking" during it, the answer after it.
    void upToDateIsSaid()
    {
        QVERIFY(publish(feedPath,
                        feedWith("1.1", backend.serverURL().resolved(QUrl(downloadPath)).toString(),
                                 keys.sign(payload), payload.size()),
                        "application/rss+xml"));
        auto updates = service();
        Screen screen(*updates);
        QVERIFY(!screen.status());
        QVERIFY(screen.checkByClick());
        QTRY_VERIFY(screen.status());
        QCOMPARE(screen.status()->text(), QStringLiteral("Checking for updates…"));
        QVERIFY(finishes(*updates));
        QCOMPARE(screen.status()->text(), QStringLiteral("Twinkell 1.1 is up to date."));
    }

    void aClickThatJoinsAScheduledCheckIsAnswered()
    {
        QVERIFY(publish(feedPath,
                        feedWith("1.1", backend.serverURL().resolved(QUrl(downloadPath)).toString(),
                                 keys.sign(payload), payload.size()),
                        "application/rss+xml"));
        ManualTimers timers;
        auto updates = service(&timers);
        Screen screen(*updates);
        updates->startIfNeeded();
        // Time moves here only by this call, so the scheduled check starts without a real wait.
        // The delay is read from default options because service() leaves that option at its
        // default.
        timers.advance(UpdateService::Options{}.firstCheckDelay);
        // The check has to be running before the click; otherwise the click would start one of its
        // own and the joining would go untested.
        QCOMPARE(updates->state(), UpdateService::State::checking);
        // Nobody asked: nothing said.
        QVERIFY(!screen.status());
        QVERIFY(screen.checkByClick());
        QVERIFY(screen.status());
        QCOMPARE(screen.status()->text(), QStringLiteral("Checking for updates…"));
        QVERIFY(finishes(*updates));
        QCOMPARE(screen.status()->text(), QStringLiteral("Twinkell 1.1 is up to date."));
    }

    void aFailureIsSaidWithItsReason()
    {
        // The elements are never closed, so parsing fails although the request itself succeeds.
        QVERIFY(publish(feedPath, "<rss><channel><item>", "application/rss+xml"));
        auto updates = service();
        Screen screen(*updates);
        QVERIFY(screen.checkByClick());
        QVERIFY(finishes(*updates));
        QVERIFY(screen.status());
        const QString said = screen.said();
        // The beginning is compared and the rest left open, so the details that follow in the
        // reason may change.
        QVERIFY2(said.startsWith(QLatin1String("Could not check for updates. The update feed is malformed")),
                 qPrintable(said));
        // In the attention colour, in either look.
        QCOMPARE(screen.status()->palette().color(QPalette::WindowText),
                 ZuvColor::attention.resolve(ColorScheme::light));
        snapshot(screen.view.get(), QStringLiteral("update-footer-failed"));
        // The line is already on screen when the look changes, so its colour has to be worked out
        // again and not kept from when the line first appeared.
        setLook(ColorScheme::dark);
        QCOMPARE(screen.status()->palette().color(QPalette::WindowText),
                 ZuvColor::attention.resolve(ColorScheme::dark));
        setLook(ColorScheme::light);
    }

    // A ready update takes two lines of the footer at most, at the normal text size and at 1.5 times it, so
    // the first page's choice and the sign-up form's button stay in sight above it; its whole text ends the
    // settings page and is the footer line's tooltip.
    void aReadyUpdateLeavesThePagesActionsInSight_data()
    {
        QTest::addColumn<qreal>("textScale");
        QTest::newRow("text 1") << 1.0;
        QTest::newRow("text 1.5") << 1.5;
    }
    void aReadyUpdateLeavesThePagesActionsInSight()
    {
        QFETCH(qreal, textScale);
        QVERIFY(publish(downloadPath, payload, "application/vnd.debian.binary-package"));
        QVERIFY(publish(feedPath,
                        feedWith("1.2.0", backend.serverURL().resolved(QUrl(downloadPath)).toString(),
                                 keys.sign(payload), payload.size()),
                        "application/rss+xml"));
        // Starts from the current appearance so that the text scale is the one thing changed and
        // the look stays as it was.
        SystemAppearance appearance = KitEnvironment::shared().appearance();
        appearance.textScale = textScale;
        KitEnvironment::shared().setAppearance(appearance);
        // Runs on an early return from a failed QVERIFY too, so an enlarged text size never
        // reaches the next test. Being declared before the screen, it acts after the screen is
        // gone.
        const auto restore = qScopeGuard([] {
            SystemAppearance normal = KitEnvironment::shared().appearance();
            normal.textScale = 1;
            KitEnvironment::shared().setAppearance(normal);
        });
        // A folder of its own: the other tests count the downloads into theirs.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        auto updates = service(nullptr, folder.path());
        Screen screen(*updates);
        updates->checkForUpdates();
        QVERIFY(finishes(*updates));
        QCOMPARE(updates->lastResult()->outcome, UpdateCheckResult::Outcome::updateAvailable);
        // Lets pending layout work finish, since the text's elision and the heights below are
        // measured.
        QCoreApplication::processEvents();
        QLabel* status = screen.status();
        QVERIFY(status);
        const QString whole = screen.said();
        QVERIFY(whole.startsWith(QLatin1String("Twinkell 1.2.0 is downloaded")));
        // Two lines, the second cut short.
        QCOMPARE(status->text().count(QLatin1Char('\n')), 1);
        QVERIFY(status->text().endsWith(QChar(0x2026)));
        QVERIFY(status->height() <= 2 * QFontMetrics(status->font()).lineSpacing() + 4);
        QCOMPARE(status->toolTip(), whole);
        // Searched with findChild, which also finds hidden widgets: the label belongs to the
        // settings page, which is not the one open here.
        auto* details = screen.view->findChild<QLabel*>(QStringLiteral("updateDetails"));
        QVERIFY(details);
        QCOMPARE(details->text(), whole);
        QVERIFY(details->wordWrap());

        // Whatever is in sight of its page.
        const auto inSight = [&](const QString& name) {
            auto* control = visible<QWidget>(screen.view.get(), name);
            auto* area = visible<QScrollArea>(screen.view.get(), QStringLiteral("pairContent"));
            if (!control || !area)
                return false;
            const QRect seen(area->viewport()->mapTo(screen.view.get(), QPoint()), area->viewport()->size());
            return seen.contains(QRect(control->mapTo(screen.view.get(), QPoint()), control->size()));
        };
        QVERIFY(inSight(QStringLiteral("chooseCreateAccount")));
        snapshot(screen.view.get(), QStringLiteral("update-footer-ready-text-%1").arg(textScale));
        QVERIFY(click(screen.view.get(), QStringLiteral("chooseCreateAccount")));
        // The form may take a few turns of the event loop to appear. The events processed after it
        // let its layout settle before positions are read.
        QTRY_VERIFY(visible<QWidget>(screen.view.get(), QStringLiteral("accountSubmit")));
        QCoreApplication::processEvents();
        // At the normal size in sight at once; at a larger one the form scrolls, and its button comes into
        // sight as the keyboard reaches it.
        if (textScale == 1.0) {
            QVERIFY(inSight(QStringLiteral("accountSubmit")));
        } else {
            auto* area = visible<QScrollArea>(screen.view.get(), QStringLiteral("pairContent"));
            // With margins of 0 the area scrolls just far enough to show the button.
            area->ensureWidgetVisible(visible<QWidget>(screen.view.get(), QStringLiteral("accountSubmit")), 0,
                                      0);
            QVERIFY(inSight(QStringLiteral("accountSubmit")));
        }
        snapshot(screen.view.get(), QStringLiteral("update-footer-ready-form-text-%1").arg(textScale));
    }

    // Follows one download folder through three checks: a first download, a restart that must
    // reuse it, and a rebuilt package that must replace it. The backend's fetch count tells reuse
    // from a second download, which the footer's text alone could not.
    void aReadyUpdateIsSaidAndNeverFetchedTwice()
    {
        QVERIFY(publish(downloadPath, payload, "application/vnd.debian.binary-package"));
        QVERIFY(publish(feedPath,
                        feedWith("1.2.0", backend.serverURL().resolved(QUrl(downloadPath)).toString(),
                                 keys.sign(payload), payload.size()),
                        "application/rss+xml"));
        const QString file = QDir(downloads.path()).filePath(QStringLiteral("twinkell_1.2.0_amd64.deb"));
        {
            auto updates = service();
            Screen screen(*updates);
            QVERIFY(screen.checkByClick());
            QVERIFY(finishes(*updates));
            QVERIFY(screen.status());
            QCOMPARE(
                screen.said(),
                QStringLiteral("Twinkell 1.2.0 is downloaded and its signature checked. To install it, run: "
                               "sudo apt install ") +
                    file + QStringLiteral(". Then quit Twinkell and start it again."));
            QCOMPARE(fetches(downloadPath), 1);
            snapshot(screen.view.get(), QStringLiteral("update-footer-ready"));
        }

        // After a restart: the same build, with the same signature, is on disk as it was checked.
        auto updates = service();
        Screen screen(*updates);
        QVERIFY(screen.checkByClick());
        QVERIFY(finishes(*updates));
        QCOMPARE(updates->lastResult()->outcome, UpdateCheckResult::Outcome::updateAvailable);
        QCOMPARE(updates->lastResult()->filePath, file);
        QVERIFY(screen.said().startsWith(QLatin1String("Twinkell 1.2.0 is downloaded")));
        // The file has not been published again since the first check, so the count would be 2 had
        // the second service fetched it.
        QCOMPARE(fetches(downloadPath), 1);

        // The feed signs the build anew (a rebuilt package under the same version): fetched again, once.
        const QByteArray rebuilt = payload + " rebuilt";
        QVERIFY(publish(downloadPath, rebuilt, "application/vnd.debian.binary-package"));
        QVERIFY(publish(feedPath,
                        feedWith("1.2.0", backend.serverURL().resolved(QUrl(downloadPath)).toString(),
                                 keys.sign(rebuilt), rebuilt.size()),
                        "application/rss+xml"));
        // The same service checks again, although it already holds a ready update, and must not
        // settle for that earlier result.
        updates->checkForUpdates();
        QVERIFY(finishes(*updates));
        QCOMPARE(updates->lastResult()->outcome, UpdateCheckResult::Outcome::updateAvailable);
        QCOMPARE(fetches(downloadPath), 1); // published anew: counted from the new file
        // The rebuilt package has to take the old one's place under the same name; comparing all
        // the bytes shows that no part of the old file is left.
        QFile downloaded(file);
        QVERIFY(downloaded.open(QIODevice::ReadOnly));
        QCOMPARE(downloaded.readAll(), rebuilt);
    }
};

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(UpdateFooterTest)
#include "tst_update_footer.moc"
