#pragma once

#include "TrayAppWindows.h"
#include "WaylandAppSession.h"

#include "shell/popover/PopoverPlacement.h"
#include "shell/popover/PopoverWindow.h"

#include <QTest>

#include <functional>

// The application running as an X client of a Wayland session's Xwayland, its icon in a tray over the bus:
// a click on the icon opens the popover by the place the host gave with the click (`onIcon`), though the X
// pointer, which a click in the compositor's own panel never moves, rests elsewhere; where the application
// put it and not where the compositor places the windows it manages (the screen's middle, its own corner, or
// the whole screen), its shadow's reach at most around it; a second click closes it. `whileShown`, when
// given, looks at the popover's window (its place on the X screen) before that. A void function, for QVERIFY.
inline void clickOnTheIconOpensThePopoverByTheIcon(WaylandAppSession& session,
                                                   const std::function<bool()>& clickIcon, QPoint onIcon,
                                                   int waitMs,
                                                   const std::function<void(const QRect&)>& whileShown = {})
{
    QVERIFY(session.shownPopover().isEmpty());
    const std::optional<QPoint> pointer = session.xDesktop().pointer();
    QVERIFY(pointer);
    const QRect screen(0, 0, 1280, 800);
    const QRect expected = PopoverPlacement::frame(std::nullopt, onIcon, std::nullopt, screen, screen);
    // Where the pointer is would put it elsewhere.
    QVERIFY(PopoverPlacement::frame(std::nullopt, *pointer, std::nullopt, screen, screen) != expected);
    QVERIFY(clickIcon());
    QTRY_VERIFY2_WITH_TIMEOUT(!session.shownPopover().isEmpty(), qPrintable(session.said()), waitMs);
    std::optional<QRect> shown;
    QTRY_VERIFY2_WITH_TIMEOUT((shown = TrayAppWindows::popoverGeometry(session.xDesktop())).has_value(),
                              qPrintable(session.said()), waitMs);
    QVERIFY2(shown->contains(expected),
             qPrintable(QStringLiteral("at %1,%2 %3x%4, expected around %5,%6 %7x%8")
                            .arg(shown->x())
                            .arg(shown->y())
                            .arg(shown->width())
                            .arg(shown->height())
                            .arg(expected.x())
                            .arg(expected.y())
                            .arg(expected.width())
                            .arg(expected.height())));
    QVERIFY(expected.marginsAdded(PopoverWindow::shadowReach()).contains(*shown));
    if (whileShown) {
        whileShown(*shown);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(clickIcon());
    QTRY_VERIFY2_WITH_TIMEOUT(session.shownPopover().isEmpty(), qPrintable(session.said()), waitMs);
}
