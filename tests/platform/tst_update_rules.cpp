/*
 * Tests the updater's decisions that need no network: which configuration is accepted, how
 * versions are ordered, how a feed is parsed and its newest item picked, whether a signature
 * holds, and what a download is called. Where a slot has a twin ending in _data, Qt Test runs the
 * twin first to fill a table, then the slot once per row, which fetches its columns by name. The
 * version order decides which feed item is newest, and the feed's own address is the base for
 * relative links in it. The service itself appears once, without a configuration, and has to stay
 * idle.
 */
#include "platform/BundleInfo.h"
#include "platform/updates/Appcast.h"
#include "platform/updates/UpdateConfiguration.h"
#include "platform/updates/UpdateService.h"
#include "platform/updates/UpdateSignature.h"

#include "UpdateTestSupport.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <sodium.h>

// Test columns are stored by meta type, so the optional length of enclosureLength_data needs one
// declared.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// An invalid QVariant leaves its key out of the map altogether, while a value that is present but
// wrong goes in as it is. So QVariant() gives a missing entry, whereas QString() becomes a valid
// variant holding empty text and gives an entry that is there but empty.
QVariantMap dictionary(const QVariant& feed, const QVariant& key)
{
    QVariantMap map;
    if (feed.isValid())
        map.insert(QStringLiteral("SUFeedURL"), feed);
    if (key.isValid())
        map.insert(QStringLiteral("SUPublicEDKey"), key);
    return map;
}

// Folds the ordering to -1, 0 or 1, so that a table can hold it as an int and the swapped
// comparison can be written as the negated number.
int sign(std::strong_ordering order)
{
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

const QString feedURLText = QStringLiteral("https://updates.example.com/linux/appcast.xml");

} // namespace

class UpdateRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // libsodium has to be initialised before its other functions are used. sodium_init() returns 0
    // the first time, 1 if it was done already and -1 on failure, hence the test for >= 0.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    void configuration_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<bool>("accepted");

        // One key for the rows that vary the address, so that a refusal there can only come from
        // the feed.
        const QString key = QStringLiteral("hJq0d1m8mJ9wZ0k4l3cXb1d3gQeQm1a0d8Q5v2y6t8A=");
        QTest::newRow("https feed") << dictionary(feedURLText, key) << true;
        QTest::newRow("scheme in capitals")
            << dictionary(QStringLiteral("HTTPS://updates.example.com/a.xml"), key) << true;
        QTest::newRow("http on localhost")
            << dictionary(QStringLiteral("http://localhost/appcast.xml"), key) << true;
        QTest::newRow("http on localhost with port")
            << dictionary(QStringLiteral("http://localhost:8080/appcast.xml"), key) << true;
        QTest::newRow("http on 127.0.0.1 with port")
            << dictionary(QStringLiteral("http://127.0.0.1:9000/appcast.xml"), key) << true;
        QTest::newRow("loopback host in capitals")
            << dictionary(QStringLiteral("http://LOCALHOST/appcast.xml"), key) << true;
        // The exception for the local machine hangs on the host and not on the scheme, so even ftp
        // is accepted there.
        QTest::newRow("any scheme on loopback")
            << dictionary(QStringLiteral("ftp://127.0.0.1/appcast.xml"), key) << true;
        QTest::newRow("http on another host")
            << dictionary(QStringLiteral("http://updates.example.com/a.xml"), key) << false;
        QTest::newRow("http on another loopback address")
            << dictionary(QStringLiteral("http://127.0.0.2/appcast.xml"), key) << false;
        // The host here is example.com and "localhost" is only its path; a search for the word in
        // the whole address would wrongly accept it.
        QTest::newRow("host-like path on another host")
            << dictionary(QStringLiteral("http://example.com/localhost"), key) << false;
        // Three slashes leave the host empty, so https alone is not enough.
        QTest::newRow("no host") << dictionary(QStringLiteral("https:///appcast.xml"), key) << false;
        QTest::newRow("no scheme") << dictionary(QStringLiteral("updates.example.com/appcast.xml"), key)
                                   << false;
        // The space in the host is what makes this invalid. QUrl's default tolerant parsing would
        // merely percent-encode the one in the path.
        QTest::newRow("not a URL") << dictionary(QStringLiteral("https://exa mple.com/a b"), key) << false;
        QTest::newRow("feed missing") << dictionary(QVariant(), key) << false;
        QTest::newRow("feed not text") << dictionary(QVariant(42), key) << false;
        QTest::newRow("key missing") << dictionary(feedURLText, QVariant()) << false;
        // QVariant::toString() turns a list of one string into that string, so this row would be
        // accepted if the value were converted instead of its type being checked.
        QTest::newRow("key not text") << dictionary(feedURLText, QVariant(QStringList{key})) << false;
        QTest::newRow("key empty") << dictionary(feedURLText, QString()) << false;
        QTest::newRow("key only spaces") << dictionary(feedURLText, QStringLiteral("    ")) << false;
        QTest::newRow("key only white space and newlines")
            << dictionary(feedURLText, QStringLiteral(" \n\t\r\n")) << false;
        // White space around a key is no reason to refuse it; verifyUpdateSignature has to cope
        // with it, as the row "valid, key with white space" of signature_data checks.
        QTest::newRow("key with surrounding spaces")
            << dictionary(feedURLText, QString(QStringLiteral("  ") + key + QStringLiteral(" \n"))) << true;
    }

    void configuration()
    {
        QFETCH(QVariantMap, info);
        QFETCH(bool, accepted);

        const std::optional<UpdateConfiguration> configuration =
            UpdateConfiguration::fromInfoDictionary(info);
        QCOMPARE(configuration.has_value(), accepted);
        // A refused dictionary has no value to look into, and dereferencing the empty optional
        // below would be undefined.
        if (!accepted)
            return;
        QCOMPARE(configuration->feedURL, QUrl(info.value(QStringLiteral("SUFeedURL")).toString()));
        // The key is kept exactly as stored, white space and all.
        QCOMPARE(configuration->publicKey, info.value(QStringLiteral("SUPublicEDKey")).toString());

        // The compiled-in dictionary arrives as JSON; it reads the same.
        const BundleInfo bundle(QJsonObject::fromVariantMap(info));
        // Compares two optionals, so the bundle route must both accept the dictionary and yield
        // the same address and key.
        QCOMPARE(UpdateConfiguration::fromBundle(bundle), configuration);
    }

    void configurationEquality()
    {
        const UpdateConfiguration a{QUrl(feedURLText), QStringLiteral("key")};
        // The extra parentheses keep the preprocessor from taking the comma inside the braces as a
        // separator between macro arguments.
        QCOMPARE(a, (UpdateConfiguration{QUrl(feedURLText), QStringLiteral("key")}));
        // The keys differ by a trailing space alone: equality compares the text as stored,
        // although both might verify the same signatures.
        QVERIFY(a != (UpdateConfiguration{QUrl(feedURLText), QStringLiteral("key ")}));
        QVERIFY(a !=
                (UpdateConfiguration{QUrl(QStringLiteral("https://other.example.com/a.xml")), a.publicKey}));
    }

    // With no configuration both ways of starting a check, the periodic one and the user's, have
    // to be no-ops: no state change, no result signal, and isStarted() still false after
    // startIfNeeded(). The spy is connected before either call, so a result emitted inside the
    // call would be counted.
    void unconfiguredServiceDoesNothing()
    {
        UpdateService service(std::nullopt);
        QSignalSpy finished(&service, &UpdateService::checkFinished);
        QVERIFY(!service.isConfigured());
        service.startIfNeeded();
        service.checkForUpdates();
        QVERIFY(!service.isStarted());
        QCOMPARE(service.state(), UpdateService::State::idle);
        QCOMPARE(finished.count(), 0);
    }

    // The expected number is the sign of left compared with right: -1 when left is older. Versions
    // are compared part by part, numbers by value and text without regard to case, with missing
    // parts read as zero and text after a number marking a pre-release.
    void compareVersions_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("expected");

        // As text "1.10" would come before "1.2"; by number the second parts are 2 and 10, so 1.2
        // is older.
        QTest::newRow("numeric, not textual") << "1.2"
                                              << "1.10" << -1;
        QTest::newRow("missing parts are zero") << "1.2"
                                                << "1.2.0" << 0;
        QTest::newRow("many zero parts") << "1.2.0.0"
                                         << "1.2" << 0;
        QTest::newRow("larger minor") << "1.10"
                                      << "1.9" << 1;
        QTest::newRow("single numbers") << "2"
                                        << "10" << -1;
        QTest::newRow("leading zeros") << "01.002"
                                       << "1.2" << 0;
        QTest::newRow("longer and newer") << "1.2.1"
                                          << "1.2" << 1;
        QTest::newRow("pre-release before release") << "1.2b1"
                                                    << "1.2" << -1;
        QTest::newRow("dashed pre-release before release") << "1.2-rc1"
                                                           << "1.2" << -1;
        // The zero part equals the part missing on the right, so the two are level until "b1",
        // which then makes the left a pre-release of 1.2.
        QTest::newRow("pre-release after zero part") << "1.2.0b1"
                                                     << "1.2" << -1;
        // At the third place text meets a number, and the text ranks lower: 1.2rc1 comes before
        // 1.2, which comes before 1.2.1.
        QTest::newRow("pre-release before next patch") << "1.2rc1"
                                                       << "1.2.1" << -1;
        // Settled at the second part, 2 against 1, before the pre-release text is reached.
        QTest::newRow("pre-release after previous release") << "1.2b1"
                                                            << "1.1.9" << 1;
        QTest::newRow("pre-release text order") << "1.2beta"
                                                << "1.2rc" << -1;
        QTest::newRow("text ignores case") << "1.2RC1"
                                           << "1.2rc1" << 0;
        QTest::newRow("pre-release numbers") << "1.2rc2"
                                             << "1.2rc10" << -1;
        // A dash followed by a number is a later revision of the release, whereas a dash followed
        // by text, as in 1.2-rc1 above, is a pre-release.
        QTest::newRow("revision after release") << "1.2-1"
                                                << "1.2" << 1;
        // Both numbers exceed the largest signed 64-bit value, about 9.22e18, and differ in the
        // last digit alone. Parsing them into a qint64 would fail, and a double would round them
        // to the same value.
        QTest::newRow("numbers beyond 64 bits") << "12345678901234567890"
                                                << "12345678901234567891" << -1;
        // 21 digits against 20: comparing digit by digit from the left would see 1 against 9 and
        // get the order wrong, so the length has to count first.
        QTest::newRow("longer number") << "100000000000000000000"
                                       << "99999999999999999999" << 1;
        QTest::newRow("empty is zero") << ""
                                       << "0" << 0;
        QTest::newRow("anything beats empty") << "0.0.1"
                                              << "" << 1;
    }

    void compareVersions()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, expected);
        // The :: is needed because inside this class the plain name means the test slot, which
        // hides the free function.
        QCOMPARE(sign(::compareVersions(left, right)), expected);
        // The order must be antisymmetric: swapping the sides negates the result, and equal
        // versions stay at 0. Each row thus checks both directions.
        QCOMPARE(sign(::compareVersions(right, left)), -expected);
    }

    // The three lists run in parallel, one entry per item expected to survive parsing. For rows
    // with ok false they are placeholders, since parseAppcast() returns before comparing them.
    void parseAppcast_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<QStringList>("displayVersions");
        QTest::addColumn<QStringList>("urls");

        QTest::newRow("attributes on the enclosure")
            << appcastFeed(
                   "<item><title>1.3</title><enclosure url=\"https://dl.example.com/Twinkell-1.3.tar.gz\" "
                   "sparkle:version=\"130\" sparkle:shortVersionString=\"1.3\" sparkle:edSignature=\"c2ln\" "
                   "length=\"1234\" type=\"application/octet-stream\"/></item>")
            << true << QStringList{"130"} << QStringList{"1.3"}
            << QStringList{"https://dl.example.com/Twinkell-1.3.tar.gz"};
        QTest::newRow("versions as elements, relative address")
            << appcastFeed(
                   "<item><sparkle:version>1.4.0</sparkle:version>"
                   "<sparkle:shortVersionString>1.4</sparkle:shortVersionString>"
                   "<enclosure url=\"files/Twinkell-1.4.tar.gz\" sparkle:edSignature=\"c2ln\"/></item>")
            << true << QStringList{"1.4.0"} << QStringList{"1.4"}
            << QStringList{"https://updates.example.com/linux/files/Twinkell-1.4.tar.gz"};
        // The item has no signature either and is still listed; a missing signature is not a
        // parsing error but is left to the later check of the download.
        QTest::newRow("display version falls back to the version")
            << appcastFeed(
                   "<item><enclosure url=\"https://dl.example.com/a\" sparkle:version=\"2.0\"/></item>")
            << true << QStringList{"2.0"} << QStringList{"2.0"} << QStringList{"https://dl.example.com/a"};
        // Items that cannot be used are dropped without failing the feed: the first has no
        // enclosure, the second no version, the third no address, and the fourth is for another
        // system. Only 2.1 remains, although 9.0 is the higher number.
        QTest::newRow("unusable items skipped")
            << appcastFeed(
                   "<item><title>no enclosure</title></item>"
                   "<item><enclosure url=\"https://dl.example.com/a\"/></item>"
                   "<item><enclosure sparkle:version=\"3.0\"/></item>"
                   "<item><enclosure url=\"https://dl.example.com/setup.exe\" sparkle:version=\"9.0\" "
                   "sparkle:os=\"windows\"/></item>"
                   "<item><enclosure url=\"https://dl.example.com/linux.tar.gz\" sparkle:version=\"2.1\" "
                   "sparkle:os=\"linux\"/></item>")
            << true << QStringList{"2.1"} << QStringList{"2.1"}
            << QStringList{"https://dl.example.com/linux.tar.gz"};
        // The parser does not sort: 1.10 stays second, and picking the newest is left to
        // newestItem.
        QTest::newRow("several items in feed order")
            << appcastFeed(
                   "<item><enclosure url=\"https://dl.example.com/1\" sparkle:version=\"1.0\"/></item>"
                   "<item><enclosure url=\"https://dl.example.com/2\" sparkle:version=\"1.10\"/></item>")
            << true << QStringList{"1.0", "1.10"} << QStringList{"1.0", "1.10"}
            << QStringList{"https://dl.example.com/1", "https://dl.example.com/2"};
        QTest::newRow("empty channel")
            << appcastFeed("") << true << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("not XML") << QByteArray("this is not a feed") << false << QStringList{}
                                 << QStringList{} << QStringList{};
        QTest::newRow("empty document")
            << QByteArray() << false << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("not RSS") << QByteArray("<html><body>Hello</body></html>") << false << QStringList{}
                                 << QStringList{} << QStringList{};
        // The first 150 bytes leave elements open. A feed that breaks off is refused as a whole,
        // not read up to the break.
        QTest::newRow("truncated")
            << appcastFeed(
                   "<item><enclosure url=\"https://dl.example.com/1\" sparkle:version=\"1.0\"/></item>")
                   .left(150)
            << false << QStringList{} << QStringList{} << QStringList{};
        // The rss element declares no namespace for the sparkle prefix, which is an error for a
        // namespace-aware XML reader even though the tags are balanced.
        QTest::newRow("undeclared prefix")
            << QByteArray("<rss><channel><item><enclosure url=\"https://dl.example.com/1\" "
                          "sparkle:version=\"1.0\"/></item></channel></rss>")
            << false << QStringList{} << QStringList{} << QStringList{};
        // Unlike an item without an address, which is skipped, a length that is not a number makes
        // the whole feed fail.
        QTest::newRow("unreadable length")
            << appcastFeed("<item><enclosure url=\"https://dl.example.com/1\" sparkle:version=\"1.0\" "
                           "length=\"lots\"/></item>")
            << false << QStringList{} << QStringList{} << QStringList{};
    }

    void parseAppcast()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, ok);
        QFETCH(QStringList, versions);
        QFETCH(QStringList, displayVersions);
        QFETCH(QStringList, urls);

        const Decoded<Appcast> appcast = ::parseAppcast(document, QUrl(feedURLText));
        QCOMPARE(appcast.ok(), ok);
        // A failed result holds an error and no feed, so the test checks that the error says
        // something and leaves before touching the items.
        if (!ok) {
            QVERIFY(!appcast.error().describe().isEmpty());
            return;
        }
        QStringList gotVersions, gotDisplay, gotURLs;
        for (const AppcastItem& item : appcast->items) {
            gotVersions << item.version;
            gotDisplay << item.displayVersion;
            gotURLs << item.url.toString();
        }
        QCOMPARE(gotVersions, versions);
        QCOMPARE(gotDisplay, displayVersions);
        QCOMPARE(gotURLs, urls);
    }

    void enclosureLength_data()
    {
        // Holds the whole attribute as it is spliced into the tag, not just a number, so that an
        // empty value leaves the attribute out entirely.
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("given") << QByteArray("length=\"1234\"") << std::optional<qint64>(1234);
        QTest::newRow("zero means unknown") << QByteArray("length=\"0\"") << std::optional<qint64>();
        QTest::newRow("absent") << QByteArray() << std::optional<qint64>();
    }

    void enclosureLength()
    {
        QFETCH(QByteArray, length);
        QFETCH(std::optional<qint64>, expected);
        const Decoded<Appcast> appcast = ::parseAppcast(
            appcastFeed("<item><enclosure url=\"https://dl.example.com/1\" sparkle:version=\"1.0\" " +
                        length + "/></item>"),
            QUrl(feedURLText));
        QVERIFY(appcast.ok());
        QCOMPARE(appcast->items.size(), 1);
        QCOMPARE(appcast->items.front().length, expected);
        // Without the attribute the signature is empty text. QCOMPARE treats a null and an empty
        // QString as equal, so either passes.
        QCOMPARE(appcast->items.front().edSignature, QString());
    }

    // 1.10 beats 1.9 by number, 1.10.0 is equal to it and 1.10rc1 is older. The expected pick is
    // therefore the second item, and a feed without items gives no pick at all.
    void newestItem()
    {
        const Decoded<Appcast> appcast = ::parseAppcast(
            appcastFeed(
                "<item><enclosure url=\"https://dl.example.com/a\" sparkle:version=\"1.9\"/></item>"
                "<item><enclosure url=\"https://dl.example.com/b\" sparkle:version=\"1.10\"/></item>"
                "<item><enclosure url=\"https://dl.example.com/c\" sparkle:version=\"1.10.0\"/></item>"
                "<item><enclosure url=\"https://dl.example.com/d\" sparkle:version=\"1.10rc1\"/></item>"),
            QUrl(feedURLText));
        QVERIFY(appcast.ok());
        const std::optional<AppcastItem> newest = ::newestItem(*appcast);
        QVERIFY(newest);
        QCOMPARE(newest->url, QUrl(QStringLiteral("https://dl.example.com/b"))); // the first of equals
        QVERIFY(!::newestItem(Appcast{}));
    }

    // A null signatureOverride means that signedData is really signed; other text is passed on as
    // the signature. keyDecoration is put on both sides of the public key, except for the marker
    // "broken", which swaps the key for another text.
    void signature_data()
    {
        QTest::addColumn<QByteArray>("signedData");
        QTest::addColumn<QByteArray>("checkedData");
        QTest::addColumn<QString>("signatureOverride");
        QTest::addColumn<QString>("keyDecoration");
        QTest::addColumn<int>("expected");

        // QByteArrayLiteral takes the size from the literal itself, so the zero byte in the middle
        // does not end the payload; code that treated the data as a C string would sign less of
        // it.
        const QByteArray payload = QByteArrayLiteral("the update's bytes\x00\x01\x02 and more");
        QTest::newRow("valid") << payload << payload << QString() << QString() << int(SignatureCheck::valid);
        QTest::newRow("valid, key with white space")
            << payload << payload << QString() << QStringLiteral(" \n") << int(SignatureCheck::valid);
        QTest::newRow("empty file signed")
            << QByteArray() << QByteArray() << QString() << QString() << int(SignatureCheck::valid);
        QTest::newRow("other data") << payload << QByteArray(payload + "!") << QString() << QString()
                                    << int(SignatureCheck::invalidSignature);
        // 't' is 0x74 and 'T' is 0x54, so replacing the first letter changes exactly one bit.
        QTest::newRow("one bit flipped") << payload << QByteArray(payload).replace(0, 1, "T") << QString()
                                         << QString() << int(SignatureCheck::invalidSignature);
        QTest::newRow("signature missing") << payload << payload << QStringLiteral("") << QString()
                                           << int(SignatureCheck::malformedSignature);
        // Twelve base64 characters hold at most 9 bytes, while an Ed25519 signature has 64. The
        // length is judged before any verification, hence malformed and not invalid.
        QTest::newRow("signature too short") << payload << payload << QStringLiteral("c2lnbmF0dXJl")
                                             << QString() << int(SignatureCheck::malformedSignature);
        QTest::newRow("signature not base64") << payload << payload << QStringLiteral("!!not base64!!")
                                              << QString() << int(SignatureCheck::malformedSignature);
        QTest::newRow("key not a key") << payload << payload << QString() << QStringLiteral("broken")
                                       << int(SignatureCheck::malformedPublicKey);
    }

    void signature()
    {
        QFETCH(QByteArray, signedData);
        QFETCH(QByteArray, checkedData);
        QFETCH(QString, signatureOverride);
        QFETCH(QString, keyDecoration);
        QFETCH(int, expected);

        const TestSigningKeys keys;
        // isNull() and not isEmpty(): the row "signature missing" passes text that is empty but
        // not null, and it must reach the check as it is instead of being replaced by a real
        // signature.
        const QString signature = signatureOverride.isNull() ? keys.sign(signedData) : signatureOverride;
        QString key = keys.publicKeyBase64();
        // The replacement is valid base64 but, at eight characters with padding, far too short for
        // the 32 bytes of an Ed25519 public key.
        if (keyDecoration == u"broken")
            key = QStringLiteral("c2hvcnQ=");
        else
            key = keyDecoration + key + keyDecoration;
        QCOMPARE(int(verifyUpdateSignature(checkedData, signature, key)), expected);
    }

    // Signature and key are both well formed and simply do not belong together, so the answer must
    // be invalidSignature and neither of the malformed ones.
    void signatureUnderAnotherKey()
    {
        const TestSigningKeys signer;
        const TestSigningKeys other;
        const QByteArray payload("payload");
        QCOMPARE(verifyUpdateSignature(payload, signer.sign(payload), other.publicKeyBase64()),
                 SignatureCheck::invalidSignature);
    }

    // The name is the last segment of the decoded path. Where that is empty or starts with a dot,
    // a name is built from the version instead.
    void downloadFileName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("expected");
        QTest::newRow("last segment") << "https://dl.example.com/v/Twinkell-1.3.tar.gz"
                                      << "1.3"
                                      << "Twinkell-1.3.tar.gz";
        QTest::newRow("query ignored") << "https://dl.example.com/get/pkg.deb?token=abc"
                                       << "1.3"
                                       << "pkg.deb";
        QTest::newRow("folder address") << "https://dl.example.com/v/"
                                        << "1.3"
                                        << "Twinkell-1.3.update";
        // %2E%2E is ".." once decoded, which as a file name would mean the parent of the download
        // folder, so the built name is used.
        QTest::newRow("encoded parent folder") << "https://dl.example.com/v/%2E%2E"
                                               << "1.3"
                                               << "Twinkell-1.3.update";
        // %2F decodes to a slash, and what precedes it is dropped too: "a/b" gives "b", so the
        // name cannot lead into a subfolder.
        QTest::newRow("encoded slash") << "https://dl.example.com/v/a%2Fb"
                                       << "1.3"
                                       << "b";
        QTest::newRow("hidden file") << "https://dl.example.com/.bashrc"
                                     << "1.3"
                                     << "Twinkell-1.3.update";
        // The version comes from the feed and may hold anything. The space and both slashes become
        // underscores while the dots stay, so ".." survives only as part of a longer name.
        QTest::newRow("odd version") << "https://dl.example.com/"
                                     << "1.3 beta/../x"
                                     << "Twinkell-1.3_beta_.._x.update";
    }

    void downloadFileName()
    {
        QFETCH(QString, url);
        QFETCH(QString, version);
        QFETCH(QString, expected);
        QCOMPARE(updateDownloadFileName(QUrl(url), version), expected);
    }
};

// Runs the slots under a QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(UpdateRulesTest)
#include "tst_update_rules.moc"
