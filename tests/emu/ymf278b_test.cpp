// The YMF278B: its wave part against the data sheet's registers and memory formats (samples the
// test writes into the SRAM through the VGM player's own load sequence), and its FM part on the
// OPL3 core.
#include "player/emu/ymf278b.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "format/chip_table.h"
#include "player/core/vgm_memory_write.h"
#include "tests/emu/signal.h"
#include "tests/support/vgm_fixtures.h"

namespace tamblor::emu {
namespace {

constexpr double kRate = 44100;
constexpr int kFirstRamTone = 384;               // its header sits at 0x200000 with header area 4
constexpr std::uint32_t kSampleOffset = 0x1000;  // from the start of the SRAM
constexpr float kFullVoice = 0.25f;              // one voice, full-scale sample, 0 dB

void W(Chip& chip, int port, int reg, int value) {
  chip.Write(static_cast<std::uint8_t>(port), 0, static_cast<std::uint8_t>(reg));
  chip.Write(static_cast<std::uint8_t>(port), 1, static_cast<std::uint8_t>(value));
}

struct Tone {
  int format = 2;  // 0 8-bit, 1 12-bit, 2 16-bit
  std::uint32_t offset = kSampleOffset;
  int loop = 0, end = 0;
  int lfo_vibrato = 0, attack_decay1 = 0xF0, level_decay2 = 0x00, correction_release = 0xF0, tremolo = 0;
};

// The 12-byte header of the data sheet's memory format.
std::vector<std::uint8_t> Header(const Tone& t) {
  const std::uint32_t start = Opl4Wave::RAM_START + t.offset;
  const int end = ~t.end & 0xFFFF;
  return {static_cast<std::uint8_t>(t.format << 6 | start >> 16),
          static_cast<std::uint8_t>(start >> 8),
          static_cast<std::uint8_t>(start),
          static_cast<std::uint8_t>(t.loop >> 8),
          static_cast<std::uint8_t>(t.loop),
          static_cast<std::uint8_t>(end >> 8),
          static_cast<std::uint8_t>(end),
          static_cast<std::uint8_t>(t.lfo_vibrato),
          static_cast<std::uint8_t>(t.attack_decay1),
          static_cast<std::uint8_t>(t.level_decay2),
          static_cast<std::uint8_t>(t.correction_release),
          static_cast<std::uint8_t>(t.tremolo)};
}

void ToChip(void* chip, std::uint8_t /*type*/, std::uint8_t /*number*/, std::uint8_t port, std::uint8_t reg,
            std::uint8_t data) {
  W(*static_cast<Ymf278b*>(chip), port, reg, data);
}

// A wave RAM image (data block 87) at offset into the SRAM, written as the VGM player writes it,
// in a song that has set NEW2 and the header area 4 itself.
void LoadImage(Ymf278b& chip, std::uint32_t offset, const std::vector<std::uint8_t>& bytes) {
  core::VgmMemoryWrite load;
  load.Observe(format::chip::YMF278, 0, 1, 0x05, 0x03);
  load.Observe(format::chip::YMF278, 0, 2, 0x02, 0x10);
  const auto payload = tamblor::test::Cat(
      {tamblor::test::U32Bytes(Opl4Wave::RAM_SIZE), tamblor::test::U32Bytes(offset), bytes});
  ASSERT_TRUE(load.Begin(0x87, 0, payload));
  load.Run(std::numeric_limits<std::size_t>::max(), ToChip, &chip);
}

// A chip in OPL3 + NEW2 mode with tone 384 + tone_index in the SRAM playing the sample.
class WaveVoice {
 public:
  WaveVoice(const Tone& tone, const std::vector<std::uint8_t>& sample) {
    W(chip, 1, 0x05, 0x03);
    W(chip, 2, 0x02, 0x10);
    LoadImage(chip, 0, Header(tone));
    LoadImage(chip, tone.offset, sample);
  }
  // Voice v: pitch, tone 384, total level, then key on with the pan.
  void KeyOn(int v = 0, int octave = 0, int fnum = 0, int total_level = 0, int pan = 0,
             bool level_direct = true) {
    W(chip, 2, 0x20 + v, (fnum & 0x7F) << 1 | 1);
    W(chip, 2, 0x38 + v, (octave & 0x0F) << 4 | fnum >> 7);
    W(chip, 2, 0x08 + v, kFirstRamTone & 0xFF);
    W(chip, 2, 0x50 + v, total_level << 1 | (level_direct ? 1 : 0));
    W(chip, 2, 0x68 + v, 0x80 | pan);
  }
  std::vector<Frame> Frames(std::size_t count) {
    std::vector<Frame> out(count);
    chip.Generate(out.data(), count);
    return out;
  }
  Ymf278b chip;
};

// One period of a 16-bit sine of `period` samples, high byte first.
std::vector<std::uint8_t> Sine16(int period, double amplitude = 0.9) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < period; ++i) {
    const auto v =
        static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * i / period)));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

// A constant 16-bit sample: the output follows the level alone.
std::vector<std::uint8_t> Dc16(int count = 16) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < count; ++i) out.insert(out.end(), {0x40, 0x00});
  return out;
}

std::vector<float> Left(const std::vector<Frame>& f) {
  std::vector<float> s;
  for (const Frame& x : f) s.push_back(x.left);
  return s;
}

TEST(Ymf278bWave, OctaveAndFNumberSetThePitch) {
  struct Case {
    int octave, fnum;
  };
  // A 100-sample period at 44.1 kHz × 2^octave × (1024 + F) / 1024.
  for (const Case c : {Case{0, 0}, Case{-1, 512}, Case{1, 256}, Case{-3, 1000}, Case{2, 0}, Case{-7, 1023}}) {
    WaveVoice w({.end = 99}, Sine16(100));
    w.KeyOn(0, c.octave, c.fnum);
    const double expected = 441.0 * std::exp2(c.octave) * (1024 + c.fnum) / 1024;
    const auto s = Left(w.Frames(44100));
    EXPECT_NEAR(test::ZeroCrossingFrequency(s, kRate), expected, expected * 0.002)
        << "octave " << c.octave << " F-number " << c.fnum;
  }
}

// Octave 0, F-number 0 plays one sample per output sample: the output is the sample itself.
TEST(Ymf278bWave, EachSampleFormatDecodes) {
  struct Case {
    const char* name;
    int format;
    std::vector<std::uint8_t> bytes;
    std::vector<int> values;
  };
  const Case cases[] = {
      {"8-bit", 0, {0x7F, 0x80, 0x01, 0xFF}, {127 * 256, -128 * 256, 256, -256}},
      {"12-bit", 1, {0x12, 0x3A, 0xBC, 0x7F, 0xF0, 0x80}, {0x1230, -0x4360, 0x7FF0, -0x8000}},
      {"16-bit", 2, {0x7F, 0xFF, 0x80, 0x00, 0x12, 0x34, 0xFF, 0xFE}, {32767, -32768, 0x1234, -2}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.values.size());
    WaveVoice w({.format = c.format, .end = n - 1}, c.bytes);
    w.KeyOn();
    const auto s = Left(w.Frames(3 * n));
    // The first sample is the key on's: the attack (rate 63) is complete from the next.
    for (int i = 1; i < 3 * n; ++i) {
      EXPECT_NEAR(s[i], kFullVoice * c.values[i % n] / 32768.0f, 1e-6) << c.name << " sample " << i;
    }
  }
}

TEST(Ymf278bWave, PlayRunsToTheEndThenLoops) {
  std::vector<std::uint8_t> ramp;
  for (int i = 0; i < 10; ++i) ramp.push_back(static_cast<std::uint8_t>(10 * i));
  struct Case {
    int loop, end;
    std::vector<int> order;  // sample numbers played from the second output sample on
  };
  const Case cases[] = {
      {4, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9, 4, 5, 6, 7, 8, 9, 4, 5}},
      {0, 5, {1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0}},
      {9, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    WaveVoice w({.format = 0, .loop = c.loop, .end = c.end}, ramp);
    w.KeyOn();
    const auto s = Left(w.Frames(c.order.size() + 1));
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      EXPECT_NEAR(s[i + 1], kFullVoice * 10 * c.order[i] * 256 / 32768.0f, 1e-6)
          << "loop " << c.loop << " end " << c.end << " output " << i + 1;
    }
  }
}

// Samples from key on until the level is `db` down (or up to 0 dB for the attack).
std::size_t SamplesUntil(const std::vector<float>& s, double db, bool rising) {
  const float full = kFullVoice * 0.5f;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const double down = test::Db(full / std::max(s[i], 1e-9f));
    if (rising ? down <= db : down >= db) return i;
  }
  return s.size();
}

// Decay of L 0.09375-dB units at actual rate 4k + m takes L × 2^(12 - k) × 4 / (4 + m) samples;
// the actual rate is 4R + 2 × (octave + rate correction) + F-number bit 9 (correction 15: 4R).
TEST(Ymf278bWave, EnvelopeRatesTakeTheirTime) {
  struct Case {
    const char* phase;
    int attack_decay1, level_decay2, correction_release;
    int octave, fnum;
    double db;
    double samples;
  };
  const Case cases[] = {
      {"decay 1, rate 36", 0xF9, 0x40, 0xF0, 0, 0, 12, 128 * 8.0},
      {"decay 1, rate 28", 0xF7, 0x40, 0xF0, 0, 0, 12, 128 * 32.0},
      {"decay 1, rate 48", 0xFC, 0x40, 0xF0, 0, 0, 12, 128 * 1.0},
      {"decay 1 corrected to rate 29", 0xF6, 0x40, 0x20, 0, 512, 12, 128 * 32.0 * 4 / 5},
      {"decay 1 corrected to rate 23", 0xF6, 0x40, 0x20, -3, 512, 12, 128 * 128.0 * 4 / 7},
      // Decay 1 at rate 63 reaches 3 dB in two samples; decay 2 goes on from there.
      {"decay 2 after the decay level, rate 40", 0xFF, 0x1A, 0xF0, 0, 0, 30, 2 + 288 * 4.0},
  };
  for (const Case& c : cases) {
    WaveVoice w({.end = 15,
                 .attack_decay1 = c.attack_decay1,
                 .level_decay2 = c.level_decay2,
                 .correction_release = c.correction_release},
                Dc16());
    w.KeyOn(0, c.octave, c.fnum);
    const auto s = Left(w.Frames(static_cast<std::size_t>(c.samples * 2 + 2000)));
    EXPECT_NEAR(static_cast<double>(SamplesUntil(s, c.db - 0.01, false)), c.samples, c.samples * 0.03 + 16)
        << c.phase;
  }
}

// The release after key off at rate 4R; a decay level holds with decay 2 rate 0; attack rate 15
// is at once, a slower attack halves its time at each step of the rate.
TEST(Ymf278bWave, AttackHoldAndRelease) {
  WaveVoice held({.end = 15, .attack_decay1 = 0xFF, .level_decay2 = 0x20, .correction_release = 0xF8},
                 Dc16());
  held.KeyOn();
  auto s = Left(held.Frames(4000));
  EXPECT_NEAR(test::Db(kFullVoice * 0.5 / s[1]), 0.0, 0.01);
  EXPECT_NEAR(test::Db(kFullVoice * 0.5 / s.back()), 6.0, 0.1);  // decay level 2
  W(held.chip, 2, 0x68, 0x00);
  s = Left(held.Frames(20000));
  // From 6 dB down to 30 dB down (256 units) at rate 32: 256 × 16 samples.
  const double start = SamplesUntil(s, 6.1, false), end = SamplesUntil(s, 30.0, false);
  EXPECT_NEAR(end - start, 256 * 16.0, 256 * 16.0 * 0.03 + 16);

  std::vector<double> attack;
  for (int rate : {6, 7, 8}) {
    WaveVoice w({.end = 15, .attack_decay1 = rate << 4}, Dc16());
    w.KeyOn();
    attack.push_back(static_cast<double>(SamplesUntil(Left(w.Frames(200000)), 0.05, true)));
  }
  EXPECT_NEAR(attack[0] / attack[1], 2.0, 0.1);
  EXPECT_NEAR(attack[1] / attack[2], 2.0, 0.1);
}

TEST(Ymf278bWave, TotalLevelStepsOfThreeEighthsDecibel) {
  for (int tl : {1, 8, 32, 64, 127}) {
    WaveVoice w({.end = 15}, Dc16());
    w.KeyOn(0, 0, 0, tl);
    const auto s = Left(w.Frames(8));
    EXPECT_NEAR(test::Db(kFullVoice * 0.5 / s[4]), 0.375 * tl, 0.02) << "total level " << tl;
  }
}

// Without level direct a new total level is reached 0.1875 dB a sample; with it, at once.
TEST(Ymf278bWave, TotalLevelMovesGraduallyWithoutLevelDirect) {
  WaveVoice w({.end = 15}, Dc16());
  w.KeyOn();
  w.Frames(4);
  W(w.chip, 2, 0x50, 64 << 1);
  const auto gradual = Left(w.Frames(200));
  EXPECT_NEAR(test::Db(kFullVoice * 0.5 / gradual[64]), 12.0, 0.02);
  EXPECT_NEAR(test::Db(kFullVoice * 0.5 / gradual[150]), 24.0, 0.02);
  W(w.chip, 2, 0x50, 0 << 1 | 1);
  EXPECT_NEAR(test::Db(kFullVoice * 0.5 / Left(w.Frames(1))[0]), 0.0, 0.02);
}

TEST(Ymf278bWave, PanAndMixLevel) {
  struct Case {
    int pan, mix;
    double left_db, right_db;  // below 0 dB; infinity for off
  };
  constexpr double kOff = std::numeric_limits<double>::infinity();
  for (const Case c : {Case{0, 0x00, 0, 0}, Case{3, 0x00, 9, 0}, Case{6, 0x00, 18, 0}, Case{7, 0x00, kOff, 0},
                       Case{8, 0x00, kOff, kOff}, Case{9, 0x00, 0, kOff}, Case{13, 0x00, 0, 9},
                       Case{15, 0x00, 0, 3}, Case{0, 0x0A, 6, 3}, Case{0, 0x38, 0, kOff}}) {
    WaveVoice w({.end = 15}, Dc16());
    W(w.chip, 2, 0xF9, c.mix);
    w.KeyOn(0, 0, 0, 0, c.pan);
    const Frame f = w.Frames(4)[3];
    for (const auto& [level, db] : {std::pair{f.left, c.left_db}, std::pair{f.right, c.right_db}}) {
      const float expected =
          db == kOff ? 0.0f : kFullVoice * 0.5f * static_cast<float>(std::pow(10.0, -db / 20));
      EXPECT_NEAR(level, expected, 1e-4) << "pan " << c.pan << " mix " << c.mix;
    }
  }
}

// The widest vibrato (79.3 cents) at the slowest LFO (0.168 Hz), and the deepest tremolo
// (11.91 dB) at the fastest (7.066 Hz); LFO reset holds both.
TEST(Ymf278bWave, LfoVibratoAndTremolo) {
  WaveVoice vib({.end = 9, .lfo_vibrato = 0 << 3 | 7}, Sine16(10));
  vib.KeyOn();
  const auto s = Left(vib.Frames(6 * 44100 + 22050));
  double lo = 1e9, hi = 0;
  for (std::size_t at = 0; at + 4410 < s.size(); at += 4410) {
    const double f = test::ZeroCrossingFrequency(test::Slice(s, at, at + 4410), kRate);
    lo = std::min(lo, f);
    hi = std::max(hi, f);
  }
  EXPECT_NEAR(1200 * std::log2(hi / 4410), 79.3, 3);
  EXPECT_NEAR(1200 * std::log2(4410 / lo), 79.3, 3);

  WaveVoice trem({.end = 9, .lfo_vibrato = 7 << 3, .tremolo = 7}, Sine16(10));
  trem.KeyOn();
  const auto t = Left(trem.Frames(44100));
  std::vector<float> level;  // the RMS of each period of the sine
  for (std::size_t at = 0; at + 10 <= t.size(); at += 10)
    level.push_back(static_cast<float>(test::Rms(t, at, at + 10)));
  const auto [quiet, loud] = std::minmax_element(level.begin() + 1, level.end());
  EXPECT_NEAR(test::Db(*loud / *quiet), 11.91, 0.2);
  EXPECT_NEAR(test::ZeroCrossingFrequency(level, kRate / 10), 7.066, 0.1);

  W(trem.chip, 2, 0x68, 0x80 | 0x20);
  const auto held = Left(trem.Frames(22050));
  EXPECT_NEAR(test::Db(test::Rms(held, 0, 100) / test::Rms(held, 11000, 11100)), 0.0, 0.1);
}

// The image of a data block 87 reaches the SRAM byte for byte through the load's registers; a
// memory data write outside memory access mode is lost.
TEST(Ymf278bWave, RamImageArrivesThroughTheLoadSequence) {
  Ymf278b chip;
  std::vector<std::uint8_t> image;
  for (int i = 0; i < 256; ++i) image.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  LoadImage(chip, Opl4Wave::RAM_SIZE - 256, image);  // the last 256 bytes of the 4 MB
  W(chip, 2, 0x03, 0x20);
  W(chip, 2, 0x04, 0x00);
  W(chip, 2, 0x05, 0x10);
  W(chip, 2, 0x06, 0xEE);  // memory access is off again after the load
  const Opl4Wave& wave = chip.wave();
  for (std::uint32_t i = 0; i < 256; ++i) {
    ASSERT_EQ(wave.ReadMemory(Opl4Wave::ADDRESS_MASK - 255 + i), image[i]) << i;
  }
  EXPECT_EQ(wave.ReadMemory(Opl4Wave::RAM_START + 0x10), 0u);
}

// Without NEW2 the wave registers do not answer.
TEST(Ymf278bWave, WaveRegistersAnswerOnlyWithNew2) {
  WaveVoice w({.end = 99}, Sine16(100));
  W(w.chip, 1, 0x05, 0x01);
  w.KeyOn();
  EXPECT_LT(test::Rms(Left(w.Frames(4410))), 1e-6);
  W(w.chip, 1, 0x05, 0x03);
  w.KeyOn();
  EXPECT_GT(test::Rms(Left(w.Frames(4410))), 0.1);
}

TEST(Ymf278bWave, RomToneIsSilentAndNamedOnce) {
  WaveVoice w({.end = 99}, Sine16(100));
  std::vector<std::string> notes;
  w.KeyOn();
  w.Frames(100);
  w.chip.TakeUnheardNotes(notes);
  EXPECT_TRUE(notes.empty());

  W(w.chip, 2, 0x08 + 1, 0x40);  // tone 64: a header in the ROM
  W(w.chip, 2, 0x68 + 1, 0x80);
  W(w.chip, 2, 0x68, 0x40);      // damp
  W(w.chip, 2, 0x68 + 2, 0x80);  // tone 0, as after power-on
  const auto s = Left(w.Frames(44100));
  EXPECT_LT(test::Rms(s, 30000), 1e-6);
  w.chip.TakeUnheardNotes(notes);
  w.chip.TakeUnheardNotes(notes);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "YMF278B wave ROM: the chip's own ROM is not available, not heard");
}

// A sample that runs past the top of the 4 MB goes on at address 0, in the ROM: silent there, and
// named as a use of the ROM.
TEST(Ymf278bWave, SampleRunningPastTheTopOfMemoryReadsTheRom) {
  const std::uint32_t offset = Opl4Wave::RAM_SIZE - 8;  // four 16-bit samples below the top
  WaveVoice w({.offset = offset, .end = 7}, {0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00});
  w.KeyOn();
  const auto s = Left(w.Frames(16));
  for (int i = 1; i < 16; ++i) {
    EXPECT_NEAR(s[i], i % 8 < 4 ? kFullVoice * 0.5f : 0.0f, 1e-6) << "sample " << i;
  }
  std::vector<std::string> notes;
  w.chip.TakeUnheardNotes(notes);
  EXPECT_EQ(notes, std::vector<std::string>{Ymf278b::ROM_NOTE});
}

// Ports 0 and 1 are the OPL3 at 49.5 kHz: F-number 577, block 4 sounds 577 × 2^4 × 49516 / 2^20 Hz
// at the chip's 44.1 kHz output; wave register F8 sets its level.
// The writes of a span as the board hands them over: each register write its address and data
// cycles, at a sample.
class SpanWrites {
 public:
  void At(std::uint32_t sample, int port, int reg, int value) {
    writes.push_back({sample, static_cast<std::uint8_t>(port), 0, static_cast<std::uint8_t>(reg), false});
    writes.push_back({sample, static_cast<std::uint8_t>(port), 1, static_cast<std::uint8_t>(value), false});
  }
  void Reset(std::uint32_t sample) { writes.push_back({sample, 0, 0, 0, true}); }
  std::vector<ChipWrite> writes;
};

// A span of writes of every kind: voices keyed, pitched, levelled (direct and gliding), damped,
// with reverb, LFO reset, vibrato and tremolo; a burst of voice writes longer than a span holds;
// the memory written under a playing voice; the mix levels; the FM part; NEW2 off and on; a reset.
SpanWrites EveryKindOfWrite() {
  SpanWrites w;
  for (int v = 0; v < 6; ++v) {
    w.At(3 * v, 2, 0x20 + v, (40 * v & 0x7F) << 1 | 1);
    w.At(3 * v, 2, 0x38 + v, ((v % 3 - 1) & 0x0F) << 4 | (v & 7));
    w.At(3 * v, 2, 0x08 + v, kFirstRamTone & 0xFF);
    w.At(3 * v + 1, 2, 0x80 + v, 0x18 | v % 4);
    w.At(3 * v + 1, 2, 0xE0 + v, v % 2 ? 0x03 : 0x00);
    w.At(3 * v + 1, 2, 0x50 + v, (8 * v) << 1 | (v % 2));
    w.At(3 * v + 2, 2, 0x68 + v, 0x80 | (v * 3) % 16);
  }
  w.At(100, 2, 0x50 + 1, 0x40 << 1);  // a glide of the level
  w.At(333, 2, 0x68 + 2, 0x00);       // key off
  for (int i = 0; i < 300; ++i) w.At(400 + i / 8, 2, 0x50 + i % 6, (i % 64) << 1 | (i % 3 == 0));
  for (auto [reg, value] : {std::pair{0x02, 0x11}, {0x03, 0x20}, {0x04, 0x10}, {0x05, 0x08}})
    w.At(500, 2, reg, value);
  for (int i = 0; i < 8; ++i) w.At(500 + i, 2, 0x06, 0x7F - 16 * i);
  w.At(510, 2, 0x02, 0x10);
  w.At(700, 2, 0xF9, 0x12);  // wave mix level
  w.At(900, 2, 0xF8, 0x09);  // FM mix level
  for (auto [reg, value] : {std::pair{0x20, 0x01},
                            {0x23, 0x01},
                            {0x40, 0x10},
                            {0x43, 0x00},
                            {0x60, 0xF4},
                            {0x63, 0xF4},
                            {0xC0, 0x31},
                            {0xA0, 0x80},
                            {0xB0, 0x31}}) {
    w.At(901, 0, reg, value);
  }
  w.At(1200, 2, 0x68 + 3, 0x40 | 0x80);  // damp
  w.At(1500, 2, 0x38 + 4, 0x08);         // pseudo reverb
  w.At(1501, 2, 0x68 + 4, 0x00);
  w.At(2000, 2, 0x68 + 0, 0xA0);  // LFO reset held
  w.At(2100, 2, 0x68 + 0, 0x80);
  w.At(2500, 1, 0x05, 0x01);  // NEW2 off: the wave write between is not taken
  w.At(2501, 2, 0x68 + 5, 0x00);
  w.At(2502, 1, 0x05, 0x03);
  w.At(2800, 0, 0xB0, 0x11);  // FM key off
  w.Reset(3000);
  w.At(3100, 1, 0x05, 0x03);
  w.At(3101, 2, 0x02, 0x10);
  w.At(3101, 2, 0x20, 0x01);  // tone number bit 8
  w.At(3102, 2, 0x08, kFirstRamTone & 0xFF);
  w.At(3103, 2, 0x68, 0x80);
  return w;
}

// The chip given a span of writes at once sounds as the writes made one by one between the
// samples (the default of every chip), and as the span made a sample at a time.
TEST(Ymf278bWave, SpanOfWritesSoundsAsWritesOneByOne) {
  constexpr std::size_t kSamples = 4096;
  const Tone tone{
      .loop = 0, .end = 63, .attack_decay1 = 0xB6, .level_decay2 = 0x43, .correction_release = 0x36};
  const std::vector<ChipWrite> writes = EveryKindOfWrite().writes;
  WaveVoice whole(tone, Sine16(64)), one_by_one(tone, Sine16(64)), sample_by_sample(tone, Sine16(64));
  std::vector<Frame> a(kSamples), b(kSamples), c(kSamples);
  whole.chip.GenerateWithWrites(a.data(), kSamples, writes);
  one_by_one.chip.Chip::GenerateWithWrites(b.data(), kSamples, writes);
  std::size_t next = 0;
  for (std::uint32_t i = 0; i < kSamples; ++i) {
    std::vector<ChipWrite> here;
    for (; next < writes.size() && writes[next].sample == i; ++next) here.push_back({writes[next]});
    for (ChipWrite& w : here) w.sample = 0;
    sample_by_sample.chip.GenerateWithWrites(c.data() + i, 1, here);
  }
  ASSERT_EQ(next, writes.size());
  for (std::size_t i = 0; i < kSamples; ++i) {
    ASSERT_EQ(a[i], b[i]) << "sample " << i;
    ASSERT_EQ(a[i], c[i]) << "sample " << i;
  }
  const auto loudest = [&](std::size_t from, std::size_t to) {
    float peak = 0;
    for (std::size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(a[i].left));
    return peak;
  };
  EXPECT_GT(loudest(0, 3000), 0.05f);
  EXPECT_GT(loudest(3200, kSamples), 0.05f);  // keyed again after the reset
}

TEST(Ymf278bFm, FmPartSoundsAtItsOwnRate) {
  Ymf278b chip;
  W(chip, 1, 0x05, 0x01);
  W(chip, 0, 0x20, 0x21);
  W(chip, 0, 0x23, 0x21);
  W(chip, 0, 0x40, 0x3F);  // modulator silent: a sine
  W(chip, 0, 0x43, 0x00);
  W(chip, 0, 0x60, 0xF0);
  W(chip, 0, 0x63, 0xF0);
  W(chip, 0, 0xC0, 0x31);
  W(chip, 0, 0xA0, 577 & 0xFF);
  W(chip, 0, 0xB0, 0x20 | 4 << 2 | 577 >> 8);
  EXPECT_EQ(chip.sample_rate(), kRate);
  const auto s = test::RenderSeconds(chip, 0.5);
  EXPECT_NEAR(test::ZeroCrossingFrequency(s, kRate), 577 * 16 * (33868800.0 / 684) / 1048576, 0.3);
  const double full = test::Rms(s, 4410);
  W(chip, 1, 0x05, 0x03);
  W(chip, 2, 0xF8, 0x12);  // 6 dB down on both sides
  EXPECT_NEAR(test::Db(full / test::Rms(test::RenderSeconds(chip, 0.2), 100)), 6.0, 0.2);
}

}  // namespace
}  // namespace tamblor::emu
