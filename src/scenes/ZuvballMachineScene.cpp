/*
 * Turns a machine style into a newly made painter, which the caller then owns.
 */
#include "scenes/ZuvballMachineScene.h"

#include "scenes/neon/ZuvballNeonJackpotScene.h"
#include "scenes/pet/ZuvballStickerPetScene.h"
#include "scenes/toy/ZuvballToyRenderScene.h"

std::unique_ptr<ZuvballScenePainter> makeZuvballScenePainter(ZuvballMachineStyle style)
{
    // With no default label, compilers that check enum switches can warn about a style not handled
    // here.
    switch (style) {
    case ZuvballMachineStyle::neonJackpot:
        return std::make_unique<ZuvballNeonJackpotScene>();
    case ZuvballMachineStyle::stickerPet:
        return std::make_unique<ZuvballStickerPetScene>();
    case ZuvballMachineStyle::toyRender:
        return std::make_unique<ZuvballToyRenderScene>();
    }
    return nullptr;
}
