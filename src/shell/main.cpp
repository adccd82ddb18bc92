// The tray application: no main window; the tray icon and its popover are the whole interface.
#include "AppDelegate.h"
#include "popover/PopoverParts.h"

#include "platform/desktop/SingleInstance.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Twinkell"));
    QApplication::setOrganizationName(QStringLiteral("Twinkell"));
    QApplication::setApplicationVersion(QStringLiteral(TWINKELL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("twinkell"));
    // Closing the popover must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList links = application.arguments().mid(1);
    SingleInstance instance;
    if (instance.claim(links) == SingleInstance::Outcome::handedOver)
        return 0;

    AppDelegate delegate;
    QObject::connect(&instance, &SingleInstance::activated, &delegate, &AppDelegate::openURLs);
    delegate.applicationDidFinishLaunching(standardPopoverParts());
    delegate.openURLs(links);
    return application.exec();
}
