#include "format/vgm_format.h"

#include <algorithm>

#include "format/byte_order.h"

namespace tamblor::format::vgm {
namespace {

// The write command of each chip type, chip number (0, 1) and port (0, 1); -1 where there is none.
using WriteCommands = std::array<std::array<std::array<int, 2>, 2>, kChipTypeCount>;
constexpr WriteCommands MakeWriteCommands() {
  WriteCommands by_type{};
  for (auto& numbers : by_type) {
    for (auto& ports : numbers) ports = {-1, -1};
  }
  for (int c = 0; c < 256; ++c) {
    const Command& op = kCommands[c];
    if (IsWrite(op.kind) && op.chip_number < 2 && op.port < 2)
      by_type[op.chip_type][op.chip_number][op.port] = c;
  }
  return by_type;
}
constexpr WriteCommands kWriteCommands = MakeWriteCommands();

}  // namespace

bool HasHeader(std::span<const std::uint8_t> file) {
  return file.size() >= kMinFileSize && std::equal(kIdent.begin(), kIdent.end(), file.begin());
}

std::uint64_t DataStart(std::span<const std::uint8_t> file) {
  const std::uint32_t version = ReadU32(file.data() + kVersionOffset);
  if (version < kDataOffsetVersion) return kMinFileSize;
  const std::uint32_t offset = ReadU32(file.data() + kDataOffset);
  return kDataOffset + static_cast<std::uint64_t>(offset == 0 ? 0x0C : offset);
}

ChipSet ChipTypesWritten(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end) {
  ChipsWritten written(end);
  ForEachCommand(data.first(std::min(end, data.size())), begin, [&](std::size_t pos, std::size_t length) {
    written.Add(data[pos], pos, length);
    return true;
  });
  return written.chips();
}

std::size_t EncodeWrite(ChipType chip_type, std::uint8_t chip_number, std::uint8_t port, std::uint8_t address,
                        std::uint8_t data, std::span<std::uint8_t, kMaxWriteSize> out) {
  if (chip_type >= kChipTypeCount || chip_number >= 2) return 0;
  const auto& numbers = kWriteCommands[chip_type];
  const bool second = chip_number == 1;
  // A chip without a command of its own for the second chip shares the first one's.
  const auto& ports = numbers[chip_number][0] >= 0 ? numbers[chip_number] : numbers[0];
  const int c = port != 0 && ports[1] >= 0 ? ports[1] : ports[0];
  if (c < 0) return 0;
  const Command& op = kCommands[static_cast<std::size_t>(c)];
  const std::uint8_t select = second ? 0x80 : 0x00;
  out[0] = static_cast<std::uint8_t>(c);
  switch (op.kind) {
    case CommandKind::WriteData:
      out[1] = data;
      return 2;
    case CommandKind::WritePort:
      out[1] = static_cast<std::uint8_t>((port & 0x7F) | select);
      out[2] = address;
      out[3] = data;
      return 4;
    default:
      out[1] = op.second_chip == SecondChipBit::Register
                   ? static_cast<std::uint8_t>((address & 0x7F) | select)
                   : address;
      out[2] = data;
      return 3;
  }
}

}  // namespace tamblor::format::vgm
