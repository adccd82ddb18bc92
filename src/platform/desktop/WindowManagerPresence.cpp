/*
 * Answers questions about the X display by opening a short-lived xcb connection for each one and
 * dropping it when the local XScreen goes out of scope. isPresent() and isComposited() look at
 * their test answer first, query the display only on "xcb", and pass the finding to decide(),
 * which settles other platforms by name alone. The queries share connectToScreen() and
 * existingAtom(), and a failed connection, unknown name or missing reply ends them with false or
 * nullopt. Nothing learnt from the display is kept between calls; only the two test answers last.
 */
#include "WindowManagerPresence.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace WindowManagerPresence {

namespace {

std::optional<bool>& testAnswer()
{
    static std::optional<bool> answer;
    return answer;
}

// Kept apart from testAnswer(), so a test can fix one answer while the other still comes from the
// display.
std::optional<bool>& compositedTestAnswer()
{
    static std::optional<bool> answer;
    return answer;
}

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// A connection of this program's own to the X display, with the number of its default screen and that
// screen's root window; no connection when the display cannot be reached.
struct XScreen
{
    Connection connection{nullptr, &xcb_disconnect};
    int number = 0;
    xcb_window_t root = XCB_WINDOW_NONE;
};

XScreen connectToScreen(const QByteArray& display)
{
    XScreen screen;
    // On failure xcb_connect() returns a connection in an error state, not null, so the error has
    // to be asked for; that object still needs disconnecting, which reset() does. The number comes
    // from the display string: ":0.1" gives 1.
    screen.connection.reset(xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen.number));
    if (!screen.connection || xcb_connection_has_error(screen.connection.get())) {
        screen.connection.reset();
        return screen;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(screen.connection.get()));
    // Screens are listed in order, so number 1 takes one step; a number past the last screen
    // leaves rem at 0.
    for (int i = 0; i < screen.number && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0) {
        // Dropping the connection here too keeps the rule callers rely on: a non-null connection
        // means root is set.
        screen.connection.reset();
        return screen;
    }
    screen.root = screens.data->root;
    return screen;
}

// The atom of that name when the server knows it already; XCB_ATOM_NONE otherwise.
xcb_atom_t existingAtom(xcb_connection_t* connection, const QByteArray& name)
{
    // The 1 asks for an existing atom only, so looking a name up does not create it on the server.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window `window`'s `_NET_SUPPORTING_WM_CHECK`, when it holds one window id.
std::optional<xcb_window_t> supportingWindow(xcb_connection_t* connection, xcb_window_t window,
                                             xcb_atom_t atom)
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, atom, XCB_ATOM_WINDOW, 0, 1);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // A missing property comes back with type None and format 0, and one of another type without
    // its value; both stop here. The length test keeps the memcpy below inside the reply: one
    // 32-bit item is 4 bytes.
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != int(sizeof(xcb_window_t)))
        return std::nullopt;
    xcb_window_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

// Whether the window's `_NET_WM_WINDOW_TYPE` names `type` among its types.
bool hasWindowType(const xcb_get_property_reply_t* reply, xcb_atom_t type)
{
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return false;
    const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The length is in bytes, so 8 bytes hold 2 atoms; an empty value gives an empty range, where
    // nothing is found.
    const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
    return std::find(types, types + count, type) != types + count;
}

} // namespace

bool decide(const QString& platformName, bool supportingWm)
{
    if (platformName == QLatin1String("xcb"))
        return supportingWm;
    // The platforms that draw into memory or onto a bare frame buffer have nothing that moves the focus, and
    // nothing that blends windows.
    static const QString bare[] = {QStringLiteral("offscreen"), QStringLiteral("minimal"),
                                   QStringLiteral("vnc"), QStringLiteral("linuxfb"), QStringLiteral("eglfs")};
    // Names must match in full, so "wayland" or any name not listed falls through to true,
    // whatever supportingWm says.
    for (const QString& name : bare)
        if (platformName == name)
            return false;
    return true;
}

bool xDisplayHasWindowManager(const QByteArray& display)
{
    const XScreen screen = connectToScreen(display);
    if (!screen.connection)
        return false;
    xcb_connection_t* connection = screen.connection.get();
    const xcb_atom_t atom = existingAtom(connection, QByteArrayLiteral("_NET_SUPPORTING_WM_CHECK"));
    if (atom == XCB_ATOM_NONE)
        return false;

    // A window manager that ended leaves the root's property behind; its check window is gone with it, so
    // the window must still be there and name itself.
    const std::optional<xcb_window_t> check = supportingWindow(connection, screen.root, atom);
    if (!check || *check == XCB_WINDOW_NONE)
        return false;
    // Both sides are optionals, and check holds a value here, so a failed second read (nullopt)
    // never compares equal. If the root names window 0x400001, that window's own property must
    // also say 0x400001.
    return supportingWindow(connection, *check, atom) == check;
}

bool isPresent(const QString& platformName)
{
    if (testAnswer())
        return *testAnswer();
    const bool onX = platformName == QLatin1String("xcb");
    // The && keeps a connection from being opened on other platforms.
    return decide(platformName, onX && xDisplayHasWindowManager());
}

void setAnswerForTesting(std::optional<bool> answer)
{
    testAnswer() = answer;
}

bool xDisplayIsComposited(const QByteArray& display)
{
    const XScreen screen = connectToScreen(display);
    if (!screen.connection)
        return false;
    xcb_connection_t* connection = screen.connection.get();
    // The manager holds the selection for as long as it runs; the server drops it with its connection.
    const xcb_atom_t selection = existingAtom(connection, "_NET_WM_CM_S" + QByteArray::number(screen.number));
    if (selection == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool isComposited(const QString& platformName)
{
    if (compositedTestAnswer())
        return *compositedTestAnswer();
    const bool onX = platformName == QLatin1String("xcb");
    // decide() serves here with a different finding: its second argument is whether the screen is
    // composited.
    return decide(platformName, onX && xDisplayIsComposited());
}

void setCompositedAnswerForTesting(std::optional<bool> answer)
{
    compositedTestAnswer() = answer;
}

std::optional<QRect> xDockWindow(const QByteArray& display)
{
    const XScreen screen = connectToScreen(display);
    if (!screen.connection)
        return std::nullopt;
    xcb_connection_t* connection = screen.connection.get();
    const xcb_atom_t typeAtom = existingAtom(connection, QByteArrayLiteral("_NET_WM_WINDOW_TYPE"));
    const xcb_atom_t dockAtom = existingAtom(connection, QByteArrayLiteral("_NET_WM_WINDOW_TYPE_DOCK"));
    if (typeAtom == XCB_ATOM_NONE || dockAtom == XCB_ATOM_NONE)
        return std::nullopt;
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen.root), nullptr), &std::free);
    if (!tree)
        return std::nullopt;
    // The ids lie inside the reply, so tree must outlive both loops.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Asked of every top-level window at once, then read: one round trip, not one a window.
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_property_cookie_t> types;
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(connection, children[i]));
        // Reads at most 16 atoms, so a dock type listed after the sixteenth is not seen.
        types.push_back(xcb_get_property(connection, 0, children[i], typeAtom, XCB_ATOM_ATOM, 0, 16));
    }
    std::optional<xcb_window_t> dock;
    bool several = false;
    for (int i = 0; i < count; ++i) {
        // Both replies are collected before any window is skipped. A window destroyed since the
        // tree was read gives null replies and is passed over.
        const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> shown(
            xcb_get_window_attributes_reply(connection, attributes[size_t(i)], nullptr), &std::free);
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> type(
            xcb_get_property_reply(connection, types[size_t(i)], nullptr), &std::free);
        if (!shown || shown->map_state != XCB_MAP_STATE_VIEWABLE || !hasWindowType(type.get(), dockAtom))
            continue;
        // Must come before dock is assigned: the first match finds dock empty and leaves several
        // false, the second finds it set.
        several = several || dock.has_value();
        dock = children[i];
    }
    if (!dock || several)
        return std::nullopt;
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, *dock), nullptr), &std::free);
    // The geometry's own position is relative to the parent and counts from the border's outer
    // corner; translating (0, 0) gives where the window's content starts on the root, which
    // matches the width and height, as they leave the border out.
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> onRoot(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, *dock, screen.root, 0, 0), nullptr),
        &std::free);
    // The panel can vanish between the loop and these two requests, which leaves a reply null.
    if (!geometry || !onRoot || geometry->width == 0 || geometry->height == 0)
        return std::nullopt;
    return QRect(onRoot->dst_x, onRoot->dst_y, geometry->width, geometry->height);
}

} // namespace WindowManagerPresence
