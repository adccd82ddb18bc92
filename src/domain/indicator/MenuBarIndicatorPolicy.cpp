/*
 * Turns indicator state into the decisions and texts the tray needs, in functions that depend on
 * their arguments alone. Whoever pushes states must keep the previous one, since
 * indicatorTransition() stores nothing, and trayToolTip() builds on tooltip().
 */
#include "MenuBarIndicatorPolicy.h"

MenuBarPresenceStyle menuBarPresenceStyle(const std::optional<QString>& rawValue)
{
    if (rawValue)
        if (const auto style = json::fromRawValue<MenuBarPresenceStyle>(*rawValue))
            return *style;
    return MenuBarPresenceStyle::orbitingBuddy;
}

MenuBarIndicatorTransition indicatorTransition(const std::optional<MenuBarIndicatorState>& previous,
                                               const MenuBarIndicatorState& next)
{
    if (!previous)
        return MenuBarIndicatorTransition::initial;
    if (previous->unreadCount < next.unreadCount)
        return MenuBarIndicatorTransition::unreadIncreased;
    // Only reaching zero counts as cleared: going from 2 to 0 does, while going from 5 to 3 falls
    // through to steady, as does an unchanged count. A change of availability, style or
    // description alone is steady too.
    if (previous->unreadCount >= 1 && next.unreadCount < 1)
        return MenuBarIndicatorTransition::unreadCleared;
    return MenuBarIndicatorTransition::steady;
}

bool indicatorAnimationsEnabled(bool reduceMotion, bool lowPower)
{
    return !reduceMotion && !lowPower;
}

QString MenuBarIndicatorText::tooltip(const MenuBarIndicatorState& state)
{
    QString unread;
    if (state.unreadCount == 0)
        unread = QStringLiteral("no unread zuvmotions");
    else if (state.unreadCount == 1)
        unread = QStringLiteral("1 unread zuvmotion");
    else
        unread = QString::number(state.unreadCount) + QStringLiteral(" unread zuvmotions");
    return QStringLiteral("Twinkell — ") + unread + QStringLiteral(" — ") + state.statusDescription;
}

QString MenuBarIndicatorText::trayToolTip(const MenuBarIndicatorState& state)
{
    return tooltip(state) + QLatin1Char('\n') + accessibilityHelp;
}
