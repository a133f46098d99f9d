#include "player/emu/emulated_ftdi.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "format/native_files.h"
#include "player/emu/board_settings.h"
#include "player/emu/live_sound.h"
#include "player/hw/board_config.h"
#include "player/hw/context.h"
#include "player/hw/fade.h"

namespace tamblor::emu {

EmulatedFtdiBus::EmulatedFtdiBus(hw::Context& context, std::vector<std::string> serials,
                                 const std::string& dump_dir, int output_rate)
    : hw::VirtualFtdiBus(serials, dump_dir),
      context_(context),
      output_rate_(output_rate),
      made_(std::chrono::steady_clock::now()),
      notify_([&context](const std::string& line) { context.messages().SayRaw(line); }),
      fail_([&context](const std::string& line) { context.messages().SayRaw(line, true); }),
      devices_(device_count()),
      mix_(EmulatedBoard::CHUNK) {}

EmulatedFtdiBus::~EmulatedFtdiBus() {
  // The sound thread renders the boards: it stops before they go.
  std::unique_ptr<LiveSound> live;
  {
    std::lock_guard guard(lock_);
    live = std::move(live_);
  }
  live.reset();
}

void EmulatedFtdiBus::SetClock(Clock clock) {
  // On a clock of its own the boards take their moments from it, not from the link's wire.
  SetVirtualTime(static_cast<bool>(clock));
  std::lock_guard guard(lock_);
  clock_ = std::move(clock);
}

void EmulatedFtdiBus::SetDrain(Drain drain) {
  std::lock_guard guard(lock_);
  drain_ = std::move(drain);
}

void EmulatedFtdiBus::SetNotify(Notify notify) {
  std::lock_guard guard(lock_);
  notify_ = notify;
  fail_ = std::move(notify);
}

double EmulatedFtdiBus::Now() const {
  std::lock_guard guard(lock_);
  return NowLocked();
}

double EmulatedFtdiBus::NowLocked() const {
  if (clock_) return clock_();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - made_).count();
}

void EmulatedFtdiBus::PlayLive(const std::string& wav_path) {
  std::lock_guard guard(lock_);
  live_wanted_ = true;
  live_wav_ = wav_path;
}

EmulatedFtdiBus::Device* EmulatedFtdiBus::DeviceOf(hw::FtdiHandle handle) {
  const auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &devices_[it->second];
}

hw::FtdiStatus EmulatedFtdiBus::Open(int index, hw::FtdiHandle* handle) {
  hw::FtdiHandle h = hw::kNoHandle;
  const hw::FtdiStatus status = hw::VirtualFtdiBus::Open(index, &h);
  if (status == 0) {
    std::lock_guard guard(lock_);
    open_[h] = static_cast<std::size_t>(index);
  }
  if (handle && status == 0) *handle = h;
  return status;
}

hw::FtdiStatus EmulatedFtdiBus::SetBaudRate(hw::FtdiHandle handle, std::uint32_t rate) {
  const hw::FtdiStatus status = hw::VirtualFtdiBus::SetBaudRate(handle, rate);
  std::lock_guard guard(lock_);
  if (Device* d = DeviceOf(handle); d && status == 0 && rate > 0)
    d->byte_rate = static_cast<double>(hw::kBitBangBytesPerBaud) * rate;
  return status;
}

hw::FtdiStatus EmulatedFtdiBus::Write(hw::FtdiHandle handle, const std::uint8_t* bytes, std::uint32_t count,
                                      std::uint32_t* written) {
  // The moment of the call, before the virtual link takes its time over the bytes.
  double at = 0;
  {
    std::lock_guard guard(lock_);
    at = NowLocked();
  }
  const hw::FtdiStatus status = hw::VirtualFtdiBus::Write(handle, bytes, count, written);
  if (status != 0 || count == 0) return status;
  const Drain* drain = nullptr;  // called once the lock is let go (it renders the boards)
  double wait_until = 0;
  {
    std::lock_guard guard(lock_);
    const auto it = open_.find(handle);
    if (it == open_.end()) return status;
    TakeBoardValues(it->second);
    Device& d = devices_[it->second];
    if (!d.board) return status;
    d.board->Receive({bytes, count}, at, d.byte_rate);
    wait_until = d.board->wire_free_at() - DRAIN_AHEAD;
    if (!drain_ || !(wait_until > at)) return status;
    drain = &drain_;
  }
  (*drain)(wait_until);
  return status;
}

void EmulatedFtdiBus::TakeBoardValues(std::size_t index) {
  Device& d = devices_[index];
  const std::uint64_t generation = context_.device_boards().GenerationOf(index);
  if (generation == 0 || generation == d.values_generation) return;
  const auto entry = context_.device_boards().Of(index);
  if (!entry) return;
  d.values_generation = entry->generation;
  std::string error;
  std::vector<ChipPlacement> chips = BoardPlacements(entry->values, &error);
  const std::string section = entry->values.section();
  if (!error.empty()) notify_("tamblor: " + error);
  if (!d.reported) {
    d.reported = true;
    const std::string silent = NotEmulated(chips);
    if (!silent.empty()) notify_("tamblor: emulated " + section + ": not emulated, silent: " + silent);
  }
  // Settings edited between two Resets re-place the chips; the same settings keep the chips playing.
  if (d.board && d.board->placements() == chips) return;
  d.board = std::make_unique<EmulatedBoard>(entry->values.kind, chips, output_rate_, frames_done_);
  // The sound thread waits for the lock until this call is done.
  if (live_wanted_ && !live_) live_ = std::make_unique<LiveSound>(*this, live_wav_, notify_, fail_);
}

void EmulatedFtdiBus::Render(Frame* out, std::size_t frames) {
  std::lock_guard guard(lock_);
  std::fill(out, out + frames, Frame{});
  for (Device& d : devices_) {
    if (!d.board) continue;
    // A board made after the mix began starts at its start frame: it may be ahead by less than a chunk.
    d.board->Render(out, frames);
    for (const std::string& note : d.board->TakeUnheardNotes()) notify_("tamblor: " + note);
  }
  if (fading_) {
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(frames_done_ + i) / output_rate_ - fade_start_;
      const auto gain = static_cast<float>(hw::FadeGain(t, fade_seconds_));
      out[i].left *= gain;
      out[i].right *= gain;
    }
  }
  frames_done_ += frames;
}

void EmulatedFtdiBus::BeginFade(double seconds) {
  std::lock_guard guard(lock_);
  fading_ = true;
  fade_start_ = NowLocked();
  fade_seconds_ = seconds;
}

void EmulatedFtdiBus::EndFade() {
  std::lock_guard guard(lock_);
  fading_ = false;
}

double EmulatedFtdiBus::rendered_seconds() const {
  return static_cast<double>(rendered_frames()) / output_rate_;
}

std::uint64_t EmulatedFtdiBus::rendered_frames() const {
  std::lock_guard guard(lock_);
  return frames_done_;
}

const EmulatedBoard* EmulatedFtdiBus::board(std::size_t device) const {
  std::lock_guard guard(lock_);
  return device < devices_.size() ? devices_[device].board.get() : nullptr;
}

int EmulatedFtdiBus::ChannelCount(hw::ChipType type, std::uint8_t number) const {
  std::lock_guard guard(lock_);
  for (const Device& d : devices_) {
    if (const int n = d.board ? d.board->ChannelCount(type, number) : 0) return n;
  }
  return 0;
}

void EmulatedFtdiBus::SetMutedChannels(hw::ChipType type, std::uint8_t number, std::uint32_t mask) {
  std::lock_guard guard(lock_);
  for (Device& d : devices_) {
    if (d.board) d.board->SetMutedChannels(type, number, mask);
  }
}

std::vector<ChipLevel> EmulatedFtdiBus::TakeChipLevels() const {
  std::lock_guard guard(lock_);
  std::vector<ChipLevel> levels;
  for (const Device& d : devices_) {
    if (d.board) d.board->TakeChipLevels(levels);
  }
  return levels;
}

BoardCounters EmulatedFtdiBus::counters() const {
  std::lock_guard guard(lock_);
  BoardCounters sum;
  for (const Device& d : devices_) {
    if (!d.board) continue;
    const BoardCounters c = d.board->counters();
    sum.chip_writes += c.chip_writes;
    sum.lost_writes += c.lost_writes;
    sum.timing_drops += c.timing_drops;
  }
  return sum;
}

std::unique_ptr<hw::Context> ContextFromEnvironment(platform::SettingsLocation settings) {
  return std::make_unique<hw::Context>(std::move(settings), [](hw::Context& context) {
    return hw::MakeFtdiFromEnvironment(context, LiveEmulatedBus());
  });
}

hw::EmulatedBusMaker LiveEmulatedBus() {
  return [](hw::Context& context, std::vector<std::string> serials, const std::string& dump_dir) {
    auto bus = std::make_unique<EmulatedFtdiBus>(context, std::move(serials), dump_dir);
    bus->PlayLive(format::EnvironmentValue("TAMBLOR_EMU_WAV").value_or(""));
    return std::unique_ptr<hw::VirtualFtdiBus>(std::move(bus));
  };
}

}  // namespace tamblor::emu
