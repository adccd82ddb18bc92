// Compiled with the kit layer's include path: the model lies below the kit, so this compiles.
#include "model/ZuvCoupleModel.h"

int layerProbeReachesDown()
{
    return sizeof(ZuvCoupleModel*) > 0 ? 0 : 1;
}
