// The wave table part of the YMF278B (OPL4): 24 voices that play 8-, 12- or 16-bit samples from
// the chip's 4 MB of external memory, each with its envelope, LFO (vibrato and tremolo), total
// level and pan, at one sample per 768 master clocks (44.1 kHz at 33.8688 MHz).
//
// Register map (the wave port; reg latched by the address write):
//   reg      bits       meaning
//   02       ---HHHTA   H: header area of tones 384-511 at H × 512K; T memory type; A memory access
//   03       --xxxxxx   memory address bits 21-16
//   04       xxxxxxxx   memory address bits 15-8
//   05       xxxxxxxx   memory address bits 7-0
//   06       xxxxxxxx   memory data (while A is set); the address counts up after each byte
//   08-1F    xxxxxxxx   voice 0-23: tone number bits 7-0; the write loads the tone's header
//   20-37    fffffffT   F-number bits 6-0; T tone number bit 8
//   38-4F    ooooRfff   octave (-8 to 7), pseudo reverb, F-number bits 9-7
//   50-67    tttttttL   total level (0.375 dB steps), level direct
//   68-7F    KDLCpppp   key on, damp, LFO reset (held while 1), output channel, pan
//   80-97    --fffvvv   LFO frequency, vibrato depth
//   98-AF    aaaadddd   attack rate, decay 1 rate
//   B0-C7    lllldddd   decay level, decay 2 rate
//   C8-DF    ccccrrrr   rate correction, release rate
//   E0-F7    -----aaa   tremolo depth
//   F8       --RRRLLL   FM part mix level, right and left (3 dB steps, 7 = off)
//   F9       --RRRLLL   wave part mix level, right and left
//
// Memory: tones 0-383 have their 12-byte headers at 12 × tone, tones 384-511 at H × 512K +
// 12 × (tone - 384). With memory type 0 the board's sample ROM (2 MB) answers below 0x200000 and
// its SRAM from there up; the memory type 1 split is taken as the same. Only the SRAM is held
// here (2 MB, zero until written); a tone whose header or samples lie in the ROM is silent and
// counted as a ROM use.
//
// Tone header (bytes at the header address):
//   0     FFssssss   F sample format (00 8-bit, 01 12-bit, 10 16-bit), s start address 21-16
//   1-2              start address 15-0
//   3-4              loop address: the sample the play returns to after the end (from the start)
//   5-6              end address, stored inverted: the last sample played is ~(bytes 5-6)
//   7-11             the voice's registers 80, 98, B0, C8, E0 as the tone sets them
//
// Samples are two's complement: 8-bit a byte each; 16-bit two bytes, high byte first; 12-bit two
// samples in three bytes (the high 8 bits of the first, the low 4 bits of the first and then of
// the second, the high 8 bits of the second). Between samples the voice interpolates linearly.
//
// Pitch: the voice steps 2^octave × (1024 + F-number) / 1024 samples per output sample (octave 0,
// F-number 0 plays the sample at 44.1 kHz). Vibrato moves that by up to ±3.4 to ±79.3 cents.
//
// Envelope (attenuation in 0.09375 dB units, 0 to 1023): attack, decay 1 down to the decay level
// (3 dB steps, 15 = 93 dB), decay 2, release after key off. The actual rate of a rate R (1-14) is
// 4R + 2 × (octave + rate correction) + F-number bit 9, within 0-63 (rate correction 15: 4R); R = 0
// holds the level, R = 15 is rate 63. Rates step as in the OPL family: rate 4k + m moves by
// (4 + m) / 8 units per 2^(11 - k) samples (doubling each group of four; 0 to 96 dB in 47.6 s at
// rate 4), rates 60-63 move 16 units a sample and attack at once. The attack falls by 1/16 of the
// attenuation (at least one unit) at each step. Damp releases at rate 56; with pseudo reverb a
// release goes on at the rate of R = 5 once it has reached 18 dB down.
//
// Levels: total level moves to a new value at once with level direct, else by 0.1875 dB a sample;
// tremolo adds up to 1.781-11.91 dB; pan attenuates one side in 3 dB steps (pan 0-6 the left
// 0-18 dB, 7 left off, 8 both off, 9 right off, 10-15 the right 18-3 dB). One voice at full
// level with a full-scale sample gives a quarter of the chip's output.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "player/emu/chip.h"

namespace tamblor::emu {

class Opl4Wave {
 public:
  static constexpr int VOICES = 24;
  static constexpr std::uint32_t ADDRESS_MASK = 0x3FFFFF;  // 22 address lines: 4 MB
  static constexpr std::uint32_t RAM_START = 0x200000;
  static constexpr std::uint32_t RAM_SIZE = ADDRESS_MASK + 1 - RAM_START;
  static constexpr int CLOCK_DIVIDER = 768;
  static constexpr int MAX_ATTENUATION = 1023;

  static constexpr std::uint8_t FIRST_VOICE_REGISTER = 0x08;
  static constexpr int VOICE_REGISTER_GROUPS = 10;  // 08-1F ... E0-F7

  // A write to one voice's register that lands after the first `sample` samples of a Generate.
  struct VoiceWrite {
    std::uint32_t sample;
    std::uint8_t reg, data;
  };

  Opl4Wave();

  // Whether the register belongs to one voice (08-F7): its write changes that voice alone.
  static constexpr bool IsVoiceRegister(std::uint8_t reg) {
    return reg >= FIRST_VOICE_REGISTER && reg < FIRST_VOICE_REGISTER + VOICE_REGISTER_GROUPS * VOICES;
  }

  void Write(std::uint8_t reg, std::uint8_t data);
  // The next count samples of the wave part at its mix level (assigned to out), with the voice
  // writes landing among them (in order; samples not decreasing, none past count). Each voice
  // runs once over the whole span, taking its own writes on their samples.
  void Generate(Frame* out, std::size_t count, std::span<const VoiceWrite> writes = {});
  // Registers and voices as after power-on; the SRAM keeps what was written.
  void Reset();

  // Register F8: the gain of the FM part on each side.
  float fm_gain_left() const { return MixGain(fm_mix_ & 7); }
  float fm_gain_right() const { return MixGain((fm_mix_ >> 3) & 7); }
  // Bit n set: voice n is left out of the output; it plays on unheard.
  void SetMutedVoices(std::uint32_t mask) { muted_voices_ = mask; }
  // Whether a voice has been keyed on (or has played on) into the ROM.
  bool rom_used() const { return rom_used_; }
  // The byte at a memory address as a voice reads it (0 in the ROM).
  std::uint8_t ReadMemory(std::uint32_t address) const;

 private:
  enum class Phase : std::uint8_t { Off, Attack, Decay1, Decay2, Release, Damp };
  enum class Format : std::uint8_t { Bits8, Bits12, Bits16, Reserved };

  struct Envelope {
    Phase phase = Phase::Off;
    int attenuation = MAX_ATTENUATION;
  };

  struct Voice {
    // Registers.
    int tone = 0;  // 9 bits
    int fnum = 0;  // 10 bits
    int octave = 0;
    bool reverb = false;
    int total_level = 0;  // 0-127
    bool level_direct = false;
    bool key = false, damp = false, lfo_reset = false;
    int lfo = 0, vibrato = 0, attack = 0, decay1 = 0, decay_level = 0, decay2 = 0, correction = 0,
        release = 0, tremolo = 0;
    float pan_left = 1, pan_right = 1;
    // The tone.
    Format format = Format::Bits8;
    std::uint32_t start = 0, loop = 0, end = 0;
    bool in_rom = true;
    // Playing.
    Envelope envelope;
    int level_now = 0;       // total level as it sounds, in 0.1875 dB half steps
    std::uint32_t step = 0;  // samples per output sample, 16.16
    std::uint32_t position = 0, fraction = 0;
    std::uint32_t cached_position = UINT32_MAX;
    int cached_now = 0, cached_next = 0;
    std::uint32_t lfo_phase = 0;
  };

  struct FreeMemory {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };

  static float MixGain(int steps);
  void WriteVoice(Voice& v, int group, std::uint8_t data);
  void KeyOn(Voice& v);
  void LoadTone(Voice& v);
  void UpdateStep(Voice& v);
  int ActualRate(const Voice& v, int rate) const;
  // The actual rate of the voice's envelope in its phase now.
  int EnvelopeRate(const Voice& v, const Envelope& e) const;
  // One sample of the envelope at that rate; decay_level in attenuation units.
  static void StepEnvelope(Envelope& e, int rate, int decay_level, std::uint32_t clock);
  // Sample `index` of a sample in the format whose first byte is at `at`.
  template <Format F>
  static int DecodeAs(const std::uint8_t* at, std::uint32_t index);
  static int Decode(Format format, const std::uint8_t* at, std::uint32_t index);
  int SampleAt(const Voice& v, std::uint32_t index);
  // The voice's samples in the SRAM when all of them lie there, else nullptr.
  const std::uint8_t* DirectSamples(const Voice& v) const;
  std::uint8_t Read(std::uint32_t address);
  // Adds the voice's next count samples to out: the loop made for each format, with and without
  // LFO, and for a held note.
  // What a run of samples holds: where the samples lie, one gain and one step.
  struct RunSetup {
    const std::uint8_t* direct = nullptr;  // DirectSamples
    std::uint32_t end = 0, loop = 0, loop_length = 0;
    std::uint32_t step = 0;
    float gain = 0, pan_left = 0, pan_right = 0;
  };
  // Where a voice plays, and the two samples it interpolates between as last read.
  struct Playhead {
    std::uint32_t position, fraction, cached;
    int now, next;
  };
  // Adds count samples of the voice at one gain and step to out (kDirect: r.direct holds them).
  template <Format F, bool kDirect>
  void PlayRun(const Voice& v, const RunSetup& r, Playhead& h, Frame* out, std::size_t count);
  template <Format F, bool kLfo, bool kHeld>
  void RenderVoiceAs(Voice& v, Frame* out, std::size_t count, std::uint32_t clock);
  template <Format F>
  void RenderVoiceIn(Voice& v, Frame* out, std::size_t count, std::uint32_t clock);
  // The voice's next count samples added to out; clock: the number of the first sample, by which
  // the envelope's rates step.
  void RenderVoice(Voice& v, Frame* out, std::size_t count, std::uint32_t clock);

  std::unique_ptr<std::uint8_t, FreeMemory> ram_;  // calloc'd: pages cost memory once written
  std::array<Voice, VOICES> voices_{};
  std::uint32_t muted_voices_ = 0;
  int header_area_ = 0;
  bool memory_access_ = false;
  std::uint32_t memory_address_ = 0;
  std::uint8_t fm_mix_ = 0, wave_mix_ = 0;
  std::uint32_t envelope_clock_ = 0;
  bool rom_used_ = false;
  // Attenuation (envelope + total level + tremolo, 0.09375 dB units) to amplitude.
  std::array<float, 1536> amplitude_{};
  // Vibrato's pitch factor by depth and LFO position (-1 to 1 in 256 steps).
  std::array<std::array<float, 256>, 8> vibrato_factor_{};
};

}  // namespace tamblor::emu
