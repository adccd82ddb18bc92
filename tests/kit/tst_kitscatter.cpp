/*
 * Checks the salted string hash, the fractions derived from it, and the text of a sent or read
 * receipt. Published vectors fix the hash first, then a plain byte-by-byte version confirms it for
 * salts and non-ASCII keys, and the fractions build on that as the hash modulo 10000, divided by
 * 10000. The receipt tests pass in the locale and time zone, so the result does not hang on the
 * settings of the machine running them.
 */
#include "kit/ZuvReceipt.h"
#include "kit/ZuvScatter.h"

#include "domain/records/RoomRecords.h"

#include <QTest>

// Stable scatter values and the receipt line under a sent zuvmotion: pure functions, no drawing.
class TestKitScatter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void publishedHash_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<quint64>("expected");
        // The published 64-bit FNV-1a test vectors.
        QTest::newRow("empty") << QString() << quint64(0xCBF29CE484222325ull);
        QTest::newRow("a") << QStringLiteral("a") << quint64(0xAF63DC4C8601EC8Cull);
        QTest::newRow("abc") << QStringLiteral("abc") << quint64(0xE71FA2190541574Bull);
        QTest::newRow("foobar") << QStringLiteral("foobar") << quint64(0x85944171F73967E8ull);
    }

    void publishedHash()
    {
        QFETCH(QString, key);
        QFETCH(quint64, expected);
        // The salt is XORed into the hash's starting value, so salt 0 leaves plain FNV-1a and the
        // published vectors apply unchanged.
        QCOMPARE(ZuvScatter::hash(key, 0), expected);
    }

    void hashesTheUtf8Bytes_data()
    {
        QTest::addColumn<QString>("key");
        // é is one UTF-16 unit but two bytes in UTF-8, C3 A9, so hashing the string's own units
        // would give a different result.
        QTest::newRow("accented") << QStringLiteral("caf\u00E9");
        QTest::newRow("three-byte") << QStringLiteral("\u2764 heart");
        // Each of these characters is a surrogate pair in a QString and must be joined into one
        // four-byte sequence. Encoding the halves separately would give six bytes.
        QTest::newRow("emoji outside the basic plane") << QStringLiteral("\U0001F60D\U0001FAF6");
        QTest::newRow("record id") << QStringLiteral("msg_01HZX8K4Q2");
    }

    // The on-the-fly encoding gives the same hash as hashing QString's own UTF-8 bytes would.
    void hashesTheUtf8Bytes()
    {
        QFETCH(QString, key);
        for (quint64 salt : {quint64(0), quint64(7), quint64(0xDEADBEEFull)}) {
            quint64 h = 0xCBF29CE484222325ull ^ salt;
            // The cast to quint8 matters where char is signed: a byte such as C3 would otherwise
            // be sign-extended and flip the upper bits of the hash. The multiplication is meant to
            // wrap at 64 bits.
            for (const char byte : key.toUtf8())
                h = (h ^ quint8(byte)) * 0x100000001B3ull;
            QCOMPARE(ZuvScatter::hash(key, salt), h);
        }
    }

    void unitValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<quint64>("salt");
        QTest::addColumn<double>("expected");
        // The hash of "abc" shown above leaves 3931 when divided by 10000, which becomes 0.3931.
        QTest::newRow("abc, salt 0") << QStringLiteral("abc") << quint64(0) << 0.3931;
        QTest::newRow("empty, salt 0") << QString() << quint64(0) << 0.6037;
        // 0xCBF29CE484222325 ^ 1 = ...2324, which is 14,695,981,039,346,656,036; mod 10000 = 6036.
        QTest::newRow("empty, salt 1") << QString() << quint64(1) << 0.6036;
    }

    void unitValues()
    {
        QFETCH(QString, key);
        QFETCH(quint64, salt);
        QFETCH(double, expected);
        QCOMPARE(ZuvScatter::unit(key, salt), expected);
    }

    void unitStaysBelowOneInTenThousandths()
    {
        // Keys spread over the whole range; every value is a multiple of 0.0001 below 1.
        double lowest = 1;
        double highest = 0;
        // The keys are fixed, so every run sees the same 5000 values. An even spread puts about 50
        // of them in the lowest hundredth and as many in the highest, which the two checks after
        // the loop rely on.
        for (int i = 0; i < 5000; ++i) {
            const double value = ZuvScatter::unit(QStringLiteral("message-%1").arg(i), 3);
            QVERIFY(value >= 0 && value <= 0.9999);
            const double steps = value * 10000;
            // A multiple of 0.0001 is rarely exact in binary, so the scaled value is compared with
            // the nearest whole number within a small tolerance.
            QVERIFY(std::abs(steps - std::round(steps)) < 1e-6);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        QVERIFY(lowest < 0.01);
        QVERIFY(highest > 0.99);
    }

    void saltsGiveIndependentValuesForOneKey()
    {
        const QString key = QStringLiteral("magnet-42");
        QCOMPARE(ZuvScatter::unit(key, 11), ZuvScatter::unit(key, 11));
        // There are only 10,000 possible values, so two salts or keys can coincide. These
        // inequalities hold for the chosen inputs and may need other ones if the hash changes.
        QVERIFY(ZuvScatter::unit(key, 11) != ZuvScatter::unit(key, 12));
        QVERIFY(ZuvScatter::unit(key, 11) != ZuvScatter::unit(QStringLiteral("magnet-43"), 11));
    }

    void receiptLine_data()
    {
        QTest::addColumn<QDateTime>("sentAt");
        QTest::addColumn<QDateTime>("readAt");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("expected");
        const QDateTime sent(QDate(2026, 2, 14), QTime(2, 41), Qt::UTC);
        const QDateTime read(QDate(2026, 2, 14), QTime(4, 5), Qt::UTC);
        // Los Angeles is eight hours behind UTC in February, so 02:41 becomes 18:41 on the day
        // before; the line shows only the time.
        QTest::newRow("sent, US English, Los Angeles")
            << sent << QDateTime() << "en_US"
            << "America/Los_Angeles" << QStringLiteral("Sent \u00B7 6:41\u202FPM");
        QTest::newRow("read: the read time, not the send time")
            << sent << read << "en_US"
            << "America/Los_Angeles" << QStringLiteral("Read by Sam \u00B7 8:05\u202FPM");
        // Berlin is one hour ahead, so the read time of 04:05 UTC becomes 05:05, in the 24-hour
        // form of the German locale.
        QTest::newRow("German, Berlin") << sent << read << "de_DE"
                                        << "Europe/Berlin" << QStringLiteral("Read by Sam \u00B7 05:05");
    }

    void receiptLine()
    {
        QFETCH(QDateTime, sentAt);
        QFETCH(QDateTime, readAt);
        QFETCH(QString, locale);
        QFETCH(QString, zone);
        QFETCH(QString, expected);
        RorazodovMessage message;
        message.sentAt = sentAt;
        // An invalid date in the row stands for an unread message, so readAt is left untouched and
        // the line falls back to the "Sent" form.
        if (readAt.isValid())
            message.readAt = readAt;
        const QTimeZone timeZone(zone.toUtf8());
        // Zone names are looked up in the time zone data at hand; without this check a missing
        // zone would show up as a confusing text mismatch.
        QVERIFY(timeZone.isValid());
        const QString line = ZuvReceipt::line(message, QStringLiteral("Sam"), QLocale(locale), timeZone);
        // The locale data decides between a plain and a narrow no-break space before the day period.
        QString normalized = line;
        normalized.replace(QChar(0x202F), QChar(' '));
        QString wanted = expected;
        wanted.replace(QChar(0x202F), QChar(' '));
        QCOMPARE(normalized, wanted);
    }

    void receiptKeepsThePartnerNameAsGiven()
    {
        RorazodovMessage message;
        message.sentAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
        // A read time equal to the send time still counts as read.
        message.readAt = message.sentAt;
        const QString line =
            ZuvReceipt::line(message, QStringLiteral("Sam O'Neil"), QLocale(QLocale::C), QTimeZone::utc());
        // Only the start is compared, so the test does not depend on how the C locale writes the
        // time. The apostrophe must come through without escaping.
        QVERIFY2(line.startsWith(QStringLiteral("Read by Sam O'Neil \u00B7 ")), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestKitScatter)
#include "tst_kitscatter.moc"
