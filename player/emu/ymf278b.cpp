#include "player/emu/ymf278b.h"

#include <algorithm>

namespace tamblor::emu {
namespace {

constexpr std::uint8_t kFmPortBank1 = 1;
constexpr std::uint8_t kWavePort = 2;
constexpr std::uint8_t kRegNew = 0x05;  // bank 1
constexpr std::uint8_t kNew2 = 0x02;

// The YMF262 core's clock that gives its samples the FM part's rate (clock / 684).
double FmCoreClock(double clock) {
  return clock * Opl::OPL3_CLOCK_DIVIDER / Ymf278b::FM_CLOCK_DIVIDER;
}

}  // namespace

Ymf278b::Ymf278b(double clock)
    : clock_(clock),
      fm_(OplVariant::YMF262, FmCoreClock(clock)),
      fm_rate_(fm_.sample_rate(), clock / Opl4Wave::CLOCK_DIVIDER) {}

void Ymf278b::Reset() {
  fm_.Reset();
  fm_rate_ = BoxResampler(fm_.sample_rate(), sample_rate());
  wave_.Reset();
  fm_bank1_register_ = wave_register_ = 0;
  new2_ = false;
  fm_written_ = false;
}

void Ymf278b::Write(std::uint8_t port, std::uint8_t a0, std::uint8_t data) {
  if (port == kWavePort) {
    if (!new2_) return;
    if (a0 == 0) {
      wave_register_ = data;
    } else {
      wave_.Write(wave_register_, data);
    }
    return;
  }
  if (port > kFmPortBank1) return;
  if (FollowFmLatch(port, a0, data)) fm_written_ = true;
  fm_.Write(port, a0, data);
}

bool Ymf278b::FollowFmLatch(std::uint8_t port, std::uint8_t a0, std::uint8_t data) {
  const bool new_register = port == kFmPortBank1 && fm_bank1_register_ == kRegNew;
  if (port == kFmPortBank1 && a0 == 0) fm_bank1_register_ = data;
  if (a0 == 1 && new_register) new2_ = (data & kNew2) != 0;
  return a0 == 1 && !new_register;
}

void Ymf278b::Generate(Frame* out, std::size_t count) {
  GenerateWithWrites(out, count, {});
}

void Ymf278b::GenerateWithWrites(Frame* out, std::size_t count, std::span<const ChipWrite> writes) {
  wave_.SetMutedVoices(muted_channels() & ((1u << Opl4Wave::VOICES) - 1));
  fm_.SetMutedChannels(channel_muted(Opl4Wave::VOICES) ? ~0u : 0u);  // it runs on, unheard
  std::size_t next = 0, from = 0;
  while (true) {
    std::size_t end = count;
    const SpanEnd how = SortSpan(writes, next, from, end);
    const SpanWrites& s = span_writes_;
    wave_.Generate(out + from, end - from, std::span(s.wave.data(), s.wave_count));
    std::size_t made = from;
    for (std::size_t i = 0; i < s.fm_count; ++i) {
      const FmWrite& w = s.fm[i];
      MixFm(out + made, from + w.sample - made);
      made = from + w.sample;
      // The FM part's register latch and NEW2 were followed as the span was sorted.
      if (w.sounds) fm_written_ = true;
      fm_.Write(w.port, w.a0, w.data);
    }
    MixFm(out + made, end - made);
    from = end;
    if (how == SpanEnd::ChipWrite) TakeChipWrite(writes[next++]);
    if (how == SpanEnd::Done) return;
  }
}
Ymf278b::SpanEnd Ymf278b::SortSpan(std::span<const ChipWrite> writes, std::size_t& next, std::size_t from,
                                   std::size_t& end) {
  SpanWrites& s = span_writes_;
  s.wave_count = s.fm_count = 0;
  for (; next < writes.size(); ++next) {
    const ChipWrite& w = writes[next];
    const auto at = static_cast<std::uint32_t>(w.sample - from);
    if (w.reset) {
      end = w.sample;
      return SpanEnd::ChipWrite;
    }
    if (w.port == kWavePort) {
      if (!new2_) continue;
      if (w.a0 == 0) {
        wave_register_ = w.data;
        continue;
      }
      if (!Opl4Wave::IsVoiceRegister(wave_register_)) {
        end = w.sample;
        return SpanEnd::ChipWrite;
      }
      if (s.wave_count == s.wave.size()) {
        end = w.sample;
        return SpanEnd::Full;
      }
      s.wave[s.wave_count++] = {at, wave_register_, w.data};
    } else if (w.port <= kFmPortBank1) {
      if (s.fm_count == s.fm.size()) {
        end = w.sample;
        return SpanEnd::Full;
      }
      const bool sounds = FollowFmLatch(w.port, w.a0, w.data);
      s.fm[s.fm_count++] = {at, w.port, w.a0, w.data, sounds};
    }
  }
  return SpanEnd::Done;
}

void Ymf278b::TakeChipWrite(const ChipWrite& w) {
  if (w.reset) {
    Reset();
  } else {
    Write(w.port, w.a0, w.data);
  }
}

void Ymf278b::MixFm(Frame* out, std::size_t count) {
  while (count > 0) {
    const std::size_t n = std::min(count, kChunk);
    const std::size_t need = std::min(fm_rate_.InputNeeded(n), fm_native_.size());
    if (!fm_written_) {
      fm_rate_.Skip(need, n);
    } else {
      fm_.Generate(fm_native_.data(), need);
      std::fill(fm_out_.begin(), fm_out_.begin() + static_cast<std::ptrdiff_t>(n), Frame{});
      fm_rate_.Process(fm_native_.data(), need, fm_out_.data(), n, 1.0f);
      const float left = wave_.fm_gain_left(), right = wave_.fm_gain_right();
      for (std::size_t i = 0; i < n; ++i) {
        out[i].left = std::clamp(out[i].left + fm_out_[i].left * left, -1.0f, 1.0f);
        out[i].right = std::clamp(out[i].right + fm_out_[i].right * right, -1.0f, 1.0f);
      }
    }
    out += n;
    count -= n;
  }
}

void Ymf278b::TakeUnheardNotes(std::vector<std::string>& notes) {
  if (rom_noted_ || !wave_.rom_used()) return;
  notes.emplace_back(ROM_NOTE);
  rom_noted_ = true;
}

}  // namespace tamblor::emu
