// The two board kinds as sound devices.
#pragma once

#include <memory>

#include "player/hw/board_context.h"
#include "player/hw/sound_device.h"

namespace tamblor::hw {

// A new device with a fresh (zero-filled) context, not yet opened.
std::unique_ptr<SoundDevice> MakeBriskoDevice();
std::unique_ptr<SoundDevice> MakeUbrinDevice();

}  // namespace tamblor::hw
