// The Velk player: the system's own track-driver format.
#pragma once

#include <cstdint>

#include "player/core/player_driver.h"

namespace tamblor::velk {

// Fills table with the Velk player's operations, then frees the file it still holds. Returns 0.
std::uint8_t InstallVelkPlayer(core::PlayerDriver& table);

}  // namespace tamblor::velk
