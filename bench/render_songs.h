// Generated songs for the whole-render benchmark: one VGM file per chip family, music as a tracker
// would write it (a chord progression over every channel, a note each step, key-offs, and each
// frame the levels and a vibrato written again), at the family's usual clock. The YM2612 song
// also plays drums on the DAC: at 8 kHz through the 0x8n write-and-wait commands on even bars and
// at 16 kHz through a DAC stream on odd bars. The OPL family's songs (YM3812, YMF262, Y8950 with
// its ADPCM unit looping over 64 KB of RAM, the YMF278B's FM part) keep every channel keyed, a
// new note on each every half second. The YMF278B song loads its wave RAM through a data block
// and plays all 24 wave voices over four OPL3 channels.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tamblor::bench {

struct RenderSong {
  std::string_view name;  // the chip family, as the file is named: "YM2612.vgm"
  std::vector<std::uint8_t> (*make)(double seconds);
};

// Every family's song, in a fixed order.
std::span<const RenderSong> RenderSongs();

}  // namespace tamblor::bench
