// What both board kinds do alike: the SoundDevice operations around a BoardContext. A board kind
// supplies only its line states: the bytes of each write path and its reset pattern.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>

#include "player/hw/board_config.h"
#include "player/hw/board_context.h"
#include "player/hw/chip_conversions.h"
#include "player/hw/ftdi_link.h"
#include "player/hw/sound_device.h"

namespace tamblor::hw {

// Both kinds send a reset pattern of this many bytes in one transfer.
inline constexpr std::size_t kResetPatternSize = 384;
// Reset reads back (and discards) up to this many bytes before it sends the reset pattern.
inline constexpr std::uint32_t kResetReadSize = 2048;

// A line state held for a number of bytes.
struct ByteRun {
  std::uint8_t byte;
  unsigned count;
};
using ResetPatternBytes = std::array<std::uint8_t, kResetPatternSize>;
// The runs, one after the other; runs that do not add up to the pattern size do not compile
// in a constant expression.
constexpr ResetPatternBytes MakeResetPattern(std::initializer_list<ByteRun> runs) {
  ResetPatternBytes pattern{};
  std::size_t at = 0;
  for (const ByteRun& run : runs) {
    for (unsigned i = 0; i < run.count; ++i) pattern.at(at++) = run.byte;
  }
  if (at != pattern.size()) throw "reset pattern size";
  return pattern;
}

class BoardDevice : public SoundDevice {
 public:
  std::uint8_t Open(std::uint8_t board_number) final;
  void Close() final;
  void Reset() final;
  void Write(ChipType chip_type, std::uint8_t chip_number, std::uint8_t port, std::uint8_t address,
             std::uint8_t data) final;
  void Flush() final;
  void GetName(char* dest) final;

  BoardKind kind() const { return kind_; }
  // The values the board took at its last Open or Reset.
  const BoardValues& values() const { return values_; }
  // The board's state, open to the set-up code and to tests that drive Write without a link.
  BoardContext& context() { return ctx_; }
  const BoardContext& context() const { return ctx_; }

 protected:
  // Without a context and settings the board can only be driven by Write (tests of its bytes).
  explicit BoardDevice(BoardKind kind, Context* context = nullptr,
                       std::shared_ptr<BoardSettingsSource> settings = {});

  // Appends the line states of one routed write (the pending-bytes check is already done).
  virtual void Emit(const BoardWrite& write) = 0;
  virtual std::span<const std::uint8_t, kResetPatternSize> ResetPattern() const = 0;

  // Appends byte count times: repeating a line state is how a board holds it for a time.
  void Repeat(std::uint8_t byte, unsigned count) {
    // As count AppendBytes: a run at a time, up to the buffer's end, which is sent once full.
    while (count > 0) {
      const unsigned run = std::min<unsigned>(count, kOutputBufferSize - ctx_.pending);
      std::memset(ctx_.output.get() + ctx_.pending, byte, run);
      ctx_.pending += run;
      count -= run;
      if (ctx_.pending >= kOutputBufferSize) FlushOutput(ctx_);
    }
  }
  void Put(std::uint8_t byte) { AppendByte(ctx_, byte); }
  // As one Put per byte: while the bytes leave the buffer short of full (so that none of those
  // Puts would send it), in one copy.
  template <std::size_t N>
  void Put(const std::array<std::uint8_t, N>& bytes) {
    if (ctx_.pending + N < kOutputBufferSize) {
      std::memcpy(ctx_.output.get() + ctx_.pending, bytes.data(), N);
      ctx_.pending += static_cast<std::uint32_t>(N);
      return;
    }
    for (const std::uint8_t byte : bytes) Put(byte);
  }
  // A nibble for a latch: present it on D0-D3, then raise the latch's strobe line.
  static constexpr std::array<std::uint8_t, 2> Strobed(std::uint8_t lines, std::uint8_t strobe,
                                                       std::uint8_t nibble) {
    return {static_cast<std::uint8_t>(lines | nibble), static_cast<std::uint8_t>(lines | strobe | nibble)};
  }
  void StrobeNibble(std::uint8_t lines, std::uint8_t strobe, std::uint8_t nibble) {
    Put(Strobed(lines, strobe, nibble));
  }
  // Both kinds' data-bus latch: the low nibble, then the high one, each on a rising edge of D4.
  void LoadDataLatch(std::uint8_t lines, std::uint8_t x) {
    constexpr std::uint8_t kDataStrobe = 0x10;
    const auto low = Strobed(lines, kDataStrobe, static_cast<std::uint8_t>(x & 0x0F));
    const auto high = Strobed(lines, kDataStrobe, static_cast<std::uint8_t>(x >> 4));
    Put(std::array<std::uint8_t, 4>{low[0], low[1], high[0], high[1]});
  }

 private:
  void SendResetSequence();
  // The board's values from its settings, into the context; an emulated device behind the link
  // learns them too.
  void TakeValues();

  BoardContext ctx_;
  BoardKind kind_;
  std::shared_ptr<BoardSettingsSource> settings_;
  BoardValues values_;
};

}  // namespace tamblor::hw
