// The time texts of the screens: a time of day in the desktop's zone, and how long ago something happened.
#include "kit/TimeFormat.h"

#include "model/Clock.h"

#include <QTest>

namespace {

using TimeFormat::RelativeStyle;

// Hands out one constant instant, so nothing here reads the machine's clock. No row of shortTime
// expects 12:00, so a clock overload that formatted now() in place of the time it was given would
// fail.
class FixedClock final : public Clock
{
public:
    explicit FixedClock(QTimeZone zone) : m_zone(std::move(zone)) {}
    QDateTime now() const override { return QDateTime(QDate(2026, 2, 14), QTime(12, 0), Qt::UTC); }
    QTimeZone timeZone() const override { return m_zone; }

private:
    QTimeZone m_zone;
};

// The locale data decides between a plain and a narrow no-break space before the day period.
QString plainSpaces(QString text)
{
    // The parameter is taken by value because replace() edits it in place. With U+202F turned into
    // a plain space, both spellings of the US text compare equal to "3:41 PM".
    return text.replace(QChar(0x202F), QChar(' '));
}

// Base instant for the relative tests: they add elapsedMs to it to get "now", so a negative value
// puts now before the event. Being UTC, it meets no daylight saving jumps.
const QDateTime sentAt(QDate(2026, 2, 14), QTime(9, 30), Qt::UTC);

} // namespace

class TestKitTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs shortTime once for each row added here. The column names and types must match
    // the QFETCH lines there.
    void shortTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // Seconds in every instant: the locale's short style shows hours and minutes only.
        const QDateTime afternoon(QDate(2026, 2, 14), QTime(23, 41, 37), Qt::UTC);
        // 23:41:37 stays 23:41, so seconds are dropped and not rounded up.
        QTest::newRow("C, Debian's bare default") << afternoon << "UTC"
                                                  << "C" << QStringLiteral("23:41");
        // Los Angeles is 8 hours behind UTC in February: 23:41 becomes 15:41, shown as 3:41 PM.
        QTest::newRow("US English in Los Angeles") << afternoon << "America/Los_Angeles"
                                                   << "en_US" << QStringLiteral("3:41 PM");
        QTest::newRow("British English in London") << afternoon << "Europe/London"
                                                   << "en_GB" << QStringLiteral("23:41");
        // Berlin is one hour ahead in winter, so the time passes midnight and only 00:41 is left
        // to show.
        QTest::newRow("German in Berlin: the next day, no date") << afternoon << "Europe/Berlin"
                                                                 << "de_DE" << QStringLiteral("00:41");
        // Berlin changes to UTC+2 at 01:00 UTC on this day. Half an hour later the text must be
        // 03:30; the winter offset would give 02:30, a time that day skips.
        QTest::newRow("summer time begins in Berlin")
            << QDateTime(QDate(2026, 3, 29), QTime(1, 30, 59), Qt::UTC) << "Europe/Berlin"
            << "de_DE" << QStringLiteral("03:30");
        // 09:05 in Tokyo, at UTC+9, is 00:05 UTC. The zone carried by the QDateTime must be
        // converted, not printed as it is.
        QTest::newRow("a time given in another zone")
            << QDateTime(QDate(2026, 2, 14), QTime(9, 5), QTimeZone("Asia/Tokyo")) << "UTC"
            << "en_GB" << QStringLiteral("00:05");
    }

    void shortTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, zone);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        const QTimeZone timeZone(zone.toUtf8());
        // An ID missing from the system's time zone data gives an invalid zone; stopping here
        // names that cause instead of a puzzling text mismatch.
        QVERIFY(timeZone.isValid());
        QCOMPARE(plainSpaces(TimeFormat::shortTime(time, timeZone, QLocale(locale))), expected);
        // A clock's time zone gives the same.
        const FixedClock clock(timeZone);
        QCOMPARE(plainSpaces(TimeFormat::shortTime(time, clock, QLocale(locale))), expected);
    }

    void shortTimeNeverShowsSeconds()
    {
        // Hour 10, minute 20 and second 37 are all different, so a 37 in the text can only come
        // from the seconds.
        const QDateTime time(QDate(2026, 2, 14), QTime(10, 20, 37), Qt::UTC);
        const QTimeZone utc = QTimeZone::utc();
        // With all three criteria left open, Qt returns every locale it has data for.
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        // An empty list would let the loop below pass without checking a single locale.
        QVERIFY(locales.size() > 100);
        for (const QLocale& locale : locales) {
            const QString text = TimeFormat::shortTime(time, utc, locale);
            // The number is written by the same locale, so the search also works where the digits
            // are not 0 to 9.
            QVERIFY2(!text.contains(locale.toString(37)),
                     qPrintable(locale.name() + QLatin1String(": ") + text));
            // Without this check an empty text would pass, since it contains no seconds either.
            QVERIFY2(text.contains(locale.toString(20)),
                     qPrintable(locale.name() + QLatin1String(": ") + text));
        }
    }

    void relativeTime_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("expected");
        // The styles travel through the table as int and are cast back in relativeTime, which
        // spares the enum a metatype declaration.
        const int ago = int(RelativeStyle::ago);
        const int elapsed = int(RelativeStyle::elapsed);
        QTest::newRow("ago: this instant") << qint64(0) << ago << QStringLiteral("just now");
        // The last stretch before the minute: "just now" holds up to, but not including, 60'000
        // ms.
        QTest::newRow("ago: 59.9 s") << qint64(59'900) << ago << QStringLiteral("just now");
        QTest::newRow("ago: one minute") << qint64(60'000) << ago << QStringLiteral("1 min ago");
        // 150'000 ms is 2.5 minutes; parts of a unit are cut off, not rounded.
        QTest::newRow("ago: two minutes and a half") << qint64(150'000) << ago << QStringLiteral("2 min ago");
        QTest::newRow("ago: 59 min 59 s") << qint64(3'599'000) << ago << QStringLiteral("59 min ago");
        QTest::newRow("ago: an hour") << qint64(3'600'000) << ago << QStringLiteral("1 hr ago");
        QTest::newRow("ago: five hours") << qint64(5 * 3'600'000 + 1) << ago << QStringLiteral("5 hr ago");
        // Days alone have a plural form: "1 day" and "3 days", but "1 hr" and "5 hr".
        QTest::newRow("ago: a day") << qint64(86'400'000) << ago << QStringLiteral("1 day ago");
        QTest::newRow("ago: three days") << qint64(3 * 86'400'000) << ago << QStringLiteral("3 days ago");
        // A negative span counts as zero, so an event in the future never reads as minutes to
        // come.
        QTest::newRow("ago: server clock 5 min ahead")
            << qint64(-300'000) << ago << QStringLiteral("just now");
        QTest::newRow("elapsed: this instant") << qint64(0) << elapsed << QStringLiteral("0 sec");
        QTest::newRow("elapsed: under a second") << qint64(999) << elapsed << QStringLiteral("0 sec");
        QTest::newRow("elapsed: one second") << qint64(1000) << elapsed << QStringLiteral("1 sec");
        QTest::newRow("elapsed: 45 s") << qint64(45'000) << elapsed << QStringLiteral("45 sec");
        // A second unit of zero is left out: "2 min", not "2 min, 0 sec".
        QTest::newRow("elapsed: two minutes") << qint64(120'000) << elapsed << QStringLiteral("2 min");
        QTest::newRow("elapsed: 2 min 5 s") << qint64(125'000) << elapsed << QStringLiteral("2 min, 5 sec");
        // At most two units are shown, so the 40 seconds disappear once hours are present.
        QTest::newRow("elapsed: 3 hr 12 min 40 s")
            << qint64((3 * 3600 + 12 * 60 + 40) * 1000) << elapsed << QStringLiteral("3 hr, 12 min");
        // 90'059 seconds are 1 day, 1 hour and 59 seconds, and the seconds are dropped.
        QTest::newRow("elapsed: 1 day 1 hr")
            << qint64((86'400 + 3'600 + 59) * 1000) << elapsed << QStringLiteral("1 day, 1 hr");
        QTest::newRow("elapsed: 2 days") << qint64(2 * 86'400'000) << elapsed << QStringLiteral("2 days");
        QTest::newRow("elapsed: server clock ahead") << qint64(-42'000) << elapsed << QStringLiteral("0 sec");
    }

    void relativeTime()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(int, style);
        QFETCH(QString, expected);
        QCOMPARE(TimeFormat::relativeTime(sentAt, sentAt.addMSecs(elapsedMs), RelativeStyle(style)),
                 expected);
    }

    void elapsedSecondsNeverNegative_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("ahead by a day") << qint64(-86'400'000) << qint64(0);
        // One millisecond ahead checks the edge: rounding down without a clamp would give -1.
        QTest::newRow("ahead by a moment") << qint64(-1) << qint64(0);
        QTest::newRow("same instant") << qint64(0) << qint64(0);
        QTest::newRow("1.5 s") << qint64(1500) << qint64(1);
        QTest::newRow("an hour") << qint64(3'600'000) << qint64(3600);
    }

    void elapsedSecondsNeverNegative()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(qint64, seconds);
        QCOMPARE(TimeFormat::elapsedSeconds(sentAt, sentAt.addMSecs(elapsedMs)), seconds);
    }

    void refreshDelay_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<int>("style");
        QTest::addColumn<qint64>("delayMs");
        const int ago = int(RelativeStyle::ago);
        const int elapsed = int(RelativeStyle::elapsed);
        QTest::newRow("ago: just now until the minute") << qint64(20'000) << ago << qint64(40'000);
        // The text next changes at 180'000 ms, and 180'000 - 150'500 = 29'500.
        QTest::newRow("ago: minutes change each minute") << qint64(150'500) << ago << qint64(29'500);
        // From 3'601'000 ms the next full hour is 7'200'000, which leaves 3'599'000.
        QTest::newRow("ago: hours change each hour") << qint64(3'600'000 + 1000) << ago << qint64(3'599'000);
        // 10'000 ms until the event's own time, then 60'000 more before "just now" turns into "1
        // min ago".
        QTest::newRow("ago: the future waits for it to come, then a minute")
            << qint64(-10'000) << ago << qint64(70'000);
        QTest::newRow("elapsed: each second") << qint64(125'250) << elapsed << qint64(750);
        // The delay follows the smaller unit shown: from 3'661'000 ms the next full minute is
        // 3'720'000, so 59'000 remain.
        QTest::newRow("elapsed: hours with minutes, each minute")
            << qint64(3'600'000 + 61'000) << elapsed << qint64(59'000);
        // From 86'460'000 ms the 25th hour is complete at 90'000'000, so 3'540'000 remain.
        QTest::newRow("elapsed: days with hours, each hour")
            << qint64(86'400'000 + 60'000) << elapsed << qint64(3'540'000);
    }

    void refreshDelay()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(int, style);
        QFETCH(qint64, delayMs);
        QCOMPARE(TimeFormat::relativeTimeRefreshMs(sentAt, sentAt.addMSecs(elapsedMs), RelativeStyle(style)),
                 delayMs);
    }

    // Over a sweep of moments: the text stays the same until the refresh delay has passed, and changes then.
    void refreshDelayIsWhenTheTextChanges_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("ago") << int(RelativeStyle::ago);
        QTest::newRow("elapsed") << int(RelativeStyle::elapsed);
    }

    void refreshDelayIsWhenTheTextChanges()
    {
        QFETCH(int, style);
        const RelativeStyle relative = RelativeStyle(style);
        // Chosen around the points where the unit changes: just before, at and after a second, a
        // minute, an hour and a day, plus spans that lie in the future.
        const qint64 moments[] = {-3'600'000, -61'000,    -1,         0,         1,         999,
                                  1000,       59'999,     60'000,     61'500,    3'599'999, 3'600'000,
                                  3'660'001,  86'399'999, 86'400'000, 90'061'000};
        for (qint64 elapsedMs : moments) {
            const QDateTime now = sentAt.addMSecs(elapsedMs);
            const qint64 delay = TimeFormat::relativeTimeRefreshMs(sentAt, now, relative);
            // A delay of zero would make a timer fire again at once, and would put the "before"
            // sample below ahead of now.
            QVERIFY(delay >= 1);
            const QString text = TimeFormat::relativeTime(sentAt, now, relative);
            // For 61'500 ms in the elapsed style the delay is 500: at 61'999 the text is still "1
            // min, 1 sec", and at 62'000 it is "1 min, 2 sec".
            const QString before = TimeFormat::relativeTime(sentAt, now.addMSecs(delay - 1), relative);
            const QString after = TimeFormat::relativeTime(sentAt, now.addMSecs(delay), relative);
            QVERIFY2(before == text,
                     qPrintable(QStringLiteral("%1 ms: %2, then %3").arg(elapsedMs).arg(text, before)));
            QVERIFY2(after != text, qPrintable(QStringLiteral("%1 ms: still %2").arg(elapsedMs).arg(text)));
        }
    }
};

// Formatting times needs no windows or fonts, so a plain core application is enough and no display
// is required.
QTEST_GUILESS_MAIN(TestKitTime)
#include "tst_kittime.moc"
