#include "ClickAwayPolicy.h"

#include <QSet>

namespace PopoverClickAwayPolicy {

namespace {

// Input-method helpers whose windows may be clicked while choosing characters (IBus and Fcitx panels).
const QSet<QString>& characterViewers()
{
    static const QSet<QString> names{QStringLiteral("ibus-ui-gtk3"), QStringLiteral("ibus-extension-gtk3"),
                                     QStringLiteral("fcitx5"), QStringLiteral("fcitx")};
    return names;
}

} // namespace

bool shouldDismiss(const std::optional<QString>& target, const std::optional<QDateTime>& paletteOpenedAt,
                   const QDateTime& now)
{
    if (paletteOpenedAt) {
        const qint64 elapsedMs = paletteOpenedAt->msecsTo(now);
        // A start time in the future (the clock was set back) grants no grace.
        if (elapsedMs >= 0 && elapsedMs < paletteGraceSeconds * 1000)
            return false;
    }
    if (!target)
        return true;
    return !characterViewers().contains(*target);
}

bool isTheClosingClick(const std::optional<FocusLoss>& closedByFocusLoss, const QDateTime& now,
                       QPoint pointer)
{
    if (!closedByFocusLoss || closedByFocusLoss->pointer != pointer)
        return false;
    const qint64 elapsedMs = closedByFocusLoss->at.msecsTo(now);
    return elapsedMs >= 0 && elapsedMs < focusLossClickWindow.count();
}

} // namespace PopoverClickAwayPolicy
