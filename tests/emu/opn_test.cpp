// The four-operator FM voice and the OPN chips (YM2612 / YM3438, YM2203, YM2608, YM2610) against
// what their manuals say: pitch, the rate table, levels, algorithms, LFO, SSG-EG, channel 3's
// separate F-numbers, CSM, the DAC, panning, the prescaler, the ADPCM unit and the parts that
// cannot be heard.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "player/emu/ym2203.h"
#include "player/emu/ym2608.h"
#include "player/emu/ym2610.h"
#include "player/emu/ym2612.h"
#include "tests/emu/memory_load.h"
#include "tests/emu/signal.h"

namespace tamblor::emu {
namespace {

using test::RenderSeconds;
using test::W;

// One operator's registers 30-90 (the default: multiple 1, loudest, attack at once, no decay,
// release 15).
struct Op {
  int dt_mul = 0x01, tl = 0x00, ks_ar = 0x1F, am_dr = 0x00, sr = 0x00, sl_rr = 0x0F, ssg = 0x00;
};
constexpr int kOpOffset[4] = {0x0, 0x8, 0x4, 0xC};  // operators 1-4 in the register slots
constexpr Op kSilent{.tl = 0x7F};

void SetOp(Chip& chip, int ch, int op, const Op& o) {
  const int port = ch / 3, base = ch % 3 + kOpOffset[op];
  W(chip, 0x30 + base, o.dt_mul, port);
  W(chip, 0x40 + base, o.tl, port);
  W(chip, 0x50 + base, o.ks_ar, port);
  W(chip, 0x60 + base, o.am_dr, port);
  W(chip, 0x70 + base, o.sr, port);
  W(chip, 0x80 + base, o.sl_rr, port);
  W(chip, 0x90 + base, o.ssg, port);
}

// Channel ch (0-5) at an F-number and block with feedback/algorithm fb_alg, keyed with keys
// (bit n = operator n + 1).
void Voice(Chip& chip, int ch, int fnum, int block, int fb_alg = 0x07, int keys = 0xF) {
  const int port = ch / 3, c = ch % 3;
  W(chip, 0xB0 + c, fb_alg, port);
  W(chip, 0xA4 + c, (block << 3) | (fnum >> 8), port);
  W(chip, 0xA0 + c, fnum & 0xFF, port);
  W(chip, 0x28, (keys << 4) | (port << 2) | c);
}

// A plain sine: operator 1 alone heard in algorithm 7.
void Sine(Chip& chip, int ch, int fnum, int block, const Op& op1 = {}) {
  SetOp(chip, ch, 0, op1);
  for (int op = 1; op < 4; ++op) SetOp(chip, ch, op, kSilent);
  Voice(chip, ch, fnum, block);
}

// Block 4, F-number 1084: key code 18, so key scale 0 adds 18 >> 3 = 2 to each rate.
constexpr int kFnumA = 1084, kBlockA = 4, kKeyScaleAdd = 2;

TEST(Opn, FNumberBlockAndMultipleGiveTheirPitch) {
  struct Case {
    const char* chip;
    int fnum, block, dt_mul;
    double hz;  // F-number × rate × 2^block / 2^20 × multiple (½ for 0)
  };
  for (const Case& c : {Case{"YM2612", 1084, 4, 0x01, 440.53}, Case{"YM2612", 1084, 5, 0x01, 881.06},
                        Case{"YM2612", 644, 3, 0x02, 261.72}, Case{"YM2612", 1084, 4, 0x00, 220.27},
                        Case{"YM2612", 1084, 2, 0x0F, 1652.0}, Case{"YM2203", 1038, 4, 0x01, 439.26},
                        Case{"YM2608", 1038, 4, 0x01, 439.26}, Case{"YM2610", 1038, 4, 0x01, 439.96}}) {
    std::unique_ptr<Chip> chip;
    const std::string name = c.chip;
    if (name == "YM2612") chip = std::make_unique<Ym2612>(Ym2612Variant::YM3438);
    if (name == "YM2203") chip = std::make_unique<Ym2203>();
    if (name == "YM2608") chip = std::make_unique<Ym2608>();
    if (name == "YM2610") chip = std::make_unique<Ym2610>();
    Sine(*chip, 1, c.fnum, c.block, {.dt_mul = c.dt_mul});
    const auto s = RenderSeconds(*chip, 1.0);
    EXPECT_NEAR(test::ZeroCrossingFrequency(s, chip->sample_rate()), c.hz, c.hz * 0.001)
        << c.chip << " fnum " << c.fnum << " block " << c.block << " multiple " << c.dt_mul;
  }
}

// Detune adds the table's amount for the key code to the phase step (F-number × 2^block / 2):
// at block 4, F-number 1084 (key code 18) DT 1-3 add 3, 6 and 9; 5-7 take them off.
TEST(Opn, DetuneMovesThePhaseStepByTheTable) {
  const double step_hz = Ym2612(Ym2612Variant::YM3438).sample_rate() / (1 << 20);
  const double base = 1084.0 * 8;
  for (auto [dt, amount] : {std::pair{1, 3}, {2, 6}, {3, 9}, {5, -3}, {7, -9}}) {
    Ym2612 opn(Ym2612Variant::YM3438);
    Sine(opn, 0, kFnumA, kBlockA, {.dt_mul = (dt << 4) | 1});
    const double hz = test::ZeroCrossingFrequency(RenderSeconds(opn, 2.0), opn.sample_rate());
    EXPECT_NEAR(hz, (base + amount) * step_hz, 0.02) << "DT " << dt;
  }
}

// Decay runs down 256 units (24 dB) in the rate table's time; key scale 3 adds the whole key code.
TEST(Opn, DecayTimesFollowTheRateTable) {
  struct Case {
    int decay, key_scale;
  };
  for (const Case& c : {Case{10, 0}, Case{14, 0}, Case{18, 0}, Case{24, 0}, Case{10, 3}}) {
    Ym2608 opna;
    Sine(opna, 0, kFnumA, kBlockA,
         {.ks_ar = (c.key_scale << 6) | 0x1F, .am_dr = c.decay, .sr = c.decay, .sl_rr = 0xFF});
    const int rate = std::min(63, 2 * c.decay + (18 >> (3 - c.key_scale)));
    const double expected = test::FmRateSamples(rate, 256);
    const std::size_t window = 128;
    const auto levels =
        test::LevelsDb(RenderSeconds(opna, expected * 1.5 / opna.sample_rate() + 0.05), window);
    std::size_t at = 0;
    while (at < levels.size() && levels[0] - levels[at] < 24) ++at;
    EXPECT_NEAR(static_cast<double>(at * window), expected, expected * 0.05 + 2 * window)
        << "decay " << c.decay << " key scale " << c.key_scale;
  }
}

// The attack approaches full level exponentially: each +2 of the attack rate (R + 4) halves its
// time, and rate 31 is at full level at once.
TEST(Opn, AttackTimesHalveEveryTwoRateSteps) {
  auto time_to_full = [](int attack) {
    Ym2608 opna;
    Sine(opna, 0, kFnumA, kBlockA, {.dt_mul = 4, .ks_ar = attack});  // 1762 Hz: 4 cycles a window
    const std::size_t window = 128;
    const auto levels = test::LevelsDb(RenderSeconds(opna, 1.0), window);
    const double top = *std::max_element(levels.begin(), levels.end());
    std::size_t at = 0;
    while (at < levels.size() && levels[at] < top - 1) ++at;
    return static_cast<double>(at * window);
  };
  const double t8 = time_to_full(8), t10 = time_to_full(10), t12 = time_to_full(12);
  EXPECT_NEAR(t8 / t10, 2.0, 0.2);
  EXPECT_NEAR(t10 / t12, 2.0, 0.25);
  // 63 moves of (−attenuation − 1)/16 from silence to within 1 dB, at R = 18: 6 moves in 8
  // clocks of the 128th.
  EXPECT_NEAR(t8, 63 * 8.0 / 6 * 128 * 3, 0.1 * t8);
  EXPECT_EQ(time_to_full(31), 0.0);
}

TEST(Opn, TotalLevelAndSustainLevelSteps) {
  auto steady_db = [](const Op& op) {
    Ym2608 opna;
    Sine(opna, 0, kFnumA, kBlockA, op);
    const auto s = RenderSeconds(opna, 0.3);
    return test::Db(test::Rms(s, s.size() / 2));
  };
  const double top = steady_db({});
  for (int tl : {8, 16, 40}) EXPECT_NEAR(top - steady_db({.tl = tl}), 0.75 * tl, 0.2) << "total level " << tl;
  // Decay 1 (at R = 42, a unit at a time) stops at the sustain level; decay 2 (sustain rate) 0
  // holds it there.
  for (int sl : {1, 2, 5})
    EXPECT_NEAR(top - steady_db({.am_dr = 20, .sl_rr = (sl << 4) | 0x0F}), 3.0 * sl, 0.2)
        << "sustain level " << sl;
  // Level 15 is 93 dB down, not 45: a decay 1 to it fades the tone out.
  EXPECT_GT(top - steady_db({.am_dr = 31, .sl_rr = 0xFF}), 85.0);
}

TEST(Opn, KeyOffReleasesAtTheReleaseRate) {
  Ym2608 opna;
  Sine(opna, 0, kFnumA, kBlockA, {.sl_rr = 0x05});
  RenderSeconds(opna, 0.05);
  W(opna, 0x28, 0x00);
  // Release 5 runs at R = 2 × (2 × 5 + 1) + 2 = 24: 1023 units to silence.
  const double expected = test::FmRateSamples(24, 512);
  const auto levels = test::LevelsDb(RenderSeconds(opna, 2.0), 256);
  std::size_t at = 0;
  while (at < levels.size() && levels[0] - levels[at] < 48) ++at;
  EXPECT_NEAR(at * 256.0, expected, expected * 0.05 + 512);
}

// Each algorithm: which operators are heard, and which modulate which. Alone an operator is
// heard only as a carrier; a pair (i, j) with j heard shows whether i modulates j directly (the
// pitch at multiple 2 turns into a wide spread of zero crossings).
TEST(Opn, AlgorithmsRouteTheirOperators) {
  constexpr int kCarriers[8] = {0x8, 0x8, 0x8, 0x8, 0xA, 0xE, 0xE, 0xF};
  // Direct modulation edges (i → j) as bit 4i + j of each algorithm.
  auto edge = [](int i, int j) { return 1 << (4 * i + j); };
  const int kEdges[8] = {
      edge(0, 1) | edge(1, 2) | edge(2, 3),
      edge(0, 2) | edge(1, 2) | edge(2, 3),
      edge(1, 2) | edge(0, 3) | edge(2, 3),
      edge(0, 1) | edge(1, 3) | edge(2, 3),
      edge(0, 1) | edge(2, 3),
      edge(0, 1) | edge(0, 2) | edge(0, 3),
      edge(0, 1),
      0,
  };
  auto render = [](int algorithm, int active) {
    Ym2612 opn(Ym2612Variant::YM3438);
    for (int op = 0; op < 4; ++op)
      SetOp(opn, 0, op, (active >> op) & 1 ? Op{.dt_mul = op == 0 ? 1 : 2, .tl = op == 0 ? 16 : 0} : kSilent);
    Voice(opn, 0, 644, 4, algorithm);
    return RenderSeconds(opn, 0.2);
  };
  for (int a = 0; a < 8; ++a) {
    for (int op = 0; op < 4; ++op) {
      const bool heard = test::Rms(render(a, 1 << op)) > 0.01;
      EXPECT_EQ(heard, ((kCarriers[a] >> op) & 1) != 0) << "algorithm " << a << " operator " << op + 1;
    }
    const double carrier_hz = 644.0 * 16 / 2 * 2 * Ym2612().sample_rate() / (1 << 20);
    for (int j = 1; j < 4; ++j) {
      if (!((kCarriers[a] >> j) & 1)) continue;
      for (int i = 0; i < j; ++i) {
        const double hz = test::ZeroCrossingFrequency(render(a, (1 << i) | (1 << j)), Ym2612().sample_rate());
        const bool modulated = hz > 1.5 * carrier_hz;
        EXPECT_EQ(modulated, (kEdges[a] & edge(i, j)) != 0)
            << "algorithm " << a << ": " << i + 1 << " → " << j + 1;
      }
    }
  }
}

// The share of a signal's power in its component at hz.
double ShareAt(const std::vector<float>& s, double rate, double hz) {
  double c = 0, q = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double phase = 2 * M_PI * hz * static_cast<double>(i) / rate;
    c += s[i] * std::cos(phase);
    q += s[i] * std::sin(phase);
  }
  const double n = static_cast<double>(s.size());
  const double power = 2 * (c * c + q * q) / (n * n);
  const double rms = test::Rms(s);
  return power / (rms * rms);
}

// Feedback folds operator 1 onto itself (up to 4π at 7): from a sine at 0, more of the power in
// the harmonics at each step up to π (5); beyond, the wave turns to noise.
TEST(Opn, FeedbackAddsHarmonics) {
  double last = 1.1;
  for (int fb = 0; fb < 8; ++fb) {
    Ym2612 opn(Ym2612Variant::YM3438);
    Sine(opn, 0, 644, 4);
    W(opn, 0xB0, (fb << 3) | 7);
    const double fundamental = 644.0 * 8 * opn.sample_rate() / (1 << 20);
    const double share = ShareAt(RenderSeconds(opn, 0.5), opn.sample_rate(), fundamental);
    if (fb == 0) {
      EXPECT_GT(share, 0.99);
    } else if (fb <= 5) {
      EXPECT_LT(share, last) << "feedback " << fb;
    } else {
      EXPECT_LT(share, 0.3) << "feedback " << fb;
    }
    last = share;
  }
}

// The LFO (YM2608 at 7.9872 MHz): AM depth by AMS in dB, PM depth by PMS in cents, and its rate.
TEST(Opn, LfoDepthsAndRates) {
  struct Case {
    int lfo, ams, pms;
    double am_db, pm_cents, lfo_hz;
  };
  for (const Case& c :
       {Case{0x08, 3, 0, 11.8, 0, 3.98}, Case{0x08, 2, 0, 5.9, 0, 3.98}, Case{0x08, 1, 0, 1.4, 0, 3.98},
        Case{0x0B, 3, 0, 11.8, 0, 6.37}, Case{0x0F, 3, 0, 11.8, 0, 72.2}, Case{0x08, 0, 7, 0, 80, 3.98},
        Case{0x08, 0, 4, 0, 14, 3.98}}) {
    Ym2608 opna;
    W(opna, 0x22, c.lfo);
    Sine(opna, 0, 1038, 7, {.am_dr = 0x80});
    W(opna, 0xB4, 0xC0 | (c.ams << 4) | c.pms);
    const double rate = opna.sample_rate();
    const auto s = RenderSeconds(opna, 1.2);
    const std::size_t window = c.lfo_hz > 50 ? 32 : 512;
    std::vector<double> curve;  // level or pitch over windows
    for (std::size_t i = 0; i + window <= s.size(); i += window) {
      curve.push_back(c.ams ? test::Db(test::Rms(s, i, i + window))
                            : test::PitchBetween(s, i, i + window, rate));
    }
    const auto [lo, hi] = std::minmax_element(curve.begin(), curve.end());
    if (c.ams) {
      EXPECT_NEAR(*hi - *lo, c.am_db, 0.1 * c.am_db + 0.1) << "AMS " << c.ams;
      std::vector<float> as_signal(curve.begin(), curve.end());
      EXPECT_NEAR(test::ZeroCrossingFrequency(as_signal, rate / static_cast<double>(window)), c.lfo_hz,
                  c.lfo_hz * 0.03)
          << "LFO " << (c.lfo & 7);
    } else {
      EXPECT_NEAR(1200 * std::log2(*hi / *lo), 2 * c.pm_cents, 0.1 * c.pm_cents) << "PMS " << c.pms;
    }
  }
}

// SSG-EG: the decays run 0 to 48 dB four times as fast and take the SSG envelope's shapes.
TEST(Opn, SsgEgShapes) {
  // Decay 16 at key code 18 is R = 34: 128 moves, 6 in 8 clocks of the 8th.
  const double period = test::FmRateSamples(34, 128);
  const Op ramp{.am_dr = 16, .sr = 16, .sl_rr = 0xFF};
  Ym2608 plain;
  Sine(plain, 0, kFnumA, kBlockA);
  const double full = test::Rms(RenderSeconds(plain, 0.1));
  struct Case {
    int shape;
    const char* pattern;  // L(oud) or Q(uiet) at 0.1, 0.9, 1.1, 1.9 and 3.1 periods
  };
  for (const Case& c : {Case{0x8, "LQLQL"}, Case{0x9, "LQQQQ"}, Case{0xA, "LQQLQ"}, Case{0xB, "LQLLL"},
                        Case{0xC, "QLQLQ"}, Case{0xD, "QLLLL"}, Case{0xE, "QLLQL"}, Case{0xF, "QLQQQ"}}) {
    Ym2608 opna;
    Op op = ramp;
    op.ssg = c.shape;
    Sine(opna, 0, kFnumA, kBlockA, op);
    const auto s = RenderSeconds(opna, 4 * period / opna.sample_rate());
    std::string heard;
    for (double at : {0.1, 0.9, 1.1, 1.9, 3.1}) {
      const auto i = static_cast<std::size_t>(at * period);
      heard += test::Db(test::Rms(s, i - 64, i + 64) / full) > -12 ? 'L' : 'Q';
    }
    EXPECT_EQ(heard, c.pattern) << "shape " << std::hex << c.shape;
  }
}

// Channel 3 mode 01: operators 1-3 take A9-AA, A8 (with AD, AE, AC); operator 4 keeps A2/A6.
TEST(Opn, ChannelThreeSeparateFrequencies) {
  struct Case {
    int mode, op;  // the operator heard (1-4)
    double hz;
  };
  const double unit = Ym2612().sample_rate() / (1 << 20);
  // A2/A6: F-number 1000, block 4; operators 1, 2, 3 at 700, 800, 900 block 4.
  for (const Case& c :
       {Case{0x40, 1, 700 * 8 * unit}, Case{0x40, 2, 800 * 8 * unit}, Case{0x40, 3, 900 * 8 * unit},
        Case{0x40, 4, 1000 * 8 * unit}, Case{0x00, 1, 1000 * 8 * unit}, Case{0x00, 3, 1000 * 8 * unit}}) {
    Ym2612 opn(Ym2612Variant::YM3438);
    W(opn, 0x27, c.mode);
    for (int op = 0; op < 4; ++op) SetOp(opn, 2, op, op + 1 == c.op ? Op{} : kSilent);
    for (auto [hi, lo, fnum] : {std::tuple{0xAD, 0xA9, 700}, {0xAE, 0xAA, 800}, {0xAC, 0xA8, 900}}) {
      W(opn, hi, (4 << 3) | (fnum >> 8));
      W(opn, lo, fnum & 0xFF);
    }
    Voice(opn, 2, 1000, 4);
    EXPECT_NEAR(test::ZeroCrossingFrequency(RenderSeconds(opn, 0.5), opn.sample_rate()), c.hz, c.hz * 0.002)
        << "mode " << c.mode << " operator " << c.op;
  }
}

// CSM (27 = 10xx xxx1): each timer A overflow keys channel 3 for a sample; with release 15 each
// key-on is a short burst, one every 1024 - A samples.
TEST(Opn, CsmKeysChannelThreeAtTimerAOverflows) {
  for (int timer : {0, 512}) {
    Ym2612 opn(Ym2612Variant::YM3438);
    for (int op = 0; op < 4; ++op) SetOp(opn, 2, op, op == 0 ? Op{} : kSilent);
    W(opn, 0xB2, 0x07);
    W(opn, 0xA6, 4 << 3 | 4);
    W(opn, 0xA2, 0x00);
    W(opn, 0xAD, 4 << 3 | 4);
    W(opn, 0xA9, 0x00);
    W(opn, 0x24, timer >> 2);
    W(opn, 0x25, timer & 3);
    const auto quiet = RenderSeconds(opn, 0.05);
    W(opn, 0x27, 0x81);
    const auto s = RenderSeconds(opn, 0.5);
    EXPECT_LT(test::Rms(quiet), 1e-4);
    // Each burst: on at once, gone within 384 samples of release; windows of 64 samples.
    std::size_t bursts = 0;
    bool on = false;
    for (std::size_t i = 0; i + 64 <= s.size(); i += 64) {
      const double level = test::Rms(s, i, i + 64);
      if (!on && level > 0.01) ++bursts;
      if (level > 0.01) on = true;
      if (level < 0.001) on = false;
    }
    const double expected = 0.5 * opn.sample_rate() / (1024 - timer);
    EXPECT_NEAR(static_cast<double>(bursts), expected, 2) << "timer A " << timer;
  }
}

// The YM2612's DAC: 2B bit 7 puts 2A's unsigned sample on channel 6, 9 bits deep: (d - 128) × 2
// DAC units of 1/1024 of the full output; the YM2612's step around zero adds 4 units on each
// channel's side of its sign (the five silent channels stand at +4 each), the YM3438's does not.
TEST(Ym2612, DacTakesChannelSix) {
  struct Case {
    Ym2612Variant variant;
    int enable, data;
    double level;
  };
  for (const Case& c :
       {Case{Ym2612Variant::YM3438, 0x80, 0xC0, 128.0}, Case{Ym2612Variant::YM3438, 0x80, 0x41, -126.0},
        Case{Ym2612Variant::YM3438, 0x00, 0xC0, 0.0}, Case{Ym2612Variant::YM2612, 0x80, 0xC0, 128.0 + 24},
        Case{Ym2612Variant::YM2612, 0x80, 0x7F, -2.0 - 4 + 20}}) {
    Ym2612 opn(c.variant);
    W(opn, 0x2B, c.enable);
    W(opn, 0x2A, c.data);
    const auto s = test::Render(opn, 64);
    EXPECT_FLOAT_EQ(s.back(), static_cast<float>(c.level / 1024)) << "DAC " << c.data;
  }
  // Channel 6's panning applies to it.
  Ym2612 opn(Ym2612Variant::YM3438);
  W(opn, 0x2B, 0x80);
  W(opn, 0x2A, 0xC0);
  W(opn, 0xB6, 0x80, 1);
  EXPECT_FLOAT_EQ(test::Render(opn, 8).back(), 0.125f);
  EXPECT_FLOAT_EQ(test::RenderRight(opn, 8).back(), 0.0f);
}

// DAC data handed over ahead of its sample lands on that sample: the frames are those of the same
// writes made between Generates, with a tone on channel 1, the DAC turned off and on between, two
// writes on one sample and one on the sample just after a Generate's last. A write that is not DAC
// data (another register latched, bank 1), or one past the chip's room for them, is refused and
// changes nothing.
TEST(Ym2612, DacDataWrittenAheadLandsOnItsSample) {
  struct DacWrite {
    std::size_t sample;
    int reg, value;
  };
  const std::vector<DacWrite> writes{{3, 0x2A, 0x90},   {5, 0x2A, 0xF0},   {5, 0x2A, 0x20},
                                     {40, 0x2B, 0x00},  {41, 0x2A, 0x10},  {300, 0x2B, 0x80},
                                     {301, 0x2A, 0xA0}, {511, 0x2A, 0x60}, {512, 0x2A, 0x70}};
  constexpr std::size_t kSamples = 512, kMore = 100;
  const auto start = [](Ym2612& opn) {
    Sine(opn, 0, kFnumA, kBlockA);
    W(opn, 0x2B, 0x80);
  };
  Ym2612 between, ahead;
  start(between);
  start(ahead);
  std::vector<Frame> expected(kSamples + kMore), got(kSamples + kMore);
  std::size_t made = 0, ahead_made = 0;
  for (const DacWrite& w : writes) {
    between.Generate(expected.data() + made, w.sample - made);
    made = w.sample;
    W(between, w.reg, w.value);
    // As the board hands them over: the address cycle at once, the data cycle ahead if it can.
    const auto value = static_cast<std::uint8_t>(w.value);
    ahead.Write(0, 0, static_cast<std::uint8_t>(w.reg));
    if (!ahead.WriteAhead(0, 1, value, w.sample - ahead_made)) {
      EXPECT_NE(w.reg, 0x2A) << "sample " << w.sample;
      ahead.Generate(got.data() + ahead_made, w.sample - ahead_made);
      ahead_made = w.sample;
      ahead.Write(0, 1, value);
    }
  }
  between.Generate(expected.data() + made, expected.size() - made);
  ahead.Generate(got.data() + ahead_made, kSamples - ahead_made);
  ahead.Generate(got.data() + kSamples, kMore);
  EXPECT_EQ(got, expected);

  Ym2612 opn;
  W(opn, 0x2B, 0x80);
  EXPECT_FALSE(opn.WriteAhead(0, 1, 0xF0, 4)) << "2B latched";
  opn.Write(1, 0, 0x2A);
  EXPECT_FALSE(opn.WriteAhead(1, 1, 0xF0, 4)) << "bank 1";
  opn.Write(0, 0, 0x2A);
  std::size_t taken = 0;
  while (taken < 1000 && opn.WriteAhead(0, 1, 0xF0, 4 + taken)) ++taken;
  EXPECT_GT(taken, 16u);
  EXPECT_LT(taken, 1000u) << "room for as many as a chunk's samples";
}

// Each channel reaches the DAC as its top 9 bits: a tone 48 dB down keeps only a few levels.
TEST(Ym2612, ChannelsLeaveAsNineBits) {
  Ym2612 opn(Ym2612Variant::YM3438);
  Sine(opn, 0, kFnumA, kBlockA, {.tl = 64});
  const auto s = RenderSeconds(opn, 0.1);
  for (float v : s) ASSERT_FLOAT_EQ(v * 1024, std::round(v * 1024));
  EXPECT_LE(test::PeakToPeak(s) * 1024, 2 * 256 * std::pow(10, -48.0 / 20) + 2);
}

TEST(Opn, PanningSendsEachChannelLeftRightOrBoth) {
  for (auto [pan, left, right] :
       {std::tuple{0xC0, true, true}, {0x80, true, false}, {0x40, false, true}, {0x00, false, false}}) {
    for (int ch : {0, 4}) {
      Ym2608 opna;
      W(opna, 0x29, 0x80);
      Sine(opna, ch, kFnumA, kBlockA);
      W(opna, 0xB4 + ch % 3, pan, ch / 3);
      std::vector<Frame> f(2000);
      opna.Generate(f.data(), f.size());
      float l = 0, r = 0;
      for (const Frame& x : f) {
        l = std::max(l, std::abs(x.left));
        r = std::max(r, std::abs(x.right));
      }
      EXPECT_EQ(l > 0.1f, left) << "B4 " << std::hex << pan << " channel " << ch + 1;
      EXPECT_EQ(r > 0.1f, right) << "B4 " << std::hex << pan << " channel " << ch + 1;
    }
  }
}

// The YM2203's prescaler: 2D, 2E and 2F set the FM and SSG clocks; the output rate stays.
TEST(Ym2203, PrescalerSetsTheClocks) {
  struct Case {
    std::vector<int> writes;
    double speed_fm, speed_ssg;  // against the reset state
  };
  for (const Case& c : {Case{{}, 1, 1}, Case{{0x2D}, 1, 1}, Case{{0x2E}, 2, 2}, Case{{0x2F}, 3, 4},
                        Case{{0x2F, 0x2E}, 3, 4}, Case{{0x2E, 0x2D}, 2, 2}, Case{{0x2F, 0x2D}, 1, 1}}) {
    Ym2203 opn;
    const double rate = opn.sample_rate();
    for (int reg : c.writes) W(opn, reg, 0);
    Sine(opn, 0, 600, 3);
    const double fm = test::ZeroCrossingFrequency(RenderSeconds(opn, 0.5), rate);
    EXPECT_NEAR(fm, 600.0 * 4 * rate / (1 << 20) * c.speed_fm, 1.0)
        << "FM after " << c.writes.size() << " writes";
    Ym2203 ssg;
    for (int reg : c.writes) W(ssg, reg, 0);
    // SSG tone A at period 500: clock / (64 × 500) Hz at the reset prescaler.
    for (auto [r, v] : {std::pair{7, 0x3E}, {0, 500 & 0xFF}, {1, 500 >> 8}, {8, 15}}) W(ssg, r, v);
    const double tone = test::ZeroCrossingFrequency(RenderSeconds(ssg, 0.5), rate);
    EXPECT_NEAR(tone, Ym2203::DEFAULT_CLOCK / (64 * 500) * c.speed_ssg, 1.0)
        << "SSG after " << c.writes.size() << " writes";
    EXPECT_EQ(ssg.sample_rate(), rate);
  }
}

// The SSG of the YM2608 and YM2610 runs at half the YM2203's share of the clock.
TEST(Opn, SsgPitchOfEachChip) {
  Ym2608 opna;
  Ym2610 opnb;
  for (Chip* chip : {static_cast<Chip*>(&opna), static_cast<Chip*>(&opnb)}) {
    for (auto [r, v] : {std::pair{7, 0x3D}, {2, 300 & 0xFF}, {3, 300 >> 8}, {9, 15}}) W(*chip, r, v);
    // Both at clock / 8: tones at clock / (128 × period).
    const double hz = chip->sample_rate() * 144 / (128 * 300);
    EXPECT_NEAR(test::ZeroCrossingFrequency(RenderSeconds(*chip, 0.5), chip->sample_rate()), hz, 0.5);
  }
}

// The player's ADPCM RAM load (VGM data block 81) through the chip's registers.
void LoadAdpcmImage(Ym2608& opna, std::uint32_t start, const std::vector<std::uint8_t>& image) {
  test::LoadMemoryImage(opna, 0x81, start, image);
}

// Plays start..stop (32-byte units) at delta-N with the level; control 1 = start, memory (repeat).
void PlayAdpcm(Ym2608& opna, int start, int stop, int delta_n, int level, int control = 0xA0,
               int pan = 0xC0) {
  for (auto [r, v] : {std::pair{0x01, pan | 0x02},
                      {0x02, start & 0xFF},
                      {0x03, start >> 8},
                      {0x04, stop & 0xFF},
                      {0x05, stop >> 8},
                      {0x09, delta_n & 0xFF},
                      {0x0A, delta_n >> 8},
                      {0x0B, level},
                      {0x00, control}}) {
    W(opna, r, v, 1);
  }
}

TEST(Ym2608, AdpcmRamTakesThePlayersLoadAndPlaysIt) {
  // Nibbles +7, -7 in turn: the step grows to its ceiling and the samples swing between the
  // rails, a square wave at half the playback rate.
  const std::vector<std::uint8_t> square(32 * 64, 0x7F);
  // Nibble 1 again and again: each adds 3/8 of the smallest step (127): 47 a sample.
  const std::vector<std::uint8_t> ramp(32 * 8, 0x11);
  // Nibbles 7, 0, 7, 0: x = 238 (step 127 → 303), 275 (→ 269), 779 (→ 643), 859.
  const std::vector<std::uint8_t> steps(32, 0x70);
  Ym2608 opna;
  LoadAdpcmImage(opna, 0x2000, square);
  LoadAdpcmImage(opna, 0x8000, ramp);
  LoadAdpcmImage(opna, 0xA000, steps);
  const auto& ram = opna.adpcm().ram();
  EXPECT_TRUE(std::equal(square.begin(), square.end(), ram.begin() + 0x2000));
  EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), ram.begin() + 0x8000));
  EXPECT_EQ(ram[0x2000 - 1], 0);
  EXPECT_EQ(ram[0x8000 + ramp.size()], 0);

  const double rate = opna.sample_rate();
  for (int delta_n : {0x2000, 0x4C00}) {
    PlayAdpcm(opna, 0x2000 / 32, (0x2000 + 32 * 64) / 32 - 1, delta_n, 0xFF);
    const double playback = rate * delta_n / 65536;
    const auto s = RenderSeconds(opna, 0.2);
    EXPECT_NEAR(test::ZeroCrossingFrequency(test::Slice(s, 200, s.size()), rate), playback / 2,
                playback * 0.002)
        << "delta-N " << delta_n;
    // 4096 nibbles, then silence (no repeat).
    const double end = 4096 / playback * rate;
    const auto after = RenderSeconds(opna, end / rate);
    EXPECT_LT(test::Rms(after, static_cast<std::size_t>(end) - s.size() + 100), 1e-6)
        << "delta-N " << delta_n;
  }
  // Repeat keeps it going past the stop address.
  PlayAdpcm(opna, 0x2000 / 32, 0x2000 / 32, 0x8000, 0xFF, 0xB0);
  const auto repeated = RenderSeconds(opna, 0.1);
  EXPECT_GT(test::Rms(test::Slice(repeated, repeated.size() / 2, repeated.size())), 0.1);

  // The ramp at delta-N 1.0: 47 × level / 256 a sample in 16 bits.
  for (int level : {0xFF, 0x80}) {
    PlayAdpcm(opna, 0x8000 / 32, 0x8000 / 32 + 7, 0x10000 - 1, level);
    const auto s = test::Render(opna, 400);
    const double slope = (s[300] - s[100]) * 32768 / 200;
    EXPECT_NEAR(slope, 47.0 * level / 256, 0.5) << "level " << level;
  }
  // At delta-N 0.5 every second sample is a decoded one (the one before the newest), × 255 / 256.
  PlayAdpcm(opna, 0xA000 / 32, 0xA000 / 32, 0x8000, 0xFF);
  const auto decoded = test::Render(opna, 10);
  for (auto [at, x] : {std::pair{3, 237}, {5, 273}, {7, 775}, {9, 855}}) {
    EXPECT_FLOAT_EQ(decoded[static_cast<std::size_t>(at)] * 32768, static_cast<float>(x)) << "sample " << at;
  }
  // Left and right from control 2.
  PlayAdpcm(opna, 0x2000 / 32, 0x2000 / 32 + 63, 0x2000, 0xFF, 0xA0, 0x80);
  EXPECT_GT(test::Rms(test::Render(opna, 2000)), 0.1);
  EXPECT_LT(test::Rms(test::RenderRight(opna, 2000)), 1e-6);
}

// Channels 4-6 sound once 29 bit 7 (SCH) is set; after reset the YM2608 has three, as a YM2203.
TEST(Ym2608, SixChannelsOnceSchIsSet) {
  for (bool six : {false, true}) {
    Ym2608 opna;
    if (six) W(opna, 0x29, 0x80);
    Sine(opna, 4, kFnumA, kBlockA);
    EXPECT_EQ(test::Rms(RenderSeconds(opna, 0.1)) > 0.05, six);
  }
}

// The YM2203 has one bank: its key register reads the channel from D0-D1, D2 not used (a key-on
// written as for a second bank keys the channel of the same number).
TEST(Ym2203, KeyRegisterIgnoresTheBankBit) {
  for (int bank_bit : {0, 4}) {
    Ym2203 opn;
    SetOp(opn, 1, 0, {});
    for (int op = 1; op < 4; ++op) SetOp(opn, 1, op, kSilent);
    W(opn, 0xB1, 0x07);
    W(opn, 0xA5, (kBlockA << 3) | (kFnumA >> 8));
    W(opn, 0xA1, kFnumA & 0xFF);
    W(opn, 0x28, 0xF0 | bank_bit | 1);
    EXPECT_GT(test::Rms(RenderSeconds(opn, 0.1)), 0.05) << "D2 = " << bank_bit;
  }
}

// The YM2610 has no channels 1 and 4; the YM2610B has all six.
TEST(Ym2610, ChannelsOfEachVariant) {
  for (auto [variant, ch, heard] : {std::tuple{Ym2610Variant::YM2610, 0, false},
                                    {Ym2610Variant::YM2610, 1, true},
                                    {Ym2610Variant::YM2610, 3, false},
                                    {Ym2610Variant::YM2610, 5, true},
                                    {Ym2610Variant::YM2610B, 0, true},
                                    {Ym2610Variant::YM2610B, 3, true}}) {
    Ym2610 opnb(variant);
    Sine(opnb, ch, kFnumA, kBlockA);
    EXPECT_EQ(test::Rms(RenderSeconds(opnb, 0.1)) > 0.05, heard) << "channel " << ch + 1;
  }
}

// Parts whose sample ROM no register reaches: silent, and named once when a song keys them.
TEST(Opn, UnheardPartsAreNamedOnceWhenKeyed) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Chip>()> make;
    int port, reg, dump, key;
    const char* note;
  };
  for (const Case& c :
       {Case{"rhythm", [] { return std::make_unique<Ym2608>(); }, 0, 0x10, 0x81, 0x01,
             "YM2608 rhythm: the chip's own ROM is not available, not heard"},
        Case{"ADPCM-A", [] { return std::make_unique<Ym2610>(); }, 1, 0x00, 0x81, 0x3F,
             "YM2610 ADPCM-A: the sample ROM on the cartridge is not available, not heard"},
        Case{"ADPCM-B", [] { return std::make_unique<Ym2610>(); }, 0, 0x10, 0x01, 0x80,
             "YM2610 ADPCM-B: the sample ROM on the cartridge is not available, not heard"}}) {
    auto chip = c.make();
    std::vector<std::string> notes;
    W(*chip, c.reg, c.dump, c.port);
    chip->TakeUnheardNotes(notes);
    EXPECT_TRUE(notes.empty()) << c.name;
    W(*chip, c.reg, c.key, c.port);
    W(*chip, c.reg, c.key, c.port);
    chip->TakeUnheardNotes(notes);
    chip->Reset();
    W(*chip, c.reg, c.key, c.port);
    chip->TakeUnheardNotes(notes);
    EXPECT_EQ(notes, std::vector<std::string>{c.note}) << c.name;
    EXPECT_LT(test::Rms(RenderSeconds(*chip, 0.05)), 1e-6) << c.name;
  }
}

TEST(Opn, ResetSilencesAndClears) {
  Ym2612 opn(Ym2612Variant::YM3438);
  Sine(opn, 0, kFnumA, kBlockA);
  W(opn, 0x2B, 0x80);
  W(opn, 0x2A, 0xFF);
  EXPECT_GT(test::Rms(RenderSeconds(opn, 0.05)), 0.05);
  opn.Reset();
  EXPECT_EQ(test::PeakToPeak(RenderSeconds(opn, 0.05)), 0);
}

// The OPN chips make their samples in runs between the LFO's steps and timer A's CSM key-ons:
// however the samples are asked for (a Generate every few samples, as a DAC song makes the board
// do, or many at once) they are the same, with the LFO, CSM and decaying envelopes all moving.
TEST(Opn, SamplesDoNotDependOnHowTheyAreAskedFor) {
  const auto set_up = [](Chip& opn) {
    W(opn, 0x22, 0x0E);  // the LFO at its fastest but one: a step every 9 samples
    W(opn, 0x24, 0xF0);  // timer A every 64 samples, CSM on channel 3
    W(opn, 0x27, 0x81);
    for (int ch = 0; ch < 6; ++ch) {
      for (int op = 0; op < 4; ++op) {
        SetOp(opn, ch, op,
              Op{.dt_mul = 0x11 + op,
                 .tl = 0x08 * op,
                 .ks_ar = 0x5A + ch,
                 .am_dr = 0x86,
                 .sr = 0x03,
                 .sl_rr = 0x36,
                 .ssg = ch == 4 ? 0x0A : 0});
      }
      W(opn, 0xB4 + ch % 3, 0xC0 | 0x30 | (ch + 1), ch / 3);
      Voice(opn, ch, 600 + 50 * ch, 3 + ch % 3, 0x08 * (ch % 8) | (ch % 8));
    }
  };
  Ym2612 whole, pieces;
  set_up(whole);
  set_up(pieces);
  EXPECT_EQ(test::RenderInPieces(pieces, 20000, {1, 2, 5, 9, 64, 3, 255, 700}),
            test::RenderInPieces(whole, 20000, {20000}));
}

}  // namespace
}  // namespace tamblor::emu
