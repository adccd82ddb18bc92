#pragma once

#include "platform/updates/UpdateService.h"

#include <QString>

#include <optional>

// What the settings footer says about updates: the outcome of a check the person asked for (still checking,
// up to date, failed and why), and an update that is ready, whichever check found it, with what to do to
// install it. Nothing for a scheduled check that found nothing or failed.
struct UpdateStatusLine
{
    QString text;
    bool attention = false; // a failure, drawn in the attention colour

    bool operator==(const UpdateStatusLine&) const = default;
};

struct UpdateStatusInput
{
    UpdateService::State state = UpdateService::State::idle;
    bool userCheck = false; // the check under way (or the last one) was the person's
    std::optional<UpdateCheckResult> lastResult;
    QString currentVersion;

    bool operator==(const UpdateStatusInput&) const = default;
};

// Nothing to say: no line.
std::optional<UpdateStatusLine> updateStatusLine(const UpdateStatusInput& input);

// How to install the downloaded file on Linux, by its kind (a Debian package, an AppImage, an archive).
QString updateInstallAdvice(const QString& filePath);
