#include "player/emu/resampler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tamblor::emu {
namespace {
constexpr double kEpsilon = 1e-9;

// True when every sample is 0 (of either sign): the bits of all of them together, without a
// branch a sample.
bool AllZero(const Frame* in, std::size_t count) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    bits |= std::bit_cast<std::uint32_t>(in[i].left) | std::bit_cast<std::uint32_t>(in[i].right);
  }
  return (bits & 0x7FFFFFFFu) == 0;
}
}  // namespace

std::size_t BoxResampler::InputNeeded(std::size_t count) const {
  if (count == 0) return 0;
  const double needed = static_cast<double>(count) * span_ - filled_;
  return static_cast<std::size_t>(std::max(0.0, std::ceil(needed - kEpsilon)));
}

void BoxResampler::Skip(std::size_t in_count, std::size_t count) {
  const double left = filled_ + static_cast<double>(in_count) - static_cast<double>(count) * span_;
  filled_ = std::max(0.0, left);
  acc_ = {};
}

// Process and ProcessSilence: with Silent, every input is 0 and nothing is gathered.
template <bool Silent>
void BoxResampler::Run(const Frame* in, std::size_t in_count, Frame* out, std::size_t count, float gain) {
  const float scale = gain / static_cast<float>(span_);
  // The state in locals: out may point anywhere, so the members would be read again each step.
  const double span = span_;
  double filled = filled_;
  Frame acc = acc_;
  std::size_t emitted = 0;
  // A chip at the output rate: each input is one output, as the general step below makes it (the
  // input's whole weight into a sum from 0), and the state stays as it is.
  const bool one_to_one = span == 1.0 && filled == 0.0;
  if (one_to_one) {
    emitted = std::min(in_count, count);
    if constexpr (!Silent) {
      for (std::size_t i = 0; i < emitted; ++i) {
        out[i].left += (0.0f + in[i].left) * scale;
        out[i].right += (0.0f + in[i].right) * scale;
      }
    }
  }
  for (std::size_t i = 0; i < in_count && !one_to_one; ++i) {
    // Most inputs fall inside the output sample under way: the whole input, with the arithmetic
    // of the general step below (the input times 1).
    if (span - filled >= 1.0 && filled + 1.0 < span - kEpsilon) {
      if constexpr (!Silent) {
        acc.left += in[i].left;
        acc.right += in[i].right;
      }
      filled += 1.0;
      continue;
    }
    double weight = 1.0;
    while (weight > kEpsilon) {
      const double take = std::min(weight, span - filled);
      if constexpr (!Silent) {
        acc.left += in[i].left * static_cast<float>(take);
        acc.right += in[i].right * static_cast<float>(take);
      }
      filled += take;
      weight -= take;
      if (filled < span - kEpsilon) break;
      if (emitted < count) {
        out[emitted].left += acc.left * scale;
        out[emitted].right += acc.right * scale;
        ++emitted;
      }
      acc = {};
      filled = 0;
    }
  }
  filled_ = filled;
  acc_ = acc;
  // Rounding can leave the last output one input short: it takes the input's last value.
  for (; emitted < count && !Silent; ++emitted) {
    const Frame last = in_count ? in[in_count - 1] : Frame{};
    out[emitted].left += last.left * gain;
    out[emitted].right += last.right * gain;
  }
}

void BoxResampler::Process(const Frame* in, std::size_t in_count, Frame* out, std::size_t count, float gain) {
  // Silence (a chip with every level off) costs a look at its bits.
  if (AllZero(in, in_count)) {
    Run<true>(nullptr, in_count, out, count, gain);
  } else {
    Run<false>(in, in_count, out, count, gain);
  }
}

void BoxResampler::ProcessSilence(std::size_t in_count, Frame* out, std::size_t count, float gain) {
  Run<true>(nullptr, in_count, out, count, gain);
}

}  // namespace tamblor::emu
