#include "SanitizerFindings.h"

#include <QList>

namespace {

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
    bool blockNamesUnloaded = true; // the current leak's frames, so far
    bool allUnloaded = true;
    const auto endBlock = [&] {
        if (leaks > 0 && !blockNamesUnloaded)
            allUnloaded = false;
    };
    for (const QByteArray& line : report.split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.startsWith("Direct leak") || text.startsWith("Indirect leak")) {
            endBlock();
            ++leaks;
            blockNamesUnloaded = false;
            continue;
        }
        if (leaks == 0 || !text.startsWith('#') || isSanitizersFrame(text))
            continue;
        if (!text.endsWith("(<unknown module>)")) {
            // A frame in a library still loaded, or in the program: the leak is kept.
            allUnloaded = false;
            break;
        }
        blockNamesUnloaded = true;
    }
    endBlock();
    return leaks > 0 && allUnloaded;
}

} // namespace

QByteArray sanitizerFindings(const QByteArray& output)
{
    qsizetype first = -1;
    for (const QByteArray& mark :
         {QByteArrayLiteral("ERROR: AddressSanitizer"), QByteArrayLiteral("ERROR: LeakSanitizer"),
          QByteArrayLiteral(": runtime error: "), QByteArrayLiteral("WARNING: ThreadSanitizer")}) {
        const qsizetype at = output.indexOf(mark);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    if (first < 0)
        return {};
    const QByteArray report = output.mid(output.lastIndexOf('\n', first) + 1);
    const bool leaksAlone = !report.contains("ERROR: AddressSanitizer") &&
                            !report.contains(": runtime error: ") &&
                            !report.contains("WARNING: ThreadSanitizer");
    return leaksAlone && onlyUnloadedLibrariesLeaked(report) ? QByteArray() : report;
}
