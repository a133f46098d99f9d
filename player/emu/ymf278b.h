// The YMF278B (OPL4): an OPL3 FM part on ports 0 and 1 (sounded by the YMF262's core, player/emu/
// opl.h) and the wave table part on port 2 (player/emu/opl4_wave.h), in one chip on a 33.8688 MHz
// master clock.
//
//   port  A0  meaning
//   0     0   FM register number, bank 0 (00-F5)
//   0     1   FM register data
//   1     0   FM register number, bank 1 (100-1F5); 105 bit 0 NEW (OPL3 mode), bit 1 NEW2
//   1     1   FM register data
//   2     0   wave register number
//   2     1   wave register data; the wave registers answer only while NEW2 is set
//
// The FM part runs at one sample per 684 master clocks (49.5 kHz), the wave part at one per 768
// (44.1 kHz). The chip's output is at the wave rate: the FM part is brought to it by the box
// filter the emulated board uses for every chip (each output sample the mean of the FM signal
// over its span), then scaled by the FM mix level of wave register F8 and added to the wave part.
#pragma once

#include <array>
#include <span>

#include "format/chip_table.h"
#include "player/emu/chip.h"
#include "player/emu/opl.h"
#include "player/emu/opl4_wave.h"
#include "player/emu/resampler.h"

namespace tamblor::emu {

class Ymf278b final : public Chip {
 public:
  static constexpr double DEFAULT_CLOCK = format::ChipInfo(format::chip::YMF278).default_clock;
  static constexpr int FM_CLOCK_DIVIDER = 684;
  // The chip is not asked whether it is busy (the boards cannot read); a write takes it at most
  // this many master clocks (2.6 us), far less than the link leaves between two writes.
  static constexpr int BUSY_CLOCKS = 88;

  explicit Ymf278b(double clock = DEFAULT_CLOCK);

  void Write(std::uint8_t port, std::uint8_t a0, std::uint8_t data) override;
  double sample_rate() const override { return clock_ / Opl4Wave::CLOCK_DIVIDER; }
  void Generate(Frame* out, std::size_t count) override;
  // The wave voices each run once over the span with their own writes; the FM part runs from one
  // of its writes to the next; the writes that concern the whole chip (a reset, the memory, the
  // mix levels) end a span.
  void GenerateWithWrites(Frame* out, std::size_t count, std::span<const ChipWrite> writes) override;
  void Reset() override;
  double busy_after(std::uint8_t /*a0*/) const override { return BUSY_CLOCKS / clock_; }
  bool LatchesOnly(std::uint8_t a0) const override { return a0 == 0; }  // the address cycles
  void TakeUnheardNotes(std::vector<std::string>& notes) override;
  const Opl4Wave& wave() const { return wave_; }
  // The wave part's 24 voices one by one, then the FM part whole.
  int channel_count() const override { return Opl4Wave::VOICES + 1; }

  static constexpr const char* ROM_NOTE = "YMF278B wave ROM: the chip's own ROM is not available, not heard";

 private:
  static constexpr std::size_t kChunk = 256;       // output samples per pass
  static constexpr std::size_t kSpanWrites = 256;  // writes of each part in one span

  // The writes of one span, sorted by the part that takes them.
  struct FmWrite {
    std::uint32_t sample;
    std::uint8_t port, a0, data;
    bool sounds;  // a write of the FM part's registers (not NEW and NEW2): its core runs from then
  };
  struct SpanWrites {
    std::array<Opl4Wave::VoiceWrite, kSpanWrites> wave;
    std::array<FmWrite, kSpanWrites> fm;
    std::size_t wave_count = 0, fm_count = 0;
  };
  // How a span ends: at the end of the writes, before a write the span has no room for, or at a
  // write the whole chip takes between two samples.
  enum class SpanEnd { Done, Full, ChipWrite };

  // Sorts writes from `next` on into the span that starts at sample `from`; `end` is where it
  // ends (the sample of the write that ends it, or count).
  SpanEnd SortSpan(std::span<const ChipWrite> writes, std::size_t& next, std::size_t from, std::size_t& end);
  void TakeChipWrite(const ChipWrite& w);
  // Adds the FM part's next count samples, at the FM mix level, to out (clamped).
  void MixFm(Frame* out, std::size_t count);
  // Follows the FM part's bank 1 register latch and NEW2 through a write of port 0 or 1; true when
  // the write sets a register of the FM part's own (one but NEW and NEW2).
  bool FollowFmLatch(std::uint8_t port, std::uint8_t a0, std::uint8_t data);

  double clock_;
  Opl fm_;
  BoxResampler fm_rate_;
  Opl4Wave wave_;
  std::array<Frame, 2 * kChunk> fm_native_{};
  std::array<Frame, kChunk> fm_out_{};
  SpanWrites span_writes_{};
  std::uint8_t fm_bank1_register_ = 0;
  std::uint8_t wave_register_ = 0;
  bool new2_ = false;
  // An FM part whose registers the song has not written (but for NEW and NEW2) is silent: its
  // core is not run.
  bool fm_written_ = false;
  bool rom_noted_ = false;
};

}  // namespace tamblor::emu
