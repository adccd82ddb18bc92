// Preferences in their INI file: typed reads, immediate writes, and the file's place.

#include "platform/UserDefaults.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Most tests write through one UserDefaults and check through a second one opened on the same
// m_path, so a value that never left the writer fails the comparison.
class UserDefaultsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so the "text" and
    // "bytes" rows do not see each other's key.
    void init();

    void missingKeysReadAsNothing();
    void valuesRoundTripThroughTheFile();
    void readsOfTheWrongKindGiveNothing_data();
    void readsOfTheWrongKindGiveNothing();
    void removedKeysAreGone();
    void defaultFileIsInTheConfigFolder();

private:
    // Owns the folder; assigning a new one in init() deletes the previous folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void UserDefaultsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the path is made here, so every test starts with no file at it.
    m_path = m_dir->filePath(QStringLiteral("Twinkell.ini"));
}

void UserDefaultsTest::missingKeysReadAsNothing()
{
    UserDefaults defaults(m_path);
    QVERIFY(!defaults.contains(QStringLiteral("menuBarPresenceStyle")));
    // An absent key has to read as nullopt, which a caller can tell from a stored empty string or
    // a stored false.
    QCOMPARE(defaults.string(QStringLiteral("menuBarPresenceStyle")), std::nullopt);
    QCOMPARE(defaults.boolean(QStringLiteral("notifications-enabled-v1")), std::nullopt);
    QCOMPARE(defaults.data(QStringLiteral("inboxCustomPalette-v1")), std::nullopt);
}

void UserDefaultsTest::valuesRoundTripThroughTheFile()
{
    const QByteArray palette =
        R"({"first":{"red":1,"green":0.5,"blue":0},"second":{"red":0,"green":0,"blue":1}})";
    {
        UserDefaults defaults(m_path);
        defaults.setString(QStringLiteral("inboxColorScheme-v1"), QStringLiteral("sunset"));
        // In INI syntax = separates key from value and ; can start a comment, so this value comes
        // back whole only if the writer quotes or escapes it.
        defaults.setString(QStringLiteral("pendingInviteCode"), QStringLiteral("@ABCD 2345=;"));
        // A stored false must come back as an optional holding false; nullopt would fail the
        // comparison below, since it does not equal false.
        defaults.setBool(QStringLiteral("notifications-enabled-v1"), false);
        defaults.setBool(QStringLiteral("hasShownFirstLaunchPopover"), true);
        defaults.setData(QStringLiteral("inboxCustomPalette-v1"), palette);
        // Written at once: another reader sees it while this one is still alive.
        UserDefaults reader(m_path);
        QCOMPARE(reader.string(QStringLiteral("inboxColorScheme-v1")), QStringLiteral("sunset"));
    }
    UserDefaults defaults(m_path);
    QCOMPARE(defaults.string(QStringLiteral("inboxColorScheme-v1")), QStringLiteral("sunset"));
    QCOMPARE(defaults.string(QStringLiteral("pendingInviteCode")), QStringLiteral("@ABCD 2345=;"));
    QCOMPARE(defaults.boolean(QStringLiteral("notifications-enabled-v1")), false);
    QCOMPARE(defaults.boolean(QStringLiteral("hasShownFirstLaunchPopover")), true);
    QCOMPARE(defaults.data(QStringLiteral("inboxCustomPalette-v1")), palette);
}

void UserDefaultsTest::readsOfTheWrongKindGiveNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text read as bytes") << QStringLiteral("text");
    QTest::newRow("bytes read as text") << QStringLiteral("bytes");
}

void UserDefaultsTest::readsOfTheWrongKindGiveNothing()
{
    QFETCH(QString, kind);
    const QString key = QStringLiteral("wallpaperChoice-v1");
    {
        UserDefaults defaults(m_path);
        // Both rows store the same five characters under the same key, so only the kind they were
        // stored as differs.
        if (kind == u"text")
            defaults.setString(key, QStringLiteral("photo"));
        else
            defaults.setData(key, QByteArray("photo"));
    }
    UserDefaults defaults(m_path);
    // The key is shown to exist first, so the nullopt results below come from the kind and not
    // from a missing key.
    QVERIFY(defaults.contains(key));
    if (kind == u"text") {
        QCOMPARE(defaults.data(key), std::nullopt);
        QCOMPARE(defaults.boolean(key), std::nullopt);
    } else {
        QCOMPARE(defaults.string(key), std::nullopt);
        QCOMPARE(defaults.boolean(key), std::nullopt);
    }
}

void UserDefaultsTest::removedKeysAreGone()
{
    {
        UserDefaults defaults(m_path);
        defaults.setString(QStringLiteral("revokedBackendRoomCode"), QStringLiteral("ABCD2345"));
        defaults.remove(QStringLiteral("revokedBackendRoomCode"));
    }
    // A fresh object checks that the removal reached the file too.
    UserDefaults defaults(m_path);
    QVERIFY(!defaults.contains(QStringLiteral("revokedBackendRoomCode")));
    QCOMPARE(defaults.string(QStringLiteral("revokedBackendRoomCode")), std::nullopt);
}

void UserDefaultsTest::defaultFileIsInTheConfigFolder()
{
    const UserDefaults defaults;
    // GenericConfigLocation carries no application name, so the Twinkell folder has to come from
    // UserDefaults itself.
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                             QStringLiteral("/Twinkell/Twinkell.ini");
    QCOMPARE(defaults.filePath(), expected);
}

// Runs under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(UserDefaultsTest)
#include "tst_user_defaults.moc"
