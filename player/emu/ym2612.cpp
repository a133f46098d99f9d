#include "player/emu/ym2612.h"

#include <algorithm>

namespace tamblor::emu {
namespace {

constexpr OpnConfig kYm2612{.channel_mask = 0x3F, .lfo = true, .stereo = true};
constexpr std::uint8_t kDacData = 0x2A, kDacEnable = 0x2B, kDacOn = 0x80;
constexpr int kDacChannel = 5;
constexpr int kDacShift = 6;                          // 8-bit data to a channel's 14 bits
constexpr int kChannelShift = 14 - Ym2612::DAC_BITS;  // 14-bit channel to the DAC's 9 bits
// A channel's full output as a share of the chip's: the six together can exceed it.
constexpr float kOutputScale = 1.0f / 1024.0f;

}  // namespace

Ym2612::Ym2612(Ym2612Variant variant, double clock) : variant_(variant), clock_(clock), fm_(kYm2612) {}

void Ym2612::Write(std::uint8_t port, std::uint8_t a0, std::uint8_t data) {
  const int bank = port & 1;
  if (a0 == 0) {
    address_[static_cast<std::size_t>(bank)] = data;
    return;
  }
  const std::uint8_t reg = address_[static_cast<std::size_t>(bank)];
  if (bank == 0 && reg == kDacData) {
    dac_ = data;
  } else if (bank == 0 && reg == kDacEnable) {
    dac_on_ = (data & kDacOn) != 0;
  } else {
    fm_.Write(bank, reg, data);
  }
}

bool Ym2612::WriteAhead(std::uint8_t port, std::uint8_t a0, std::uint8_t data, std::size_t offset) {
  if (a0 == 0 || (port & 1) != 0 || address_[0] != kDacData || dac_ahead_count_ == DAC_AHEAD) return false;
  dac_ahead_[dac_ahead_count_++] = {offset, data};
  return true;
}

std::size_t Ym2612::FillDac(int* dac, std::size_t from, std::size_t n, std::size_t taken) {
  std::size_t i = 0;
  for (; taken < dac_ahead_count_ && dac_ahead_[taken].offset < from + n; ++taken) {
    const std::size_t at = dac_ahead_[taken].offset - from;
    if (dac_on_) std::fill(dac + i, dac + at, (dac_ - 0x80) << kDacShift);
    i = at;
    dac_ = dac_ahead_[taken].value;
  }
  if (dac_on_) std::fill(dac + i, dac + n, (dac_ - 0x80) << kDacShift);
  return taken;
}

void Ym2612::Generate(Frame* out, std::size_t count) {
  const int ladder = variant_ == Ym2612Variant::YM2612 ? LADDER_STEP : 0;
  // Filled before they are read: a block can be short where the song writes often.
  std::array<int, OpnFm::RUN> left, right, dac;
  std::size_t taken = 0;  // DAC changes written ahead and applied
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(count - done, OpnFm::RUN);
    fm_.RunBlock(n);
    std::fill_n(left.begin(), n, 0);
    std::fill_n(right.begin(), n, 0);
    taken = FillDac(dac.data(), done, n, taken);
    // Channel by channel (the sums are of integers: the order does not matter); the ladder's
    // step goes to both sides whatever the pan.
    for (int ch = 0; ch < OpnFm::CHANNELS; ++ch) {
      // A muted channel is silence on its slot of the DAC, the ladder's step and all.
      if (channel_muted(ch)) {
        for (std::size_t i = 0; i < n; ++i) {
          left[i] += ladder;
          right[i] += ladder;
        }
        continue;
      }
      const int* in = ch == kDacChannel && dac_on_ ? dac.data() : fm_.run(ch);
      const int left_mask = fm_.left(ch) ? -1 : 0, right_mask = fm_.right(ch) ? -1 : 0;
      const auto add = [&](std::size_t i) {
        const int v = in[i] >> kChannelShift;
        const int step = v >= 0 ? ladder : -ladder;
        left[i] += (v & left_mask) + step;
        right[i] += (v & right_mask) + step;
      };
      std::size_t i = 0;
      for (; i + 8 <= n; i += 8) {
        for (std::size_t k = i; k < i + 8; ++k) add(k);  // eight at a time: vector instructions
      }
      for (; i < n; ++i) add(i);
    }
    for (std::size_t i = 0; i < n; ++i) {
      out[i].left = std::clamp(static_cast<float>(left[i]) * kOutputScale, -1.0f, 1.0f);
      out[i].right = std::clamp(static_cast<float>(right[i]) * kOutputScale, -1.0f, 1.0f);
    }
    out += n;
    done += n;
  }
  // A change on the sample after the last lands with it (nothing comes between); those later
  // move on to the next Generate.
  for (; taken < dac_ahead_count_ && dac_ahead_[taken].offset <= count; ++taken)
    dac_ = dac_ahead_[taken].value;
  std::size_t kept = 0;
  for (; taken < dac_ahead_count_; ++taken, ++kept)
    dac_ahead_[kept] = {dac_ahead_[taken].offset - count, dac_ahead_[taken].value};
  dac_ahead_count_ = kept;
}

void Ym2612::Reset() {
  address_ = {};
  fm_.Reset();
  dac_ = 0x80;
  dac_on_ = false;
  dac_ahead_count_ = 0;
}

}  // namespace tamblor::emu
