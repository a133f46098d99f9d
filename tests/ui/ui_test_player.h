// A player for the window tests, installed in place of the VGM and Velk players. It accepts
// files whose text begins with "TEST"; "TEST END n" makes the song end by itself after n ticks.
// It records the calls the window makes on it, offers songs 0 to 3 and ticks every 2 ms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/core/player_driver.h"

namespace tamblor::test::ui_player {

inline constexpr std::int32_t kSongLimit = 3;

std::uint8_t Install(core::PlayerDriver& table);
// A second player that refuses every file; its Tick, holding no file, runs on for ever.
std::uint8_t InstallRefusing(core::PlayerDriver& table);

// "Load <file name>", "Unload", "Start <song>", "Stop", in order (Tick is only counted).
std::vector<std::string> Calls();
int Ticks();
// Forgets the calls and the loaded file.
void Reset();

}  // namespace tamblor::test::ui_player
