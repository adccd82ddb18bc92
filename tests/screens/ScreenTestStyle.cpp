// The screen and shell tests draw with the application's own style, installed as the application installs it,
// so that their pictures show the kit's slim scroll bars, pickers, menus and tool tips, not the toolkit's.
#include "kit/KitStyle.h"

#include <QApplication>

namespace {

void installKitStyle()
{
    // Tests without widgets have no style to set.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        kit_style::install();
}

} // namespace

// Runs as each test's application object is made, before the test's own code.
Q_COREAPP_STARTUP_FUNCTION(installKitStyle)
