// A long VGM song is read through a map whose played pages go back (format/song_bytes.h): what
// the player writes, when, and what it tells of the song are those of the same song held in
// memory, across loops back over pages already given back, a new start and a file that ends in a
// data block whose size lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/song_bytes.h"
#include "player/core/vgm_player.h"
#include "player/hw/device_table.h"
#include "tests/support/recording_device.h"
#include "tests/support/vgm_fixtures.h"

namespace tamblor::core {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Cat;
using test::DataBlock;
using test::U32Bytes;
using test::VgmFile;

constexpr std::size_t kStep = format::SongBytes::kGiveBackStep;

// A ROM image for a chip the player does not load: stepped over, several give-back steps long.
Bytes Filler(std::size_t size) {
  Bytes rom(size);
  for (std::size_t i = 0; i < size; ++i) rom[i] = static_cast<std::uint8_t>(i * 29 + i / 4099);
  return DataBlock(0x80, rom);
}

// A GD3 tag whose track name is "Long", every other text empty.
Bytes Gd3Tag() {
  Bytes text = {'L', 0, 'o', 0, 'n', 0, 'g', 0, 0, 0};
  for (int i = 1; i < 11; ++i) text.insert(text.end(), {0, 0});
  return Cat(
      {{'G', 'd', '3', ' '}, U32Bytes(0x100), U32Bytes(static_cast<std::uint32_t>(text.size())), text});
}

// A YM2612 song with PCM drums (8n from the bank of its first block), a YM2608 ADPCM RAM image in
// the middle and long stepped-over blocks between the writes; `ending` after the last write.
VgmFile LongSong(const Bytes& ending, bool loop) {
  const Bytes pcm = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  Bytes image(3000);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes start = Cat({DataBlock(0x00, pcm)});
  const Bytes body = Cat({
      {0x52, 0x28, 0xF0, 0x61, 0x00, 0x10, 0xE0},
      U32Bytes(0),
      {0x81, 0x81, 0x81, 0x52, 0x30, 0x11, 0x7F},
      Filler(3 * kStep + 100),
      {0x57, 0x01, 0xC2},
      DataBlock(0x81, Cat({U32Bytes(0x40000), U32Bytes(0x2040), image})),
      {0x52, 0x30, 0x22, 0x81, 0x81, 0x70},
      Filler(2 * kStep),
      {0x52, 0x28, 0x00, 0x61, 0x00, 0x10},
  });
  VgmFile file(Cat({start, body, ending}));
  file.Set32(0x2C, 7670454).Set32(0x48, 7987200);  // YM2612 and YM2608 clocks
  if (loop) file.LoopAt(0x40 + start.size());
  return file;
}

// What a player tells of a song loaded with that much held in memory.
struct Told {
  format::ChipSet chips;
  std::string title;
};
Told TellOf(const VgmFile& song, std::size_t held_in_memory) {
  hw::DeviceTable devices;
  VgmPlayer player(devices);
  player.set_held_in_memory(held_in_memory);
  EXPECT_EQ(player.LoadBytes(song.bytes).code(), 0);
  return {player.ChipTypesUsed(), player.Title()};
}

TEST(VgmLongSong, PlaysThroughItsMapAsFromMemory) {
  const VgmFile looping = [] {
    VgmFile song = LongSong({0x66}, true);
    const std::size_t gd3_at = song.bytes.size();
    song.bytes = Cat({song.bytes, Gd3Tag()});
    song.Set32(0x14, static_cast<std::uint32_t>(gd3_at - 0x14)).Set32(0x04, 0);
    return song;
  }();
  // A last block whose size passes the end: the song ends there, nothing read beyond the file.
  const VgmFile lying = LongSong(Cat({{0x67, 0x66, 0x00}, U32Bytes(0x00FFFFFF), {1, 2, 3}}), false);
  struct Case {
    const char* what;
    const VgmFile& song;
    std::size_t passes;  // of the key-on at the loop, in the 400 ms played
  };
  const Case cases[] = {
      {"a loop back over the pages given back", looping, 3},
      {"a last block whose size lies", lying, 1},
  };
  for (const Case& c : cases) {
    const auto from_memory = test::PlayPaced(c.song.bytes, 400);
    const auto mapped = test::PlayPaced(c.song.bytes, 400, 0);
    EXPECT_EQ(mapped, from_memory) << c.what;
    const auto key_ons = std::count_if(mapped.begin(), mapped.end(), [](const test::TimedWrite& w) {
      return w.write.address == 0x28 && w.write.data == 0xF0;
    });
    EXPECT_EQ(static_cast<std::size_t>(key_ons), c.passes) << c.what;
    // The ADPCM image went through the YM2608's registers, every byte of it.
    EXPECT_GT(mapped.size(), 3000u) << c.what;

    const Told told = TellOf(c.song, 0), held = TellOf(c.song, format::SongBytes::kHeldInMemory * 64);
    EXPECT_EQ(told.chips, held.chips) << c.what;
    EXPECT_EQ(told.chips.count(), 2u) << c.what;
    EXPECT_EQ(told.title, held.title) << c.what;
  }
  EXPECT_EQ(TellOf(looping, 0).title, "Long");
}

// A seek plays the song again from its start: a new Start reads the pages given back.
TEST(VgmLongSong, StartingAgainPlaysTheSameWrites) {
  hw::DeviceTable devices;
  const auto log = test::InstallRecordingDevice(devices);
  VgmPlayer player(devices);
  player.set_held_in_memory(0);
  player.set_tick_slice_time({});
  ASSERT_EQ(player.LoadBytes(LongSong({0x66}, false).bytes).code(), 0);
  std::vector<std::vector<test::RegWrite>> runs;
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(player.Start(0).code(), 0);
    log->clear();
    for (int tick = 0; tick < 100000 && player.Tick(10.0) >= 0; ++tick) {
    }
    runs.push_back(log->Writes());
  }
  EXPECT_GT(runs[0].size(), 3000u);
  EXPECT_EQ(runs[1], runs[0]);
}

}  // namespace
}  // namespace tamblor::core
