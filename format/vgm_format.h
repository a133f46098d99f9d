// The VGM file: the header fields, where the command data starts, and the one table of commands
// that the player reads by and the export writes by.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/byte_order.h"
#include "format/chip_table.h"

namespace tamblor::format::vgm {

// Samples per second of every VGM time value.
inline constexpr std::uint32_t kSampleRate = 44100;
inline constexpr double kMsPerSample = 1000.0 / kSampleRate;

// ---- Header -------------------------------------------------------------------------------------
//
// Little-endian, 32-bit unless a size is given. A field exists in files of its version and later
// (the version field is BCD: 0x150 = 1.50), and only where it lies before the data start.
//
//   offset field                  since    offset field                  since
//   0x00   "Vgm "                 1.00     0x34   data offset, from 0x34 1.50
//   0x04   EOF offset, from 0x04  1.00     0x44   YM2203 clock           1.51
//   0x08   version                1.00     0x48   YM2608 clock           1.51
//   0x0C   SN76489 clock          1.00     0x4C   YM2610 clock           1.51
//   0x10   YM2413 clock           1.00     0x50   YM3812 clock           1.51
//   0x14   GD3 offset, from 0x14  1.00     0x54   YM3526 clock           1.51
//   0x18   total samples          1.00     0x58   Y8950 clock            1.51
//   0x1C   loop offset, from 0x1C 1.00     0x5C   YMF262 clock           1.51
//   0x20   loop samples           1.00     0x60   YMF278B clock          1.51
//   0x24   rate                   1.01     0x64   YMF271 clock           1.51
//   0x28   SN feedback (16)       1.10     0x74   AY8910 clock           1.51
//   0x2A   SN shift width (8)     1.10     0x78   AY type, AY flags,     1.51
//   0x2B   SN flags (8)           1.51            YM2203/YM2608 AY flags
//   0x2C   YM2612 clock           1.10     0x7C   volume modifier (8)    1.60
//                                          0x7E   loop base (8)          1.60
//                                          0x7F   loop modifier (8)      1.60
//                                          0xB0   POKEY clock            1.61
//   0x30   YM2151 clock           1.10
//
// Before 1.10 the YM2612 and the YM2151 run on the YM2413's clock field. Bit 30 of a clock says
// the file uses two chips of that kind.
// The bytes themselves, not a view of a literal: a view's begin and end may be taken from the
// literals of two translation units.
inline constexpr std::array<std::uint8_t, 4> kIdent{'V', 'g', 'm', ' '};
inline constexpr std::size_t kEofOffset = 0x04;
inline constexpr std::size_t kVersionOffset = 0x08;
inline constexpr std::size_t kGd3Offset = 0x14;
inline constexpr std::size_t kTotalSamplesOffset = 0x18;
inline constexpr std::size_t kLoopSamplesOffset = 0x20;
inline constexpr std::size_t kLoopOffset = 0x1C;
inline constexpr std::size_t kSnFeedbackOffset = 0x28;
inline constexpr std::size_t kSnShiftWidthOffset = 0x2A;
inline constexpr std::size_t kSnFlagsOffset = 0x2B;
inline constexpr std::size_t kDataOffset = 0x34;
inline constexpr std::size_t kAyBytesOffset = 0x78;
inline constexpr std::size_t kAyBytesSize = 4;
// How loud other players make the chips, and how they count the loops: one byte each, 1.60 on.
inline constexpr std::size_t kVolumeModifierOffset = 0x7C;
inline constexpr std::size_t kLoopBaseOffset = 0x7E;
inline constexpr std::size_t kLoopModifierOffset = 0x7F;
inline constexpr std::uint32_t kPlaybackFieldsVersion = 0x160;

inline constexpr std::uint32_t kSnFieldsVersion =
    0x110;  // SN feedback, shift width; own YM2612/YM2151 clocks
inline constexpr std::uint32_t kDataOffsetVersion = 0x150;
inline constexpr std::uint32_t kSnFlagsVersion = 0x151;
// A chip's clock field: bit 30 marks two chips of the kind, bit 31 a variant (see the chip table).
inline constexpr std::uint32_t kDualChip = 1u << 30;
inline constexpr std::uint32_t kVariantBit = 1u << 31;
inline constexpr std::uint32_t kClockMask = kDualChip - 1;

// The header of 1.00, the smallest file there is.
inline constexpr std::size_t kMinFileSize = 0x40;

// True when the file is long enough for the 1.00 header and starts with "Vgm ".
bool HasHeader(std::span<const std::uint8_t> file);

// Where the commands start: 0x40 before 1.50, else 0x34 plus the data offset (0 counts as 0x0C).
// 64 bits, so that an offset near its maximum never wraps back into the file. The file must
// hold the 1.00 header.
std::uint64_t DataStart(std::span<const std::uint8_t> file);

// ---- Commands -----------------------------------------------------------------------------------
//
// What one command byte does, and how many bytes it takes with its operands. Lengths are those of
// the published format, so that the operands of commands that are not played (PCM blocks, stream
// control, chips outside the catalogue) are never read as commands.
//
//   byte       length  played as
//   30         2       second SN76489 data write
//   31-3F      2       (reserved, one operand)
//   40-4E      3       (reserved, two operands)
//   4F         2       (Game Gear stereo)
//   50         2       SN76489 data write
//   51-5F      3       first chip of its kind, as the row below; 5D not played
//   61         3       wait nn nn samples
//   62 / 63    1       wait 735 / 882 samples
//   64         4       (wait-length override, not honoured)
//   66         1       end of data, or jump to the loop
//   67         7+n     data block (kept at load for 8n and the DAC streams)
//   68         12      (PCM RAM write)
//   7n         1       wait n+1 samples
//   8n         1       YM2612 DAC write (port 0, register 2A) of the next PCM bank byte, wait n
//   90-95      5,5,6,11,2,5 DAC stream control
//   A0         3       AY8910; bit 7 of the register byte selects chip 1
//   A1-AF      3       second chip of the 5n command with the same low nibble; AD not played
//   B0-BF      3       BB POKEY (bit 7 of the register byte selects chip 1), the others not played
//   C0-CF      4       (not played)
//   D0 / D1    4       YMF278 / YMF271, port pp; bit 7 of pp selects chip 1
//   D2-DF      4       (not played)
//   E0         5       PCM bank offset for 8n
//   E1-FF      5       (not played)
//   others     1       (not played)
//
// The 5n / An register-write chips, by low nibble:
//
//   n  chip    port      n  chip    port      n  chip    port
//   1  YM2413  0         6  YM2608  0         B  YM3526  0
//   2  YM2612  0         7  YM2608  1         C  Y-8950  0
//   3  YM2612  1         8  YM2610  0         E  YMF262  0
//   4  YM2151  0         9  YM2610  1         F  YMF262  1
//   5  YM2203  0         A  YM3812  0
enum class CommandKind : std::uint8_t {
  Skip,             // stepped over by its length
  WriteData,        // cc dd: a chip with a data port only (SN76489)
  WriteReg,         // cc aa dd: register aa, data dd
  WritePort,        // cc pp aa dd: port pp, register aa, data dd; bit 7 of pp picks the second chip
  WriteRegChipBit,  // cc aa dd: register aa, data dd; bit 7 of aa picks the second chip
  WaitN,            // 61 nn nn
  Wait735,          // 62: one 60 Hz frame
  Wait882,          // 63: one 50 Hz frame
  WaitShort,        // 7n: n + 1 samples
  WaitDac,          // 8n: YM2612 DAC write of the next PCM bank byte, then n samples
  EndOfData,        // 66
  DataBlock,        // 67 66 tt ss ss ss ss, then ss bytes (bit 31 of ss marks a second chip)
  PcmSeek,          // E0 oo oo oo oo: the PCM bank offset 8n reads at
  StreamControl,    // 90-95: DAC stream set-up, data, frequency, start, stop, fast start
};

// How a write to chip number 1 is spelled with a command that names no chip number of its own:
// the export sets bit 7 of the register (AY8910, POKEY) or of the port (YMF278, YMF271) and keeps
// the other seven bits, and the player reads the chip number back from that bit.
enum class SecondChipBit : std::uint8_t { None, Register, Port };

struct Command {
  CommandKind kind = CommandKind::Skip;
  std::uint8_t length = 1;
  ChipType chip_type = 0;
  std::uint8_t chip_number = 0;
  std::uint8_t port = 0;
  SecondChipBit second_chip = SecondChipBit::None;
};

inline constexpr std::uint8_t kWaitNCommand = 0x61;
inline constexpr std::uint8_t kWait735Command = 0x62;
inline constexpr std::uint8_t kWait882Command = 0x63;
inline constexpr std::uint8_t kEndOfDataCommand = 0x66;
inline constexpr std::uint8_t kDataBlockCommand = 0x67;
inline constexpr std::uint8_t kPcmSeekCommand = 0xE0;
inline constexpr std::uint8_t kStreamControlFirst = 0x90;
inline constexpr std::uint8_t kWaitShortFirst = 0x70;  // 0x70 + n - 1 waits n samples, 1 to 16
inline constexpr std::uint8_t kWaitDacFirst = 0x80;
inline constexpr std::uint16_t kMaxWaitN = 0xFFFF;
inline constexpr std::uint16_t kWait735Samples = 735;
inline constexpr std::uint16_t kWait882Samples = 882;
inline constexpr std::size_t kWaitShortMax = 16;

// A data block: its size field at offset 3, bit 31 of which is not part of the size.
inline constexpr std::size_t kDataBlockHeaderSize = 7;
inline constexpr std::size_t kDataBlockSizeOffset = 3;
inline constexpr std::uint32_t kDataBlockSizeMask = 0x7FFFFFFFu;

constexpr std::array<Command, 256> MakeCommands() {
  using K = CommandKind;
  std::array<Command, 256> ops{};
  auto skip = [&ops](int first, int last, std::uint8_t length) {
    for (int c = first; c <= last; ++c) ops[c] = {K::Skip, length};
  };
  skip(0x30, 0x3F, 2);
  skip(0x40, 0x4E, 3);
  skip(0x4F, 0x4F, 2);
  skip(0x51, 0x5F, 3);
  skip(0xA0, 0xBF, 3);
  skip(0xC0, 0xDF, 4);
  skip(0xE0, 0xFF, 5);
  skip(0x64, 0x64, 4);
  skip(0x68, 0x68, 12);

  ops[0x50] = {K::WriteData, 2, chip::S76489, 0};
  ops[0x30] = {K::WriteData, 2, chip::S76489, 1};
  struct RegChip {
    std::uint8_t nibble;
    ChipType chip_type;
    std::uint8_t port;
  };
  constexpr RegChip reg_chips[] = {
      {0x1, chip::YM2413, 0}, {0x2, chip::YM2612, 0}, {0x3, chip::YM2612, 1}, {0x4, chip::YM2151, 0},
      {0x5, chip::YM2203, 0}, {0x6, chip::YM2608, 0}, {0x7, chip::YM2608, 1}, {0x8, chip::YM2610, 0},
      {0x9, chip::YM2610, 1}, {0xA, chip::YM3812, 0}, {0xB, chip::YM3526, 0}, {0xC, chip::Y8950, 0},
      {0xE, chip::YMF262, 0}, {0xF, chip::YMF262, 1},
  };
  for (const RegChip& r : reg_chips) {
    ops[0x50 | r.nibble] = {K::WriteReg, 3, r.chip_type, 0, r.port};
    ops[0xA0 | r.nibble] = {K::WriteReg, 3, r.chip_type, 1, r.port};
  }
  ops[0xA0] = {K::WriteRegChipBit, 3, chip::AY8910, 0, 0, SecondChipBit::Register};
  ops[0xBB] = {K::WriteRegChipBit, 3, chip::APOKEY, 0, 0, SecondChipBit::Register};
  ops[0xD0] = {K::WritePort, 4, chip::YMF278, 0, 0, SecondChipBit::Port};
  ops[0xD1] = {K::WritePort, 4, chip::YMF271, 0, 0, SecondChipBit::Port};

  ops[kWaitNCommand] = {K::WaitN, 3};
  ops[kWait735Command] = {K::Wait735, 1};
  ops[kWait882Command] = {K::Wait882, 1};
  for (int c = kWaitShortFirst; c <= 0x7F; ++c) ops[c] = {K::WaitShort, 1};
  for (int c = kWaitDacFirst; c <= 0x8F; ++c) ops[c] = {K::WaitDac, 1};
  ops[kEndOfDataCommand] = {K::EndOfData, 1};
  ops[kDataBlockCommand] = {K::DataBlock, kDataBlockHeaderSize};
  ops[kPcmSeekCommand] = {K::PcmSeek, 5};
  constexpr std::uint8_t stream_lengths[] = {5, 5, 6, 11, 2, 5};
  for (int i = 0; i < 6; ++i) ops[kStreamControlFirst + i] = {K::StreamControl, stream_lengths[i]};
  return ops;
}
inline constexpr std::array<Command, 256> kCommands = MakeCommands();

// Where the header's GD3 offset points in file: 0 when the file has no tag (offset 0, or a header
// too short to hold the field), file.size() when it points beyond the end.
inline std::size_t Gd3Position(std::span<const std::uint8_t> file) {
  if (file.size() < kGd3Offset + 4) return 0;
  const std::uint32_t offset = ReadU32(file.data() + kGd3Offset);
  if (offset == 0) return 0;
  return std::min<std::uint64_t>(kGd3Offset + std::uint64_t{offset}, file.size());
}

// The length of the command at pos of data (a data block with its bytes), or 0 when the command
// runs past the end of data. Inline: the player's Tick takes every command's length from it.
inline std::size_t CommandLength(std::span<const std::uint8_t> data, std::size_t pos) {
  if (pos >= data.size()) return 0;
  const Command& op = kCommands[data[pos]];
  const std::size_t left = data.size() - pos;
  std::size_t length = op.length;
  if (op.kind == CommandKind::DataBlock && left >= kDataBlockHeaderSize) {
    length = kDataBlockHeaderSize + (ReadU32(data.data() + pos + kDataBlockSizeOffset) & kDataBlockSizeMask);
  }
  return length <= left ? length : 0;
}

// Whether commands of kind k write a chip register.
constexpr bool IsWrite(CommandKind k) {
  return k == CommandKind::WriteData || k == CommandKind::WriteReg || k == CommandKind::WritePort ||
         k == CommandKind::WriteRegChipBit;
}

// Calls visit(pos, length) for each command of data from begin, up to the end-of-data command
// (not visited) or the first command that runs past the end of data; visit returns false to stop.
template <class Visit>
void ForEachCommand(std::span<const std::uint8_t> data, std::size_t begin, Visit&& visit) {
  for (std::size_t pos = begin; pos < data.size();) {
    if (kCommands[data[pos]].kind == CommandKind::EndOfData) return;
    const std::size_t length = CommandLength(data, pos);
    if (length == 0 || !visit(pos, length)) return;
    pos += length;
  }
}

// The chip types that register writes address, bit t for ChipType t, counted command by command
// (as ForEachCommand visits them) up to the first command that runs past end.
class ChipsWritten {
 public:
  explicit ChipsWritten(std::size_t end) : end_(end) {}
  void Add(std::uint8_t command, std::size_t pos, std::size_t length) {
    before_end_ = before_end_ && pos + length <= end_;
    const Command& op = kCommands[command];
    if (before_end_ && IsWrite(op.kind)) chips_.set(op.chip_type);
  }
  ChipSet chips() const { return chips_; }

 private:
  std::size_t end_;
  bool before_end_ = true;
  ChipSet chips_;
};

// The chip types the register writes of data[begin, end) address, up to the end-of-data command or
// the first command that runs past end.
ChipSet ChipTypesWritten(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end);

// The longest register write: cc pp aa dd.
inline constexpr std::size_t kMaxWriteSize = 4;

// Spells one register write as the command of the table that carries it; returns the number of
// bytes put into out, or 0 for a write VGM cannot hold (chip number 2 or more, a chip type
// outside the catalogue). Port 1 of the two-port chips has a command of its own; any other port
// of a chip whose command carries none is dropped.
std::size_t EncodeWrite(ChipType chip_type, std::uint8_t chip_number, std::uint8_t port, std::uint8_t address,
                        std::uint8_t data, std::span<std::uint8_t, kMaxWriteSize> out);

}  // namespace tamblor::format::vgm
