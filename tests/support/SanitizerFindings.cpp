#include "SanitizerFindings.h"

#include <QList>

#include <array>
#include <utility>

namespace {

// How a sanitizer begins a report of a fault while the program runs, and of the leaks at its end.
constexpr std::array<const char*, 3> faultMarks{"ERROR: AddressSanitizer",
                                                ": runtime error: ", "WARNING: ThreadSanitizer"};
constexpr const char* leakMark = "ERROR: LeakSanitizer";

// A frame of the sanitizer's own allocator, under the code that asked for the memory.
bool isSanitizersFrame(const QByteArray& frame)
{
    return frame.contains("__interceptor_") || frame.contains("libsanitizer") || frame.contains("/libasan") ||
           frame.contains("/liblsan");
}

// True when every leak in `report` was allocated from unloaded libraries alone.
bool onlyUnloadedLibrariesLeaked(const QByteArray& report)
{
    int leaks = 0;
    int inUnloaded = 0; // leaks with a frame in an unloaded library
    bool counted = false;
    for (const QByteArray& line : report.split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.startsWith("Direct leak") || text.startsWith("Indirect leak")) {
            ++leaks;
            counted = false;
            continue;
        }
        if (leaks == 0 || !text.startsWith('#') || isSanitizersFrame(text))
            continue;
        // A frame in a library still loaded, or in the program: the leak is kept.
        if (!text.endsWith("(<unknown module>)"))
            return false;
        if (!std::exchange(counted, true))
            ++inUnloaded;
    }
    return leaks > 0 && inUnloaded == leaks;
}

} // namespace

QByteArray sanitizerFindings(const QByteArray& output)
{
    qsizetype first = output.indexOf(leakMark);
    bool faults = false;
    for (const char* mark : faultMarks) {
        const qsizetype at = output.indexOf(mark);
        faults = faults || at >= 0;
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    if (first < 0)
        return {};
    const QByteArray report = output.mid(output.lastIndexOf('\n', first) + 1);
    return !faults && onlyUnloadedLibrariesLeaked(report) ? QByteArray() : report;
}
