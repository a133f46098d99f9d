// The OPL family on the emulated board: YM3526 (OPL), Y8950 (MSX-AUDIO: the OPL's FM part and
// an ADPCM unit), YM3812 (OPL2) and YMF262 (OPL3), sounded by our own core (opl_core.h) and, on
// the Y8950, the ADPCM unit (y8950_adpcm.h). Each renders at the chip's own rate: clock / 72
// (clock / 288 on the YMF262), 49716 Hz at the standard clocks.
//
// Register map as the bus reaches it (A0 = 0 latches the register number, A0 = 1 writes it; on the
// YMF262 the port line P0 selects the second register bank, 100-1F5):
//   reg      meaning
//   01       test; bit 5 enables the waveform select (YM3812)
//   02-04    timers, IRQ control; 104 OPL3 four-operator connections, 105 bit 0 OPL3 mode
//   07-12    Y8950: the ADPCM unit (y8950_adpcm.h); 08 also holds CSM and note select
//   08       CSM, note select
//   15-17    Y8950: the DAC's direct sample (not heard)
//   20-35    AM, vibrato, sustained envelope, key-scale rate, multiple
//   40-55    key-scale level, total level
//   60-75    attack, decay rate;   80-95 sustain level, release rate
//   A0-A8    F-number low 8 bits;  B0-B8 key on, block, F-number high 2 bits;  BD rhythm, depths
//   C0-C8    (OPL3 output channels,) feedback, connection
//   E0-F5    waveform select (not on the YM3526 and Y8950: their writes there are ignored)
//
// Output: the channels' sum (and the Y8950's ADPCM at the same full scale) clipped to the 16-bit
// DAC's range; the YMF262 sends outputs A and B to the left and right, C and D are not heard.
#pragma once

#include <array>
#include <memory>

#include "format/chip_table.h"
#include "player/emu/chip.h"
#include "player/emu/opl_core.h"
#include "player/emu/unheard_parts.h"
#include "player/emu/y8950_adpcm.h"

namespace tamblor::emu {

enum class OplVariant : std::uint8_t { YM3526, Y8950, YM3812, YMF262 };
// The variant that sounds a chip of the OPL family (YM3526, Y-8950, YM3812, YMF262).
OplVariant OplVariantOf(format::ChipType type);

class Opl final : public Chip {
 public:
  static constexpr double DEFAULT_CLOCK =
      format::ChipInfo(format::chip::YM3812).default_clock;  // YM3526, Y8950
  static constexpr double DEFAULT_OPL3_CLOCK = format::ChipInfo(format::chip::YMF262).default_clock;
  // Master clocks per sample: 72 (YM3526, Y8950, YM3812), 288 (YMF262).
  static constexpr int CLOCK_DIVIDER = 72;
  static constexpr int OPL3_CLOCK_DIVIDER = 288;

  explicit Opl(OplVariant variant, double clock = 0);

  void Write(std::uint8_t port, std::uint8_t a0, std::uint8_t data) override;
  double sample_rate() const override;
  void Generate(Frame* out, std::size_t count) override;
  void Reset() override;
  double busy_after(std::uint8_t a0) const override;
  bool LatchesOnly(std::uint8_t a0) const override { return a0 == 0; }  // the address cycle
  void TakeUnheardNotes(std::vector<std::string>& notes) override;
  // The FM channels (opl_core.h says how rhythm mode and four-operator pairs take them), then on
  // the Y8950 its ADPCM.
  int channel_count() const override { return core_.channel_count() + (adpcm_ ? 1 : 0); }

  // The Y8950's ADPCM unit; nullptr on the others.
  const Y8950Adpcm* adpcm() const { return adpcm_.get(); }

  static constexpr std::array<const char*, 3> UNHEARD_NOTES{
      "Y8950 ADPCM ROM: the sample ROM on the board is not available, not heard",
      "Y8950 ADPCM from the CPU: samples written to register 0F while it plays are not heard",
      "Y8950 DAC (registers 15-17): its direct sample output is not heard",
  };

 private:
  enum UnheardPart : std::size_t { kAdpcmRom, kAdpcmCpu, kDac };
  static constexpr std::size_t kChunk = 256;
  struct AdpcmFrame {
    int left = 0, right = 0;
  };

  OplVariant variant_;
  double clock_;
  opl::OplCore core_;
  std::unique_ptr<Y8950Adpcm> adpcm_;
  int address_ = 0;
  UnheardParts<UNHEARD_NOTES.size()> unheard_{UNHEARD_NOTES};
  std::array<int, kChunk> left_{}, right_{};
  std::array<AdpcmFrame, kChunk> adpcm_out_{};
};

}  // namespace tamblor::emu
