// Hardware models of the two board kinds. Each replays the bit-bang line states byte by byte the
// way the board's latches and bus lines take them, and reports every bus write the chips see:
// the chip-select lines, A0, the port lines and the data bus while the write pulse is active.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <vector>

#include "player/hw/board_config.h"

namespace tamblor::test {

struct BusWrite {
  std::uint8_t select;  // chip-select lines as they stand (Brisko S7-S0, Ubrin S4-S0)
  std::uint8_t a0;      // 0 = address cycle, 1 = data cycle
  std::uint8_t port;    // P2-P0
  std::uint8_t data;    // the data bus
  bool operator==(const BusWrite&) const = default;
};
std::ostream& operator<<(std::ostream& os, const BusWrite& w);

class BoardModel {
 public:
  virtual ~BoardModel() = default;
  void Feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) Step(b);
  }
  const std::vector<BusWrite>& writes() const { return writes_; }
  // Bytes inside a write pulse on which the select, A0, port or data lines differed from the
  // pulse's first byte: a chip could latch either value. 0 for a sound line sequence.
  int glitches() const { return glitches_; }
  void ClearWrites() { writes_.clear(); }

 protected:
  virtual void Step(std::uint8_t byte) = 0;
  // The bus as it stands after one byte, and whether the write line is active.
  void Sample(bool pulse, const BusWrite& bus);

 private:
  std::vector<BusWrite> writes_;
  BusWrite pulse_bus_{};
  bool in_pulse_ = false;
  int glitches_ = 0;
};

// D0-D3 nibble (in a bus cycle A0, P0-P2), D4 data-latch strobe / S6, D5 select-latch strobe / S7,
// D6 high in every byte of a register write (a pulse with D6 low is not one), D7 write line
// (0 = pulse). Latches load on the rising edge of their
// strobe: the select latch shifts its nibble up, the data latch shifts its nibble down.
class BriskoModel final : public BoardModel {
 protected:
  void Step(std::uint8_t byte) override;

 private:
  std::uint8_t lines_ = 0xFF;
  std::uint8_t select_latch_ = 0xFF;
  std::uint8_t data_latch_ = 0;
};

// D0-D3 nibble, D4 data-latch strobe, D5 select-latch strobe (P2 P1 P0 A0, then S3-S0), D6
// control-latch strobe (S4, IC, 1, WR). The chips see latch outputs only; WR = 0 is the pulse.
class UbrinModel final : public BoardModel {
 protected:
  void Step(std::uint8_t byte) override;

 private:
  std::uint8_t lines_ = 0xFF;
  std::uint8_t select_latch_ = 0;
  std::uint8_t data_latch_ = 0;
  std::uint8_t control_latch_ = 0x0F;
};

std::unique_ptr<BoardModel> MakeBoardModel(hw::BoardKind kind);

}  // namespace tamblor::test
