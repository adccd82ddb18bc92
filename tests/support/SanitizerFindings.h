#pragma once

#include <QByteArray>

// What a sanitizer reported in `output`, a program's whole standard error: its reports from the first on
// (memory errors, undefined behaviour, leaks at the end, data races), empty when it reported nothing of the
// program's own. A leak whose every frame outside the sanitizer lies in a library unloaded before the end
// (the sanitizer can only call it "<unknown module>") is not the program's: it is memory that library's
// globals held when it was unloaded, as Qt unloads a platform plugin it tried and could not start. The
// program's own code is never unloaded.
QByteArray sanitizerFindings(const QByteArray& output);
