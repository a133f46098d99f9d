#include "player/emu/emulated_board.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>

#include "format/chip_table.h"
#include "player/emu/ay8910.h"
#include "player/emu/opl.h"
#include "player/emu/pokey.h"
#include "player/emu/sn76489.h"
#include "player/emu/ym2151.h"
#include "player/emu/ym2203.h"
#include "player/emu/ym2413.h"
#include "player/emu/ym2608.h"
#include "player/emu/ym2610.h"
#include "player/emu/ym2612.h"
#include "player/emu/ymf278b.h"

namespace tamblor::emu {
namespace {

// Each chip's full output takes this share of the board's output range.
constexpr float kChipGain = 0.5f;
constexpr std::size_t kQueueReserve = 1 << 12;  // writes; a heavier burst grows the queue once
// The a0 of a queued entry that stands for the reset line rather than a write.
constexpr std::uint8_t kResetLine = 0xFF;
constexpr std::size_t kBatchWrites = 256;  // writes handed to a chip at once

}  // namespace

bool IsEmulated(hw::ChipType type) {
  return type < hw::kChipTypeCount && format::ChipInfo(type).emulator != format::Emulator::None;
}

std::unique_ptr<Chip> MakeChip(const ChipPlacement& p) {
  if (!IsEmulated(p.type)) return nullptr;
  const auto variant = format::VariantNamed(p.type, p.variant);
  if (!variant) return nullptr;
  const format::ChipRow& row = format::ChipInfo(p.type);
  const double clock = p.clock > 0 ? p.clock : row.default_clock;
  switch (row.emulator) {
    case format::Emulator::None:
      return nullptr;
    case format::Emulator::Sn76489:
      return std::make_unique<Sn76489>(*variant == 0 ? SnVariant::SN76489 : SnVariant::SG, clock);
    case format::Emulator::Ay8910:
      return std::make_unique<Ay8910>(*variant == 0 ? AyVariant::AY8910 : AyVariant::YM2149, clock);
    case format::Emulator::Ym2413:
      return std::make_unique<Ym2413>(static_cast<OpllVariant>(*variant), clock);
    case format::Emulator::Opl:
      return std::make_unique<Opl>(OplVariantOf(p.type), clock);
    case format::Emulator::Ymf278b:
      return std::make_unique<Ymf278b>(clock);
    case format::Emulator::Pokey:
      return std::make_unique<Pokey>(clock);
    case format::Emulator::Ym2612:
      return std::make_unique<Ym2612>(*variant == 0 ? Ym2612Variant::YM2612 : Ym2612Variant::YM3438, clock);
    case format::Emulator::Ym2151:
      return std::make_unique<Ym2151>(clock);
    case format::Emulator::Ym2203:
      return std::make_unique<Ym2203>(clock);
    case format::Emulator::Ym2608:
      return std::make_unique<Ym2608>(clock);
    case format::Emulator::Ym2610:
      return std::make_unique<Ym2610>(*variant == 0 ? Ym2610Variant::YM2610 : Ym2610Variant::YM2610B, clock);
  }
  return nullptr;
}

// One chip with its rate conversion and the writes waiting for their sample.
struct EmulatedBoard::Voice {
  std::unique_ptr<Chip> chip;
  hw::ChipType type;
  std::uint8_t number;
  BoxResampler resampler;
  std::vector<Frame> scratch;
  std::vector<TimedWrite> pending;
  std::size_t next = 0;                         // first pending write not yet applied
  std::array<ChipWrite, kBatchWrites> batch{};  // the writes of one span, as the chip takes them
  std::uint64_t samples_done = 0;
  bool written = false;  // a chip that has had no write since power-on is silent: it is not run
  // Some sample of the chip has been other than 0. Until then (the SN76489 that every board
  // reset silences, in a song that does not play it) its quiet chunks pass the filter at no cost.
  bool heard = false;
  std::atomic<float> peak{0};  // the loudest sample since the meter last looked
  std::atomic<std::uint32_t> muted_channels{0};

  Voice(std::unique_ptr<Chip> c, const ChipPlacement& placement, int output_rate, std::uint64_t start_frame)
      : chip(std::move(c)),
        type(placement.type),
        number(placement.number),
        resampler(chip->sample_rate(), output_rate),
        samples_done(static_cast<std::uint64_t>(static_cast<double>(start_frame) * resampler.span())) {
    scratch.resize(resampler.InputNeeded(CHUNK) + 2);
    pending.reserve(kQueueReserve);
  }

  // The chip sample on which a write lands.
  static std::uint64_t SampleOf(const TimedWrite& w, double rate) {
    const double at = std::floor(w.seconds * rate);
    return at <= 0 ? 0 : static_cast<std::uint64_t>(at);
  }
  std::uint64_t FirstPendingSample(double rate) const {
    return next < pending.size() ? SampleOf(pending[next], rate) : std::numeric_limits<std::uint64_t>::max();
  }

  // Lets go of the writes applied: all of them, or (while later ones wait, as they do all along
  // a long transfer) the first half once it is all applied, so that the queue holds what waits.
  void DropApplied() {
    if (next == pending.size()) {
      pending.clear();
      next = 0;
    } else if (next >= kQueueReserve && 2 * next >= pending.size()) {
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(next));
      next = 0;
    }
  }

  // The chip's next `need` samples into scratch with the pending writes that land on them, handed
  // over in batches: a full batch ends its span where the next write lands.
  void GenerateWithPending(std::size_t need, double rate) {
    std::size_t made = 0;
    while (true) {
      std::size_t count = 0, until = need;
      for (; next < pending.size(); ++next) {
        const TimedWrite& w = pending[next];
        const std::uint64_t sample = SampleOf(w, rate);
        if (sample >= samples_done + need) break;
        const std::size_t at =
            sample <= samples_done + made ? made : static_cast<std::size_t>(sample - samples_done);
        if (count == batch.size()) {
          until = at;
          break;
        }
        batch[count++] = {static_cast<std::uint32_t>(at - made), w.port,
                          w.a0 == kResetLine ? std::uint8_t{0} : w.a0, w.data, w.a0 == kResetLine};
      }
      chip->GenerateWithWrites(scratch.data() + made, until - made, std::span(batch.data(), count));
      made = until;
      if (made == need) return;
    }
  }

  void Render(Frame* out, std::size_t frames) {
    const std::size_t need = resampler.InputNeeded(frames);
    // A reset of a chip never written leaves it as it is: silent.
    while (!written && next < pending.size() && pending[next].a0 == kResetLine) ++next;
    if (!written && next == pending.size()) {
      pending.clear();
      next = 0;
      samples_done += need;
      resampler.Skip(need, frames);
      return;
    }
    written = true;
    chip->SetMutedChannels(muted_channels.load(std::memory_order_relaxed));
    const double rate = chip->sample_rate();
    if (FirstPendingSample(rate) >= samples_done + need && chip->SkipIfQuiet(need)) {
      samples_done += need;
      if (heard) {
        resampler.ProcessSilence(need, out, frames, kChipGain);
      } else {
        resampler.Skip(need, frames);
      }
      return;
    }
    if (scratch.size() < need) scratch.resize(need);
    GenerateWithPending(need, rate);
    DropApplied();
    heard = heard || std::any_of(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(need),
                                 [](const Frame& f) { return f != Frame{}; });
    samples_done += need;
    float loudest = peak.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < need; ++i)
      loudest = std::max({loudest, std::fabs(scratch[i].left), std::fabs(scratch[i].right)});
    peak.store(loudest, std::memory_order_relaxed);
    resampler.Process(scratch.data(), need, out, frames, kChipGain);
  }
};

EmulatedBoard::EmulatedBoard(hw::BoardKind kind, const std::vector<ChipPlacement>& chips, int output_rate,
                             std::uint64_t start_frame)
    : output_rate_(output_rate),
      placements_(chips),
      decoder_(MakeBoardDecoder(kind)),
      frames_done_(start_frame) {
  std::vector<std::uint8_t> select_of_voice;
  for (const ChipPlacement& p : chips) {
    auto chip = MakeChip(p);
    if (!chip || p.value == 0) continue;
    voices_.push_back(std::make_unique<Voice>(std::move(chip), p, output_rate, start_frame));
    select_of_voice.push_back(hw::SlotByte(kind, p.value) & (kind == hw::BoardKind::Ubrin ? 0x1F : 0xFF));
  }
  // The voices of each select value, in the voices' order (a count, its running sum, then the fill).
  for (const std::uint8_t select : select_of_voice) ++voices_from_[select + 1u];
  for (std::size_t s = 1; s < voices_from_.size(); ++s) voices_from_[s] += voices_from_[s - 1];
  voices_by_select_.resize(voices_.size());
  std::array<std::uint16_t, kSelectValues> filled{};
  for (std::size_t v = 0; v < select_of_voice.size(); ++v) {
    const std::uint8_t select = select_of_voice[v];
    voices_by_select_[voices_from_[select] + filled[select]++] = static_cast<std::uint16_t>(v);
  }
  busy_until_.assign(voices_.size(), -1.0);
  mix_.resize(CHUNK);
  incoming_.reserve(kQueueReserve);
  taking_.reserve(kQueueReserve);
}

EmulatedBoard::~EmulatedBoard() = default;

int EmulatedBoard::ChannelCount(hw::ChipType type, std::uint8_t number) const {
  for (const auto& voice : voices_) {
    if (voice->type == type && voice->number == number) return voice->chip->channel_count();
  }
  return 0;
}

void EmulatedBoard::SetMutedChannels(hw::ChipType type, std::uint8_t number, std::uint32_t mask) {
  for (auto& voice : voices_) {
    if (voice->type == type && voice->number == number)
      voice->muted_channels.store(mask, std::memory_order_relaxed);
  }
}

void EmulatedBoard::TakeChipLevels(std::vector<ChipLevel>& levels) const {
  for (const auto& voice : voices_)
    levels.push_back({voice->type, voice->number, voice->peak.exchange(0, std::memory_order_relaxed)});
}

void EmulatedBoard::Receive(std::span<const std::uint8_t> bytes, double start_seconds, double byte_rate) {
  // Bytes sent while earlier ones are still on the wire follow them.
  start_seconds = std::max(start_seconds, wire_free_at_);
  wire_free_at_ = start_seconds + static_cast<double>(bytes.size()) / byte_rate;
  const std::uint64_t first = decoder_->bytes_seen();
  decoder_->Feed(bytes);
  const auto& writes = decoder_->writes();
  const auto& spans = decoder_->spans();
  BoardCounters add;
  std::lock_guard<std::mutex> guard(lock_);
  const std::size_t appended_from = incoming_.size();
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const BusWrite& w = writes[i];
    // A pulse that began in an earlier block ends in this one; its end byte is here.
    const double at = start_seconds +
                      static_cast<double>(spans[i].end_byte - std::min(first, spans[i].end_byte)) / byte_rate;
    if (spans[i].ended_by_reset) continue;
    if (spans[i].glitched) {
      ++add.timing_drops;
      continue;
    }
    const bool reached = voices_from_[w.select] != voices_from_[w.select + 1u];
    for (std::size_t k = voices_from_[w.select]; k < voices_from_[w.select + 1u]; ++k) {
      const std::size_t v = voices_by_select_[k];
      if (at < busy_until_[v]) {
        ++add.timing_drops;
        continue;
      }
      busy_until_[v] = at + voices_[v]->chip->busy_after(w.a0);
      incoming_.push_back({v, TimedWrite{at, w.port, w.a0, w.data}});
      ++add.chip_writes;
    }
    if (!reached) ++add.lost_writes;
  }
  // The reset line resets every chip, and a chip takes writes again at once.
  for (const std::uint64_t byte : decoder_->resets()) {
    const double at = start_seconds + static_cast<double>(byte - std::min(first, byte)) / byte_rate;
    for (std::size_t v = 0; v < voices_.size(); ++v) {
      incoming_.push_back({v, TimedWrite{at, 0, kResetLine, 0}});
      busy_until_[v] = at;
    }
  }
  if (!decoder_->resets().empty()) {
    std::stable_sort(incoming_.begin() + static_cast<std::ptrdiff_t>(appended_from), incoming_.end(),
                     [](const auto& a, const auto& b) { return a.second.seconds < b.second.seconds; });
  }
  decoder_->ClearWrites();
  counters_.chip_writes += add.chip_writes;
  counters_.lost_writes += add.lost_writes;
  counters_.timing_drops += add.timing_drops;
}

std::vector<std::string> EmulatedBoard::TakeUnheardNotes() {
  std::vector<std::string> notes;
  for (auto& voice : voices_) voice->chip->TakeUnheardNotes(notes);
  return notes;
}

BoardCounters EmulatedBoard::counters() const {
  std::lock_guard<std::mutex> guard(lock_);
  return counters_;
}

void EmulatedBoard::TakeIncoming() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    taking_.swap(incoming_);
  }
  for (const auto& [voice, write] : taking_) voices_[voice]->pending.push_back(write);
  taking_.clear();
}

void EmulatedBoard::Render(Frame* out, std::size_t frames) {
  TakeIncoming();
  while (frames > 0) {
    const std::size_t n = std::min(frames, CHUNK);
    RenderChunk(out, n);
    out += n;
    frames -= n;
  }
}

void EmulatedBoard::RenderChunk(Frame* out, std::size_t frames) {
  std::fill(mix_.begin(), mix_.begin() + static_cast<std::ptrdiff_t>(frames), Frame{});
  for (auto& voice : voices_) voice->Render(mix_.data(), frames);
  dc_.AddTo(mix_.data(), out, frames);
  frames_done_ += frames;
}

}  // namespace tamblor::emu
