#pragma once

#include "scenes/ZuvballScene.h"

#include <memory>

// The painter of a machine style: every style has its own. None only for a value that is no style, so the
// stage then shows no machine rather than another style's.
std::unique_ptr<ZuvballScenePainter> makeZuvballScenePainter(ZuvballMachineStyle style);
