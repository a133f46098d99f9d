// The YM2612 (OPN2) and its CMOS twin, the YM3438 (OPN2C): six FM channels with the LFO and
// stereo (opn.h), and the DAC that takes channel 6's place. Each channel leaves the chip as 9
// bits (the top of its 14), the six in turn through one DAC. The YM2612's DAC has a step between
// -1 and 0 (its "ladder"): every channel stands LADDER_STEP units off zero on the side of its
// sign, on both outputs, even panned off; so quiet tones turn coarse. The YM3438 has no step.
//
// Register map (the port line P0 = A1 picks the bank; A0 = 0 latches the register number, A0 = 1
// writes it):
//   bank  reg    meaning
//   0     22-28  LFO, timer A, channel 3 mode, key on (opn.h)
//   0     2A     xxxxxxxx DAC data, unsigned (128 = silence)
//   0     2B     D------- DAC on: channel 6 sounds the DAC data instead of its operators
//   0/1   30-B6  FM channels 1-3 / 4-6 (opn.h)
//
// One output sample per 144 master clocks (53.3 kHz at 7.67 MHz).
#pragma once

#include "format/chip_table.h"
#include "player/emu/chip.h"
#include "player/emu/opn.h"

namespace tamblor::emu {

enum class Ym2612Variant : std::uint8_t { YM2612, YM3438 };

class Ym2612 final : public Chip {
 public:
  static constexpr double DEFAULT_CLOCK = format::ChipInfo(format::chip::YM2612).default_clock;
  static constexpr int CLOCK_DIVIDER = 144;
  static constexpr int DAC_BITS = 9;
  static constexpr int LADDER_STEP = 4;  // in DAC units (256 = a channel's full output)

  explicit Ym2612(Ym2612Variant variant = Ym2612Variant::YM2612, double clock = DEFAULT_CLOCK);

  void Write(std::uint8_t port, std::uint8_t a0, std::uint8_t data) override;
  double sample_rate() const override { return clock_ / CLOCK_DIVIDER; }
  // The six FM channels; the DAC sounds on the sixth.
  int channel_count() const override { return OpnFm::CHANNELS; }
  void Generate(Frame* out, std::size_t count) override;
  void Reset() override;
  bool LatchesOnly(std::uint8_t a0) const override { return a0 == 0; }  // the address cycle
  // DAC data (a data cycle with 2A latched on bank 0), as far ahead as DAC_AHEAD changes.
  bool WriteAhead(std::uint8_t port, std::uint8_t a0, std::uint8_t data, std::size_t offset) override;
  double busy_after(std::uint8_t a0) const override { return OpnBusySeconds(a0, clock_); }

 private:
  Ym2612Variant variant_;
  double clock_;
  std::array<std::uint8_t, 2> address_{};
  OpnFm fm_;
  // The DAC channel's input for n samples from sample `from` of this Generate into dac, with the
  // changes written ahead that land on them from dac_ahead_[taken] on; returns the changes taken.
  std::size_t FillDac(int* dac, std::size_t from, std::size_t n, std::size_t taken);

  struct DacChange {
    std::size_t offset;  // the sample of the next Generate it lands on
    std::uint8_t value;
  };
  static constexpr std::size_t DAC_AHEAD = 64;

  std::uint8_t dac_ = 0x80;
  bool dac_on_ = false;
  std::array<DacChange, DAC_AHEAD> dac_ahead_{};
  std::size_t dac_ahead_count_ = 0;
};

}  // namespace tamblor::emu
