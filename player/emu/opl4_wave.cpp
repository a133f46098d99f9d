#include "player/emu/opl4_wave.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tamblor::emu {
namespace {

// Registers.
constexpr int kRegMemoryControl = 0x02;
constexpr int kRegAddressHigh = 0x03;
constexpr int kRegAddressMid = 0x04;
constexpr int kRegAddressLow = 0x05;
constexpr int kRegMemoryData = 0x06;
constexpr int kRegFirstVoice = Opl4Wave::FIRST_VOICE_REGISTER;
constexpr int kRegFmMix = 0xF8;
constexpr int kRegWaveMix = 0xF9;

// The voice of each register (-1: none).
constexpr std::array<std::int8_t, 256> kVoiceOfRegister = [] {
  std::array<std::int8_t, 256> voice{};
  for (int reg = 0; reg < 256; ++reg) {
    voice[static_cast<std::size_t>(reg)] = static_cast<std::int8_t>(
        Opl4Wave::IsVoiceRegister(static_cast<std::uint8_t>(reg)) ? (reg - kRegFirstVoice) % Opl4Wave::VOICES
                                                                  : -1);
  }
  return voice;
}();

// The register groups of a voice, in address order.
enum Group {
  kTone,
  kFnumLow,
  kOctave,
  kLevel,
  kKey,
  kLfo,
  kAttackDecay,
  kDecayLevel,
  kReleaseRate,
  kTremolo
};

constexpr std::uint32_t kToneHeaderSize = 12;
constexpr int kTonesInFirstArea = 384;
constexpr int kHeaderAreaShift = 19;  // 512K

constexpr int kFnumOne = 1024;  // F-number 0 stands for 1.0
constexpr int kStepShift = 6;   // (1024 + F) << 6 is 16.16 fixed point at octave 0

// Envelope.
constexpr int kFastestRate = 63;
constexpr int kDampRate = 56;
constexpr int kReverbRate = 5;
constexpr int kReverbLevel = 192;       // 18 dB
constexpr int kDecayLevelStep = 32;     // 3 dB
constexpr int kLowestDecayLevel = 992;  // decay level 15: 93 dB
constexpr int kNoCorrection = 15;
// Increments over eight steps of a rate group for its rates 4k + 0 ... 4k + 3.
constexpr int kRatePattern[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
constexpr int kTopRatesStep = 16;

// A rate below 60 moves the envelope on the samples whose number has these bits clear.
std::uint32_t TickMask(int rate) {
  const int shift = 11 - (rate >> 2);
  return rate < 60 && shift > 0 ? (1u << shift) - 1 : 0;
}

// LFO: its frequency at 44.1 kHz per setting, as a phase step of a 2^32 cycle per sample.
constexpr double kLfoHz[8] = {0.168, 2.019, 3.196, 4.206, 5.215, 5.888, 6.224, 7.066};
constexpr std::uint32_t LfoStep(double hz) {
  return static_cast<std::uint32_t>(hz / 44100.0 * 4294967296.0);
}
constexpr std::uint32_t kLfoStep[8] = {LfoStep(kLfoHz[0]), LfoStep(kLfoHz[1]), LfoStep(kLfoHz[2]),
                                       LfoStep(kLfoHz[3]), LfoStep(kLfoHz[4]), LfoStep(kLfoHz[5]),
                                       LfoStep(kLfoHz[6]), LfoStep(kLfoHz[7])};
constexpr double kVibratoCents[8] = {0, 3.378, 5.065, 6.750, 10.114, 20.170, 40.108, 79.307};
// Tremolo depths 0, 1.781, 2.906, 3.656, 4.406, 5.906, 7.406, 11.91 dB in 0.09375 dB units.
constexpr int kTremoloUnits[8] = {0, 19, 31, 39, 47, 63, 79, 127};

constexpr double kUnitDb = 0.09375;
constexpr int kStepDb = 3;  // pan and mix level steps
constexpr int kMuteSteps = 7;
// Pan 0-15: 3 dB steps off the left and right side (7 = off).
constexpr int kPanLeftSteps[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 0, 0, 0, 0, 0, 0, 0};
constexpr int kPanRightSteps[16] = {0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 6, 5, 4, 3, 2, 1};

constexpr float kVoiceScale = 0.25f / 32768.0f;

int SignExtend4(int v) {
  return (v & 8) ? v - 16 : v;
}

}  // namespace

Opl4Wave::Opl4Wave() : ram_(static_cast<std::uint8_t*>(std::calloc(RAM_SIZE, 1))) {
  for (std::size_t i = 0; i < amplitude_.size(); ++i) {
    amplitude_[i] = i >= MAX_ATTENUATION ? 0.0f : static_cast<float>(std::pow(10.0, -kUnitDb * i / 20.0));
  }
  for (int depth = 0; depth < 8; ++depth) {
    for (int i = 0; i < 256; ++i) {
      const double position = (i - 127.5) / 127.5;
      vibrato_factor_[depth][i] = static_cast<float>(std::exp2(kVibratoCents[depth] * position / 1200.0));
    }
  }
  Reset();
}

void Opl4Wave::Reset() {
  voices_ = {};
  header_area_ = 0;
  memory_access_ = false;
  memory_address_ = 0;
  fm_mix_ = wave_mix_ = 0;
  envelope_clock_ = 0;
}

float Opl4Wave::MixGain(int steps) {
  return steps >= kMuteSteps ? 0.0f : static_cast<float>(std::pow(10.0, -kStepDb * steps / 20.0));
}

std::uint8_t Opl4Wave::ReadMemory(std::uint32_t address) const {
  address &= ADDRESS_MASK;
  return address < RAM_START || !ram_ ? 0 : ram_.get()[address - RAM_START];
}

std::uint8_t Opl4Wave::Read(std::uint32_t address) {
  if ((address & ADDRESS_MASK) < RAM_START) rom_used_ = true;
  return ReadMemory(address);
}

void Opl4Wave::Write(std::uint8_t reg, std::uint8_t data) {
  if (IsVoiceRegister(reg)) {
    const int index = reg - kRegFirstVoice;
    WriteVoice(voices_[index % VOICES], index / VOICES, data);
    return;
  }
  switch (reg) {
    case kRegMemoryControl:
      header_area_ = (data >> 2) & 7;
      memory_access_ = (data & 1) != 0;
      break;
    case kRegAddressHigh:
      memory_address_ = (memory_address_ & 0x00FFFF) | ((data & 0x3Fu) << 16);
      break;
    case kRegAddressMid:
      memory_address_ = (memory_address_ & 0x3F00FF) | (std::uint32_t{data} << 8);
      break;
    case kRegAddressLow:
      memory_address_ = (memory_address_ & 0x3FFF00) | data;
      break;
    case kRegMemoryData:
      if (!memory_access_) break;
      if (memory_address_ >= RAM_START && ram_) ram_.get()[memory_address_ - RAM_START] = data;
      memory_address_ = (memory_address_ + 1) & ADDRESS_MASK;
      break;
    case kRegFmMix:
      fm_mix_ = data;
      break;
    case kRegWaveMix:
      wave_mix_ = data;
      break;
    default:
      break;
  }
}

void Opl4Wave::WriteVoice(Voice& v, int group, std::uint8_t data) {
  switch (group) {
    case kTone:
      v.tone = (v.tone & 0x100) | data;
      LoadTone(v);
      break;
    case kFnumLow:
      v.fnum = (v.fnum & 0x380) | (data >> 1);
      v.tone = (v.tone & 0xFF) | ((data & 1) << 8);
      UpdateStep(v);
      break;
    case kOctave:
      v.octave = SignExtend4(data >> 4);
      v.reverb = (data & 0x08) != 0;
      v.fnum = (v.fnum & 0x07F) | ((data & 7) << 7);
      UpdateStep(v);
      break;
    case kLevel:
      v.total_level = data >> 1;
      v.level_direct = (data & 1) != 0;
      if (v.level_direct) v.level_now = 2 * v.total_level;
      break;
    case kKey: {
      const bool key = (data & 0x80) != 0;
      v.damp = (data & 0x40) != 0;
      v.lfo_reset = (data & 0x20) != 0;
      if (v.lfo_reset) v.lfo_phase = 0;
      const int pan = data & 0x0F;
      v.pan_left = MixGain(kPanLeftSteps[pan]);
      v.pan_right = MixGain(kPanRightSteps[pan]);
      if (key && !v.key) KeyOn(v);
      if (!key && v.key && v.envelope.phase != Phase::Off) v.envelope.phase = Phase::Release;
      if (v.damp && v.envelope.phase != Phase::Off) v.envelope.phase = Phase::Damp;
      v.key = key;
      break;
    }
    case kLfo:
      v.lfo = (data >> 3) & 7;
      v.vibrato = data & 7;
      break;
    case kAttackDecay:
      v.attack = data >> 4;
      v.decay1 = data & 0x0F;
      break;
    case kDecayLevel:
      v.decay_level = data >> 4;
      v.decay2 = data & 0x0F;
      break;
    case kReleaseRate:
      v.correction = data >> 4;
      v.release = data & 0x0F;
      break;
    case kTremolo:
      v.tremolo = data & 7;
      break;
    default:
      break;
  }
}

// The header's bytes 7-11 set the voice's registers as a write of them would.
void Opl4Wave::LoadTone(Voice& v) {
  const std::uint32_t header =
      v.tone < kTonesInFirstArea
          ? static_cast<std::uint32_t>(v.tone) * kToneHeaderSize
          : (static_cast<std::uint32_t>(header_area_) << kHeaderAreaShift) +
                static_cast<std::uint32_t>(v.tone - kTonesInFirstArea) * kToneHeaderSize;
  std::array<std::uint8_t, kToneHeaderSize> h{};
  bool in_rom = false;
  for (std::uint32_t i = 0; i < kToneHeaderSize; ++i) {
    in_rom = in_rom || ((header + i) & ADDRESS_MASK) < RAM_START;
    h[i] = ReadMemory(header + i);
  }
  v.in_rom = in_rom;
  if (in_rom) return;
  v.format = static_cast<Format>(h[0] >> 6);
  v.start = (static_cast<std::uint32_t>(h[0] & 0x3F) << 16) | (h[1] << 8) | h[2];
  v.loop = (h[3] << 8) | h[4];
  v.end = ~((h[5] << 8) | h[6]) & 0xFFFFu;
  v.in_rom = v.start < RAM_START;
  WriteVoice(v, kLfo, h[7]);
  WriteVoice(v, kAttackDecay, h[8]);
  WriteVoice(v, kDecayLevel, h[9]);
  WriteVoice(v, kReleaseRate, h[10]);
  WriteVoice(v, kTremolo, h[11]);
}

void Opl4Wave::KeyOn(Voice& v) {
  if (v.in_rom) {
    rom_used_ = true;
    v.envelope.phase = Phase::Off;
    return;
  }
  if (v.format == Format::Reserved) return;
  v.envelope = {Phase::Attack, MAX_ATTENUATION};
  v.position = v.fraction = 0;
  v.cached_position = UINT32_MAX;
}

void Opl4Wave::UpdateStep(Voice& v) {
  const std::uint32_t mantissa = static_cast<std::uint32_t>(kFnumOne + v.fnum) << kStepShift;
  v.step = v.octave >= 0 ? mantissa << v.octave : mantissa >> -v.octave;
}

int Opl4Wave::ActualRate(const Voice& v, int rate) const {
  if (rate == 0) return 0;
  if (rate == 15) return kFastestRate;
  if (v.correction == kNoCorrection) return 4 * rate;
  const int actual = 4 * rate + 2 * (v.octave + v.correction) + ((v.fnum >> 9) & 1);
  return std::clamp(actual, 0, kFastestRate);
}

int Opl4Wave::EnvelopeRate(const Voice& v, const Envelope& e) const {
  switch (e.phase) {
    case Phase::Attack:
      return ActualRate(v, v.attack);
    case Phase::Decay1:
      return ActualRate(v, v.decay1);
    case Phase::Decay2:
      return ActualRate(v, v.decay2);
    case Phase::Release:
      return ActualRate(v, v.reverb && e.attenuation >= kReverbLevel ? kReverbRate : v.release);
    case Phase::Damp:
      return kDampRate;
    case Phase::Off:
      break;
  }
  return 0;
}

inline void Opl4Wave::StepEnvelope(Envelope& e, int rate, int decay_level, std::uint32_t clock) {
  if (rate < 4) return;
  int increment = kTopRatesStep;
  if (rate < 60) {
    const int shift = 11 - (rate >> 2);
    const int* pattern = kRatePattern[rate & 3];
    if (shift > 0) {
      if ((clock & ((1u << shift) - 1)) != 0) return;
      increment = pattern[(clock >> shift) & 7];
    } else {
      increment = pattern[clock & 7] << -shift;
    }
  }
  if (increment == 0) return;
  if (e.phase == Phase::Attack) {
    // ~a is -(a + 1): the attenuation falls by a sixteenth of itself, at least one unit.
    e.attenuation = std::max(0, e.attenuation + ((~e.attenuation * increment) >> 4));
    if (e.attenuation == 0) e.phase = Phase::Decay1;
    return;
  }
  e.attenuation = std::min(MAX_ATTENUATION, e.attenuation + increment);
  if (e.phase == Phase::Decay1 && e.attenuation >= decay_level) e.phase = Phase::Decay2;
  if (e.attenuation >= MAX_ATTENUATION) e.phase = Phase::Off;
}

template <Opl4Wave::Format F>
int Opl4Wave::DecodeAs(const std::uint8_t* at, std::uint32_t index) {
  if constexpr (F == Format::Bits8) {
    return static_cast<std::int8_t>(at[index]) * 256;
  } else if constexpr (F == Format::Bits12) {
    // Without a branch (the pitch makes odd and even hard to foresee): the first of a pair is
    // byte 0 and the high half of byte 1, the second byte 2 and the low half of byte 1.
    const std::uint8_t* pair = at + (index >> 1) * 3;
    const std::uint32_t odd = index & 1;
    return static_cast<std::int16_t>((pair[2 * odd] << 8) | ((pair[1] << (4 * odd)) & 0xF0));
  } else if constexpr (F == Format::Bits16) {
    // High byte first: one 16-bit load, its bytes swapped on a little-endian host.
    std::uint16_t word;
    std::memcpy(&word, at + 2 * index, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
      word = static_cast<std::uint16_t>(word << 8 | word >> 8);
    return static_cast<std::int16_t>(word);
  } else {
    return 0;
  }
}

int Opl4Wave::Decode(Format format, const std::uint8_t* at, std::uint32_t index) {
  switch (format) {
    case Format::Bits8:
      return DecodeAs<Format::Bits8>(at, index);
    case Format::Bits12:
      return DecodeAs<Format::Bits12>(at, index);
    case Format::Bits16:
      return DecodeAs<Format::Bits16>(at, index);
    case Format::Reserved:
      break;
  }
  return 0;
}

// The bytes of one sample (a pair for 12-bit) read through the address lines, wrapping at 4 MB.
int Opl4Wave::SampleAt(const Voice& v, std::uint32_t index) {
  std::array<std::uint8_t, 3> bytes{};
  std::uint32_t first = v.start + index;
  std::uint32_t size = 1;
  if (v.format == Format::Bits16) {
    first = v.start + 2 * index;
    size = 2;
  } else if (v.format == Format::Bits12) {
    first = v.start + (index >> 1) * 3;
    size = 3;
  }
  for (std::uint32_t i = 0; i < size; ++i) bytes[i] = Read(first + i);
  return Decode(v.format, bytes.data(),
                v.format == Format::Bits8 ? 0 : index & (v.format == Format::Bits12 ? 1 : 0));
}

const std::uint8_t* Opl4Wave::DirectSamples(const Voice& v) const {
  const std::uint64_t count = std::uint64_t{v.end} + 1;
  const std::uint64_t bytes = v.format == Format::Bits16   ? 2 * count
                              : v.format == Format::Bits12 ? (count + 1) / 2 * 3
                                                           : count;
  if (!ram_ || v.start < RAM_START || v.start + bytes > ADDRESS_MASK + 1) return nullptr;
  return ram_.get() + (v.start - RAM_START);
}

template <Opl4Wave::Format F, bool kDirect>
inline void Opl4Wave::PlayRun(const Voice& v, const RunSetup& r, Playhead& h, Frame* out, std::size_t count) {
  std::uint32_t position = h.position, fraction = h.fraction;
  int now = h.now, next = h.next;
  for (std::size_t i = 0; i < count; ++i) {
    // Samples in the SRAM are read each time (cheaper than a branch that the pitch makes hard to
    // foresee); those read through the address lines only when the position moves.
    if constexpr (kDirect) {
      now = DecodeAs<F>(r.direct, position);
      next = DecodeAs<F>(r.direct, position >= r.end ? r.loop : position + 1);
    } else if (position != h.cached) {
      h.cached = position;
      now = SampleAt(v, position);
      next = SampleAt(v, position >= r.end ? r.loop : position + 1);
    }
    const int sample = now + static_cast<int>((static_cast<std::int64_t>(next - now) * fraction) >> 16);
    const float amplitude = static_cast<float>(sample) * r.gain;
    out[i].left += amplitude * r.pan_left;
    out[i].right += amplitude * r.pan_right;
    fraction += r.step;
    position += fraction >> 16;
    fraction &= 0xFFFF;
    if (position > r.end) position = r.loop + (position - r.end - 1) % r.loop_length;
  }
  h.position = position;
  h.fraction = fraction;
  h.now = now;
  h.next = next;
}

// Samples from one with the LFO at phase on whose LFO position (phase >> 22) stays that one.
std::size_t SamplesInLfoPosition(std::uint32_t phase, std::uint32_t step) {
  constexpr std::uint32_t kBelow = (1u << 22) - 1;
  return step == 0 ? SIZE_MAX : static_cast<std::size_t>((kBelow - (phase & kBelow)) / step) + 1;
}

// The voice plays in runs of samples with one gain and one step each: a run ends where the LFO
// moves on a position, the level moves toward its total level (every sample until it is there),
// or the envelope's rate steps (on its clocks).
template <Opl4Wave::Format F, bool kLfo, bool kHeld>
void Opl4Wave::RenderVoiceAs(Voice& v, Frame* out, std::size_t count, std::uint32_t first_clock) {
  RunSetup r;
  // A loop that starts past the end plays its last sample.
  r.end = v.end;
  r.loop = std::min(v.loop, r.end);
  r.loop_length = r.end + 1 - r.loop;
  r.direct = DirectSamples(v);
  const std::uint32_t lfo_step = v.lfo_reset ? 0 : kLfoStep[v.lfo];
  const int tremolo_units = kTremoloUnits[v.tremolo];
  const std::array<float, 256>& vibrato = vibrato_factor_[v.vibrato];
  const int target_level = 2 * v.total_level;
  const int decay_level = v.decay_level == 15 ? kLowestDecayLevel : v.decay_level * kDecayLevelStep;
  const bool heard = ((muted_voices_ >> (&v - voices_.data())) & 1u) == 0;
  r.pan_left = heard ? v.pan_left : 0.0f;
  r.pan_right = heard ? v.pan_right : 0.0f;
  // The voice's state in locals for the loop, stored back after it.
  Envelope envelope = v.envelope;
  Playhead h{v.position, v.fraction, v.cached_position, v.cached_now, v.cached_next};
  std::uint32_t lfo_phase = v.lfo_phase;
  int level = v.level_now;
  int rate = EnvelopeRate(v, envelope);
  std::uint32_t tick_mask = TickMask(rate);
  // The gain changes only with the attenuation, the step only with the vibrato's position.
  int gain_attenuation = -1;
  r.gain = 0;
  r.step = v.step;
  int lfo_position = -1, tremolo = 0;
  for (std::size_t i = 0; i < count;) {
    std::size_t run = count - i;
    if constexpr (kLfo) {
      // A triangle for the vibrato (-256 to 256) and a rising and falling ramp for the tremolo,
      // both read off the LFO's position in 1024 steps.
      const int quarter = static_cast<int>(lfo_phase >> 22);
      if (quarter != lfo_position) {
        lfo_position = quarter;
        const int triangle = quarter < 256 ? quarter : quarter < 768 ? 512 - quarter : quarter - 1024;
        r.step = static_cast<std::uint32_t>(static_cast<float>(v.step) *
                                            vibrato[std::min(255, (triangle + 256) >> 1)]);
        tremolo = (tremolo_units * (quarter < 512 ? quarter >> 1 : (1024 - quarter) >> 1)) >> 8;
      }
      run = std::min(run, SamplesInLfoPosition(lfo_phase, lfo_step));
    }
    const int attenuation = envelope.attenuation + 2 * level + tremolo;
    if (attenuation != gain_attenuation) {
      gain_attenuation = attenuation;
      r.gain =
          amplitude_[std::min<std::size_t>(static_cast<std::size_t>(attenuation), amplitude_.size() - 1)];
    }
    const std::uint32_t clock = first_clock + static_cast<std::uint32_t>(i);
    if constexpr (!kHeld) {
      if (level != target_level) {
        run = 1;
      } else if (rate >= 4) {
        run = std::min<std::size_t>(run, ((0u - clock) & tick_mask) + 1);  // up to the next clock
      }
    }
    r.direct ? PlayRun<F, true>(v, r, h, out + i, run) : PlayRun<F, false>(v, r, h, out + i, run);
    i += run;
    if constexpr (kLfo) lfo_phase += static_cast<std::uint32_t>(run) * lfo_step;
    if constexpr (kHeld) continue;
    if (level != target_level) level += level < target_level ? 1 : -1;
    const std::uint32_t last = clock + static_cast<std::uint32_t>(run - 1);
    if (rate >= 4 && (last & tick_mask) == 0) {
      const Phase phase = envelope.phase;
      StepEnvelope(envelope, rate, decay_level, last);
      if (envelope.phase == Phase::Off) break;
      if (envelope.phase != phase || (v.reverb && phase == Phase::Release)) {
        rate = EnvelopeRate(v, envelope);
        tick_mask = TickMask(rate);
      }
    }
  }
  v.envelope = envelope;
  v.position = h.position;
  v.fraction = h.fraction;
  v.lfo_phase = lfo_phase;
  v.cached_position = h.cached;
  v.cached_now = h.now;
  v.cached_next = h.next;
  v.level_now = level;
}

// A held note (an envelope at a level it keeps, its total level reached, no tremolo) keeps one
// gain for the whole pass: its loop leaves the envelope and level out.
template <Opl4Wave::Format F>
void Opl4Wave::RenderVoiceIn(Voice& v, Frame* out, std::size_t count, std::uint32_t clock) {
  const bool lfo = v.vibrato != 0 || v.tremolo != 0;
  const bool held = EnvelopeRate(v, v.envelope) < 4 && v.level_now == 2 * v.total_level && v.tremolo == 0;
  if (held) {
    lfo ? RenderVoiceAs<F, true, true>(v, out, count, clock)
        : RenderVoiceAs<F, false, true>(v, out, count, clock);
  } else {
    lfo ? RenderVoiceAs<F, true, false>(v, out, count, clock)
        : RenderVoiceAs<F, false, false>(v, out, count, clock);
  }
}

void Opl4Wave::RenderVoice(Voice& v, Frame* out, std::size_t count, std::uint32_t clock) {
  switch (v.format) {
    case Format::Bits8:
      return RenderVoiceIn<Format::Bits8>(v, out, count, clock);
    case Format::Bits12:
      return RenderVoiceIn<Format::Bits12>(v, out, count, clock);
    case Format::Bits16:
      return RenderVoiceIn<Format::Bits16>(v, out, count, clock);
    case Format::Reserved:
      break;
  }
}

void Opl4Wave::Generate(Frame* out, std::size_t count, std::span<const VoiceWrite> writes) {
  std::fill(out, out + count, Frame{});
  // Voice by voice, each sample's sum still adds the voices in their order.
  for (int n = 0; n < VOICES; ++n) {
    Voice& v = voices_[static_cast<std::size_t>(n)];
    std::size_t made = 0;
    const auto render_to = [&](std::size_t upto) {
      if (upto > made && v.envelope.phase != Phase::Off)
        RenderVoice(v, out + made, upto - made, envelope_clock_ + static_cast<std::uint32_t>(made));
      made = std::max(made, upto);
    };
    for (const VoiceWrite& w : writes) {
      const int index = w.reg - kRegFirstVoice;
      if (kVoiceOfRegister[w.reg] != n) continue;
      render_to(w.sample);
      WriteVoice(v, index / VOICES, w.data);
    }
    render_to(count);
  }
  envelope_clock_ += static_cast<std::uint32_t>(count);
  const float left = MixGain(wave_mix_ & 7) * kVoiceScale;
  const float right = MixGain((wave_mix_ >> 3) & 7) * kVoiceScale;
  for (std::size_t i = 0; i < count; ++i) {
    out[i].left *= left;
    out[i].right *= right;
  }
}

}  // namespace tamblor::emu
