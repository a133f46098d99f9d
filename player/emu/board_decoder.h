// The board decoders: each replays the bit-bang line states byte by byte the way the board's
// latches and bus lines take them, and reports every bus write the chips see: the chip-select
// lines, A0, the port lines and the data bus while the write pulse is active. The emulated board
// turns these into chip writes; the board tests hold the bytes the boards emit against them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <vector>

#include "player/hw/board_config.h"

namespace tamblor::emu {

struct BusWrite {
  std::uint8_t select;  // chip-select lines as they stand (Brisko S7-S0, Ubrin S4-S0)
  std::uint8_t a0;      // 0 = address cycle, 1 = data cycle
  std::uint8_t port;    // P2-P0
  std::uint8_t data;    // the data bus
  bool operator==(const BusWrite&) const = default;
};
std::ostream& operator<<(std::ostream& os, const BusWrite& w);

// Where a write's pulse lay in the byte stream, counted in bytes since the decoder was made.
struct PulseSpan {
  std::uint64_t first_byte;  // the first byte with the write line active
  std::uint64_t end_byte;    // the byte that ended the pulse: the chip latches on this edge
  bool glitched;             // a line changed inside the pulse: a chip could latch either value
  bool ended_by_reset;       // the reset (IC) line ended the pulse: no chip takes it as a write
};

class BoardDecoder {
 public:
  virtual ~BoardDecoder() = default;
  virtual void Feed(std::span<const std::uint8_t> bytes) = 0;
  const std::vector<BusWrite>& writes() const { return writes_; }
  // One entry per write, in the same order.
  const std::vector<PulseSpan>& spans() const { return spans_; }
  // The bytes (counted since the decoder was made) on which the reset line became active.
  const std::vector<std::uint64_t>& resets() const { return resets_; }
  // Bytes inside a write pulse on which the select, A0, port or data lines differed from the
  // pulse's first byte. 0 for a sound line sequence.
  int glitches() const { return pulse_.glitches; }
  void ClearWrites() {
    writes_.clear();
    spans_.clear();
    resets_.clear();
  }
  std::uint64_t bytes_seen() const { return pulse_.bytes_seen; }

 protected:
  // Where the decoder stands between two bytes, apart from the board's own latches.
  struct PulseState {
    bool was_in_reset = false;
    BusWrite pulse_bus{};
    PulseSpan pulse_span{};
    bool in_pulse = false;
    bool bus_moved = false;  // the last byte's bus differed from its pulse's first byte
    int glitches = 0;
    std::uint64_t bytes_seen = 0;
    std::uint8_t last_byte = 0;  // valid once bytes_seen > 0
  };

  // Feed for a decoder whose Step(latches, pulse state, byte) takes one byte as its latches and
  // lines do. The state is a local copy while the bytes pass, so that it stays in registers.
  template <typename Decoder>
  void FeedBytes(Decoder& decoder, std::span<const std::uint8_t> bytes);
  // The bus as it stands after one byte, whether the write line is active and whether the reset
  // line is.
  void Sample(PulseState& state, bool pulse, bool in_reset, const BusWrite& bus);

 private:
  std::vector<BusWrite> writes_;
  std::vector<PulseSpan> spans_;
  std::vector<std::uint64_t> resets_;
  PulseState pulse_;
};

// D0-D3 nibble (in a bus cycle A0, P0-P2), D4 data-latch strobe / S6, D5 select-latch strobe / S7,
// D6 high in every byte of a register write, low = the chips' reset (IC) line, D7 write line
// (0 = pulse). Latches load on the rising edge of their strobe: the select latch shifts its
// nibble up, the data latch shifts its nibble down.
class BriskoDecoder final : public BoardDecoder {
 public:
  void Feed(std::span<const std::uint8_t> bytes) override;

 private:
  friend class BoardDecoder;
  struct Latches {
    std::uint8_t lines = 0xFF;
    std::uint8_t select = 0xFF;
    std::uint8_t data = 0;
  };
  void Step(Latches& latches, PulseState& state, std::uint8_t byte);

  Latches latches_;
};

// D0-D3 nibble, D4 data-latch strobe, D5 select-latch strobe (P2 P1 P0 A0, then S3-S0), D6
// control-latch strobe (S4, IC, 1, WR; IC = 0 resets the chips). The chips see latch outputs only;
// WR = 0 is the pulse.
class UbrinDecoder final : public BoardDecoder {
 public:
  void Feed(std::span<const std::uint8_t> bytes) override;

 private:
  friend class BoardDecoder;
  struct Latches {
    std::uint8_t lines = 0xFF;
    std::uint8_t select = 0;
    std::uint8_t data = 0;
    std::uint8_t control = 0x0F;
  };
  void Step(Latches& latches, PulseState& state, std::uint8_t byte);

  Latches latches_;
};

std::unique_ptr<BoardDecoder> MakeBoardDecoder(hw::BoardKind kind);

}  // namespace tamblor::emu
