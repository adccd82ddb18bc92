#pragma once

#include "domain/json/Json.h"

#include <array>

// The machine's three drawn styles. This computer's choice is kept in the user defaults under its raw value.
enum class ZuvballMachineStyle { stickerPet, toyRender, neonJackpot };

template <> struct json::EnumTable<ZuvballMachineStyle>
{
    static constexpr std::array<std::pair<ZuvballMachineStyle, const char16_t*>, 3> values{{
        {ZuvballMachineStyle::stickerPet, u"sticker-pet"},
        {ZuvballMachineStyle::toyRender, u"toy-render"},
        {ZuvballMachineStyle::neonJackpot, u"neon-jackpot"},
    }};
};

inline constexpr std::array<ZuvballMachineStyle, 3> allZuvballMachineStyles{
    ZuvballMachineStyle::stickerPet, ZuvballMachineStyle::toyRender, ZuvballMachineStyle::neonJackpot};

// The user-defaults key of the chosen style and the style used when nothing valid is stored.
inline constexpr char16_t zuvballMachineStyleKey[] = u"zuvballMachineStyle";
inline constexpr ZuvballMachineStyle defaultZuvballMachineStyle = ZuvballMachineStyle::stickerPet;
