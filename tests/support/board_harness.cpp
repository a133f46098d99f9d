#include "tests/support/board_harness.h"

#include <charconv>
#include <ostream>
#include <stdexcept>
#include <string>

#include "player/hw/brisko_board.h"
#include "player/hw/ubrin_board.h"

namespace tamblor::test {

std::unique_ptr<hw::BoardDevice> MakeUnlinkedBoard(hw::BoardKind kind) {
  std::unique_ptr<hw::BoardDevice> board;
  if (kind == hw::BoardKind::Brisko) {
    board = std::make_unique<hw::BriskoBoard>();
  } else {
    board = std::make_unique<hw::UbrinBoard>();
  }
  hw::BoardContext& ctx = board->context();
  ctx.output = std::make_unique<std::uint8_t[]>(hw::kOutputBufferSize);
  for (auto& row : ctx.slots) row.fill(SlotByteFor(kind, 0));
  return board;
}

std::uint8_t SlotByteFor(hw::BoardKind kind, std::uint8_t value) {
  // Brisko: every chip-select line is active low. Ubrin: only S4 is.
  return kind == hw::BoardKind::Brisko ? value ^ 0xFF : value ^ 0x10;
}

std::uint8_t SelectLines(hw::BoardKind kind, std::uint8_t value) {
  const std::uint8_t s = SlotByteFor(kind, value);
  return kind == hw::BoardKind::Brisko ? s : s & 0x1F;
}

void Configure(hw::BoardDevice& board, hw::ChipType chip_type, std::uint8_t chip_number, std::uint8_t value) {
  board.context().slots.at(chip_type).at(chip_number) = SlotByteFor(board.kind(), value);
}

std::vector<std::uint8_t> Pending(const hw::BoardDevice& board) {
  const hw::BoardContext& ctx = board.context();
  return {ctx.output.get(), ctx.output.get() + ctx.pending};
}

std::vector<std::uint8_t> TakePending(hw::BoardDevice& board) {
  std::vector<std::uint8_t> bytes = Pending(board);
  board.context().pending = 0;
  return bytes;
}

void PrintTo(const GoldenWrite& w, std::ostream* os) {
  *os << w.name;
}

std::vector<std::uint8_t> BytesOfWrite(hw::BoardKind kind, const GoldenWrite& w) {
  auto board = MakeUnlinkedBoard(kind);
  Configure(*board, w.chip_type, 0, w.value);
  board->Write(w.chip_type, 0, w.port, w.address, w.data);
  return TakePending(*board);
}

std::vector<std::size_t> LengthsByChipType(hw::BoardKind kind) {
  auto board = MakeUnlinkedBoard(kind);
  std::vector<std::size_t> lengths;
  for (hw::ChipType t = 0; t < hw::kChipTypeCount; ++t) {
    board->Write(t, 3, 1, 0x40, 0x11);
    lengths.push_back(TakePending(*board).size());
  }
  return lengths;
}

std::uint32_t PendingAfterWrite(hw::BoardKind kind, std::uint32_t before, hw::ChipType chip_type) {
  auto board = MakeUnlinkedBoard(kind);
  board->context().pending = before;
  board->Write(chip_type, 0, 0, 0x20, 0xC7);
  return board->context().pending;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ' || text[at] == ',') {
      ++at;
      continue;
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value, 16);
    if (ec != std::errc{} || value > 0xFF) throw std::invalid_argument("bad byte in " + std::string(text));
    unsigned count = 1;
    if (end < text.data() + text.size() && *end == 'x') {
      auto [count_end, count_ec] = std::from_chars(end + 1, text.data() + text.size(), count, 10);
      if (count_ec != std::errc{}) throw std::invalid_argument("bad count in " + std::string(text));
      end = count_end;
    }
    bytes.insert(bytes.end(), count, static_cast<std::uint8_t>(value));
    at = static_cast<std::size_t>(end - text.data());
  }
  return bytes;
}

}  // namespace tamblor::test
