#include "bench/render_songs.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <tuple>

#include "format/byte_order.h"
#include "format/chip_table.h"
#include "format/vgm_chips.h"
#include "format/vgm_format.h"

namespace tamblor::bench {
namespace {

namespace vgm = format::vgm;
using format::ChipType;

constexpr std::uint32_t kVersion = 0x171;
constexpr std::size_t kHeaderSize = 0x100;
constexpr std::uint32_t kFrameSamples = vgm::kWait735Samples;  // 60 frames a second
constexpr int kFramesPerStep = 8;                              // a sixteenth note at 112 bpm
constexpr int kStepsPerBar = 16;

// The VGM file as it is written: header, commands, waits.
class SongWriter {
 public:
  SongWriter() : bytes_(kHeaderSize, 0) {
    std::copy(vgm::kIdent.begin(), vgm::kIdent.end(), bytes_.begin());
    format::WriteU32(bytes_.data() + vgm::kVersionOffset, kVersion);
    format::WriteU32(bytes_.data() + vgm::kDataOffset, kHeaderSize - vgm::kDataOffset);
  }
  void Clock(ChipType type, std::uint32_t clock) {
    format::WriteU32(bytes_.data() + format::VgmClockField(type), clock);
  }
  void Put(std::initializer_list<std::uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes); }
  void Put32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  void Wait(std::uint32_t samples) {
    samples_ += samples;
    while (samples > 0) {
      const std::uint32_t n = std::min<std::uint32_t>(samples, vgm::kMaxWaitN);
      if (n <= vgm::kWaitShortMax) {
        bytes_.push_back(static_cast<std::uint8_t>(vgm::kWaitShortFirst + n - 1));
      } else if (n == kFrameSamples) {
        bytes_.push_back(vgm::kWait735Command);
      } else {
        Put({vgm::kWaitNCommand, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
      }
      samples -= n;
    }
  }
  // A DAC byte from the data bank to the YM2612, then a wait of n samples (0 to 15).
  void DacByteAndWait(std::uint32_t n) {
    samples_ += n;
    bytes_.push_back(static_cast<std::uint8_t>(vgm::kWaitDacFirst + n));
  }
  std::uint64_t samples() const { return samples_; }
  std::vector<std::uint8_t> Finish() {
    bytes_.push_back(vgm::kEndOfDataCommand);
    format::WriteU32(bytes_.data() + vgm::kEofOffset,
                     static_cast<std::uint32_t>(bytes_.size() - vgm::kEofOffset));
    format::WriteU32(bytes_.data() + vgm::kTotalSamplesOffset, static_cast<std::uint32_t>(samples_));
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t samples_ = 0;
};

// A chip's register writes as the command with the register and the value.
auto RegisterWrites(SongWriter& out, std::uint8_t command) {
  return [&out, command](int reg, int value) {
    out.Put({command, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value)});
  };
}

// The music: four chords of a bar each; channel c plays a tone of the chord an octave apart from
// its neighbours, resting one step in four.
constexpr std::array<std::array<int, 4>, 4> kChords{
    {{48, 55, 60, 64}, {45, 52, 57, 60}, {41, 48, 53, 57}, {43, 50, 55, 59}}};
int NoteOf(int channel, int step) {
  if ((step + channel) % 4 == 3) return -1;
  const auto& chord = kChords[static_cast<std::size_t>(step / kStepsPerBar) % kChords.size()];
  return chord[static_cast<std::size_t>(channel + step) % chord.size()] + 12 * (channel % 3) - 12;
}
double Hz(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}
int Frames(double seconds) {
  return static_cast<int>(seconds * vgm::kSampleRate / kFrameSamples);
}
// The song's frames, each made by frame(n) and followed by a frame's wait, then the file.
template <typename MakeFrame>
std::vector<std::uint8_t> PlayFrames(SongWriter& out, double seconds, MakeFrame frame) {
  for (int n = 0; n < Frames(seconds); ++n) {
    frame(n);
    out.Wait(kFrameSamples);
  }
  return out.Finish();
}
// A level that falls by one step each frame since the note began (a software envelope).
int Decay(int frame, int top, int floor) {
  return std::min(floor, top + frame % kFramesPerStep);
}
// A vibrato offset of a few units, by frame.
int Vibrato(int frame) {
  return static_cast<int>(std::lround(3.0 * std::sin(frame * 0.6)));
}

// Block and F-number of a frequency for an OPN or OPLL-style phase counter of `bits` bits at
// `rate` samples a second: f = fnum × rate × 2^(block - 1) / 2^bits.
std::pair<int, int> BlockAndFnum(double hz, double rate, int bits, int fnum_limit) {
  for (int block = 0; block < 8; ++block) {
    const double fnum = hz * std::ldexp(1.0, bits) / rate / std::ldexp(1.0, block - 1);
    if (fnum < fnum_limit) return {block, static_cast<int>(fnum)};
  }
  return {7, fnum_limit - 1};
}

// ---- the SSG part of the OPN chips and the AY8910 -------------------------------------------

// Three tones, a noise on channel C every other step, channel B on the hardware envelope.
class SsgPart {
 public:
  // write(reg, value); tone periods count at clock / divider.
  template <typename Write>
  static void Setup(Write write) {
    write(7, 0x18);   // tones on A, B, C; noise on C
    write(6, 0x06);   // noise period
    write(11, 0x00);  // envelope period
    write(12, 0x08);
  }
  template <typename Write>
  static void Frame(Write write, int frame, double tone_clock) {
    const int step = frame / kFramesPerStep;
    if (frame % kFramesPerStep == 0) {
      for (int ch = 0; ch < 3; ++ch) {
        const int note = NoteOf(ch + 1, step);
        if (note < 0) continue;
        const int period = std::clamp(static_cast<int>(tone_clock / Hz(note + 12)), 1, 0xFFF);
        write(2 * ch, period & 0xFF);
        write(2 * ch + 1, period >> 8);
      }
      if (step % 2 == 0) write(13, 0x0E);
    }
    write(8, 15 - Decay(frame, 0, 15));
    write(9, step % 2 == 0 ? 0x10 : 12 - Decay(frame, 0, 12));
    write(10, 14 - Decay(frame, 0, 14));
  }
};

// ---- the OPN family ---------------------------------------------------------------------------

struct OpnFamily {
  ChipType type;
  std::uint32_t clock;
  std::uint8_t port0_command;
  std::uint8_t port1_command;  // 0: one port
  double fm_rate;              // FM samples a second
  int channels;                // FM channels sounding
  double ssg_tone_clock;       // 0: no SSG part; else the SSG's tone counter rate
};

class OpnSong {
 public:
  OpnSong(const OpnFamily& family, SongWriter& out) : f_(family), out_(out) {}

  void Write(int port, int reg, int value) {
    out_.Put({port == 0 ? f_.port0_command : f_.port1_command, static_cast<std::uint8_t>(reg),
              static_cast<std::uint8_t>(value)});
  }
  // The instrument of each channel: its algorithm by channel, every operator with its own rates.
  void Setup() {
    Write(0, 0x22, 0x0B);  // LFO on
    if (f_.type == format::chip::YM2608) Write(0, 0x29, 0x80);
    for (int ch = 0; ch < f_.channels; ++ch) {
      const int port = ch / 3, c = ch % 3;
      for (int op = 0; op < 4; ++op) {
        const int slot = 4 * op + c;
        Write(port, 0x30 + slot, 0x01 + (op + ch) % 4);
        Write(port, 0x40 + slot, op == 3 ? 0x08 : 0x18 + 4 * op);
        Write(port, 0x50 + slot, 0x1C + op);
        Write(port, 0x60 + slot, 0x08 + op);
        Write(port, 0x70 + slot, 0x04);
        Write(port, 0x80 + slot, 0x27);
      }
      Write(port, 0xB0 + c, (ch % 8) | 0x28);
      Write(port, 0xB4 + c, 0xC0 | (ch % 2 ? 0x12 : 0x00));
    }
  }
  void Frame(int frame) {
    const int step = frame / kFramesPerStep;
    for (int ch = 0; ch < f_.channels; ++ch) {
      const int port = ch / 3, c = ch % 3, key = (port << 2) | c;
      const int note = NoteOf(ch, step);
      if (frame % kFramesPerStep == 0) {
        Write(0, 0x28, key);
        if (note >= 0) {
          Pitch(port, c, note, 0);
          Write(0, 0x28, 0xF0 | key);
        }
      } else if (ch == 1 && note >= 0) {
        Pitch(port, c, note, Vibrato(frame));
      }
      Write(port, 0x4C + c, Decay(frame, 0x08, 0x7F));  // operator 4: a carrier in every algorithm
    }
  }

 private:
  void Pitch(int port, int c, int note, int offset) {
    const auto [block, fnum] = BlockAndFnum(Hz(note), f_.fm_rate, 20, 0x800);
    const int n = std::clamp(fnum + offset, 0, 0x7FF);
    Write(port, 0xA4 + c, block << 3 | n >> 8);
    Write(port, 0xA0 + c, n & 0xFF);
  }
  const OpnFamily& f_;
  SongWriter& out_;
};

std::vector<std::uint8_t> OpnWithSsgSong(const OpnFamily& family, double seconds) {
  SongWriter out;
  out.Clock(family.type, family.clock);
  OpnSong song(family, out);
  song.Setup();
  const auto ssg = [&](int reg, int value) { song.Write(0, reg, value); };
  SsgPart::Setup(ssg);
  return PlayFrames(out, seconds, [&](int frame) {
    song.Frame(frame);
    SsgPart::Frame(ssg, frame, family.ssg_tone_clock);
  });
}

// YM2203 at 3.9936 MHz: three FM channels at clock / 72, SSG tones at clock / (64 × period).
std::vector<std::uint8_t> Ym2203Song(double seconds) {
  return OpnWithSsgSong({format::chip::YM2203, 3993600, 0x55, 0, 3993600 / 72.0, 3, 3993600 / 64.0}, seconds);
}
// YM2608 at 7.9872 MHz: six FM channels at clock / 144, SSG tones at clock / (128 × period), and
// the ADPCM unit playing a drum from its RAM each beat.
std::vector<std::uint8_t> Ym2608Song(double seconds);
// YM2610B at 8 MHz: six FM channels, the SSG.
std::vector<std::uint8_t> Ym2610bSong(double seconds) {
  return OpnWithSsgSong(
      {format::chip::YM2610, 8000000 | vgm::kVariantBit, 0x58, 0x59, 8000000 / 144.0, 6, 8000000 / 128.0},
      seconds);
}

// A drum sound of 8-bit unsigned samples: a falling sine (kick) or a noise (snare), decaying.
std::vector<std::uint8_t> Drum(bool kick, int samples, double rate) {
  std::vector<std::uint8_t> pcm(static_cast<std::size_t>(samples));
  std::uint32_t noise = 0x1234567;
  double phase = 0;
  for (int i = 0; i < samples; ++i) {
    const double t = i / rate, envelope = std::exp(-t * (kick ? 12.0 : 20.0));
    noise = noise * 1664525u + 1013904223u;
    phase += 2 * 3.14159265358979 * (kick ? 50.0 + 120.0 * std::exp(-t * 30.0) : 0) / rate;
    const double x = kick ? std::sin(phase) : static_cast<double>(noise >> 8) / (1 << 23) - 1.0;
    pcm[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(127.5 + 120.0 * envelope * x));
  }
  return pcm;
}

std::vector<std::uint8_t> Ym2608Song(double seconds) {
  const OpnFamily family{format::chip::YM2608, 7987200, 0x56, 0x57, 7987200 / 144.0, 6, 7987200 / 128.0};
  SongWriter out;
  out.Clock(family.type, family.clock);
  // 4-bit ADPCM of a noise burst: the unit's RAM in x8 mode from address 0.
  std::vector<std::uint8_t> adpcm(0x4000);
  for (std::size_t i = 0; i < adpcm.size(); ++i)
    adpcm[i] = static_cast<std::uint8_t>((i * 73 + (i >> 5)) ^ 0x5A);
  out.Put({vgm::kDataBlockCommand, 0x66, 0x81});
  out.Put32(static_cast<std::uint32_t>(adpcm.size() + 8));
  out.Put32(0x40000);
  out.Put32(0);
  for (std::uint8_t b : adpcm) out.Put({b});
  OpnSong song(family, out);
  song.Setup();
  const auto ssg = [&](int reg, int value) { song.Write(0, reg, value); };
  SsgPart::Setup(ssg);
  for (auto [reg, value] : {std::pair{0x01, 0xC2},
                            {0x02, 0x00},
                            {0x03, 0x00},
                            {0x04, 0xFF},
                            {0x05, 0x01},
                            {0x09, 0x00},
                            {0x0A, 0x30},
                            {0x0B, 0xC0}}) {
    song.Write(1, reg, value);
  }
  return PlayFrames(out, seconds, [&](int frame) {
    song.Frame(frame);
    SsgPart::Frame(ssg, frame, family.ssg_tone_clock);
    if (frame % (4 * kFramesPerStep) == 0) {
      song.Write(1, 0x00, 0x01);
      song.Write(1, 0x00, 0xA0);  // start from the RAM
    }
  });
}

// YM2612 at 7.67 MHz: five FM channels, the sixth as the DAC.
std::vector<std::uint8_t> Ym2612Song(double seconds) {
  constexpr double kSlowDac = 8000, kFastDac = 16000;
  const OpnFamily family{format::chip::YM2612, 7670453, 0x52, 0x53, 7670453 / 144.0, 5, 0};
  SongWriter out;
  out.Clock(family.type, family.clock);
  // The data bank: a kick and a snare at 8 kHz, then the same at 16 kHz for the stream.
  std::vector<std::uint8_t> bank;
  std::array<std::uint32_t, 4> offsets{}, lengths{};
  for (int i = 0; i < 4; ++i) {
    const auto pcm = Drum(i % 2 == 0, 2400 * (i < 2 ? 1 : 2), i < 2 ? kSlowDac : kFastDac);
    offsets[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(bank.size());
    lengths[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(pcm.size());
    bank.insert(bank.end(), pcm.begin(), pcm.end());
  }
  out.Put({vgm::kDataBlockCommand, 0x66, 0x00});
  out.Put32(static_cast<std::uint32_t>(bank.size()));
  for (std::uint8_t b : bank) out.Put({b});
  // Stream 0 to the YM2612's port 0 register 2A from bank 0, one byte a step, at 16 kHz.
  out.Put({0x90, 0x00, 0x02, 0x00, 0x2A});
  out.Put({0x91, 0x00, 0x00, 0x01, 0x00});
  out.Put({0x92, 0x00});
  out.Put32(static_cast<std::uint32_t>(kFastDac));
  OpnSong song(family, out);
  song.Setup();
  song.Write(0, 0x2B, 0x80);  // the DAC replaces channel 6
  song.Write(1, 0xB6, 0xC0);
  std::uint64_t dac_start = 0, dac_bytes = 0, dac_done = 0;
  for (int frame = 0; frame < Frames(seconds); ++frame) {
    song.Frame(frame);
    const int step = frame / kFramesPerStep;
    const bool beat = frame % (4 * kFramesPerStep) == 0, slow_bar = (step / kStepsPerBar) % 2 == 0;
    const auto drum = static_cast<std::size_t>((step / 4) % 2 + (slow_bar ? 0 : 2));
    if (beat && slow_bar) {
      out.Put({vgm::kPcmSeekCommand});
      out.Put32(offsets[drum]);
      dac_start = out.samples(), dac_bytes = lengths[drum], dac_done = 0;
    } else if (beat) {
      dac_bytes = dac_done = 0;
      out.Put({0x93, 0x00});
      out.Put32(offsets[drum]);
      out.Put({0x01});
      out.Put32(lengths[drum]);
    }
    const std::uint64_t frame_end = static_cast<std::uint64_t>(frame + 1) * kFrameSamples;
    while (out.samples() < frame_end) {
      const auto due = [&](std::uint64_t k) {
        return dac_start + static_cast<std::uint64_t>(static_cast<double>(k) * vgm::kSampleRate / kSlowDac);
      };
      if (dac_done < dac_bytes && due(dac_done) <= out.samples()) {
        ++dac_done;
        out.DacByteAndWait(static_cast<std::uint32_t>(std::min(due(dac_done), frame_end) - out.samples()));
      } else {
        const std::uint64_t next = dac_done < dac_bytes ? std::min(due(dac_done), frame_end) : frame_end;
        out.Wait(static_cast<std::uint32_t>(next - out.samples()));
      }
    }
  }
  return out.Finish();
}

// ---- YM2151 -------------------------------------------------------------------------------------

// YM2151 at 3.58 MHz: eight channels, the LFO on pitch and level, channel 8's noise as a hi-hat.
std::vector<std::uint8_t> Ym2151Song(double seconds) {
  SongWriter out;
  out.Clock(format::chip::YM2151, 3579545);
  const auto write = RegisterWrites(out, 0x54);
  for (auto [reg, value] : {std::pair{0x18, 0xC2}, {0x19, 0x20}, {0x19, 0x88}, {0x1B, 0x02}})
    write(reg, value);
  for (int ch = 0; ch < 8; ++ch) {
    for (int op = 0; op < 4; ++op) {
      const int slot = 8 * op + ch;
      write(0x40 + slot, 0x01 + (op + ch) % 4);
      write(0x60 + slot, op == 3 ? 0x08 : 0x18 + 4 * op);
      write(0x80 + slot, 0x1C + op);
      write(0xA0 + slot, 0x08 + op);
      write(0xC0 + slot, 0x04);
      write(0xE0 + slot, 0x27);
    }
    write(0x20 + ch, 0xC0 | 0x28 | (ch % 8));
    write(0x38 + ch, ch % 2 ? 0x21 : 0x00);
  }
  constexpr std::array<int, 12> kNoteCodes{0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};  // C# first
  return PlayFrames(out, seconds, [&](int frame) {
    const int step = frame / kFramesPerStep;
    for (int ch = 0; ch < 8; ++ch) {
      const int note = ch == 7 ? 60 : NoteOf(ch, step);
      if (frame % kFramesPerStep == 0) {
        write(0x08, ch);
        if (ch == 7) write(0x0F, step % 2 ? 0x00 : 0x80 | 0x1A);
        if (note >= 0) {
          const int semitones = note - 61;  // C#4 is key code 4:0
          const int octave = std::clamp(4 + (semitones >= 0 ? semitones / 12 : (semitones - 11) / 12), 0, 7);
          write(0x28 + ch, octave << 4 | kNoteCodes[static_cast<std::size_t>(((semitones % 12) + 12) % 12)]);
          write(0x08, 0x78 | ch);
        }
      } else if (ch == 1) {
        write(0x30 + ch, (Vibrato(frame) & 0x3F) << 2);
      }
      write(0x78 + ch, Decay(frame, 0x08, 0x7F));  // C2: a carrier in every connection
    }
  });
}

// ---- the PSGs and the YM2413 ----------------------------------------------------------------------

// AY8910 at 1.79 MHz: three tones, noise, the envelope.
std::vector<std::uint8_t> Ay8910Song(double seconds) {
  constexpr std::uint32_t kClock = 1789772;
  SongWriter out;
  out.Clock(format::chip::AY8910, kClock);
  const auto write = RegisterWrites(out, 0xA0);
  SsgPart::Setup(write);
  return PlayFrames(out, seconds, [&](int frame) { SsgPart::Frame(write, frame, kClock / 16.0); });
}

// SN76489 at 3.58 MHz: three tones and the noise, their attenuations each frame.
std::vector<std::uint8_t> Sn76489Song(double seconds) {
  constexpr std::uint32_t kClock = 3579545;
  SongWriter out;
  out.Clock(format::chip::S76489, kClock);
  const auto write = [&](int byte) { out.Put({0x50, static_cast<std::uint8_t>(byte)}); };
  return PlayFrames(out, seconds, [&](int frame) {
    const int step = frame / kFramesPerStep;
    if (frame % kFramesPerStep == 0) {
      for (int ch = 0; ch < 3; ++ch) {
        const int note = NoteOf(ch + 1, step);
        if (note < 0) continue;
        const int period = std::clamp(static_cast<int>(kClock / 32.0 / Hz(note)), 1, 0x3FF);
        write(0x80 | ch << 5 | (period & 0x0F));
        write(period >> 4);
      }
      if (step % 2 == 0) write(0xE4);  // white noise, the fastest rate
    }
    for (int ch = 0; ch < 4; ++ch) write(0x90 | ch << 5 | Decay(frame, 2 * (ch % 2), 15));
  });
}

// YM2413 at 3.58 MHz: nine channels of the built-in instruments, their volumes each frame.
std::vector<std::uint8_t> Ym2413Song(double seconds) {
  constexpr std::uint32_t kClock = 3579545;
  SongWriter out;
  out.Clock(format::chip::YM2413, kClock);
  const auto write = RegisterWrites(out, 0x51);
  return PlayFrames(out, seconds, [&](int frame) {
    const int step = frame / kFramesPerStep;
    for (int ch = 0; ch < 9; ++ch) {
      const int instrument = 1 + (ch * 5) % 15;
      const int note = NoteOf(ch, step);
      if (frame % kFramesPerStep == 0) {
        write(0x20 + ch, 0x00);
        if (note >= 0) {
          const auto [block, fnum] = BlockAndFnum(Hz(note), kClock / 72.0, 19, 0x200);
          write(0x10 + ch, fnum & 0xFF);
          write(0x20 + ch, 0x10 | block << 1 | fnum >> 8);
        }
      }
      write(0x30 + ch, instrument << 4 | Decay(frame, 0, 15));
    }
  });
}

// ---- YMF278B ------------------------------------------------------------------------------------

// The YMF278B's wave part: a sample of each format in its SRAM, loaded at the start through a
// data block with the headers of tones 384-386 (header area 4: the SRAM's first bytes).
struct WaveTone {
  int format;                             // 0 8-bit, 1 12-bit, 2 16-bit
  int length, loop;                       // in samples; the loop runs from loop to the end
  int period;                             // samples in one cycle of the tone
  std::array<std::uint8_t, 5> registers;  // 80 LFO and vibrato, 98, B0, C8, E0 tremolo
};
constexpr std::array<WaveTone, 3> kWaveTones{{
    {0, 1024, 512, 64, {0x1A, 0xE4, 0x32, 0x07, 0x00}},   // vibrato
    {1, 2048, 1024, 64, {0x20, 0xD3, 0x42, 0x06, 0x02}},  // tremolo
    {2, 2048, 512, 128, {0x00, 0xF5, 0x21, 0x05, 0x00}},
}};
constexpr std::uint32_t kWaveRamBase = 0x200000;
constexpr int kFirstRamTone = 384;
constexpr std::uint32_t kWaveSamplesAt = 0x40;  // after the headers

// Sample i of a tone: a few harmonics of its period, with a noise burst before the loop.
int WaveSample(const WaveTone& t, int i, std::uint32_t& noise) {
  const double x = 2 * 3.14159265358979 * i / t.period;
  noise = noise * 1664525u + 1013904223u;
  const double attack = i < t.loop ? 0.3 * (1.0 - static_cast<double>(i) / t.loop) : 0.0;
  const double v = 0.6 * std::sin(x) + 0.25 * std::sin(2 * x + 1) + 0.1 * std::sin(5 * x) +
                   attack * (static_cast<double>(noise >> 8) / (1 << 23) - 1.0);
  return static_cast<int>(std::lround(v * 32000));
}

// The RAM image: the headers, then the samples, each in its format (16-bit high byte first,
// 12-bit two samples in three bytes).
std::vector<std::uint8_t> WaveRamImage() {
  std::vector<std::uint8_t> image(kWaveSamplesAt, 0);
  std::uint32_t noise = 0x2468ACE;
  for (std::size_t n = 0; n < kWaveTones.size(); ++n) {
    const WaveTone& t = kWaveTones[n];
    const std::uint32_t start = kWaveRamBase + static_cast<std::uint32_t>(image.size());
    const auto end = static_cast<std::uint32_t>(~(t.length - 1) & 0xFFFF);
    const std::array<std::uint8_t, 7> header{static_cast<std::uint8_t>(t.format << 6 | start >> 16),
                                             static_cast<std::uint8_t>(start >> 8),
                                             static_cast<std::uint8_t>(start),
                                             static_cast<std::uint8_t>(t.loop >> 8),
                                             static_cast<std::uint8_t>(t.loop),
                                             static_cast<std::uint8_t>(end >> 8),
                                             static_cast<std::uint8_t>(end)};
    std::copy(header.begin(), header.end(), image.begin() + static_cast<std::ptrdiff_t>(12 * n));
    std::copy(t.registers.begin(), t.registers.end(),
              image.begin() + static_cast<std::ptrdiff_t>(12 * n + 7));
    for (int i = 0; i < t.length; ++i) {
      const int v = WaveSample(t, i, noise);
      if (t.format == 0) {
        image.push_back(static_cast<std::uint8_t>(v >> 8));
      } else if (t.format == 2) {
        image.push_back(static_cast<std::uint8_t>(v >> 8));
        image.push_back(static_cast<std::uint8_t>(v));
      } else if (i % 2 == 0) {
        const int second = WaveSample(t, i + 1, noise);
        image.push_back(static_cast<std::uint8_t>(v >> 8));
        image.push_back(static_cast<std::uint8_t>((v & 0xF0) | (second >> 4 & 0x0F)));
        image.push_back(static_cast<std::uint8_t>(second >> 8));
        ++i;
      }
    }
  }
  return image;
}

// Octave (-8 to 7) and F-number of a voice stepping `step` samples per output sample:
// step = 2^octave × (1024 + F) / 1024.
std::pair<int, int> WaveOctaveAndFnum(double step) {
  const int octave = std::clamp(static_cast<int>(std::floor(std::log2(step))), -8, 7);
  const int fnum = static_cast<int>(std::lround((step / std::ldexp(1.0, octave) - 1.0) * 1024));
  return {octave, std::clamp(fnum, 0, 1023)};
}

// YMF278B at 33.8688 MHz: the 24 wave voices, a note each step on each (its tone chosen again,
// pitch, key on), and each frame their levels and on the odd voices a vibrato of the F-number;
// four OPL3 channels of the FM part under them.
std::vector<std::uint8_t> Ymf278bSong(double seconds) {
  constexpr std::uint32_t kClock = 33868800;
  constexpr int kVoices = 24, kFmChannels = 4;
  constexpr std::array<int, 6> kPans{0, 3, 13, 0, 5, 11};
  constexpr std::array<int, 4> kFmOperators{0, 1, 2, 8};  // the modulator; the carrier is 3 on
  SongWriter out;
  out.Clock(format::chip::YMF278, kClock);
  const auto write = [&](int port, int reg, int value) {
    out.Put({0xD0, static_cast<std::uint8_t>(port), static_cast<std::uint8_t>(reg),
             static_cast<std::uint8_t>(value)});
  };
  const auto wave = [&](int reg, int value) { write(2, reg, value); };
  write(1, 0x05, 0x03);  // NEW and NEW2: OPL3 mode, the wave registers answer
  wave(0x02, 0x10);      // tone headers 384-511 at 0x200000
  const std::vector<std::uint8_t> image = WaveRamImage();
  out.Put({vgm::kDataBlockCommand, 0x66, 0x87});
  out.Put32(static_cast<std::uint32_t>(image.size() + 8));
  out.Put32(kWaveRamBase);
  out.Put32(0);
  for (std::uint8_t b : image) out.Put({b});
  for (int ch = 0; ch < kFmChannels; ++ch) {
    const int op = kFmOperators[static_cast<std::size_t>(ch)];
    for (auto [reg, modulator, carrier] : {std::tuple{0x20, 0x21, ch == 1 ? 0x61 : 0x21},
                                           {0x40, 0x18, 0x08},
                                           {0x60, 0xF4, 0xF3},
                                           {0x80, 0x45, 0x46},
                                           {0xE0, ch % 2, 0}}) {
      write(0, reg + op, modulator);
      write(0, reg + op + 3, carrier);
    }
    write(0, 0xC0 + ch, 0x30 | 0x06);  // both sides, feedback 3, FM
  }
  const auto wave_pitch = [&](int v, int note, int offset) {
    const WaveTone& t = kWaveTones[static_cast<std::size_t>(v % 3)];
    const auto [octave, fnum] = WaveOctaveAndFnum(Hz(note) * t.period / 44100.0);
    const int f = std::clamp(fnum + offset, 0, 1023);
    wave(0x20 + v, (f & 0x7F) << 1 | 1);  // tone number bit 8
    wave(0x38 + v, (octave & 0x0F) << 4 | f >> 7);
  };
  return PlayFrames(out, seconds, [&](int frame) {
    const int step = frame / kFramesPerStep;
    const bool step_start = frame % kFramesPerStep == 0;
    for (int v = 0; v < kVoices; ++v) {
      const int chord_note = NoteOf(v, step), note = chord_note + 12;
      const int pan = kPans[static_cast<std::size_t>(v) % kPans.size()];
      if (step_start) {
        wave(0x68 + v, pan);  // key off
        if (chord_note >= 0) {
          wave_pitch(v, note, 0);
          wave(0x08 + v, (kFirstRamTone + v % 3) & 0xFF);
          wave(0x68 + v, 0x80 | pan);
        }
      } else if (v % 2 == 1 && chord_note >= 0) {
        wave_pitch(v, note, Vibrato(frame));
      }
      wave(0x50 + v, Decay(frame, 0x10 + v, 0x7F) << 1);
    }
    for (int ch = 0; ch < kFmChannels; ++ch) {
      const int note = NoteOf(ch, step);
      if (step_start) {
        write(0, 0xB0 + ch, 0x00);
        if (note >= 0) {
          const auto [block, fnum] = BlockAndFnum(Hz(note), kClock / 684.0, 19, 0x400);
          write(0, 0xA0 + ch, fnum & 0xFF);
          write(0, 0xB0 + ch, 0x20 | block << 2 | fnum >> 8);
        }
      }
      write(0, 0x40 + kFmOperators[static_cast<std::size_t>(ch)] + 3, Decay(frame, 0x08, 0x3F));
    }
  });
}

// ---- POKEY --------------------------------------------------------------------------------------

// POKEY at 1.79 MHz: a bass on channels 1 and 2 joined (counted at 1.79 MHz), tones on 3 and 4 at
// the 64 kHz base clock, channel 4 a poly17 noise every other step; the volumes each frame.
std::vector<std::uint8_t> PokeySong(double seconds) {
  constexpr std::uint32_t kClock = 1789772;
  constexpr double kBaseClock = kClock / 28.0;
  SongWriter out;
  out.Clock(format::chip::APOKEY, kClock);
  const auto write = RegisterWrites(out, 0xBB);
  write(0x0F, 0x03);  // SKCTL: the polynomial counters run
  write(0x08, 0x50);  // AUDCTL: channel 1 at 1.79 MHz, 1 and 2 joined
  write(0x01, 0x00);
  return PlayFrames(out, seconds, [&](int frame) {
    const int step = frame / kFramesPerStep;
    const bool noise = step % 2 == 0;
    if (frame % kFramesPerStep == 0) {
      const int bass = NoteOf(0, step);
      if (bass >= 0) {
        const int period = std::clamp(static_cast<int>(kClock / (2 * Hz(bass))) - 7, 0, 0xFFFF);
        write(0x00, period & 0xFF);
        write(0x02, period >> 8);
      }
      for (int ch = 2; ch < 4; ++ch) {
        const int note = NoteOf(ch, step);
        if (note >= 0)
          write(2 * ch, std::clamp(static_cast<int>(kBaseClock / (2 * Hz(note + 12))) - 1, 0, 255));
      }
    }
    write(0x03, 0xA0 | (15 - Decay(frame, 0, 15)));
    write(0x05, 0xA0 | (12 - Decay(frame, 0, 12)));
    write(0x07, (noise ? 0x80 : 0xA0) | (10 - Decay(frame, 0, 10)));
  });
}

// ---- the OPL family ------------------------------------------------------------------------------

struct OplFamily {
  ChipType type;
  std::uint32_t clock;
  int banks;  // 1: nine channels; 2: the OPL3's eighteen
  // write(bank, reg, value) as the family's VGM command gives it.
  void (*write)(SongWriter& out, int bank, int reg, int value);
};

constexpr std::uint32_t kOplStepSamples = vgm::kSampleRate / 2;  // a new note each half second

// Every channel of an OPL chip busy: on each channel a new note every half second, half of them
// with the deep vibrato and AM, a third additive, all with feedback; before(out, write) adds
// what the chip plays beside them.
template <typename Before>
std::vector<std::uint8_t> OplSong(const OplFamily& f, double seconds, Before before) {
  SongWriter out;
  out.Clock(f.type, f.clock);
  const auto write = [&](int bank, int reg, int value) { f.write(out, bank, reg, value); };
  if (f.banks == 2) write(1, 0x05, 0x01);  // the OPL3's own mode: 18 channels
  write(0, 0x01, 0x20);                    // waveforms on (OPL2)
  write(0, 0xBD, 0xC0);                    // deep AM and vibrato
  for (int bank = 0; bank < f.banks; ++bank) {
    for (int ch = 0; ch < 9; ++ch) {
      const int slot = ch % 3 + 8 * (ch / 3);
      for (const int op : {slot, slot + 3}) {
        write(bank, 0x20 + op, ch % 2 ? 0xE1 : 0x21);  // AM and vibrato on odd channels, multiple 1
        write(bank, 0x40 + op, 0x10);
        write(bank, 0x60 + op, 0xF4);
        write(bank, 0x80 + op, 0x25);
      }
      write(bank, 0xC0 + ch, 0x36 | (ch % 3 == 2 ? 1 : 0));  // both outputs, feedback 3
    }
  }
  before(out, write);
  const int steps = static_cast<int>(seconds * vgm::kSampleRate / kOplStepSamples);
  for (int step = 0; step < steps; ++step) {
    for (int bank = 0; bank < f.banks; ++bank) {
      for (int ch = 0; ch < 9; ++ch) {
        const int fnum = 0x150 + 37 * ((ch + step + 5 * bank) % 11);
        const int block = (ch % 4 + 3) << 2;
        write(bank, 0xB0 + ch, block | fnum >> 8);  // key off
        write(bank, 0xA0 + ch, fnum & 0xFF);
        write(bank, 0xB0 + ch, 0x20 | block | fnum >> 8);
      }
    }
    out.Wait(kOplStepSamples);
  }
  return out.Finish();
}
std::vector<std::uint8_t> OplSong(const OplFamily& f, double seconds) {
  return OplSong(f, seconds, [](SongWriter&, auto) {});
}

void OplWrite(SongWriter& out, std::uint8_t command, int reg, int value) {
  out.Put({command, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value)});
}

// YM3812 at 3.58 MHz: nine channels.
std::vector<std::uint8_t> Ym3812Song(double seconds) {
  return OplSong({format::chip::YM3812, 3579545, 1,
                  [](SongWriter& out, int, int reg, int value) { OplWrite(out, 0x5A, reg, value); }},
                 seconds);
}
// YMF262 at 14.32 MHz: eighteen channels.
std::vector<std::uint8_t> Ymf262Song(double seconds) {
  return OplSong({format::chip::YMF262, 14318180, 2,
                  [](SongWriter& out, int bank, int reg, int value) {
                    OplWrite(out, bank == 0 ? 0x5E : 0x5F, reg, value);
                  }},
                 seconds);
}
// YMF278B at 33.87 MHz: its FM part's eighteen channels.
std::vector<std::uint8_t> Ymf278bFmSong(double seconds) {
  return OplSong({format::chip::YMF278, 33868800, 2,
                  [](SongWriter& out, int bank, int reg, int value) {
                    out.Put({0xD0, static_cast<std::uint8_t>(bank), static_cast<std::uint8_t>(reg),
                             static_cast<std::uint8_t>(value)});
                  }},
                 seconds);
}
// Y8950 at 3.58 MHz: nine channels, and the ADPCM unit looping over 64 KB of its RAM at about
// 16 kHz (the image loaded at the start through a data block).
std::vector<std::uint8_t> Y8950Song(double seconds) {
  const OplFamily family{format::chip::Y8950, 3579545, 1,
                         [](SongWriter& out, int, int reg, int value) { OplWrite(out, 0x5C, reg, value); }};
  return OplSong(family, seconds, [](SongWriter& out, auto write) {
    constexpr std::uint32_t kRam = 0x40000, kImage = 0x10000;
    out.Put({vgm::kDataBlockCommand, 0x66, 0x88});  // the ADPCM unit's RAM
    out.Put32(kImage + 8);
    out.Put32(kRam);
    out.Put32(0);
    for (std::uint32_t i = 0; i < kImage; ++i) out.Put({static_cast<std::uint8_t>(i * 37)});
    // From 0 to the image's end, delta-N for about 16 kHz, the level; then play it from RAM, repeating.
    for (auto [reg, value] : {std::pair{0x09, 0x00},
                              {0x0A, 0x00},
                              {0x0B, 0xFF},
                              {0x0C, 0x3F},
                              {0x10, 0x00},
                              {0x11, 0x52},
                              {0x12, 0xC0},
                              {0x07, 0xB0}}) {
      write(0, reg, value);
    }
  });
}

}  // namespace

std::span<const RenderSong> RenderSongs() {
  static constexpr RenderSong kSongs[] = {
      {"YM2612", Ym2612Song},   {"YM2203", Ym2203Song}, {"YM2608", Ym2608Song},
      {"YM2610B", Ym2610bSong}, {"YM2151", Ym2151Song}, {"AY8910", Ay8910Song},
      {"SN76489", Sn76489Song}, {"YM2413", Ym2413Song}, {"YM3812", Ym3812Song},
      {"YMF262", Ymf262Song},   {"Y8950", Y8950Song},   {"YMF278B_FM", Ymf278bFmSong},
      {"YMF278B", Ymf278bSong}, {"POKEY", PokeySong},
  };
  return kSongs;
}

}  // namespace tamblor::bench
