// What the end-to-end tests take from the application's standard error as the sanitizer's findings: its
// reports of the program's own faults, whole, and nothing for a leak it could only place in a library that
// was unloaded before the end.
#include "SanitizerFindings.h"

#include <QTest>

namespace {

// Ordinary output from the application, put in front of each report below. No expected value
// contains it, so the findings must start after it.
const QByteArray before = QByteArrayLiteral("qt.qpa.xcb: could not connect to display :99\n");
const QByteArray leakHeader = QByteArrayLiteral("==41==ERROR: LeakSanitizer: detected memory leaks\n\n");
// Past the sanitizer's own interceptor, every frame is in an unknown module, so nothing in the
// stack points to the program.
const QByteArray unloadedLeak = QByteArrayLiteral(
    "Direct leak of 128 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x7f82 in __interceptor_realloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:85\n"
    "    #1 0x7f41  (<unknown module>)\n"
    "    #2 0x7f42  (<unknown module>)\n\n");
// This stack also ends in an unknown module, but frame 1 names the program's source: one unknown
// frame must not be enough to drop a leak.
const QByteArray ownLeak = QByteArrayLiteral(
    "Direct leak of 48 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x7f82 in operator new(unsigned long) ../../../../src/libsanitizer/asan/asan_new_delete.cpp:95\n"
    "    #1 0x55d1 in AppModel::start() ../src/model/AppModel.cpp:120\n"
    "    #2 0x7f41  (<unknown module>)\n\n");
// Only the interceptor's frame is left. With no unknown module in the stack, nothing shows that an
// unloaded library was to blame, so the leak counts.
const QByteArray unplacedLeak = QByteArrayLiteral(
    "Direct leak of 16 byte(s) in 1 object(s) allocated from:\n"
    "    #0 0x7f82 in __interceptor_malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69\n\n");
// The rows reuse this text whatever leaks they list, so its totals do not always add up.
const QByteArray summary =
    QByteArrayLiteral("SUMMARY: AddressSanitizer: 128 byte(s) leaked in 1 allocation(s).\n");
const QByteArray memoryError =
    QByteArrayLiteral("==41==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020 at pc 0x55d1\n"
                      "    #0 0x55d1 in AppModel::start() ../src/model/AppModel.cpp:120\n");

} // namespace

class SanitizerFindingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findings_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("findings");
        QTest::newRow("nothing reported") << before << QByteArray();
        // With its only leak excused, the header and summary must go too, leaving an empty result.
        QTest::newRow("a leak held by an unloaded library")
            << before + leakHeader + unloadedLeak + summary << QByteArray();
        // One leak that counts keeps the report whole, including the leak that would be dropped if
        // it stood alone.
        QTest::newRow("that leak beside one of the program's")
            << before + leakHeader + unloadedLeak + ownLeak + summary
            << leakHeader + unloadedLeak + ownLeak + summary;
        QTest::newRow("a leak the sanitizer could not place")
            << before + leakHeader + unplacedLeak + summary << leakHeader + unplacedLeak + summary;
        QTest::newRow("a memory error before that leak")
            << before + memoryError + leakHeader + unloadedLeak + summary
            << memoryError + leakHeader + unloadedLeak + summary;
        // This kind of report has no "==41==ERROR" header, so the line has to be recognised by
        // itself.
        QTest::newRow("undefined behaviour")
            << before + "../src/kit/Ease.cpp:12:5: runtime error: signed integer overflow\n"
            << QByteArray("../src/kit/Ease.cpp:12:5: runtime error: signed integer overflow\n");
    }
    void findings()
    {
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, findings);
        // Compared byte for byte, blank lines and final newline included.
        QCOMPARE(sanitizerFindings(output), findings);
    }
};

QTEST_GUILESS_MAIN(SanitizerFindingsTest)
#include "tst_sanitizer_findings.moc"
