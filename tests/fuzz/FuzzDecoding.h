#pragma once

// What every decoder target checks: the bytes decode or are refused without a crash, an undefined value or a
// hang; a refusal names what was wrong; and what decoded is written again in a form that decodes, so a record
// taken in can always be kept in the state file.
#include "domain/json/Json.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzzing {

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return size == 0 ? QByteArray() : QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

[[noreturn]] inline void failed(const char* what, const QString& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail));
    std::abort();
}

template <class T> void decodeAndKeep(const std::uint8_t* data, std::size_t size)
{
    const Decoded<T> decoded = json::decode<T>(bytesOf(data, size));
    if (!decoded.ok()) {
        if (decoded.error().describe().isEmpty())
            failed("a refusal without a reason", {});
        return;
    }
    const QByteArray written = json::encode(decoded.value());
    const Decoded<T> again = json::decode<T>(written);
    if (!again.ok())
        failed("what decoded was written in a form that does not decode",
               again.error().describe() + QStringLiteral(" in ") + QString::fromUtf8(written));
}

} // namespace fuzzing
