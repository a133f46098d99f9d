#include "player/emu/ym2413.h"

#include <algorithm>
#include <cmath>

#include "player/emu/table_math.h"

namespace tamblor::emu {
namespace {

// The instrument ROMs as published from the chips: instruments 1-15, then the bass drum,
// hi-hat/snare and tom/top-cymbal patches (the VRC7 has no rhythm; its last three are unused).
using Rom = std::array<OpllPatch, Ym2413::PATCHES>;
constexpr Rom kYm2413Rom{{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // user
    {0x71, 0x61, 0x1E, 0x17, 0xD0, 0x78, 0x00, 0x17},  // violin
    {0x13, 0x41, 0x1A, 0x0D, 0xD8, 0xF7, 0x23, 0x13},  // guitar
    {0x13, 0x01, 0x99, 0x00, 0xF2, 0xC4, 0x21, 0x23},  // piano
    {0x11, 0x61, 0x0E, 0x07, 0x8D, 0x64, 0x70, 0x27},  // flute
    {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28},  // clarinet
    {0x31, 0x22, 0x16, 0x05, 0xE0, 0x71, 0x00, 0x18},  // oboe
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07},  // trumpet
    {0x33, 0x21, 0x2D, 0x13, 0xB0, 0x70, 0x00, 0x07},  // organ
    {0x61, 0x61, 0x1B, 0x06, 0x64, 0x65, 0x10, 0x17},  // horn
    {0x41, 0x61, 0x0B, 0x18, 0x85, 0xF0, 0x81, 0x07},  // synthesizer
    {0x33, 0x01, 0x83, 0x11, 0xEA, 0xEF, 0x10, 0x04},  // harpsichord
    {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12},  // vibraphone
    {0x61, 0x50, 0x0C, 0x05, 0xD2, 0xF5, 0x40, 0x42},  // synth bass
    {0x01, 0x01, 0x55, 0x03, 0xE9, 0x90, 0x03, 0x02},  // acoustic bass
    {0x41, 0x41, 0x89, 0x03, 0xF1, 0xE4, 0xC0, 0x13},  // electric guitar
    {0x01, 0x01, 0x18, 0x0F, 0xDF, 0xF8, 0x6A, 0x6D},  // bass drum
    {0x01, 0x01, 0x00, 0x00, 0xC8, 0xD8, 0xA7, 0x68},  // hi-hat / snare
    {0x05, 0x01, 0x00, 0x00, 0xF8, 0xAA, 0x59, 0x55},  // tom / top cymbal
}};
constexpr Rom kVrc7Rom{{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // user
    {0x03, 0x21, 0x05, 0x06, 0xE8, 0x81, 0x42, 0x27},  // buzzy bell
    {0x13, 0x41, 0x14, 0x0D, 0xD8, 0xF6, 0x23, 0x12},  // guitar
    {0x11, 0x11, 0x08, 0x08, 0xFA, 0xB2, 0x20, 0x12},  // wurly
    {0x31, 0x61, 0x0C, 0x07, 0xA8, 0x64, 0x61, 0x27},  // flute
    {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28},  // clarinet
    {0x02, 0x01, 0x06, 0x00, 0xA3, 0xE2, 0xF4, 0xF4},  // synth
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07},  // trumpet
    {0x23, 0x21, 0x22, 0x17, 0xA2, 0x72, 0x01, 0x17},  // organ
    {0x35, 0x11, 0x25, 0x00, 0x40, 0x73, 0x72, 0x01},  // bells
    {0xB5, 0x01, 0x0F, 0x0F, 0xA8, 0xA5, 0x51, 0x02},  // vibes
    {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12},  // vibraphone
    {0x71, 0x23, 0x11, 0x06, 0x65, 0x74, 0x18, 0x16},  // tutti
    {0x01, 0x02, 0xD3, 0x05, 0xC9, 0x95, 0x03, 0x02},  // fretless
    {0x61, 0x63, 0x0C, 0x00, 0x94, 0xC0, 0x33, 0xF6},  // synth bass
    {0x21, 0x72, 0x0D, 0x00, 0xC1, 0xD5, 0x56, 0x06},  // sweep
    {},
    {},
    {},
}};
constexpr Rom kYmf281Rom{{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // user
    {0x62, 0x21, 0x1A, 0x07, 0xF0, 0x6F, 0x00, 0x16},  // electric strings
    {0x40, 0x10, 0x45, 0x00, 0xF6, 0x83, 0x73, 0x63},  // bow wow
    {0x13, 0x01, 0x99, 0x00, 0xF2, 0xC3, 0x21, 0x23},  // electric guitar
    {0x01, 0x61, 0x0B, 0x0F, 0xF9, 0x64, 0x70, 0x17},  // organ
    {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28},  // clarinet
    {0x60, 0x01, 0x82, 0x0E, 0xF9, 0x61, 0x20, 0x27},  // saxophone
    {0x21, 0x61, 0x1C, 0x07, 0x84, 0x81, 0x11, 0x07},  // trumpet
    {0x37, 0x32, 0xC9, 0x01, 0x66, 0x64, 0x40, 0x28},  // street organ
    {0x01, 0x21, 0x07, 0x03, 0xA5, 0x71, 0x51, 0x07},  // synth brass
    {0x06, 0x01, 0x5E, 0x07, 0xF3, 0xF3, 0xF6, 0x13},  // electric piano
    {0x00, 0x00, 0x18, 0x06, 0xF5, 0xF3, 0x20, 0x23},  // bass
    {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12},  // vibraphone
    {0x35, 0x64, 0x00, 0x00, 0xFF, 0xF3, 0x77, 0xF5},  // chimes
    {0x11, 0x31, 0x00, 0x07, 0xDD, 0xF3, 0xFF, 0xFB},  // tom tom
    {0x3A, 0x21, 0x00, 0x07, 0x80, 0x84, 0x0F, 0xF5},  // noise
    {0x01, 0x01, 0x18, 0x0F, 0xDF, 0xF8, 0x6A, 0x6D},  // bass drum
    {0x01, 0x01, 0x00, 0x00, 0xC8, 0xD8, 0xA7, 0x68},  // hi-hat / snare
    {0x05, 0x01, 0x00, 0x00, 0xF8, 0xAA, 0x59, 0x55},  // tom / top cymbal
}};

constexpr std::array<std::uint32_t, 16> kMultiple2{1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Key-scale level by the top 4 F-number bits at block 7, in 0.75 dB steps; 8 less per block down.
constexpr std::array<int, 16> kKeyScaleLevel{0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
constexpr std::array<int, 8> kVibratoSteps{0, 1, 2, 1, 0, -1, -2, -1};
constexpr int kVibratoStepLength = 1024;  // samples
constexpr int kAmPeriod = 13440;          // samples: 3.7 Hz
constexpr int kAmDepth = 13;              // envelope steps: 4.8 dB
constexpr int kMaxAtt = 127;
constexpr int kEgFractionBits = 15;               // 2^13 samples per step at R div 4 = 0, times 4 for R mod 4
constexpr int kNoiseTaps = (1 << 0) | (1 << 14);  // 23-bit rhythm noise LFSR
// The nine channels summed stay within [-1, 1] for all but the loudest chords; rhythm voices count twice.
constexpr float kOutputScale = 1.0f / (4096.0f * 5.0f);

// The two waves (full and half sine) over one cycle of 1024 steps: the attenuation in 1/256 of a
// factor 2, with bit 15 set on the negative half; and the factor for each 1/256 fraction.
constexpr std::uint32_t kNegative = 0x8000;
constexpr std::uint32_t kSilent = 0x7FFF;
struct WaveTables {
  std::array<std::array<std::uint32_t, 1024>, 2> wave{};
  std::array<int, 256> exp{};
};
constexpr WaveTables MakeWaveTables() {
  namespace tm = table_math;
  WaveTables t;
  for (int i = 0; i < 1024; ++i) {
    const int q = (i & 256) ? 255 - (i & 255) : (i & 255);
    const double sine = tm::Sin((q + 0.5) / 256.0 * tm::kPi / 2.0);
    const auto log_sin = static_cast<std::uint32_t>(tm::Round(-tm::Log2(sine) * 256.0));
    const bool negative = i & 512;
    t.wave[0][static_cast<std::size_t>(i)] = log_sin | (negative ? kNegative : 0);
    t.wave[1][static_cast<std::size_t>(i)] = negative ? kSilent : log_sin;
  }
  for (int i = 0; i < 256; ++i)
    t.exp[static_cast<std::size_t>(i)] = static_cast<int>(tm::Round(4096.0 * tm::Exp2(-i / 256.0)));
  return t;
}
constexpr WaveTables kTables = MakeWaveTables();

const Rom& RomOf(OpllVariant v) {
  switch (v) {
    case OpllVariant::VRC7:
      return kVrc7Rom;
    case OpllVariant::YMF281:
      return kYmf281Rom;
    case OpllVariant::YM2413:
      break;
  }
  return kYm2413Rom;
}

// The patch fields of one operator (op 0 = modulator, 1 = carrier).
struct OpFields {
  int am, vib, sustained, ksr, mult, ksl, tl, half_wave, ar, dr, sl, rr;
};
OpFields Fields(const OpllPatch& p, int op) {
  const std::uint8_t flags = p[op];
  return {
      .am = (flags >> 7) & 1,
      .vib = (flags >> 6) & 1,
      .sustained = (flags >> 5) & 1,
      .ksr = (flags >> 4) & 1,
      .mult = flags & 0x0F,
      .ksl = p[2 + op] >> 6,
      .tl = op == 0 ? p[2] & 0x3F : 0,
      .half_wave = (p[3] >> (op == 0 ? 3 : 4)) & 1,
      .ar = p[4 + op] >> 4,
      .dr = p[4 + op] & 0x0F,
      .sl = p[6 + op] >> 4,
      .rr = p[6 + op] & 0x0F,
  };
}

}  // namespace

const OpllPatch& Ym2413::RomPatch(OpllVariant variant, int n) {
  return RomOf(variant)[std::clamp(n, 0, PATCHES - 1)];
}

Ym2413::Ym2413(OpllVariant variant, double clock) : variant_(variant), clock_(clock) {
  Reset();
}

void Ym2413::Reset() {
  regs_.fill(0);
  user_ = {};
  address_ = 0;
  ch_ = {};
  sample_count_ = 0;
  noise_ = 1;
  RefreshAll();
}

const OpllPatch& Ym2413::PatchOf(int ch) const {
  const int inst = regs_[0x30 + ch] >> 4;
  if (inst == 0) return user_;
  return RomOf(variant_)[inst];
}

void Ym2413::Refresh(int ch) {
  const bool rhythm_ch = rhythm_mode() && ch >= 6;
  const OpllPatch& patch = rhythm_ch ? RomOf(variant_)[16 + (ch - 6)] : PatchOf(ch);
  const int f = fnum(ch);
  const int b = block(ch);
  const int ksl_base = std::max(0, kKeyScaleLevel[f >> 5] - 8 * (7 - b));
  const int volume = regs_[0x30 + ch] & 0x0F;
  const int inst_field = regs_[0x30 + ch] >> 4;
  for (int op = 0; op < 2; ++op) {
    Operator& o = op == 0 ? ch_[ch].mod : ch_[ch].car;
    const OpFields fl = Fields(patch, op);
    o.mult2 = kMultiple2[fl.mult];
    o.am = fl.am;
    o.vib = fl.vib;
    o.sustained = fl.sustained;
    o.half_wave = fl.half_wave;
    o.ar = fl.ar;
    o.dr = fl.dr;
    o.rr = fl.rr;
    o.sl = fl.sl * 8;
    const int key_code = (b << 1) | (f >> 8);
    o.key_scale = fl.ksr ? key_code : key_code >> 2;
    const int ksl_att = fl.ksl == 0 ? 0 : (ksl_base * 2) >> (3 - fl.ksl);
    int level = fl.tl * 2;
    if (op == 1) level = volume * 8;
    // With the rhythm on, the hi-hat and tom take their volume from the instrument field.
    if (rhythm_ch && op == 0 && ch >= 7) level = inst_field * 8;
    o.base_att = level + ksl_att;
    o.feedback = op == 0 ? patch[3] & 0x07 : 0;
    o.sus = sus(ch);
    o.step = ((static_cast<std::uint32_t>(2 * f) << b) * o.mult2) >> 2;
    o.vib_unit = static_cast<std::int32_t>(((static_cast<std::uint32_t>(f >> 7) << b) * o.mult2) >> 2);
    SetState(o, o.state);
  }
}

void Ym2413::RefreshAll() {
  for (int ch = 0; ch < CHANNELS; ++ch) Refresh(ch);
}

void Ym2413::KeyOn(Operator& op) {
  op.phase = 0;
  op.eg_acc = 0;
  if (op.ar == 15) {
    op.att = 0;
    SetState(op, EgState::Decay);
  } else {
    SetState(op, EgState::Attack);
  }
}

void Ym2413::KeyOff(Operator& op) {
  if (op.state != EgState::Off) SetState(op, EgState::Release);
}

void Ym2413::WriteRhythm(std::uint8_t value) {
  const std::uint8_t before = regs_[0x0E];
  regs_[0x0E] = value;
  if (variant_ == OpllVariant::VRC7) return;
  RefreshAll();
  const std::uint8_t rise = static_cast<std::uint8_t>(~before & value);
  const std::uint8_t fall = static_cast<std::uint8_t>(before & ~value);
  auto key = [&](std::uint8_t bit, Operator& op) {
    if (!(value & 0x20)) return;
    if (rise & bit) KeyOn(op);
    if (fall & bit) KeyOff(op);
  };
  key(0x10, ch_[6].mod);
  key(0x10, ch_[6].car);
  key(0x01, ch_[7].mod);  // hi-hat
  key(0x08, ch_[7].car);  // snare
  key(0x04, ch_[8].mod);  // tom
  key(0x02, ch_[8].car);  // top cymbal
}

void Ym2413::Write(std::uint8_t /*port*/, std::uint8_t a0, std::uint8_t data) {
  if (a0 == 0) {
    address_ = data;
    return;
  }
  const int reg = address_;
  if (reg >= REGISTERS) return;
  if (reg == 0x0E) {
    WriteRhythm(data);
    return;
  }
  const int ch = reg & 0x0F;
  const int group = reg & 0xF0;
  if (group >= 0x10 && ch >= channels()) return;
  const std::uint8_t before = regs_[reg];
  regs_[reg] = data;
  if (reg < 0x08) {
    user_[reg] = data;
    RefreshAll();
    return;
  }
  if (group < 0x10 || group > 0x30) return;
  Refresh(ch);
  if (group == 0x20 && ((before ^ data) & 0x10)) {
    if (data & 0x10) {
      KeyOn(ch_[ch].mod);
      KeyOn(ch_[ch].car);
    } else {
      KeyOff(ch_[ch].mod);
      KeyOff(ch_[ch].car);
    }
  }
}

int Ym2413::CurrentRate(const Operator& op) {
  switch (op.state) {
    case EgState::Attack:
      return op.ar;
    case EgState::Decay:
      return op.dr;
    case EgState::Sustain:
      return op.sustained ? 0 : op.rr;
    case EgState::Release:
      if (op.sus) return 5;
      return op.sustained ? op.rr : 7;
    case EgState::Off:
      break;
  }
  return 0;
}

void Ym2413::SetState(Operator& op, EgState state) {
  op.state = state;
  const int rate = CurrentRate(op);
  if (rate == 0) {
    op.eg_add = 0;
    return;
  }
  const int r = std::min(63, rate * 4 + op.key_scale);
  op.eg_add = static_cast<std::uint32_t>(4 + (r & 3)) << (r >> 2);
}

// The per-sample steps below are inlined into Generate, their one caller a sample.
[[gnu::always_inline]] inline void Ym2413::StepEnvelope(Operator& op) {
  if (op.state == EgState::Decay && op.att >= op.sl) SetState(op, EgState::Sustain);
  if (op.eg_add == 0) return;
  op.eg_acc += op.eg_add;
  int steps = static_cast<int>(op.eg_acc >> kEgFractionBits);
  op.eg_acc &= (1u << kEgFractionBits) - 1;
  for (; steps > 0; --steps) {
    switch (op.state) {
      case EgState::Attack:
        op.att -= (op.att >> 3) + 1;
        if (op.att <= 0) {
          op.att = 0;
          SetState(op, EgState::Decay);
        }
        break;
      case EgState::Decay:
        if (++op.att >= op.sl) SetState(op, EgState::Sustain);
        break;
      case EgState::Sustain:
      case EgState::Release:
        if (++op.att >= kMaxAtt) {
          op.att = kMaxAtt;
          SetState(op, EgState::Off);
          return;
        }
        break;
      case EgState::Off:
        return;
    }
    if (op.eg_add == 0) return;
  }
}

[[gnu::always_inline]] inline std::uint32_t Ym2413::PhaseStep(const Operator& op, int vib) {
  return op.vib ? op.step + static_cast<std::uint32_t>(op.vib_unit * vib) : op.step;
}

[[gnu::always_inline]] inline int Ym2413::Level(const Operator& op, int am) {
  return op.att + op.base_att + (op.am ? am : 0);
}

[[gnu::always_inline]] inline int Ym2413::Output(const Operator& op, std::uint32_t index, int am) {
  if (op.state == EgState::Off) return 0;
  const std::uint32_t entry = kTables.wave[op.half_wave][index & 1023];
  const int att = static_cast<int>(entry & kSilent) + Level(op, am) * 16;
  if (att >= 13 * 256) return 0;
  const int magnitude = kTables.exp[static_cast<std::size_t>(att & 255)] >> (att >> 8);
  return (entry & kNegative) ? -magnitude : magnitude;
}

[[gnu::always_inline]] inline int Ym2413::FmChannel(Channel& c, int am, int vib) {
  Operator& m = c.mod;
  Operator& k = c.car;
  // A channel whose carrier is silent sounds nothing; its phases restart at the next key-on.
  if (k.state == EgState::Off) return 0;
  const int fb = m.feedback ? (m.out1 + m.out2) >> (9 - m.feedback) : 0;
  const int mod_out = Output(m, (m.phase >> 9) + static_cast<std::uint32_t>(fb), am);
  m.out2 = m.out1;
  m.out1 = mod_out;
  const int out = Output(k, (k.phase >> 9) + static_cast<std::uint32_t>(mod_out >> 1), am);
  m.phase += PhaseStep(m, vib);
  k.phase += PhaseStep(k, vib);
  return out;
}

// Hi-hat and top cymbal ring with bits of their two phases; the snare and hi-hat take the noise.
int Ym2413::RhythmSection(int am, int vib) {
  Channel& bd = ch_[6];
  Channel& hs = ch_[7];  // modulator: hi-hat, carrier: snare
  Channel& tc = ch_[8];  // modulator: tom, carrier: top cymbal
  for (Channel* c : {&bd, &hs, &tc}) {
    StepEnvelope(c->mod);
    StepEnvelope(c->car);
  }
  int sum = 2 * FmChannel(bd, am, vib);
  const std::uint32_t hh_index = hs.mod.phase >> 9;
  const std::uint32_t tc_index = tc.car.phase >> 9;
  const bool ring = ((((hh_index >> 2) ^ (hh_index >> 7)) | (hh_index >> 3)) & 1) |
                    (((tc_index >> 3) ^ (tc_index >> 5)) & 1);
  const bool noise = noise_ & 1;
  const std::uint32_t hh_wave = (ring != noise) ? 0x200 | 0x100 : 0x100;
  sum += 2 * Output(hs.mod, hh_wave, am);
  const std::uint32_t sd_wave = ((hs.car.phase >> 17) & 1) != noise ? 0x100 : 0x300;
  sum += 2 * Output(hs.car, sd_wave, am);
  sum += 2 * Output(tc.mod, tc.mod.phase >> 9, am);
  sum += 2 * Output(tc.car, ring ? 0x300 : 0x100, am);
  for (Operator* op : {&hs.mod, &hs.car, &tc.mod, &tc.car}) op->phase += PhaseStep(*op, vib);
  return sum;
}

bool Ym2413::Idle(const Channel& c) {
  const Operator& m = c.mod;
  return c.car.state == EgState::Off && m.eg_add == 0 && !(m.state == EgState::Decay && m.att >= m.sl);
}

template <std::size_t K>
void Ym2413::RunChannels(Channel* const* channels, const int* masks, const int* am, const int* vib, int* sum,
                         std::size_t n) {
  // The channels in locals: the sums they add to could otherwise be their own fields.
  std::array<Channel, K> c;
  for (std::size_t k = 0; k < K; ++k) c[k] = *channels[k];
  for (std::size_t i = 0; i < n; ++i) {
    int v = 0;
#pragma GCC unroll 3
    for (std::size_t k = 0; k < K; ++k) {
      StepEnvelope(c[k].mod);
      StepEnvelope(c[k].car);
      v += FmChannel(c[k], am[i], vib[i]) & masks[k];
    }
    sum[i] += v;
  }
  for (std::size_t k = 0; k < K; ++k) *channels[k] = c[k];
}

// Channel by channel over runs of samples: the melodic channels do not touch one another (the
// sums are of integers, so the order does not matter); the rhythm section sample by sample.
void Ym2413::Generate(Frame* out, std::size_t count) {
  constexpr std::size_t kRun = 256;
  const int melodic = rhythm_mode() ? 6 : channels();
  const int all = channels();
  // Filled before they are read.
  std::array<int, kRun> am, vib, sum;
  // The AM triangle's position, counted on from the sample count (no division a sample).
  auto am_pos = static_cast<int>(sample_count_ % kAmPeriod);
  while (count > 0) {
    const std::size_t n = std::min(count, kRun);
    for (std::size_t i = 0; i < n; ++i) {
      am[i] = (am_pos < kAmPeriod / 2 ? am_pos : kAmPeriod - am_pos) * kAmDepth / (kAmPeriod / 2);
      if (++am_pos == kAmPeriod) am_pos = 0;
      vib[i] = kVibratoSteps[((sample_count_ + i) / kVibratoStepLength) & 7];
    }
    std::fill_n(sum.begin(), n, 0);
    // The melodic channels that move, three at a time.
    std::array<Channel*, CHANNELS> moving;
    std::array<int, CHANNELS> masks;
    std::size_t count_moving = 0;
    for (int ch = 0; ch < melodic; ++ch) {
      if (Idle(ch_[ch])) continue;
      masks[count_moving] = channel_muted(ch) ? 0 : -1;
      moving[count_moving++] = &ch_[ch];
    }
    std::size_t k = 0;
    for (; k + 3 <= count_moving; k += 3)
      RunChannels<3>(&moving[k], &masks[k], am.data(), vib.data(), sum.data(), n);
    if (count_moving - k == 2) RunChannels<2>(&moving[k], &masks[k], am.data(), vib.data(), sum.data(), n);
    if (count_moving - k == 1) RunChannels<1>(&moving[k], &masks[k], am.data(), vib.data(), sum.data(), n);
    const bool rhythm = melodic < all, rhythm_heard = !channel_muted(kRhythmChannel);
    for (std::size_t i = 0; i < n; ++i) {
      if (rhythm) {
        const int v = RhythmSection(am[i], vib[i]);
        if (rhythm_heard) sum[i] += v;
      }
      const std::uint32_t bit = static_cast<std::uint32_t>(__builtin_parity(noise_ & kNoiseTaps));
      noise_ = (noise_ >> 1) | (bit << 22);
    }
    for (std::size_t i = 0; i < n; ++i)
      out[i].left = out[i].right = static_cast<float>(sum[i]) * kOutputScale;
    sample_count_ += static_cast<std::uint32_t>(n);
    out += n;
    count -= n;
  }
}

}  // namespace tamblor::emu
