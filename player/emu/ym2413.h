// The YM2413 (OPLL) and its variants: nine two-operator FM channels (six with the rhythm section
// on), one user instrument and fifteen built-in ones. The VRC7 has six channels, no rhythm and an
// instrument set of its own; the YMF281 has the YM2413's channels with another instrument set.
//
// Register map (a write with A0 = 0 selects the register, A0 = 1 writes it):
//   reg    bits       meaning
//   00/01  AVEKmmmm   modulator/carrier of the user instrument: Am, Vibrato, Eg type (1 = sustained),
//                     Key-scale rate, multiple
//   02     kkTTTTTT   modulator key-scale level, total level (0.75 dB a step)
//   03     kk-CMfff   carrier key-scale level, Carrier/Modulator half-sine wave, feedback
//   04/05  aaaadddd   modulator/carrier attack and decay rates
//   06/07  sssrrrr    modulator/carrier sustain level (3 dB a step) and release rate
//   0E     --RBSTCH   Rhythm mode on, key of Bass drum, Snare, Tom, top Cymbal, Hi-hat
//   10-18  ffffffff   channel 0-8 F-number, low 8 bits
//   20-28  --SKbbbf   channel 0-8 Sustain, Key on, block (octave), F-number bit 8
//   30-38  iiiivvvv   channel 0-8 instrument (0 = user) and volume (3 dB a step); with the rhythm
//                     on, 36 low = bass drum, 37 = hi-hat / snare, 38 = tom / top cymbal volume
//
// One sample per 72 clocks (49716 Hz at 3.579545 MHz). A tone sounds at
// F-number × rate × 2^block / 2^19 Hz times the operator's multiple (½, 1, 2, ... 10, 12, 15).
// Envelope: attenuation in 128 steps of 0.375 dB; at the effective rate R = 4 × rate + key scale
// (rate 0 holds) it moves (4 + R mod 4) / 4 × 2^(R div 4) / 2^13 steps per sample: decays one
// step at a time, attacks by an eighth of the distance plus one. Rate 15 attacks at once. Vibrato:
// ±F-number/256 in 8 steps of 1024 samples (6.1 Hz); AM: a 4.8 dB triangle at 3.7 Hz.
#pragma once

#include <array>

#include "format/chip_table.h"
#include "player/emu/chip.h"

namespace tamblor::emu {

enum class OpllVariant : std::uint8_t { YM2413, VRC7, YMF281 };

// One instrument as the user instrument registers 00-07 hold it.
using OpllPatch = std::array<std::uint8_t, 8>;

class Ym2413 final : public Chip {
 public:
  static constexpr int CHANNELS = 9;
  static constexpr int REGISTERS = 0x40;
  static constexpr int CLOCK_DIVIDER = 72;
  static constexpr double DEFAULT_CLOCK = format::ChipInfo(format::chip::YM2413).default_clock;
  static constexpr int PATCHES = 19;  // user, 15 melodic, bass drum, hi-hat/snare, tom/cymbal

  explicit Ym2413(OpllVariant variant = OpllVariant::YM2413, double clock = DEFAULT_CLOCK);

  void Write(std::uint8_t port, std::uint8_t a0, std::uint8_t data) override;
  double sample_rate() const override { return clock_ / CLOCK_DIVIDER; }
  // The nine melodic channels, then the rhythm section as the tenth.
  static constexpr int kRhythmChannel = CHANNELS;
  int channel_count() const override { return CHANNELS + 1; }
  void Generate(Frame* out, std::size_t count) override;
  void Reset() override;
  bool LatchesOnly(std::uint8_t a0) const override { return a0 == 0; }  // the address cycle
  // 12 clocks after the address, 84 after the data.
  double busy_after(std::uint8_t a0) const override { return (a0 == 0 ? 12.0 : 84.0) / clock_; }

  int channels() const { return variant_ == OpllVariant::VRC7 ? 6 : CHANNELS; }
  bool rhythm_mode() const { return variant_ != OpllVariant::VRC7 && (regs_[0x0E] & 0x20) != 0; }
  // The built-in instrument n (1-15) or rhythm patch (16-18) of a variant.
  static const OpllPatch& RomPatch(OpllVariant variant, int n);

 private:
  enum class EgState : std::uint8_t { Attack, Decay, Sustain, Release, Off };
  struct Operator {
    // From the instrument and the channel registers.
    std::uint32_t mult2 = 2;  // the multiple × 2
    bool am = false, vib = false, sustained = false, half_wave = false;
    int base_att = 0;   // total level, key-scale level and volume, in envelope steps
    int key_scale = 0;  // added to 4 × rate
    int ar = 0, dr = 0, rr = 0, sl = 0;
    int feedback = 0;
    bool sus = false;           // the channel's sustain bit
    std::uint32_t step = 0;     // phase step per sample without vibrato
    std::int32_t vib_unit = 0;  // phase step per vibrato table unit
    std::uint32_t eg_add = 0;   // envelope accumulator step at the current rate (0 = holds)
    // Running state.
    std::uint32_t phase = 0;
    EgState state = EgState::Off;
    int att = 127;
    std::uint32_t eg_acc = 0;
    int out1 = 0, out2 = 0;
  };
  struct Channel {
    Operator mod, car;
  };

  const OpllPatch& PatchOf(int ch) const;
  void Refresh(int ch);
  void RefreshAll();
  void KeyOn(Operator& op);
  void KeyOff(Operator& op);
  void WriteRhythm(std::uint8_t value);
  // The rate the envelope runs at now, before the key scale.
  static int CurrentRate(const Operator& op);
  static void SetState(Operator& op, EgState state);
  static void StepEnvelope(Operator& op);
  // The phase step at the vibrato table's entry vib.
  static std::uint32_t PhaseStep(const Operator& op, int vib);
  // An operator's output (±4095) at a phase index (10 bits, 1024 a cycle) and attenuation.
  static int Output(const Operator& op, std::uint32_t index, int am);
  static int Level(const Operator& op, int am);
  static int FmChannel(Channel& c, int am, int vib);
  // One sample of the rhythm section (channels 6-8), their envelopes stepped first.
  int RhythmSection(int am, int vib);
  // Whether n samples of the channel change nothing of it: its carrier is off and its
  // modulator's envelope stands still.
  static bool Idle(const Channel& c);
  // n samples of K melodic channels side by side (each sample its envelopes, then its output),
  // added to sum where masks[k] lets them through (all ones or 0); am and vib by sample. A
  // channel's samples wait on one another (feedback, modulation), so the processor works on the
  // others meanwhile.
  template <std::size_t K>
  static void RunChannels(Channel* const* channels, const int* masks, const int* am, const int* vib, int* sum,
                          std::size_t n);

  int fnum(int ch) const { return regs_[0x10 + ch] | ((regs_[0x20 + ch] & 1) << 8); }
  int block(int ch) const { return (regs_[0x20 + ch] >> 1) & 7; }
  bool key(int ch) const { return regs_[0x20 + ch] & 0x10; }
  bool sus(int ch) const { return regs_[0x20 + ch] & 0x20; }

  OpllVariant variant_;
  double clock_;
  std::array<std::uint8_t, REGISTERS> regs_{};
  OpllPatch user_{};
  std::uint8_t address_ = 0;
  std::array<Channel, CHANNELS> ch_{};
  std::uint32_t sample_count_ = 0;
  std::uint32_t noise_ = 1;
};

}  // namespace tamblor::emu
