#pragma once

#include "scenes/ZuvballScene.h"

#include <memory>

// The painter of a machine style, or none while that style has no drawing yet: the stage then shows no
// machine rather than another style's.
std::unique_ptr<ZuvballScenePainter> makeZuvballScenePainter(ZuvballMachineStyle style);
