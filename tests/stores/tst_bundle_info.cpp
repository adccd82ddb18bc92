// The compiled-in information dictionary and its one environment override.

#include "platform/BundleInfo.h"

#include <QTest>

// Checks what a BundleInfo answers when it is built from an environment and when it is built from
// a hand-made JSON object, and what the compiled-in dictionary may hold. Expected values are read
// from compiledDictionary() instead of being written out, so the checks do not depend on how the
// build was configured. The environment is passed in as an object, so the process's own variables
// need no changing.
class BundleInfoTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compiledDictionaryHoldsOnlyConfiguredText();
    void environmentReplacesTheBackendAddress_data();
    void environmentReplacesTheBackendAddress();
    void textReadsOnlyText();
};

void BundleInfoTest::compiledDictionaryHoldsOnlyConfiguredText()
{
    const QJsonObject dictionary = BundleInfo::compiledDictionary();
    const QStringList known{QStringLiteral("TwinkellAPIURL"), QStringLiteral("SUFeedURL"),
                            QStringLiteral("SUPublicEDKey")};
    // A missing key passes, even an empty dictionary; a key present with an empty string fails.
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        QVERIFY2(known.contains(it.key()), qPrintable(it.key()));
        QVERIFY(it.value().isString());
        QVERIFY(!it.value().toString().isEmpty());
    }
}

void BundleInfoTest::environmentReplacesTheBackendAddress_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<bool>("replaces");
    QTest::newRow("loopback backend") << QStringLiteral("http://127.0.0.1:4567") << true;
    QTest::newRow("any text; the address rule judges it later")
        << QStringLiteral("http://example.org") << true;
    // A variable that is set but empty counts as no override.
    QTest::newRow("empty") << QString() << false;
}

void BundleInfoTest::environmentReplacesTheBackendAddress()
{
    QFETCH(QString, variable);
    QFETCH(bool, replaces);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TWINKELL_API_URL"), variable);
    const BundleInfo bundle = BundleInfo::main(environment);
    // A missing key reads as an undefined JSON value, so the fallback comparison also works in a
    // build without a backend address.
    if (replaces)
        QCOMPARE(bundle.text(BundleInfo::apiURLKey), variable);
    else
        QCOMPARE(bundle.value(BundleInfo::apiURLKey),
                 BundleInfo::compiledDictionary().value(BundleInfo::apiURLKey));
    // The update keys never come from the environment.
    QCOMPARE(bundle.value(BundleInfo::feedURLKey),
             BundleInfo::compiledDictionary().value(BundleInfo::feedURLKey));
    QCOMPARE(BundleInfo::main(QProcessEnvironment()).dictionary(), BundleInfo::compiledDictionary());
}

void BundleInfoTest::textReadsOnlyText()
{
    // The number 42 under a known key must read as nullopt, just like the absent key, and not as
    // the text "42".
    const BundleInfo bundle(QJsonObject{{QStringLiteral("SUFeedURL"), 42},
                                        {QStringLiteral("SUPublicEDKey"), QStringLiteral("key")}});
    QCOMPARE(bundle.text(BundleInfo::feedURLKey), std::nullopt);
    QCOMPARE(bundle.text(BundleInfo::publicEDKeyKey), QStringLiteral("key"));
    QCOMPARE(bundle.text(BundleInfo::apiURLKey), std::nullopt);
}

QTEST_GUILESS_MAIN(BundleInfoTest)
#include "tst_bundle_info.moc"
