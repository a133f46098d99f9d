#include "player/core/vgm_player.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "format/byte_order.h"
#include "format/file_problem.h"
#include "format/file_reader.h"
#include "format/gzip_data.h"
#include "format/vgm_chips.h"
#include "format/vgm_format.h"
#include "format/vgm_gd3.h"
#include "player/hw/chip_registers.h"
#include "player/hw/chip_type.h"
#include "player/hw/device_table.h"

namespace tamblor::core {
namespace {

using format::ReadU16;
using format::ReadU32;

using Kind = format::vgm::CommandKind;
using format::vgm::kCommands;
using format::vgm::kDataBlockHeaderSize;

// The commands that are always taken together with the one before, so that the wait a Tick
// returns covers consecutive waits.
constexpr bool IsJoinedWait(std::uint8_t c) {
  const Kind k = kCommands[c].kind;
  return k == Kind::WaitN || k == Kind::Wait735 || k == Kind::Wait882 || k == Kind::WaitShort;
}

// Waits longer than this (about 6.8 ms) send what the devices hold before the wait starts.
inline constexpr std::uint16_t kFlushWaitSamples = 300;

// The most commands one Tick executes while it is still overdue. A file that asks for more writes
// than the boards can take (a USB write blocks while the link drains) makes each Tick later than
// the one before; without a bound one call would never return to the playback thread, which then
// could not see a stop request. Past the bound (or past the Tick's slice of time, while every
// write waits for the link) Tick sends what it has and asks to be called again at once: nothing
// is skipped, the song only runs late.
inline constexpr std::uint32_t kMaxCommandsPerTick = 65536;

// A command this close to its moment is due now: a caller that calls exactly on time (the
// export, in virtual time) gets it at that moment, not one call later.
inline constexpr double kDueNowMs = 1e-6;

// The YM2612's DAC data register (port 0); 8n and the usual DAC stream write there.
inline constexpr std::uint8_t kYm2612DacRegister = hw::regs::opn::kDacSample;
// Notes about a file (blocks stepped over, streams not played) shown with its description.
inline constexpr std::size_t kMaxNotes = 6;

// text into a buffer of size bytes, cut (when it must be) at a character boundary.
void CopyText(const std::string& text, char* out, std::size_t size) {
  std::size_t n = std::min(text.size(), size - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

namespace {
constexpr const char* kTooLarge = "larger than the 256 MiB a music file may be";
}  // namespace

Result VgmPlayer::Load(const char* path) {
  Release();
  // Only a regular file: anything else and a file that shrank while being read are files that
  // cannot be read.
  return Opened(song_.Load(path, held_in_memory_), path);
}

Result VgmPlayer::LoadBytes(std::span<const std::uint8_t> bytes) {
  Release();
  return Opened(song_.LoadBytes(bytes, held_in_memory_), nullptr);
}

Result VgmPlayer::Opened(const format::SongRead& read, const char* path) {
  switch (read.read) {
    case format::ReadResult::Ok:
      break;
    case format::ReadResult::NotReadable:
      Release();
      return {Status::CannotOpen, path != nullptr ? format::WhyNotReadable(path) : std::string()};
    case format::ReadResult::TooLarge:
      Release();
      return path != nullptr ? Result{Status::TooLarge, kTooLarge} : Result{Status::TooLarge};
  }
  // gzip data is known by its signature, whatever the file's name; what it holds must then be a
  // VGM file. A stream that cannot be inflated is refused with the reason.
  if (read.gzip_problem != nullptr) {
    Release();
    return {Status::Damaged, read.gzip_problem};
  }
  Result result = ReadHeader();
  if (!result.ok() && read.gzip) return {Status::Damaged, "the gzip data holds no VGM file"};
  return result;
}

Result VgmPlayer::ReadHeader() {
  namespace vgm = format::vgm;
  const std::span<const std::uint8_t> file = song_.bytes();
  const std::uint8_t* p = file.data();
  const std::size_t size = file.size();
  if (!vgm::HasHeader(file)) {
    const bool empty = size == 0;
    Release();
    if (empty) return {Status::NotThisFormat, "empty file"};
    return Status::NotThisFormat;
  }
  const std::uint64_t data_start = vgm::DataStart(file);
  if (data_start >= size) {
    Release();
    return {Status::Damaged, "a VGM file whose data offset points at " + std::to_string(data_start) +
                                 ", past its end (" + std::to_string(size) + " bytes)"};
  }
  data_start_ = static_cast<std::size_t>(data_start);

  const std::uint32_t loop_offset = ReadU32(p + vgm::kLoopOffset);
  const std::uint64_t loop = vgm::kLoopOffset + static_cast<std::uint64_t>(loop_offset);
  loop_ = (loop_offset != 0 && loop >= data_start_ && loop < size) ? static_cast<std::size_t>(loop) : kNone;

  const std::uint32_t gd3 = ReadU32(p + vgm::kGd3Offset);
  const std::uint64_t end = gd3 != 0 ? vgm::kGd3Offset + static_cast<std::uint64_t>(gd3) - 1 : size;
  end_ = end < size ? static_cast<std::size_t>(end) : size;
  total_samples_ = ReadU32(p + vgm::kTotalSamplesOffset);
  loop_samples_ = loop_ == kNone ? 0 : ReadU32(p + vgm::kLoopSamplesOffset);
  ReadDataBlocks();
  return {};
}

void VgmPlayer::AddNote(const std::string& note) {
  if (notes_.size() >= kMaxNotes || std::find(notes_.begin(), notes_.end(), note) != notes_.end()) return;
  notes_.push_back(note);
}

void VgmPlayer::ReadDataBlocks() {
  const std::span<const std::uint8_t> song = song_.bytes();
  const std::uint8_t* const data = song.data();
  // The chips are those written before the end of the commands (end_).
  format::vgm::ChipsWritten written(end_);
  format::vgm::ForEachCommand(song, data_start_, [&](std::size_t pos, std::size_t length) {
    const std::uint8_t c = data[pos];
    const format::vgm::Command& op = kCommands[c];
    written.Add(c, pos, length);
    if (op.kind == Kind::DataBlock) {
      const std::span<const std::uint8_t> payload(data + pos + kDataBlockHeaderSize,
                                                  length - kDataBlockHeaderSize);
      const char* warning = banks_.Add(data[pos + 2], payload);
      if (warning == nullptr) warning = VgmMemoryWrite::StepOverReason(data[pos + 2], payload);
      if (warning != nullptr) AddNote(warning);
    }
    if (op.kind == Kind::StreamControl && c == format::vgm::kStreamControlFirst &&
        format::CatalogueChipOf(data[pos + 2] & 0x7F) == format::kNotInCatalogue) {
      const auto chips = format::VgmHeaderChips();
      const std::uint8_t id = data[pos + 2] & 0x7F;
      AddNote(std::string("DAC stream to ") + (id < chips.size() ? chips[id].name : "an unknown chip") +
              " not played");
    }
    // One pass over a long song holds no more of it than playing it does.
    song_.Played(pos + length);
    return true;
  });
  chips_ = written.chips();
}

void VgmPlayer::Release() {
  song_.Clear();
  chips_.reset();
  data_start_ = 0;
  loop_ = kNone;
  end_ = 0;
  wait_ms_ = 0;
  ended_ = false;
  time_ = 0;
  total_samples_ = 0;
  loop_samples_ = 0;
  loop_reached_at_ = format::kNever;
  loop_limit_ = 0;
  loop_hook_ = nullptr;
  loop_hook_context_ = nullptr;
  banks_.Clear();
  streams_.Reset();
  memory_.Reset();
  memory_block_ = 0;
  pcm_offset_ = 0;
  notes_.clear();
  position_.store(kNone, std::memory_order_relaxed);
  samples_.store(0, std::memory_order_relaxed);
  loops_.store(0, std::memory_order_relaxed);
  behind_.store(false, std::memory_order_relaxed);
}

void VgmPlayer::Unload() {
  Release();
}

std::string VgmPlayer::Title() const {
  const std::span<const std::uint8_t> f = file();
  return format::ReadGd3(f, format::vgm::Gd3Position(f)).track;
}

Progress VgmPlayer::progress() const {
  Progress p;
  p.elapsed_seconds = static_cast<double>(sample_count()) / kVgmSampleRate;
  p.length_seconds = static_cast<double>(total_samples_) / kVgmSampleRate;
  p.loop_seconds = loop_ == kNone ? 0.0 : static_cast<double>(loop_samples_) / kVgmSampleRate;
  p.fell_behind = fell_behind();
  return p;
}

Result VgmPlayer::Start(std::int32_t) {
  if (!loaded()) return Status::NoFile;
  wait_ms_ = 0;
  ended_ = false;
  time_ = 0;
  loop_reached_at_ = format::kNever;
  streams_.Reset();
  memory_.Reset();
  pcm_offset_ = 0;
  position_.store(data_start_, std::memory_order_relaxed);
  samples_.store(0, std::memory_order_relaxed);
  loops_.store(0, std::memory_order_relaxed);
  behind_.store(false, std::memory_order_relaxed);
  devices_.ResetAll();
  // A loop from the very first command is reached at once.
  if (loop_ == data_start_) ReachLoop();
  return {};
}

std::uint8_t VgmPlayer::Stop() {
  wait_ms_ = 0;
  devices_.ResetAll();
  return 0;
}

void VgmPlayer::ReachLoop() {
  loop_reached_at_ = time_;
  if (loop_hook_ != nullptr) loop_hook_(loop_hook_context_, time_);
}

double VgmPlayer::End() {
  wait_ms_ = 0;
  ended_ = true;
  // The writes just before the end would otherwise stay in the devices' buffers.
  devices_.FlushAll();
  return -1.0;
}

std::uint64_t VgmPlayer::Now() const {
  // A hair of rounding must not put a write that is due now a sample later.
  const double now = static_cast<double>(time_) - wait_ms_ / kMsPerSample + 1e-6;
  return now <= 0 ? 0 : static_cast<std::uint64_t>(std::floor(now));
}

bool VgmPlayer::PlayStreams(std::uint64_t before, platform::TickSlice& slice) {
  if (streams_.running() == 0) return true;
  const std::uint64_t now = Now();
  const std::uint64_t until = before == 0 ? 0 : std::min(before - 1, now);
  if (before == 0 || streams_.NextDue() > until) return true;
  // Writes due more than kBehindMs ago are left out: the stream moves on in the song's time.
  constexpr auto kTooLate = static_cast<std::uint64_t>(kBehindMs / kMsPerSample);
  const auto write = [this, now](const format::StreamWrite& w, std::uint64_t due) {
    if (now - due <= kTooLate) devices_.WriteAll(w.chip_type, w.chip_number, w.port, w.reg, w.data);
  };
  // In runs of a few writes, so that the Tick's slice bounds the streams by time as it bounds
  // the commands: each write may wait for the link.
  for (;;) {
    const std::size_t done = streams_.Run(until, platform::TickSlice::kClockEvery, write);
    if (done < platform::TickSlice::kClockEvery) return true;
    if (slice.Spent(static_cast<std::uint32_t>(done))) return false;
  }
}

bool VgmPlayer::WriteMemory(platform::TickSlice& slice) {
  const auto write = [](void* context, std::uint8_t chip_type, std::uint8_t chip_number, std::uint8_t port,
                        std::uint8_t reg, std::uint8_t value) {
    static_cast<hw::DeviceTable*>(context)->WriteAll(chip_type, chip_number, port, reg, value);
  };
  // In runs of a few writes, as the streams: each write may wait for the link.
  while (!memory_.Run(platform::TickSlice::kClockEvery, write, &devices_)) {
    if (slice.Spent(platform::TickSlice::kClockEvery)) return false;
  }
  return true;
}

double VgmPlayer::NextDue() {
  devices_.FlushAll();
  const std::uint64_t stream_due = streams_.NextDue();
  if (stream_due == format::kNever) return wait_ms_;
  // wait_ms_ is the time to the next command's moment time_; a stream write is as far from it.
  const double stream_ms =
      wait_ms_ + (static_cast<double>(stream_due) - static_cast<double>(time_)) * kMsPerSample;
  return std::max(0.0, std::min(wait_ms_, stream_ms));
}

double VgmPlayer::FinishTick(platform::TickSlice& slice) {
  if (streams_.running() == 0) {
    devices_.FlushAll();
    return wait_ms_;
  }
  // Stream writes due by now, at or after the last command's moment.
  if (!PlayStreams(time_ + 1, slice)) {
    devices_.FlushAll();
    return 0.0;
  }
  return NextDue();
}

double VgmPlayer::Tick(double elapsed_ms) {
  std::size_t pos = position_.load(std::memory_order_relaxed);
  if (pos == kNone) return 1.0;
  if (ended_) return -1.0;
  // The pages of a long song behind what is still to be read go back (a RAM image being written
  // is still to be read).
  song_.Played(memory_.pending() ? memory_block_ : pos);
  // While a RAM image is written the song's clock stands still: the image comes before the
  // commands after it, as the machine's own loader did, and the load takes the boards seconds
  // that the song would otherwise have to catch up at once.
  if (!memory_.pending()) wait_ms_ -= elapsed_ms;
  // Later than this the boards cannot take the writes as fast as the song asks; the song keeps
  // its time (the overdue commands run at once), and the front ends say so once.
  if (wait_ms_ < -kBehindMs) behind_.store(true, std::memory_order_relaxed);
  platform::TickSlice slice = NewTickSlice(kMaxCommandsPerTick);
  // A RAM image cut off by the last Tick's slice is finished before anything else.
  if (memory_.pending()) {
    if (!WriteMemory(slice)) {
      devices_.FlushAll();
      return 0.0;
    }
    if (loop_reached_at_ == format::kNever && pos == loop_) ReachLoop();
  }
  // No command is due yet; stream writes may be.
  if (wait_ms_ > kDueNowMs) return FinishTick(slice);

  const std::span<const std::uint8_t> song = song_.bytes();
  const std::uint8_t* const data = song.data();
  const std::size_t size = song.size();
  std::uint32_t samples = samples_.load(std::memory_order_relaxed);
  // Set when the loop position is reached and cleared by a wait of a sample or more: reaching
  // the loop again while it is set means a loop without time, which would never return.
  bool looped_without_wait = false;
  auto add_wait = [&](std::uint32_t n, double ms) {
    samples += n;
    time_ += n;
    wait_ms_ += ms;
    if (n != 0) looped_without_wait = false;
  };
  // Kept in registers for the loop: whether any stream runs, and the position whose first
  // arrival marks the loop (none once it was reached).
  bool streams_run = streams_.running() != 0;
  std::size_t loop_watch = loop_reached_at_ == format::kNever ? loop_ : kNone;

  for (;;) {
    // The data ran out without an end command, or a command's operands would pass the end of the
    // file: the song ends here, as at an end command without a loop.
    if (pos >= size) return End();
    // Stream writes due before this command's moment come first.
    if (streams_run && !PlayStreams(time_, slice)) {
      devices_.FlushAll();
      return 0.0;
    }
    const std::uint8_t c = data[pos];
    const format::vgm::Command& op = kCommands[c];
    std::size_t length = format::vgm::CommandLength(song, pos);
    if (length == 0) return End();

    switch (op.kind) {
      case Kind::Skip:
        break;
      case Kind::DataBlock: {  // kept at load; a chip's RAM image is written now
        const std::uint32_t block_size = ReadU32(data + pos + format::vgm::kDataBlockSizeOffset);
        memory_.Begin(data[pos + 2], block_size >> 31,
                      {data + pos + kDataBlockHeaderSize, block_size & format::vgm::kDataBlockSizeMask});
        memory_block_ = pos;
        break;
      }
      case Kind::WriteData:
        devices_.WriteAll(op.chip_type, op.chip_number, 0, 0, data[pos + 1]);
        break;
      case Kind::WriteReg:
        memory_.Observe(op.chip_type, op.chip_number, op.port, data[pos + 1], data[pos + 2]);
        devices_.WriteAll(op.chip_type, op.chip_number, op.port, data[pos + 1], data[pos + 2]);
        break;
      case Kind::WritePort: {
        const std::uint8_t chip = data[pos + 1] >> 7, port = data[pos + 1] & 0x7F;
        memory_.Observe(op.chip_type, chip, port, data[pos + 2], data[pos + 3]);
        devices_.WriteAll(op.chip_type, chip, port, data[pos + 2], data[pos + 3]);
        break;
      }
      case Kind::WriteRegChipBit:
        devices_.WriteAll(op.chip_type, data[pos + 1] >> 7, 0, data[pos + 1] & 0x7F, data[pos + 2]);
        break;
      case Kind::WaitN: {
        const std::uint16_t n = ReadU16(data + pos + 1);
        add_wait(n, n * kMsPerSample);
        if (n > kFlushWaitSamples) devices_.FlushAll();
        break;
      }
      case Kind::Wait735:
        add_wait(format::vgm::kWait735Samples, 1000.0 / 60.0);
        devices_.FlushAll();
        break;
      case Kind::Wait882:
        add_wait(format::vgm::kWait882Samples, 20.0);
        devices_.FlushAll();
        break;
      case Kind::WaitShort:
        add_wait((c & 0x0F) + 1u, ((c & 0x0F) + 1) * kMsPerSample);
        break;
      case Kind::WaitDac: {
        const std::span<const std::uint8_t> bank = banks_.Bank(format::kYm2612PcmBank);
        if (pcm_offset_ < bank.size()) {
          // Far behind, a DAC sample is left out rather than the song's time (see kBehindMs).
          if (wait_ms_ >= -kBehindMs) {
            devices_.WriteAll(format::chip::YM2612, 0, 0, kYm2612DacRegister, bank[pcm_offset_]);
          }
          ++pcm_offset_;
        }
        add_wait(c & 0x0Fu, (c & 0x0F) * kMsPerSample);
        break;
      }
      case Kind::PcmSeek:
        pcm_offset_ = ReadU32(data + pos + 1);
        break;
      case Kind::StreamControl:
        streams_.Command(c, data + pos + 1, time_);
        streams_run = streams_.running() != 0;
        break;
      case Kind::EndOfData:
        if (loop_ == kNone || looped_without_wait ||
            (loop_limit_ != 0 && loops_.load(std::memory_order_relaxed) + 1 >= loop_limit_)) {
          position_.store(pos, std::memory_order_relaxed);
          samples_.store(samples, std::memory_order_relaxed);
          return End();
        }
        looped_without_wait = true;
        loops_.fetch_add(1, std::memory_order_relaxed);
        pos = loop_;
        length = 0;
        break;
    }
    pos += length;
    position_.store(pos, std::memory_order_relaxed);
    samples_.store(samples, std::memory_order_relaxed);
    // A RAM image is written before the next command, and before the loop mark when the loop
    // starts right after its block.
    if (memory_.pending() && !WriteMemory(slice)) {
      devices_.FlushAll();
      return 0.0;
    }
    if (pos == loop_watch) {
      ReachLoop();
      loop_watch = kNone;
    }

    if (pos < size && IsJoinedWait(data[pos])) continue;
    if (wait_ms_ > kDueNowMs) break;
    if (slice.Spent()) {
      devices_.FlushAll();
      return 0.0;
    }
  }
  return FinishTick(slice);
}

// The description: "[VGM]", then one line for each thing the file tells.
//
//   [VGM]
//   Track: Green Hill Zone
//   Game: ...  System: ...  Author: ...  Date: ...  Ripper: ...   (one line each, those present)
//   Chips: YM2612 7.67 MHz, 2× SN76489 3.58 MHz
//   Not played (no board carries them): SegaPCM
//   Length: 2:34 (loop 1:50)
//   <notes: a GD3 tag ignored, data blocks stepped over, streams not played>
std::string VgmPlayer::Info() const {
  std::string info = "[VGM]\r\n";
  if (!loaded()) return info;
  const std::span<const std::uint8_t> f = file();
  const format::Gd3Tags tags = format::ReadGd3(f, format::vgm::Gd3Position(f));
  const std::pair<const char*, const std::string*> lines[] = {
      {"Track", &tags.track},   {"Game", &tags.game}, {"System", &tags.system},
      {"Author", &tags.author}, {"Date", &tags.date}, {"Ripper", &tags.ripper},
  };
  for (const auto& [label, value] : lines) {
    if (!value->empty()) info += std::string(label) + ": " + *value + "\r\n";
  }

  std::array<format::UsedChip, format::kVgmHeaderChipCount> used{};
  const std::size_t count = format::UsedChips(f, data_start_, used);
  std::string played, not_played;
  for (std::size_t i = 0; i < count; ++i) {
    const format::UsedChip& u = used[i];
    char chip[64];
    std::snprintf(chip, sizeof chip, "%s%s %.2f MHz", u.dual ? "2\u00D7 " : "", u.chip->name, u.clock / 1e6);
    std::string& list = u.catalogue == format::kNotInCatalogue ? not_played : played;
    list += (list.empty() ? "" : ", ") + std::string(chip);
  }
  if (!played.empty()) info += "Chips: " + played + "\r\n";
  if (!not_played.empty()) info += "Not played (no board carries them): " + not_played + "\r\n";
  if (total_samples_ != 0) {
    info += "Length: " + format::MinutesSeconds(total_samples_ / kVgmSampleRate);
    if (loop_samples_ != 0) info += " (loop " + format::MinutesSeconds(loop_samples_ / kVgmSampleRate) + ")";
    info += "\r\n";
  }
  if (!tags.note.empty()) info += tags.note + "\r\n";
  for (const std::string& note : notes_) info += note + "\r\n";
  return info;
}

std::int32_t VgmPlayer::Describe(std::int32_t kind, char* text) {
  if (kind == DescribeInfo) {
    CopyText(Info(), text, kInfoTextSize);
  } else if (kind == DescribeStatus) {
    const std::uint32_t samples = sample_count();
    const std::size_t pos = position();
    // Positions that do not exist (before Start, no loop) show as 0.
    std::snprintf(text, kStatusTextSize, "[VGM] %05u.%05u %06zX[%06zX-%06zX]", samples / kVgmSampleRate,
                  samples % kVgmSampleRate, pos == kNone ? 0 : pos, loop_ == kNone ? 0 : loop_, end_);
  }
  return 0;
}

}  // namespace tamblor::core
