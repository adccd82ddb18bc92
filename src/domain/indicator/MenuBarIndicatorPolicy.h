#pragma once

#include "domain/json/Json.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// What the tray icon is told, and the plain rules around it: how a new state relates to the previous one,
// when the icon may animate, and its tooltip.

// The partner's availability as the tray shows it.
enum class MenuBarAvailability {
    online,
    away,
    offline,
    connecting,
    // No room, no partner, or a connection that is unpaired or expired: no presence is drawn.
    unavailable
};

// The three drawings of the partner's presence next to the heart. The raw values are kept in the user
// defaults.
enum class MenuBarPresenceStyle { orbitingBuddy, twoHeartPair, heartAura };

template <> struct json::EnumTable<MenuBarPresenceStyle>
{
    static constexpr std::array<std::pair<MenuBarPresenceStyle, const char16_t*>, 3> values{{
        {MenuBarPresenceStyle::orbitingBuddy, u"orbitingBuddy"},
        {MenuBarPresenceStyle::twoHeartPair, u"twoHeartPair"},
        {MenuBarPresenceStyle::heartAura, u"heartAura"},
    }};
};

// In the settings picker's order.
inline constexpr std::array<MenuBarPresenceStyle, 3> allMenuBarPresenceStyles{
    MenuBarPresenceStyle::orbitingBuddy, MenuBarPresenceStyle::twoHeartPair, MenuBarPresenceStyle::heartAura};

// The stored raw value's style; a missing or unrecognized value (the match is case-sensitive) gives
// orbitingBuddy.
MenuBarPresenceStyle menuBarPresenceStyle(const std::optional<QString>& rawValue);

struct MenuBarIndicatorState
{
    // Unread zuvmotions of the current inbox day addressed to this user.
    qint64 unreadCount = 0;
    MenuBarAvailability availability = MenuBarAvailability::unavailable;
    MenuBarPresenceStyle presenceStyle = MenuBarPresenceStyle::orbitingBuddy;
    // The human status line of the connection and the partner, used in the tooltip.
    QString statusDescription;

    bool operator==(const MenuBarIndicatorState&) const = default;
};

// How a pushed state relates to the one before it. Only the unread count decides.
enum class MenuBarIndicatorTransition { initial, unreadIncreased, steady, unreadCleared };

MenuBarIndicatorTransition indicatorTransition(const std::optional<MenuBarIndicatorState>& previous,
                                               const MenuBarIndicatorState& next);

// Animations run only while the desktop asks for full motion and the computer is not saving power.
bool indicatorAnimationsEnabled(bool reduceMotion, bool lowPower);

namespace MenuBarIndicatorText {

// "Twinkell — 1 unread zuvmotion — Sam is online": the tooltip and the accessibility label.
QString tooltip(const MenuBarIndicatorState& state);

inline constexpr QStringView accessibilityHelp = u"Opens the Twinkell send list and inbox";

// What the tray shows and reads of the icon: the tooltip, then on a line of its own the help. A tray item
// offers no other place for the help (the desktop's tray protocol takes the tooltip only), and screen
// readers read the item by this text.
QString trayToolTip(const MenuBarIndicatorState& state);

} // namespace MenuBarIndicatorText
