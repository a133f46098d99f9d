// The VGM player: plays VGM 1.x register logs through the device table.
#pragma once

#include <cstdint>

#include "player/core/player_driver.h"

namespace tamblor::core {

// Fills table with the VGM player's operations, then frees the file it still holds. Returns 0.
std::uint8_t InstallVgmPlayer(PlayerDriver& table);

}  // namespace tamblor::core
