// What every emulated chip offers the emulated board: the bus write as the chip's pins take it,
// and its sound at its own sample rate (its clock divided by the chip's internal divider), so
// that every register write lands on the exact sample the hardware would change on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tamblor::emu {

// One stereo sample, each side in [-1, 1] at the chip's full output.
struct Frame {
  float left = 0;
  float right = 0;
  bool operator==(const Frame&) const = default;
};

// A write that lands among the samples of one GenerateWithWrites: after the first `sample` of
// them. A reset is the chip's IC line (Reset()), not a write.
struct ChipWrite {
  std::uint32_t sample = 0;
  std::uint8_t port = 0, a0 = 0, data = 0;
  bool reset = false;
};

class Chip {
 public:
  virtual ~Chip() = default;
  // One write pulse: port lines P2-P0, A0 (0 = address cycle, 1 = data cycle) and the data bus.
  virtual void Write(std::uint8_t port, std::uint8_t a0, std::uint8_t data) = 0;
  // The chip's own output rate in samples per second.
  virtual double sample_rate() const = 0;
  // Renders the next count samples into out.
  virtual void Generate(Frame* out, std::size_t count) = 0;
  // Renders the next count samples into out with the writes landing among them, in order (their
  // samples do not decrease and none is past count). The default makes the samples up to each
  // write, then the write (or hands it over ahead, WriteAhead); a chip whose parts each take writes of their
  // own (the YMF278B's wave voices) overrides it to run each part once over the whole span, to the same
  // samples.
  virtual void GenerateWithWrites(Frame* out, std::size_t count, std::span<const ChipWrite> writes);
  // Back to the state after power-on (the IC line).
  virtual void Reset() = 0;
  // When every output of the chip is off (its output is 0 and stays 0 until the next write),
  // moves it on by count samples exactly as Generate would and returns true; otherwise does
  // nothing and returns false. The board then lets a silent chip run on without its samples.
  virtual bool SkipIfQuiet(std::size_t /*count*/) { return false; }
  // Whether a write with that A0 only latches a register number: it leaves the sound as it is, so
  // the board may hand it over before the samples up to its moment are made.
  virtual bool LatchesOnly(std::uint8_t /*a0*/) const { return false; }
  // A write that lands offset samples (at least 1) into the chip's next Generate, handed over
  // before those samples are made: true when the chip took it (a write whose only effect is a
  // value the output reads sample by sample, such as a DAC's data), and the next Generate applies
  // it on its sample; false, and nothing changed, for the board to make the samples first and
  // Write it then. The writes come in the order of their samples.
  virtual bool WriteAhead(std::uint8_t /*port*/, std::uint8_t /*a0*/, std::uint8_t /*data*/,
                          std::size_t /*offset*/) {
    return false;
  }
  // Seconds the chip needs after a write of that kind before it takes the next one.
  virtual double busy_after(std::uint8_t /*a0*/) const { return 0.0; }
  // The parts of the chip the song has used that cannot be heard (a sample ROM inside the chip
  // whose data is not published), one line each ("YM2608 rhythm: the chip's own ROM is not
  // available, not heard"), appended to notes. Each part is named once in the chip's life.
  virtual void TakeUnheardNotes(std::vector<std::string>& /*notes*/) {}

  // The channels a listener can mute one by one (0: the chip's output is not split so).
  virtual int channel_count() const { return 0; }
  // Bit n set: channel n is left out of the output; the chip goes on as before, unheard, so that
  // unmuting brings the channel back where the song is. Called on the rendering thread.
  void SetMutedChannels(std::uint32_t mask) { muted_channels_ = mask; }

 protected:
  bool channel_muted(int channel) const { return ((muted_channels_ >> channel) & 1u) != 0; }
  std::uint32_t muted_channels() const { return muted_channels_; }

 private:
  std::uint32_t muted_channels_ = 0;
};

}  // namespace tamblor::emu
