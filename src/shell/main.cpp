// The tray application: no main window; the tray icon and its popover are the whole interface.
#include "AppDelegate.h"
#include "popover/PopoverAccessibility.h"
#include "popover/PopoverParts.h"

#include "kit/KitStyle.h"
#include "platform/Background.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/desktop/TerminationSignals.h"
#include "platform/desktop/WindowingPlatform.h"
#include "scenes/ZuvballScenePreparation.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <malloc.h>

namespace {

// A quit at any moment of the start (the session ending) finds tasks of the pool drawing ahead; they rarely
// take more than a few tens of milliseconds.
constexpr std::chrono::milliseconds backgroundWorkBound{3000};

// Work on Qt's pool may draw or measure text, which needs the application object's fonts: all of it ends, or
// never starts, before that object goes, and nothing that waits for an answer outlives it. Work still running
// after the bound is left to the process's end, without the application object's teardown under it (the
// delegate's end has written what had to reach the disk).
void endBackgroundWork(int code)
{
    // What the views kept, held until now by the drawing ahead's shared cache.
    ZuvballScenePreparation::shared().cancel();
    if (background::finishAtQuit(backgroundWorkBound))
        return;
    std::fprintf(stderr, "Twinkell: work in the background did not end within %lld ms of quitting.\n",
                 static_cast<long long>(backgroundWorkBound.count()));
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

int main(int argc, char* argv[])
{
    // The session ending (or a terminal's Ctrl+C) quits as "Quit Twinkell" does, whenever it comes: what is
    // still being written reaches the disk before the process ends. A signal that comes before the event loop
    // runs is answered as soon as it does.
    TerminationSignals::catchFromNow();
    // Painting's pool threads would each take a heap arena of their own, kept for the process's life and
    // never given back whole: two arenas serve a tray application's short bursts of work.
    ::mallopt(M_ARENA_MAX, 2);
    // Before the application object, which loads the platform.
    if (const std::optional<QByteArray> platform =
            WindowingPlatform::choose(WindowingPlatform::fromEnvironment()))
        qputenv("QT_QPA_PLATFORM", *platform);
    QApplication application(argc, argv);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::endRequested, &application, &QCoreApplication::quit);
    // Before the accessibility bridge first asks for the application's interface.
    shell_accessibility::install();
    kit_style::install();
    QApplication::setApplicationName(QStringLiteral("Twinkell"));
    QApplication::setOrganizationName(QStringLiteral("Twinkell"));
    QApplication::setApplicationVersion(QStringLiteral(TWINKELL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("twinkell"));
    // Closing the popover must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList links = application.arguments().mid(1);
    SingleInstance::Options options;
    // For tests of a frozen first instance: how long this launch waits for it.
    if (const int wait = qEnvironmentVariableIntValue("TWINKELL_HAND_OVER_TIMEOUT_MS"); wait > 0)
        options.handOverTimeoutMs = wait;
    SingleInstance instance(options, nullptr);
    switch (instance.claim(links)) {
    case SingleInstance::Outcome::handedOver:
        return 0;
    case SingleInstance::Outcome::ownerUnresponsive:
        std::fprintf(
            stderr,
            "Twinkell is already running but did not answer within %d s; not starting a second copy.\n",
            (options.handOverTimeoutMs + 999) / 1000);
        return 1;
    case SingleInstance::Outcome::primary:
    case SingleInstance::Outcome::alone:
        break;
    }

    int code = 0;
    {
        // Reads the state file and the keyring off the main thread: the tray icon does not wait for them.
        AppDelegate delegate;
        QObject::connect(&instance, &SingleInstance::activated, &delegate, &AppDelegate::launchedAgain);
        delegate.applicationDidFinishLaunching(standardPopoverParts());
        delegate.openURLs(links);
        code = application.exec();
        // The drawing ahead stops at its next image while the rest ends.
        ZuvballScenePreparation::shared().cancel();
    }
    endBackgroundWork(code);
    return code;
}
