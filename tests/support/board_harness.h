// Boards driven without a USB link: the output buffer exists, so Write fills it as after Open,
// and a flush drops the bytes. Plus a reader for byte strings written as the line tables write
// them ("DF FF F0x20 70x8").
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string_view>
#include <vector>

#include "player/hw/board_device.h"

namespace tamblor::test {

// A board of the kind with its output buffer, no link and every slot unconfigured (value 0).
std::unique_ptr<hw::BoardDevice> MakeUnlinkedBoard(hw::BoardKind kind);
// The slot byte the kind keeps for a configured chip-select value, as the board's wiring has it.
std::uint8_t SlotByteFor(hw::BoardKind kind, std::uint8_t value);
// The chip-select lines the board's model shows for a configured value (Brisko S7-S0, Ubrin S4-S0).
std::uint8_t SelectLines(hw::BoardKind kind, std::uint8_t value);
// Configures one slot with a chip-select value.
void Configure(hw::BoardDevice& board, hw::ChipType chip_type, std::uint8_t chip_number, std::uint8_t value);
// The pending bytes; TakePending also empties the buffer.
std::vector<std::uint8_t> Pending(const hw::BoardDevice& board);
std::vector<std::uint8_t> TakePending(hw::BoardDevice& board);

// One write to chip 0 of a board whose chip 0 of that type has the chip-select value `value`,
// and the line states it must append (in the Bytes notation).
struct GoldenWrite {
  const char* name;
  hw::ChipType chip_type;
  std::uint8_t value;
  std::uint8_t port, address, data;
  const char* bytes;
};
void PrintTo(const GoldenWrite& w, std::ostream* os);
// What the write appends on an unlinked board of the kind.
std::vector<std::uint8_t> BytesOfWrite(hw::BoardKind kind, const GoldenWrite& w);
// How many bytes one write (chip 3, port 1) of each chip type appends, in ChipType order.
std::vector<std::size_t> LengthsByChipType(hw::BoardKind kind);
// Pending bytes after one write of the chip type made with `before` bytes pending.
std::uint32_t PendingAfterWrite(hw::BoardKind kind, std::uint32_t before, hw::ChipType chip_type);

// Hex bytes separated by spaces or commas; "F0x20" is F0 twenty times.
std::vector<std::uint8_t> Bytes(std::string_view text);

}  // namespace tamblor::test
