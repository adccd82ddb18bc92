// Small rules several screens share: the inbox of one calendar day, invite codes and links, one-line message
// texts, presence sentences, the built-in definitions and the action builders.
#include "RoomFixtures.h"
#include "domain/rules/InboxDayPolicy.h"
#include "domain/rules/ZuvInvite.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimeZone>

Q_DECLARE_METATYPE(PartnerPresence)

namespace {

using namespace fixtures;

// The zone the process runs in (set through TZ before the application object exists): St John's, UTC-3:30 in
// winter, so its midnight falls on neither a UTC nor a Berlin day boundary.
constexpr char processZone[] = "America/St_Johns";

// Start of `day` to start of the next day in `zone`, in hours.
double dayHours(const QDate& day, const QTimeZone& zone)
{
    return QDateTime(day, QTime(0, 0), zone).secsTo(QDateTime(day.addDays(1), QTime(0, 0), zone)) / 3600.0;
}

BackendAction bare(const BackendAction& made, BackendActionType type)
{
    BackendAction expected;
    expected.id = made.id;
    expected.type = type;
    return expected;
}

} // namespace

class TestInboxAndInvites : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void inboxDay_data()
    {
        QTest::addColumn<QByteArray>("zoneID");
        QTest::addColumn<QDateTime>("reference");
        QTest::addColumn<double>("expectedDayHours");
        QTest::addColumn<QList<RorazodovMessage>>("messages");
        QTest::addColumn<QStringList>("expectedIDs");

        // Berlin in January is UTC+1: 23:59 on the 15th is 22:59Z, 00:01 on the 16th is 23:01Z (both the 15th
        // in UTC).
        const QList<RorazodovMessage> aroundMidnight{
            message(QStringLiteral("23:59"), utc(2024, 1, 15, 22, 59)),
            message(QStringLiteral("00:01"), utc(2024, 1, 15, 23, 1))};
        QTest::newRow("Berlin midnight, reference in the second day")
            << QByteArray("Europe/Berlin") << utc(2024, 1, 16, 8, 0) << 24.0 << aroundMidnight
            << QStringList{"00:01"};
        QTest::newRow("Berlin midnight, reference just after it (still the first day in UTC)")
            << QByteArray("Europe/Berlin") << utc(2024, 1, 15, 23, 30) << 24.0 << aroundMidnight
            << QStringList{"00:01"};
        QTest::newRow("Berlin midnight, reference in the first day")
            << QByteArray("Europe/Berlin") << utc(2024, 1, 15, 12, 0) << 24.0 << aroundMidnight
            << QStringList{"23:59"};
        QTest::newRow("reference written in another offset counts by its instant")
            << QByteArray("Europe/Berlin") << utc(2024, 1, 16, 8, 0).toOffsetFromUtc(-10 * 3600) << 24.0
            << aroundMidnight << QStringList{"00:01"};
        QTest::newRow("same instants in UTC") << QByteArray("UTC") << utc(2024, 1, 15, 12, 0) << 24.0
                                              << aroundMidnight << QStringList{"00:01", "23:59"};

        // 2024-03-31 in Berlin runs from 23:00Z (UTC+1) to 22:00Z (UTC+2): 23 hours.
        QTest::newRow("23-hour day")
            << QByteArray("Europe/Berlin") << utc(2024, 3, 31, 10, 0) << 23.0
            << QList{message(QStringLiteral("day before, last minute"), utc(2024, 3, 30, 22, 59)),
                     message(QStringLiteral("first minute"), utc(2024, 3, 30, 23, 0)),
                     message(QStringLiteral("03:00 after the jump"), utc(2024, 3, 31, 1, 0)),
                     message(QStringLiteral("last minute"), utc(2024, 3, 31, 21, 59)),
                     message(QStringLiteral("day after, first minute"), utc(2024, 3, 31, 22, 0))}
            << QStringList{"last minute", "03:00 after the jump", "first minute"};

        // 2024-10-27 in Berlin runs from 22:00Z the day before (UTC+2) to 23:00Z (UTC+1): 25 hours, 02:30
        // twice.
        QTest::newRow("25-hour day")
            << QByteArray("Europe/Berlin") << utc(2024, 10, 27, 12, 0) << 25.0
            << QList{message(QStringLiteral("day before, last minute"), utc(2024, 10, 26, 21, 59)),
                     message(QStringLiteral("first minute"), utc(2024, 10, 26, 22, 0)),
                     message(QStringLiteral("02:30 summer time"), utc(2024, 10, 27, 0, 30)),
                     message(QStringLiteral("02:30 winter time"), utc(2024, 10, 27, 1, 30)),
                     message(QStringLiteral("last minute"), utc(2024, 10, 27, 22, 59)),
                     message(QStringLiteral("day after, first minute"), utc(2024, 10, 27, 23, 0))}
            << QStringList{"last minute", "02:30 winter time", "02:30 summer time", "first minute"};
        QTest::newRow("25-hour day, reference in its repeated hour")
            << QByteArray("Europe/Berlin") << utc(2024, 10, 27, 1, 15) << 25.0
            << QList{message(QStringLiteral("day before, last minute"), utc(2024, 10, 26, 21, 59)),
                     message(QStringLiteral("last minute"), utc(2024, 10, 27, 22, 59)),
                     message(QStringLiteral("day after, first minute"), utc(2024, 10, 27, 23, 0))}
            << QStringList{"last minute"};
    }
    void inboxDay()
    {
        QFETCH(QByteArray, zoneID);
        QFETCH(QDateTime, reference);
        QFETCH(double, expectedDayHours);
        QFETCH(QList<RorazodovMessage>, messages);
        QFETCH(QStringList, expectedIDs);

        const QTimeZone zone(zoneID);
        QVERIFY2(zone.isValid(), zoneID.constData());
        // The rows rely on the zone's rules for that day; a broken time zone database must not pass silently.
        QCOMPARE(dayHours(reference.toTimeZone(zone).date(), zone), expectedDayHours);

        QCOMPARE(ids(InboxDayPolicy::visibleMessages(messages, reference, zone)), expectedIDs);
    }

    void inboxDayInTheSystemZone()
    {
        QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray(processZone));
        const QTimeZone zone = QTimeZone::systemTimeZone();

        // St John's in January is UTC-3:30: 23:59 on the 15th is 03:29Z on the 16th, 00:01 on the 16th is
        // 03:31Z.
        const QList<RorazodovMessage> messages{
            message(QStringLiteral("15th 23:59"), utc(2024, 1, 16, 3, 29)),
            message(QStringLiteral("16th 00:01"), utc(2024, 1, 16, 3, 31)),
            message(QStringLiteral("16th 23:59"), utc(2024, 1, 17, 3, 29))};
        QCOMPARE(ids(InboxDayPolicy::visibleMessages(messages, utc(2024, 1, 16, 12, 0), zone)),
                 (QStringList{"16th 23:59", "16th 00:01"}));
        QCOMPARE(ids(InboxDayPolicy::visibleMessages(messages, utc(2024, 1, 16, 2, 0), zone)),
                 (QStringList{"15th 23:59"}));
    }

    void inboxOrder_data()
    {
        QTest::addColumn<QList<RorazodovMessage>>("messages");
        QTest::addColumn<QList<RorazodovMessage>>("expected");

        const QDateTime noon = utc(2024, 5, 1, 12, 0);
        const RorazodovMessage early = message(QStringLiteral("b"), noon.addSecs(-60));
        const RorazodovMessage middle = message(QStringLiteral("a"), noon);
        const RorazodovMessage late = message(QStringLiteral("c"), noon.addMSecs(1));
        RorazodovMessage read = middle;
        read.readAt = noon.addSecs(30);

        QTest::newRow("newest first") << QList{early, late, middle} << QList{late, middle, early};
        QTest::newRow("read marks play no part") << QList{read, early} << QList{read, early};
        // The server stamps whole seconds: equal send times list the later arrival (later in the room's list)
        // first, whichever id is greater.
        QTest::newRow("same instant: the later in the list first, greater id")
            << QList{message(QStringLiteral("m1"), noon), message(QStringLiteral("m2"), noon)}
            << QList{message(QStringLiteral("m2"), noon), message(QStringLiteral("m1"), noon)};
        QTest::newRow("same instant: the later in the list first, smaller id")
            << QList{message(QStringLiteral("m2"), noon), message(QStringLiteral("m1"), noon)}
            << QList{message(QStringLiteral("m1"), noon), message(QStringLiteral("m2"), noon)};
        QTest::newRow("same instant: ties between others keep their reversed order")
            << QList{message(QStringLiteral("b"), noon), early, message(QStringLiteral("c"), noon),
                     message(QStringLiteral("a"), noon), late}
            << QList{late, message(QStringLiteral("a"), noon), message(QStringLiteral("c"), noon),
                     message(QStringLiteral("b"), noon), early};
        QTest::newRow("same instant in another offset is a tie")
            << QList{message(QStringLiteral("m2"), noon),
                     message(QStringLiteral("m1"), noon.toOffsetFromUtc(7200))}
            << QList{message(QStringLiteral("m1"), noon.toOffsetFromUtc(7200)),
                     message(QStringLiteral("m2"), noon)};
        QTest::newRow("equal keys: the later in the list first")
            << QList{message(QStringLiteral("m1"), noon, QStringLiteral("first")),
                     message(QStringLiteral("m1"), noon, QStringLiteral("second"))}
            << QList{message(QStringLiteral("m1"), noon, QStringLiteral("second")),
                     message(QStringLiteral("m1"), noon, QStringLiteral("first"))};
        // Long enough that an unstable sort would move equal elements around.
        QList<RorazodovMessage> manyEqual;
        for (int i = 0; i < 64; ++i)
            manyEqual.append(message(QStringLiteral("m1"), noon, QString::number(i)));
        QList<RorazodovMessage> manyEqualReversed(manyEqual.crbegin(), manyEqual.crend());
        QTest::newRow("many equal keys: latest arrival first") << manyEqual << manyEqualReversed;
        QTest::newRow("nothing that day")
            << QList{message(QStringLiteral("old"), noon.addDays(-1))} << QList<RorazodovMessage>{};
        QTest::newRow("no messages") << QList<RorazodovMessage>{} << QList<RorazodovMessage>{};
    }
    void inboxOrder()
    {
        QFETCH(QList<RorazodovMessage>, messages);
        QFETCH(QList<RorazodovMessage>, expected);

        QCOMPARE(InboxDayPolicy::visibleMessages(messages, utc(2024, 5, 1, 18, 0), QTimeZone::utc()),
                 expected);
    }

    void normalizedCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("expected");

        const std::optional<QString> code = QStringLiteral("ABCD2345");
        const std::optional<QString> none;
        QTest::newRow("dash") << "abcd-2345" << code;
        QTest::newRow("spaces inside and around") << " ab cd 23 45 " << code;
        QTest::newRow("tabs, line breaks and dashes") << "AB\tCD\n23--45\r\n" << code;
        QTest::newRow("lower case") << "abcd2345" << code;
        QTest::newRow("upper case") << "ABCD2345" << code;
        QTest::newRow("digit 1") << "ABCD1234" << none;
        QTest::newRow("digit 0") << "ABCD0345" << none;
        QTest::newRow("letter I") << "ABCI2345" << none;
        QTest::newRow("letter O") << "ABCO2345" << none;
        QTest::newRow("lower-case i and o") << "abio2345" << none;
        QTest::newRow("9 characters") << "ABCD23456" << none;
        QTest::newRow("7 characters") << "ABCD234" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("underscore is not dropped") << "ABCD_2345" << none;
        QTest::newRow("full-width letters")
            << QString::fromUtf16(u"\uFF21\uFF22\uFF23\uFF24") + "2345" << none;
    }
    void normalizedCode()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, expected);

        QCOMPARE(ZuvInvite::normalizedCode(text), expected);
    }

    void codeFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("expected");

        const std::optional<QString> code = QStringLiteral("ABCD2345");
        const std::optional<QString> none;
        const QString web = QStringLiteral("https://") + ZuvInvite::inviteHost.toString();

        QTest::newRow("plain code") << "ABCD2345" << code;
        QTest::newRow("pasted with surrounding line breaks") << "\n\nabcd-2345\n" << code;
        QTest::newRow("pasted with spaces inside") << "  ab cd 23 45\r\n" << code;
        QTest::newRow("plain text that is no code") << "hello there" << none;

        QTest::newRow("app link") << "twinkell://join/abcd-2345" << code;
        QTest::newRow("app link in upper case") << "TWINKELL://JOIN/ABCD2345" << code;
        QTest::newRow("app link with a query") << "twinkell://join/ABCD2345?from=mail" << code;
        QTest::newRow("app link with a trailing line break") << "twinkell://join/ABCD2345\n" << code;
        QTest::newRow("app link without a path") << "twinkell://join" << none;
        QTest::newRow("app link with only a slash") << "twinkell://join/" << none;
        QTest::newRow("app link with another host") << "twinkell://other/ABCD2345" << none;

        QTest::newRow("web link with query and fragment") << web + "/join/ABCD2345?x=1#f" << code;
        QTest::newRow("web link, last component") << web + "/join/a/ABCD2345" << code;
        QTest::newRow("web link with a trailing slash") << web + "/join/abcd-2345/" << code;
        QTest::newRow("web link in upper case")
            << "HTTPS://" + ZuvInvite::inviteHost.toString().toUpper() + "/JOIN/abcd2345" << code;
        QTest::newRow("web link over http")
            << "http://" + ZuvInvite::inviteHost.toString() + "/join/ABCD2345" << code;
        QTest::newRow("web link with another path") << web + "/invite/ABCD2345" << none;
        QTest::newRow("web link without a code") << web + "/join" << none;
        QTest::newRow("web link to another host") << "https://example.com/join/ABCD2345" << none;
        QTest::newRow("web link with another scheme")
            << "ftp://" + ZuvInvite::inviteHost.toString() + "/join/ABCD2345" << none;
    }
    void codeFromText()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, expected);

        QCOMPARE(ZuvInvite::code(text), expected);
    }

    void shareURLRoundTrip()
    {
        const QUrl url = ZuvInvite::shareURL(QStringLiteral("ABCD2345"));
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), ZuvInvite::inviteHost.toString());
        QCOMPARE(url.path(), QStringLiteral("/join/ABCD2345"));
        QCOMPARE(ZuvInvite::code(url.toString()), std::optional<QString>(QStringLiteral("ABCD2345")));

        // The code goes in as given; reading it back normalizes.
        const QUrl lower = ZuvInvite::shareURL(QStringLiteral("abcd2345"));
        QCOMPARE(lower.path(), QStringLiteral("/join/abcd2345"));
        QCOMPARE(ZuvInvite::code(lower.toString()), std::optional<QString>(QStringLiteral("ABCD2345")));

        // Not a room code, but it must not stop the program.
        QVERIFY(!ZuvInvite::code(ZuvInvite::shareURL(QStringLiteral("not a code ?#")).toString()));
    }

    void displayText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<bool>("hasImage");
        QTest::addColumn<QString>("expected");

        const QString eyes = QString::fromUtf16(u"\U0001F440");
        QTest::newRow("emoji") << "hi" << eyes << false << QStringLiteral("hi ") + eyes;
        QTest::newRow("image") << "hi" << eyes << true << "hi, custom image";
        QTest::newRow("image with an empty emoji") << "hi"
                                                   << "" << true << "hi, custom image";
        QTest::newRow("empty emoji without image keeps the space") << "hi"
                                                                   << "" << false << "hi ";
    }
    void displayText()
    {
        QFETCH(QString, text);
        QFETCH(QString, emoji);
        QFETCH(bool, hasImage);
        QFETCH(QString, expected);

        RorazodovMessage m = message(QStringLiteral("m1"), utc(2024, 5, 1, 12, 0), text);
        m.emoji = emoji;
        RorazodovDefinition definition;
        definition.id = QStringLiteral("custom-1");
        definition.text = text;
        definition.emoji = emoji;
        if (hasImage) {
            m.image = image();
            definition.image = image();
        }
        QCOMPARE(m.displayText(), expected);
        QCOMPARE(definition.displayText(), expected);
    }

    void builtInDefinitions()
    {
        const QList<RorazodovDefinition>& defaults = RorazodovDefinition::defaults();
        QCOMPARE(&RorazodovDefinition::defaults(), &defaults);

        const QList<std::pair<const char*, const char16_t*>> expected{
            {"builtin-hungazoid", u"I am hungazoid \U0001F35B"},
            {"builtin-cheemi", u"feelin cheemi \U0001F440"},
            {"builtin-thinking", u"thinking of you \U0001FAF6"},
            {"builtin-zuv-time", u"need a lil zuv time \U0001FAE7"},
            {"builtin-reinforcements", u"send reinforcements \U0001FAE1"},
            {"builtin-cozy", u"cozy mode activated \U0001F6CB\uFE0F"},
            {"builtin-tiny-win", u"tiny win!! \u2728"},
            {"builtin-raisin", u"social battery = raisin \U0001FAAB"},
        };
        QCOMPARE(defaults.size(), expected.size());
        for (qsizetype i = 0; i < defaults.size(); ++i) {
            const RorazodovDefinition& definition = defaults.at(i);
            QCOMPARE(definition.id, QLatin1String(expected.at(i).first));
            QCOMPARE(definition.displayText(), QString::fromUtf16(expected.at(i).second));
            QCOMPARE(definition.createdAt.toMSecsSinceEpoch(), qint64(0));
            QVERIFY(!definition.creatorID && !definition.image && !definition.stickerID &&
                    !definition.effectID && !definition.archivedAt);
            QVERIFY(json::encode(definition).contains("\"createdAt\":\"1970-01-01T00:00:00Z\""));
        }

        // Two code points: the sofa and the emoji presentation selector.
        const QString cozy = defaults.at(5).emoji;
        QCOMPARE(cozy.toUcs4(), (QList<uint>{0x1F6CB, 0xFE0F}));
        QVERIFY(defaults.at(5).displayText().endsWith(cozy));
    }

    void presenceLabel_data()
    {
        QTest::addColumn<PartnerPresence>("presence");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::newRow("online") << PartnerPresence::online << "Sam"
                                << "Sam is online";
        QTest::newRow("away") << PartnerPresence::away << "Sam"
                              << "Sam is away";
        QTest::newRow("offline") << PartnerPresence::offline << "Sam"
                                 << "Sam is offline";
        QTest::newRow("empty name") << PartnerPresence::away << ""
                                    << " is away";
        QTest::newRow("name kept as written") << PartnerPresence::away << " sam  "
                                              << " sam   is away";
    }
    void presenceLabel()
    {
        QFETCH(PartnerPresence, presence);
        QFETCH(QString, name);
        QFETCH(QString, expected);

        QCOMPARE(::presenceLabel(presence, name), expected);
    }

    void markReadSendsEachIdOnce()
    {
        const QString a = QStringLiteral("a");
        const QString b = QStringLiteral("b");
        QCOMPARE(BackendAction::markRead({a, a, b}).messageIDs, std::optional(QList{a, b}));
        QCOMPARE(BackendAction::markRead({b, a, b, a}).messageIDs, std::optional(QList{b, a}));
        QCOMPARE(BackendAction::markRead({}).messageIDs, std::optional(QList<QString>{}));
    }

    void builders_data()
    {
        QTest::addColumn<BackendAction>("made");
        QTest::addColumn<BackendAction>("expected");

        const auto row = [](const char* name, const BackendAction& made, BackendActionType type,
                            const std::function<void(BackendAction&)>& fields) {
            BackendAction expected = bare(made, type);
            fields(expected);
            QTest::newRow(name) << made << expected;
        };
        row("send", BackendAction::send(QStringLiteral("builtin-cozy")), BackendActionType::send,
            [](BackendAction& e) { e.templateID = QStringLiteral("builtin-cozy"); });
        row("createTemplate", BackendAction::createTemplate(QStringLiteral("yo"), QStringLiteral("Y")),
            BackendActionType::createTemplate, [](BackendAction& e) {
                e.text = QStringLiteral("yo");
                e.emoji = QStringLiteral("Y");
            });
        row("markRead", BackendAction::markRead({QStringLiteral("m1")}), BackendActionType::markRead,
            [](BackendAction& e) { e.messageIDs = QList{QStringLiteral("m1")}; });
        row("answerDaily", BackendAction::answerDaily(QStringLiteral("tea")), BackendActionType::answerDaily,
            [](BackendAction& e) { e.choiceID = QStringLiteral("tea"); });
        row("pullSticker", BackendAction::pullSticker(), BackendActionType::pullSticker,
            [](BackendAction&) {});
        row("updateStickerDisplay with mascot",
            BackendAction::updateStickerDisplay({QStringLiteral("s1")}, QStringLiteral("s1")),
            BackendActionType::updateStickerDisplay, [](BackendAction& e) {
                e.pinnedStickerIDs = QList{QStringLiteral("s1")};
                e.mascotStickerID = QStringLiteral("s1");
            });
        row("updateStickerDisplay without mascot", BackendAction::updateStickerDisplay({}, std::nullopt),
            BackendActionType::updateStickerDisplay,
            [](BackendAction& e) { e.pinnedStickerIDs = QList<QString>{}; });
        row("heartbeat", BackendAction::heartbeat(PartnerPresence::away), BackendActionType::heartbeat,
            [](BackendAction& e) { e.presence = PartnerPresence::away; });
    }
    void builders()
    {
        QFETCH(BackendAction, made);
        QFETCH(BackendAction, expected);

        QCOMPARE(made, expected);
        QCOMPARE(made.id.size(), 36);
        QCOMPARE(made.id, made.id.toUpper());
    }

    void buildersMakeFreshIDs()
    {
        QVERIFY(BackendAction::pullSticker().id != BackendAction::pullSticker().id);
    }

    void imageTemplateTravelsUnderTheUploadID()
    {
        const BackendAction made = BackendAction::createImageTemplate(
            QStringLiteral("yo"), QStringLiteral("img-1"), QStringLiteral("up-1"));
        BackendAction expected = bare(made, BackendActionType::createTemplate);
        expected.id = QStringLiteral("up-1");
        expected.text = QStringLiteral("yo");
        expected.emoji = QString();
        expected.imageID = QStringLiteral("img-1");
        QCOMPARE(made, expected);
        QVERIFY(made.emoji.has_value());
    }
};

int main(int argc, char** argv)
{
    // Qt reads the system zone from TZ; it must be in place before the application object and any zone
    // look-up.
    qputenv("TZ", processZone);
    QCoreApplication app(argc, argv);
    TestInboxAndInvites test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_inbox_and_invites.moc"
