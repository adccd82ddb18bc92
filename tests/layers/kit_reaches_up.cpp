// Compiled with the kit layer's include path: the shell lies above the kit, so this must not compile.
#include "shell/MenuBarController.h"

int layerProbeReachesUp()
{
    return 0;
}
