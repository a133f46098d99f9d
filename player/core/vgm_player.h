// The VGM player: plays VGM 1.x register logs, plain or gzip-compressed, through the device table.
//
// It plays the chip register writes of the fifteen catalogue chips, the waits, the end-of-data
// command with its loop, and the PCM of the YM2612 and of the DAC streams as register writes: the
// data blocks are kept at load, 8n writes the PCM bank's next byte to the YM2612 DAC, E0 moves in
// the bank, 90-95 run DAC streams whose writes fall at their own sample times. The ADPCM RAM
// images of the YM2608 and the Y8950 and the YMF278B's wave RAM image are written into the chip
// through its registers where their block comes (vgm_memory_write.h); other ROM and RAM images
// are stepped over. Seeking is not offered.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/song_bytes.h"
#include "format/vgm_dac_streams.h"
#include "format/vgm_data_blocks.h"
#include "format/vgm_format.h"
#include "player/core/player.h"
#include "player/core/vgm_memory_write.h"
#include "player/hw/device_table.h"

namespace tamblor::core {

// Samples per second of every VGM time value.
inline constexpr std::uint32_t kVgmSampleRate = format::vgm::kSampleRate;
inline constexpr double kMsPerSample = format::vgm::kMsPerSample;

// One player holding at most one file, writing to the device table it was made with.
class VgmPlayer final : public Player {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit VgmPlayer(hw::DeviceTable& devices) : devices_(devices) {}

  // Ok, CannotOpen (the file cannot be opened or read), TooLarge, NotThisFormat (not a VGM file, or
  // a header that points outside the file) or Damaged (gzip data that does not inflate to a VGM
  // file, with why). Whatever the result, the previous file is gone. A long file is read through
  // a map whose played pages go back as the song goes on (format/song_bytes.h).
  Result Load(const char* path) override;
  // The same for a file already in memory.
  Result LoadBytes(std::span<const std::uint8_t> bytes);
  void Unload() override;
  // Plays the one song from the data start; the song number is ignored. NoFile when empty.
  Result Start(std::int32_t song) override;
  std::uint8_t Stop() override;
  double Tick(double elapsed_ms) override;
  std::int32_t Describe(std::int32_t kind, char* text) override;
  FileFormat format() const override { return FileFormat::Vgm; }
  // The chips of the register writes between the data start and the end of the commands (found
  // at load).
  format::ChipSet ChipTypesUsed() const override { return chips_; }
  // The GD3 tag's track name.
  std::string Title() const override;

  bool loaded() const { return !song_.bytes().empty(); }
  std::size_t data_start() const { return data_start_; }
  std::size_t loop_position() const { return loop_; }
  std::size_t end_position() const { return end_; }
  // Safe to read from another thread while Tick runs.
  std::size_t position() const { return position_.load(std::memory_order_relaxed); }
  std::uint32_t sample_count() const { return samples_.load(std::memory_order_relaxed); }
  // How often the end of the data has gone on to the loop since Start.
  std::uint32_t loops_done() const { return loops_.load(std::memory_order_relaxed); }
  // Set when a Tick found the song more than kBehindMs late: the boards cannot take the writes as
  // fast as the file asks. The song keeps its time: PCM writes (8n, DAC streams) due more than
  // kBehindMs ago are left out, every other write is made. Cleared by Start.
  bool fell_behind() const { return behind_.load(std::memory_order_relaxed); }
  static constexpr double kBehindMs = 250.0;

  // The header's sample counts (0 where the header has none).
  std::uint32_t total_samples() const { return total_samples_; }
  std::uint32_t loop_samples() const { return loop_samples_; }
  // The moment, in samples since Start, at which playback first reached the loop position;
  // format::kNever until it has.
  std::uint64_t loop_reached_at() const { return loop_reached_at_; }
  // Called (on the playback thread) when the loop position is first reached, with that moment in
  // samples since Start, before the writes that follow it; the export marks its own loop there.
  void SetLoopHook(LoopHook hook, void* context) override {
    loop_hook_ = hook;
    loop_hook_context_ = context;
  }
  void SetLoopLimit(std::uint32_t passes) override { loop_limit_ = passes; }
  // A file with a loop is in its first pass from the start.
  std::uint32_t LoopPass() const override { return loop_ == kNone ? 0 : loops_done() + 1; }
  // The samples played, and the header's counts for the length.
  Progress progress() const override;
  // The file as loaded (inflated when it was gzip data).
  std::span<const std::uint8_t> file() const { return song_.bytes(); }
  // Files (inflated) larger than this are read through a map rather than held in memory; tests
  // make it small.
  void set_held_in_memory(std::size_t bytes) { held_in_memory_ = bytes; }

 private:
  void Release();
  // What Load and LoadBytes say of the song read: the header read when it was had; as Load.
  Result Opened(const format::SongRead& read, const char* path);
  // Applies the header's position rules to the song; Ok or NotThisFormat.
  Result ReadHeader();
  // Finishes playback at the current position: flushes, and every later Tick returns -1.
  double End();
  // Notes the first arrival at the loop position, and tells the loop hook.
  void ReachLoop();
  // Keeps every data block of the command data, with the notes of those stepped over, and finds
  // the chips written.
  void ReadDataBlocks();
  void AddNote(const std::string& note);
  // The DAC stream writes due before sample time `before` (and no later than now); false when
  // the Tick's slice (its count of commands and writes, or its time) ran out first.
  bool PlayStreams(std::uint64_t before, platform::TickSlice& slice);
  // Goes on writing the RAM image of the last data block; false when the Tick's slice ran out
  // first (the rest follows in the next Tick, before any later command).
  bool WriteMemory(platform::TickSlice& slice);
  // The end of every Tick: the stream writes due by now, the flush, and the time until the next
  // command or stream write (0 when the slice ran out first).
  double FinishTick(platform::TickSlice& slice);
  // Sample time of this very moment: the next command's time less what is still to wait.
  std::uint64_t Now() const;
  // Flushes and returns the time until the next command or stream write is due.
  double NextDue();
  std::string Info() const;

  hw::DeviceTable& devices_;
  format::SongBytes song_;  // no command is read at or beyond its end
  std::size_t held_in_memory_ = format::SongBytes::kHeldInMemory;
  format::ChipSet chips_;
  std::size_t data_start_ = 0;
  std::size_t loop_ = kNone;
  std::size_t end_ = 0;
  double wait_ms_ = 0;
  bool ended_ = false;
  std::uint64_t time_ = 0;  // samples since Start of the next command
  std::uint32_t total_samples_ = 0;
  std::uint32_t loop_samples_ = 0;
  std::uint64_t loop_reached_at_ = format::kNever;
  std::uint32_t loop_limit_ = 0;
  void (*loop_hook_)(void*, std::uint64_t) = nullptr;
  void* loop_hook_context_ = nullptr;
  format::VgmDataBanks banks_;
  format::VgmDacStreams streams_{banks_};
  VgmMemoryWrite memory_;
  std::size_t memory_block_ = 0;  // the position of the data block whose RAM image is written
  std::uint32_t pcm_offset_ = 0;  // the next byte of the YM2612 PCM bank that 8n writes
  std::vector<std::string> notes_;
  std::atomic<std::uint32_t> loops_{0};
  std::atomic<bool> behind_{false};
  std::atomic<std::size_t> position_{kNone};
  std::atomic<std::uint32_t> samples_{0};
};

}  // namespace tamblor::core
