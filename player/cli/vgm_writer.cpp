#include "player/cli/vgm_writer.h"

#include <algorithm>
#include <cstring>

#include "format/velk_format.h"

namespace tamblor::cli {
namespace {

// How a chip's writes are spelled in VGM, and which command bytes carry them.
//
//   form       first chip          second chip
//   Data       cc dd               cc2 dd             (SN76489: data port only)
//   Reg        cc aa dd            cc2 aa dd          (port 1 of two-port chips: the next byte)
//   RegBit     cc aa dd            cc aa|80 dd        (AY8910, POKEY)
//   PortBit    cc pp aa dd         cc pp|80 aa dd     (YMF278, YMF271)
enum class Form : std::uint8_t { Data, Reg, RegBit, PortBit };

struct ChipCommand {
  Form form;
  std::uint8_t first;
  std::uint8_t second;
  bool two_ports;
};

// By ChipType, in catalogue order.
constexpr std::array<ChipCommand, hw::kChipTypeCount> kCommands{{
    {Form::Data, 0x50, 0x30, false},     // S76489
    {Form::Reg, 0x51, 0xA1, false},      // YM2413
    {Form::Reg, 0x52, 0xA2, true},       // YM2612
    {Form::Reg, 0x54, 0xA4, false},      // YM2151
    {Form::Reg, 0x55, 0xA5, false},      // YM2203
    {Form::Reg, 0x56, 0xA6, true},       // YM2608
    {Form::Reg, 0x58, 0xA8, true},       // YM2610
    {Form::Reg, 0x5A, 0xAA, false},      // YM3812
    {Form::Reg, 0x5B, 0xAB, false},      // YM3526
    {Form::Reg, 0x5C, 0xAC, false},      // Y-8950
    {Form::Reg, 0x5E, 0xAE, true},       // YMF262
    {Form::PortBit, 0xD0, 0xD0, false},  // YMF278
    {Form::PortBit, 0xD1, 0xD1, false},  // YMF271
    {Form::RegBit, 0xA0, 0xA0, false},   // AY8910
    {Form::RegBit, 0xBB, 0xBB, false},   // APOKEY
}};

constexpr std::uint16_t kMaxWait = 0xFFFF;
constexpr std::uint8_t kWait60Hz = 0x62, kWait50Hz = 0x63, kWaitN = 0x61, kWaitShort = 0x70, kEndOfData = 0x66;

}  // namespace

VgmWriter::VgmWriter() { body_.reserve(1 << 16); }

void VgmWriter::SetTime(std::uint64_t sample) { now_ = std::max(now_, sample); }

void VgmWriter::WaitUntil(std::uint64_t sample) {
  while (covered_ < sample) {
    const std::uint64_t d = sample - covered_;
    if (d == 735) {
      body_.push_back(kWait60Hz);
    } else if (d == 882) {
      body_.push_back(kWait50Hz);
    } else if (d <= 16) {
      body_.push_back(static_cast<std::uint8_t>(kWaitShort + d - 1));
    } else {
      const auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(d, kMaxWait));
      body_.insert(body_.end(), {kWaitN, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
      covered_ += n;
      continue;
    }
    covered_ = sample;
  }
}

bool VgmWriter::Write(hw::ChipType chip_type, std::uint8_t chip_number, std::uint8_t port, std::uint8_t address,
                      std::uint8_t data) {
  if (chip_type >= hw::kChipTypeCount || chip_number >= 2) {
    ++left_out_;
    return false;
  }
  WaitUntil(now_);
  const ChipCommand& c = kCommands[chip_type];
  const bool second = chip_number == 1;
  if (second) second_chip_[chip_type] = true;
  const std::uint8_t select = second ? 0x80 : 0x00;
  switch (c.form) {
    case Form::Data:
      body_.insert(body_.end(), {second ? c.second : c.first, data});
      break;
    case Form::Reg: {
      const std::uint8_t cmd = static_cast<std::uint8_t>((second ? c.second : c.first) + (c.two_ports && port != 0));
      body_.insert(body_.end(), {cmd, address, data});
      break;
    }
    case Form::RegBit:
      body_.insert(body_.end(), {c.first, static_cast<std::uint8_t>((address & 0x7F) | select), data});
      break;
    case Form::PortBit:
      body_.insert(body_.end(), {c.first, static_cast<std::uint8_t>((port & 0x7F) | select), address, data});
      break;
  }
  ++writes_;
  return true;
}

std::vector<std::uint8_t> VgmWriter::Finish(std::uint64_t end_sample, const ExportHeader& header) {
  WaitUntil(std::max(end_sample, now_));
  body_.push_back(kEndOfData);

  std::vector<std::uint8_t> file(vgmout::kHeaderSize + body_.size(), 0);
  std::memcpy(file.data(), "Vgm ", 4);
  std::copy(body_.begin(), body_.end(), file.begin() + vgmout::kHeaderSize);
  std::uint8_t* h = file.data();
  format::WriteU32(h + vgmout::kEofOffset, static_cast<std::uint32_t>(file.size() - vgmout::kEofOffset));
  format::WriteU32(h + vgmout::kVersionOffset, vgmout::kVersion);
  format::WriteU32(h + vgmout::kTotalSamplesOffset,
                   static_cast<std::uint32_t>(std::min<std::uint64_t>(covered_, 0xFFFFFFFFu)));
  format::WriteU16(h + vgmout::kSnFeedbackOffset, header.sn_feedback);
  h[vgmout::kSnShiftWidthOffset] = header.sn_shift_width;
  h[vgmout::kSnFlagsOffset] = header.sn_flags;
  format::WriteU32(h + vgmout::kDataOffsetField,
                   static_cast<std::uint32_t>(vgmout::kHeaderSize - vgmout::kDataOffsetField));
  std::copy(header.ay_bytes.begin(), header.ay_bytes.end(), h + vgmout::kAyBytesOffset);
  for (std::size_t t = 0; t < hw::kChipTypeCount; ++t) {
    // A chip without a clock is absent from the header, second chip or not: a clock field of
    // bit 30 alone would announce chips running at 0 Hz.
    std::uint32_t clock = header.clocks[t] & ~vgmout::kDualChip;
    if (clock != 0 && second_chip_[t]) clock |= vgmout::kDualChip;
    format::WriteU32(h + vgmout::kClockOffsets[t], clock);
  }
  return file;
}

void CaptureDevice::GetName(char* dest) { std::strcpy(dest, "Export"); }

}  // namespace tamblor::cli
