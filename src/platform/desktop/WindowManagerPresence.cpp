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
    // The platforms that draw into memory or onto a bare frame buffer have nothing that moves the focus.
    static const QString bare[] = {QStringLiteral("offscreen"), QStringLiteral("minimal"),
                                   QStringLiteral("vnc"), QStringLiteral("linuxfb"), QStringLiteral("eglfs")};
    for (const QString& name : bare)
        if (platformName == name)
            return false;
    return true;
}

bool xDisplayHasWindowManager(const QByteArray& display)
{
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber), &xcb_disconnect);
    if (!connection || xcb_connection_has_error(connection.get()))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0)
        return false;
    const xcb_window_t root = screens.data->root;

    static constexpr char name[] = "_NET_SUPPORTING_WM_CHECK";
    const xcb_intern_atom_cookie_t atomCookie =
        xcb_intern_atom(connection.get(), 1, uint16_t(sizeof name - 1), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atomReply(
        xcb_intern_atom_reply(connection.get(), atomCookie, nullptr), &std::free);
    if (!atomReply || atomReply->atom == XCB_ATOM_NONE)
        return false;
    const xcb_atom_t atom = atomReply->atom;

    // A window manager that ended leaves the root's property behind; its check window is gone with it, so
    // the window must still be there and name itself.
    const std::optional<xcb_window_t> check = supportingWindow(connection.get(), root, atom);
    if (!check || *check == XCB_WINDOW_NONE)
        return false;
    return supportingWindow(connection.get(), *check, atom) == check;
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

} // namespace WindowManagerPresence
