#include "WindowManagerPresence.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace WindowManagerPresence {

namespace {

std::optional<bool>& testAnswer()
{
    static std::optional<bool> answer;
    return answer;
}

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
    screen.connection.reset(xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen.number));
    if (!screen.connection || xcb_connection_has_error(screen.connection.get())) {
        screen.connection.reset();
        return screen;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(screen.connection.get()));
    for (int i = 0; i < screen.number && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0) {
        screen.connection.reset();
        return screen;
    }
    screen.root = screens.data->root;
    return screen;
}

// The atom of that name when the server knows it already; XCB_ATOM_NONE otherwise.
xcb_atom_t existingAtom(xcb_connection_t* connection, const QByteArray& name)
{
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
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != int(sizeof(xcb_window_t)))
        return std::nullopt;
    xcb_window_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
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
    return supportingWindow(connection, *check, atom) == check;
}

bool isPresent(const QString& platformName)
{
    if (testAnswer())
        return *testAnswer();
    const bool onX = platformName == QLatin1String("xcb");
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
    return decide(platformName, onX && xDisplayIsComposited());
}

void setCompositedAnswerForTesting(std::optional<bool> answer)
{
    compositedTestAnswer() = answer;
}

} // namespace WindowManagerPresence
