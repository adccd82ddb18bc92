#include "records/PlayRecords.h"
#include "json/DateCoding.h"
#include "json/Json.h"

#include <QTest>

class TestDateCoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesInternetDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expectedMsecs");

        const qint64 noon = 1714564800000; // 2024-05-01T12:00:00Z
        QTest::newRow("whole seconds") << "2024-05-01T12:00:00Z" << noon;
        QTest::newRow("fraction 250 ms") << "2024-05-01T12:00:00.250Z" << noon + 250;
        QTest::newRow("one fraction digit") << "2024-05-01T12:00:00.5Z" << noon + 500;
        QTest::newRow("microseconds drop below ms") << "2024-05-01T12:00:00.123456Z" << noon + 123;
        QTest::newRow("positive offset") << "2024-05-01T14:00:00+02:00" << noon;
        QTest::newRow("negative offset") << "2024-05-01T07:30:00-04:30" << noon;
        QTest::newRow("lower-case t and z") << "2024-05-01t12:00:00z" << noon;
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << qint64(1709164800000);
        QTest::newRow("epoch") << "1970-01-01T00:00:00Z" << qint64(0);
        QTest::newRow("before the epoch") << "1969-12-31T23:59:59Z" << qint64(-1000);
        QTest::newRow("leap second counts as the next minute")
            << "2016-12-31T23:59:60Z" << qint64(1483228800000);
    }
    void parsesInternetDateTimes()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expectedMsecs);
        const auto date = DateCoding::parse(text);
        QVERIFY2(date.has_value(), qPrintable(text));
        QCOMPARE(date->toMSecsSinceEpoch(), expectedMsecs);
        QCOMPARE(date->timeSpec(), Qt::UTC);
    }

    void refusesOtherTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a word") << "yesterday";
        QTest::newRow("empty") << "";
        QTest::newRow("date only") << "2024-05-01";
        QTest::newRow("no zone") << "2024-05-01T12:00:00";
        QTest::newRow("space separator") << "2024-05-01 12:00:00Z";
        QTest::newRow("month 13") << "2024-13-01T12:00:00Z";
        QTest::newRow("February 30") << "2024-02-30T12:00:00Z";
        QTest::newRow("February 29 outside a leap year") << "2023-02-29T12:00:00Z";
        QTest::newRow("hour 24") << "2024-05-01T24:00:00Z";
        QTest::newRow("minute 60") << "2024-05-01T12:60:00Z";
        QTest::newRow("empty fraction") << "2024-05-01T12:00:00.Z";
        QTest::newRow("offset without colon") << "2024-05-01T12:00:00+0200";
        QTest::newRow("trailing text") << "2024-05-01T12:00:00Zjunk";
        QTest::newRow("leading space") << " 2024-05-01T12:00:00Z";
        QTest::newRow("two-digit year") << "24-05-01T12:00:00Z";
        QTest::newRow("non-ASCII digit") << QString::fromUtf16(u"2024-05-01T12:00:0\u0665Z");
        QTest::newRow("numeric epoch text") << "1714564800";
    }
    void refusesOtherTexts()
    {
        QFETCH(QString, text);
        QVERIFY2(!DateCoding::parse(text).has_value(), qPrintable(text));
    }

    void writesUtcWholeSeconds_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fraction dropped")
            << QDateTime::fromMSecsSinceEpoch(1714564800250, Qt::UTC) << "2024-05-01T12:00:00Z";
        QTest::newRow("offset date written in UTC")
            << QDateTime::fromMSecsSinceEpoch(1714564800000, Qt::OffsetFromUTC, 7200)
            << "2024-05-01T12:00:00Z";
        QTest::newRow("epoch") << QDateTime::fromMSecsSinceEpoch(0, Qt::UTC) << "1970-01-01T00:00:00Z";
        QTest::newRow("before the epoch with a fraction rounds down")
            << QDateTime::fromMSecsSinceEpoch(-500, Qt::UTC) << "1969-12-31T23:59:59Z";
        QTest::newRow("end of a leap year")
            << QDateTime::fromMSecsSinceEpoch(1735689599000, Qt::UTC) << "2024-12-31T23:59:59Z";
    }
    void writesUtcWholeSeconds()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, expected);
        QCOMPARE(DateCoding::format(date), expected);
    }

    void roundTripLosesOnlyTheFraction()
    {
        const auto read = DateCoding::parse(u"2024-05-01T12:00:00.250Z");
        QVERIFY(read);
        const auto again = DateCoding::parse(DateCoding::format(*read));
        QVERIFY(again);
        QCOMPARE(read->toMSecsSinceEpoch() - again->toMSecsSinceEpoch(), 250);
    }

    void decoderReportsTheExactErrorText()
    {
        const auto decoded = json::decode<MemberMood>(
            R"({"memberId":"m1","mood":"happy","updatedAt":"yesterday","revision":1})");
        QVERIFY(!decoded.ok());
        QCOMPARE(decoded.error().message, QStringLiteral("Invalid ISO-8601 date: yesterday"));
        QCOMPARE(decoded.error().path, QStringLiteral("updatedAt"));
    }

    void dateThatIsNotTextFails()
    {
        const auto decoded = json::decode<MemberMood>(
            R"({"memberId":"m1","mood":"happy","updatedAt":1714564800,"revision":1})");
        QVERIFY(!decoded.ok());
        QCOMPARE(decoded.error().path, QStringLiteral("updatedAt"));
    }
};

QTEST_GUILESS_MAIN(TestDateCoding)
#include "tst_date_coding.moc"
