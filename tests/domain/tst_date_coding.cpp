/*
 * Checks the wire date format from both sides: texts are parsed to instants, instants are
 * formatted to texts, and some texts are also decoded as part of a mood record. Most checks are
 * tables, where Qt Test runs a slot once for each row that its _data partner adds. Accepted texts
 * are formatted and parsed again, which ties the reader's range to the writer's. The record checks
 * show that a date failure keeps its message and gains the key it belongs to.
 */
#include "domain/json/DateCoding.h"
#include "domain/json/Json.h"
#include "domain/records/PlayRecords.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestDateCoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesInternetDateTimes_data()
    {
        // Qt Test checks the type of each streamed value against its column. A plain literal is
        // stored as a QString, but a number has to be a qint64 exactly, hence the casts on the
        // rows that do not start from noon.
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expectedMsecs");

        const qint64 noon = 1714564800000; // 2024-05-01T12:00:00Z
        QTest::newRow("whole seconds") << "2024-05-01T12:00:00Z" << noon;
        QTest::newRow("fraction 250 ms") << "2024-05-01T12:00:00.250Z" << noon + 250;
        QTest::newRow("one fraction digit") << "2024-05-01T12:00:00.5Z" << noon + 500;
        // Digits past the third are cut off, not rounded: .123456 gives 123 ms, and the row with
        // twelve nines gives 999 ms instead of moving on to the next second.
        QTest::newRow("microseconds drop below ms") << "2024-05-01T12:00:00.123456Z" << noon + 123;
        QTest::newRow("positive offset") << "2024-05-01T14:00:00+02:00" << noon;
        // An offset is subtracted to reach UTC: 07:30 minus -04:30 is 12:00, just as 14:00 minus
        // +02:00 is.
        QTest::newRow("negative offset") << "2024-05-01T07:30:00-04:30" << noon;
        QTest::newRow("lower-case t and z") << "2024-05-01t12:00:00z" << noon;
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << qint64(1709164800000);
        QTest::newRow("epoch") << "1970-01-01T00:00:00Z" << qint64(0);
        QTest::newRow("before the epoch") << "1969-12-31T23:59:59Z" << qint64(-1000);
        QTest::newRow("February 29 in a year divisible by 400")
            << "2000-02-29T00:00:00Z" << qint64(951782400000);
        // 00:30 on January 1 less one hour is 23:30 UTC on December 31, 2024, so day, month and
        // year all have to borrow.
        QTest::newRow("offset across midnight into the previous year")
            << "2025-01-01T00:30:00+01:00" << qint64(1735687800000);
        QTest::newRow("many fraction digits") << "2024-05-01T12:00:00.999999999999Z" << noon + 999;
        QTest::newRow("first writable instant") << "0000-01-01T00:00:00Z" << qint64(-62167219200000);
        QTest::newRow("last writable instant") << "9999-12-31T23:59:59.999Z" << qint64(253402300799999);
        // Less 23:59, this is 00:00:59 UTC on the same day. The limit applies to the UTC instant,
        // not to the local time as written.
        QTest::newRow("offset that stays inside year 9999")
            << "9999-12-31T23:59:59+23:59" << qint64(253402214459000);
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
        // The result is in UTC even when the text had an offset; comparing the milliseconds alone
        // would not show that.
        QCOMPARE(date->timeSpec(), Qt::UTC);

        // Whatever is read can be written and read again: the same instant, less its fraction.
        const auto again = DateCoding::parse(DateCoding::format(*date));
        QVERIFY2(again.has_value(), qPrintable(DateCoding::format(*date)));
        // Rounds down to a whole second. C++ gives a negative remainder for a negative number, so
        // 1000 is added before the second remainder: -500 leaves 500 and becomes -1000, where a
        // plain % would give 0.
        QCOMPARE(again->toMSecsSinceEpoch(), expectedMsecs - (expectedMsecs % 1000 + 1000) % 1000);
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
        // U+0665 is a digit to Unicode-aware checks such as QChar::isDigit, so this row holds the
        // reader to ASCII 0 to 9.
        QTest::newRow("non-ASCII digit") << QString::fromUtf16(u"2024-05-01T12:00:0\u0665Z");
        QTest::newRow("numeric epoch text") << "1714564800";
        QTest::newRow("offset hour 24") << "2024-05-01T12:00:00+24:00";
        QTest::newRow("offset minute 60") << "2024-05-01T12:00:00+01:60";
        QTest::newRow("second 61") << "2024-05-01T12:00:61Z";
        QTest::newRow("day 0") << "2024-05-00T12:00:00Z";
        QTest::newRow("April 31") << "2024-04-31T12:00:00Z";
        // 1900 divides by 100 but not by 400, so it has no February 29; the accepted row for 2000
        // covers the other half of the rule.
        QTest::newRow("February 29 in a century year") << "1900-02-29T12:00:00Z";
        QTest::newRow("sign before the year") << "+2024-05-01T12:00:00Z";
        QTest::newRow("five-digit year") << "12024-05-01T12:00:00Z";
        QTest::newRow("one-digit month") << "2024-5-01T12:00:00Z";
        QTest::newRow("two zone designators") << "2024-05-01T12:00:00Z+00:00";
        QTest::newRow("fraction after the zone") << "2024-05-01T12:00:00Z.250";
        // Valid texts whose UTC instant has no four-digit year: written back they would not read again.
        QTest::newRow("offset carries year 0000 back into year -1") << "0000-01-01T00:00:00+00:01";
        // 23:59 plus one minute is midnight on January 1, 10000. The leap second in the next row
        // lands on that same instant.
        QTest::newRow("offset carries year 9999 into year 10000") << "9999-12-31T23:59:00-00:01";
        QTest::newRow("leap second at the end of year 9999") << "9999-12-31T23:59:60Z";
    }
    void refusesOtherTexts()
    {
        QFETCH(QString, text);
        QVERIFY2(!DateCoding::parse(text).has_value(), qPrintable(text));
    }

    void refusesWhatQtsIsoReaderTakes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no zone: local time") << "2024-05-01T12:00:00";
        QTest::newRow("no seconds") << "2024-05-01T12:00Z";
        QTest::newRow("date only") << "2024-05-01";
        QTest::newRow("hour 24") << "2024-05-01T24:00:00Z";
        QTest::newRow("offset without colon") << "2024-05-01T12:00:00+0200";
        QTest::newRow("offset in hours only") << "2024-05-01T12:00:00+02";
        QTest::newRow("comma before the fraction") << "2024-05-01T12:00:00,250Z";
    }
    void refusesWhatQtsIsoReaderTakes()
    {
        // Qt's ISO reader takes every one of these as a date; an internet date-time is none of them, which is
        // why the wire format has its own reader.
        QFETCH(QString, text);
        // This first check guards the table itself: a row that Qt's reader refused would no longer
        // show a difference between the two readers.
        QVERIFY2(QDateTime::fromString(text, Qt::ISODate).isValid(), qPrintable(text));
        QVERIFY2(!DateCoding::parse(text).has_value(), qPrintable(text));
        const QJsonObject mood{{QStringLiteral("memberId"), QStringLiteral("m1")},
                               {QStringLiteral("mood"), QStringLiteral("happy")},
                               {QStringLiteral("updatedAt"), text},
                               {QStringLiteral("revision"), 1}};
        const auto decoded = json::decode<MemberMood>(QJsonDocument(mood).toJson());
        QVERIFY(!decoded.ok());
        // The full description is the key, a colon and the date message, with the refused text
        // repeated unchanged at its end.
        QCOMPARE(decoded.error().describe(), u"updatedAt: Invalid ISO-8601 date: " + text);
    }

    void writesUtcWholeSeconds_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fraction dropped")
            << QDateTime::fromMSecsSinceEpoch(1714564800250, Qt::UTC) << "2024-05-01T12:00:00Z";
        // The milliseconds name the instant and the 7200 seconds only change how it is shown,
        // 14:00 at +02:00, so the writer must convert before it prints.
        QTest::newRow("offset date written in UTC")
            << QDateTime::fromMSecsSinceEpoch(1714564800000, Qt::OffsetFromUTC, 7200)
            << "2024-05-01T12:00:00Z";
        QTest::newRow("epoch") << QDateTime::fromMSecsSinceEpoch(0, Qt::UTC) << "1970-01-01T00:00:00Z";
        // Half a second before 1970 belongs to second -1. Cutting toward zero would print
        // 1970-01-01T00:00:00Z, an instant later than the date given.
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

    // A count of epoch seconds is refused even though it could be turned into a date. Only the
    // path is fixed here, not the wording.
    void dateThatIsNotTextFails()
    {
        const auto decoded = json::decode<MemberMood>(
            R"({"memberId":"m1","mood":"happy","updatedAt":1714564800,"revision":1})");
        QVERIFY(!decoded.ok());
        QCOMPARE(decoded.error().path, QStringLiteral("updatedAt"));
    }
};

// Runs with a QCoreApplication and needs no display. The class is declared in a .cpp file, so its
// moc output has to be included after it.
QTEST_GUILESS_MAIN(TestDateCoding)
#include "tst_date_coding.moc"
