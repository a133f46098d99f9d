// Arbitrary bytes loaded as a Velk data file; every song (up to a bound) started and ticked a
// bounded number of times. Every write must carry the chip type of a played family, a chip number
// below the device count and an address below that family's register count; nothing may be read
// outside the file (the sanitizers see to that) and every Tick must return.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "format/velk_format.h"
#include "player/hw/device_table.h"
#include "player/velk/velk_player.h"

namespace {

class CheckingDevice : public tamblor::hw::SoundDevice {
 public:
  std::uint8_t Open(std::uint8_t) override { return 0; }
  void Close() override {}
  void Reset() override {}
  void Write(tamblor::hw::ChipType chip_type, std::uint8_t chip_number, std::uint8_t port, std::uint8_t address,
             std::uint8_t) override {
    namespace f = tamblor::format;
    const std::uint8_t limit = chip_type == f::kChipTypeAY8910   ? f::kPsgRegisterCount
                               : chip_type == f::kChipTypeS76489 ? f::kTonePsgRegisterCount
                               : chip_type == f::kChipTypeYM2413 ? f::kOpllRegisterCount
                                                                 : 0;
    if (address >= limit || port != 0 || chip_number >= f::kMaxDevices) __builtin_trap();
  }
  void Flush() override {}
  void GetName(char* dest) override { dest[0] = '\0'; }
};

constexpr int kMaxSongs = 8;
constexpr int kTicksPerSong = 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool devices_ready = [] {
    tamblor::hw::Devices().Clear();
    return tamblor::hw::Devices().Fill(std::make_unique<CheckingDevice>(), 0) == 0;
  }();
  if (!devices_ready) __builtin_trap();

  static tamblor::velk::VelkPlayer player;
  if (player.LoadBytes(std::span<const std::uint8_t>(data, size)) != 0) return 0;
  char text[tamblor::core::kInfoTextSize];
  player.Describe(tamblor::core::DescribeInfo, text);
  const int songs = player.highest_song() + 1 < kMaxSongs ? player.highest_song() + 1 : kMaxSongs;
  for (int song = 0; song < songs; ++song) {
    player.Stop();
    player.Start(song);
    // One step per Tick whatever the file's period; a late call now and then runs two.
    for (int i = 0; i < kTicksPerSong; ++i) {
      const double elapsed = player.step_period_ms() * (i % 8 == 7 ? 2 : 1);
      if (player.Tick(elapsed) < 0) break;
      player.Describe(tamblor::core::DescribeStatus, text);
    }
  }
  player.Unload();
  return 0;
}
