// Rate conversion from a chip's own rate to the output rate: each output sample is the mean of
// the chip's signal over the output sample's span (a box filter, exact for fractional spans),
// which is cheap enough for chips that run at 220 kHz and keeps square waves free of the
// aliasing that picking single samples would give.
#pragma once

#include <cstddef>

#include "player/emu/chip.h"

namespace tamblor::emu {

class BoxResampler {
 public:
  BoxResampler(double in_rate, double out_rate) : span_(in_rate / out_rate) {}
  // Input samples that the next count output samples need.
  std::size_t InputNeeded(std::size_t count) const;
  // Consumes in_count = InputNeeded(count) input samples and adds count output samples, scaled by
  // gain, to out.
  void Process(const Frame* in, std::size_t in_count, Frame* out, std::size_t count, float gain);
  // As Process with silent input that adds nothing to out.
  void Skip(std::size_t in_count, std::size_t count);
  // As Process with in_count silent inputs, step for step: an output sample under way when the
  // silence began gets what it had gathered.
  void ProcessSilence(std::size_t in_count, Frame* out, std::size_t count, float gain);
  double span() const { return span_; }

 private:
  template <bool Silent>
  void Run(const Frame* in, std::size_t in_count, Frame* out, std::size_t count, float gain);

  double span_;        // input samples per output sample
  double filled_ = 0;  // input span already in the current output sample
  Frame acc_{};
};

// Takes the constant part out of a signal (the chips' outputs are one-sided): a one-pole high
// pass at about 5 Hz.
class DcBlocker {
 public:
  static constexpr float kPole = 0.9993f;

  // Adds the filtered in[0..count) to out[0..count).
  void AddTo(const Frame* in, Frame* out, std::size_t count) {
    // The state in locals: out may point anywhere, so the members would go through memory each step.
    Frame last_in = last_in_, last_out = last_out_;
    for (std::size_t i = 0; i < count; ++i) {
      const Frame x = in[i];
      const Frame y = Step(x, last_in, last_out);
      last_in = x;
      last_out = y;
      out[i].left += y.left;
      out[i].right += y.right;
    }
    last_in_ = last_in;
    last_out_ = last_out;
  }

 private:
  static Frame Step(Frame x, Frame last_in, Frame last_out) {
    return {x.left - last_in.left + kPole * last_out.left, x.right - last_in.right + kPole * last_out.right};
  }

  Frame last_in_{};
  Frame last_out_{};
};

}  // namespace tamblor::emu
