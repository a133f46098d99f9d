#include "player/core/vgm_memory_write.h"

#include <algorithm>
#include <iterator>

#include "format/byte_order.h"
#include "player/hw/chip_type.h"

namespace tamblor::core {

namespace {

// What a register of the sequence is written with.
enum class Value : std::uint8_t {
  Fixed,  // the value `bits`
  Start,  // a byte of the image's first address unit: bits `shift` up
  Stop,   // a byte of the image's last address unit: bits `shift` up
  Kept,   // the song's last value of the register, `mask` of it, with `bits` set
};

struct RegisterStep {
  std::uint8_t port;
  std::uint8_t reg;
  Value value;
  std::uint8_t bits = 0;
  std::uint8_t shift = 0;
  std::uint8_t mask = 0xFF;
};

constexpr RegisterStep Fixed(std::uint8_t port, std::uint8_t reg, std::uint8_t value) {
  return {port, reg, Value::Fixed, value};
}
constexpr RegisterStep StartByte(std::uint8_t port, std::uint8_t reg, std::uint8_t shift) {
  return {port, reg, Value::Start, 0, shift};
}
constexpr RegisterStep StopByte(std::uint8_t port, std::uint8_t reg, std::uint8_t shift) {
  return {port, reg, Value::Stop, 0, shift};
}
constexpr RegisterStep Kept(std::uint8_t port, std::uint8_t reg, std::uint8_t mask = 0xFF, std::uint8_t set = 0) {
  return {port, reg, Value::Kept, set, 0, mask};
}

constexpr std::size_t kImageHeader = 8;  // total memory size, start address

// Why an image of a chip's memory cannot be written, in the words of that memory.
struct Refusals {
  const char* empty;
  const char* off_unit;
  const char* too_far;
};

constexpr Refusals kYm2608Refusals{
    "ADPCM RAM data block stepped over: it holds no image",
    "ADPCM RAM data block stepped over: it does not start on a 32-byte unit",
    "ADPCM RAM data block stepped over: it passes the memory",
};
constexpr Refusals kY8950Refusals{
    "ADPCM RAM data block stepped over: it holds no image",
    "ADPCM RAM data block stepped over: it does not start on a 4-byte unit",
    "ADPCM RAM data block stepped over: it passes the memory",
};
constexpr Refusals kWaveRamRefusals{
    "YMF278B RAM data block stepped over: it holds no image",
    nullptr,  // byte addresses
    "YMF278B RAM data block stepped over: it passes the memory",
};

// The registers whose song values the load keeps, by their index in the kept values.
struct KeptRegister {
  std::uint8_t chip_type;
  std::uint8_t port;
  std::uint8_t reg;
};
constexpr KeptRegister kKeptRegisters[VgmMemoryWrite::kKeptRegisters] = {
    {hw::chip::YM2608, 1, 0x01},  // L, R, RAM type, ROM/RAM
    {hw::chip::Y8950, 0, 0x08},   // CSM, note select, 64K/256K, ROM/RAM
    {hw::chip::YMF278, 1, 0x05},  // NEW, NEW2
    {hw::chip::YMF278, 2, 0x02},  // tone header, memory type, memory access
};

constexpr std::uint16_t KeptChipTypes() {
  std::uint16_t types = 0;
  for (const KeptRegister& k : kKeptRegisters) types = static_cast<std::uint16_t>(types | (1u << k.chip_type));
  return types;
}
static_assert(KeptChipTypes() == VgmMemoryWrite::kKeptChipTypes);

constexpr std::size_t KeptIndex(std::uint8_t chip_type, std::uint8_t port, std::uint8_t reg) {
  for (std::size_t i = 0; i < std::size(kKeptRegisters); ++i) {
    const KeptRegister& k = kKeptRegisters[i];
    if (k.chip_type == chip_type && k.port == port && k.reg == reg) return i;
  }
  return std::size(kKeptRegisters);
}

// The sequences of the comment tables in the header.
constexpr RegisterStep kYm2608Before[] = {
    Fixed(1, 0x00, 0x01),   Fixed(1, 0x00, 0x00),   Fixed(1, 0x00, 0x60), Fixed(1, 0x01, 0x02),
    StartByte(1, 0x02, 0),  StartByte(1, 0x03, 8),  StopByte(1, 0x04, 0), StopByte(1, 0x05, 8),
    Fixed(1, 0x0C, 0xFF),   Fixed(1, 0x0D, 0xFF),
};
constexpr RegisterStep kYm2608After[] = {Fixed(1, 0x00, 0x00), Fixed(1, 0x00, 0x01), Fixed(1, 0x00, 0x00),
                                         Kept(1, 0x01)};

constexpr RegisterStep kY8950Before[] = {
    Fixed(0, 0x07, 0x01),  Fixed(0, 0x07, 0x00),  Fixed(0, 0x07, 0x60), Fixed(0, 0x08, 0x00),
    StartByte(0, 0x09, 0), StartByte(0, 0x0A, 8), StopByte(0, 0x0B, 0), StopByte(0, 0x0C, 8),
};
constexpr RegisterStep kY8950After[] = {Fixed(0, 0x07, 0x00), Fixed(0, 0x07, 0x01), Fixed(0, 0x07, 0x00),
                                        Kept(0, 0x08)};

constexpr RegisterStep kWaveRamBefore[] = {
    Kept(1, 0x05, 0xFF, 0x03), Kept(2, 0x02, 0x1C, 0x01), StartByte(2, 0x03, 16),
    StartByte(2, 0x04, 8),     StartByte(2, 0x05, 0),
};
constexpr RegisterStep kWaveRamAfter[] = {Kept(2, 0x02), Kept(1, 0x05)};

constexpr bool KeepsKnownRegisters(std::uint8_t chip_type, std::span<const RegisterStep> steps) {
  for (const RegisterStep& s : steps) {
    if (s.value == Value::Kept && KeptIndex(chip_type, s.port, s.reg) >= std::size(kKeptRegisters)) return false;
  }
  return true;
}
static_assert(KeepsKnownRegisters(hw::chip::YM2608, kYm2608After) && KeepsKnownRegisters(hw::chip::Y8950, kY8950After) &&
              KeepsKnownRegisters(hw::chip::YMF278, kWaveRamBefore) &&
              KeepsKnownRegisters(hw::chip::YMF278, kWaveRamAfter));

}  // namespace

struct VgmMemoryWrite::Protocol {
  std::uint8_t type;
  std::uint8_t chip_type;
  std::span<const RegisterStep> before;
  std::uint8_t data_port;
  std::uint8_t data_register;
  std::span<const RegisterStep> after;
  unsigned unit_shift;          // an address unit is 1 << unit_shift bytes
  std::uint32_t base;           // the chip's address of the image's address 0
  std::uint32_t last_unit;      // the highest unit the address registers reach
  const Refusals* refusals;
};

namespace {

constexpr VgmMemoryWrite::Protocol kProtocols[] = {
    {0x81, hw::chip::YM2608, kYm2608Before, 1, 0x08, kYm2608After, 5, 0, 0xFFFF, &kYm2608Refusals},
    {0x87, hw::chip::YMF278, kWaveRamBefore, 2, 0x06, kWaveRamAfter, 0, 0x200000, 0x3FFFFF, &kWaveRamRefusals},
    {0x88, hw::chip::Y8950, kY8950Before, 0, 0x0F, kY8950After, 2, 0, 0xFFFF, &kY8950Refusals},
};

const VgmMemoryWrite::Protocol* ProtocolOf(std::uint8_t type) {
  for (const VgmMemoryWrite::Protocol& p : kProtocols) {
    if (p.type == type) return &p;
  }
  return nullptr;
}

}  // namespace

const char* VgmMemoryWrite::StepOverReason(std::uint8_t type, std::span<const std::uint8_t> payload) {
  if (type < 0x80) return nullptr;
  switch (type) {
    case 0x82:
    case 0x83:
      return "YM2610 ADPCM ROM data block stepped over: an external ROM is not written through registers";
    case 0x85:
      return "YMF271 ROM data block stepped over: an external ROM is not written through registers";
    case 0x84:
      return "YMF278B ROM data block stepped over: the board's chip carries its own ROM";
    default:
      break;
  }
  const Protocol* p = ProtocolOf(type);
  if (p == nullptr) return "ROM or RAM data block stepped over: no board carries its chip";
  if (payload.size() <= kImageHeader) return p->refusals->empty;
  const std::uint64_t start = std::uint64_t{p->base} + format::ReadU32(payload.data() + 4);
  const std::uint64_t last = start + (payload.size() - kImageHeader) - 1;
  if ((start & ((std::uint64_t{1} << p->unit_shift) - 1)) != 0) return p->refusals->off_unit;
  if ((last >> p->unit_shift) > p->last_unit) return p->refusals->too_far;
  return nullptr;
}

bool VgmMemoryWrite::Begin(std::uint8_t type, std::uint8_t chip_number, std::span<const std::uint8_t> payload) {
  const Protocol* protocol = ProtocolOf(type);
  if (protocol == nullptr || StepOverReason(type, payload) != nullptr) return false;
  protocol_ = protocol;
  chip_number_ = chip_number;
  image_ = payload.subspan(kImageHeader);
  // Within the address registers' reach (StepOverReason), so within 32 bits.
  const std::uint32_t start = protocol->base + format::ReadU32(payload.data() + 4);
  start_unit_ = start >> protocol->unit_shift;
  stop_unit_ = static_cast<std::uint32_t>((std::uint64_t{start} + image_.size() - 1) >> protocol->unit_shift);
  step_ = 0;
  steps_ = protocol->before.size() + image_.size() + protocol->after.size();
  return true;
}

void VgmMemoryWrite::Reset() {
  protocol_ = nullptr;
  kept_ = {};
}

void VgmMemoryWrite::Keep(std::uint8_t chip_type, std::uint8_t chip_number, std::uint8_t port, std::uint8_t reg,
                          std::uint8_t value) {
  const std::size_t i = KeptIndex(chip_type, port, reg);
  if (i < kKeptRegisters) kept_[chip_number][i] = value;
}

void VgmMemoryWrite::Step(std::size_t step, WriteFn write, void* context) const {
  const Protocol& p = *protocol_;
  const std::size_t after_first = p.before.size() + image_.size();
  if (step >= p.before.size() && step < after_first) {
    write(context, p.chip_type, chip_number_, p.data_port, p.data_register, image_[step - p.before.size()]);
    return;
  }
  const RegisterStep& s = step < p.before.size() ? p.before[step] : p.after[step - after_first];
  std::uint8_t value = s.bits;
  switch (s.value) {
    case Value::Fixed: break;
    case Value::Start: value = static_cast<std::uint8_t>(start_unit_ >> s.shift); break;
    case Value::Stop: value = static_cast<std::uint8_t>(stop_unit_ >> s.shift); break;
    case Value::Kept:
      value = static_cast<std::uint8_t>((kept_[chip_number_][KeptIndex(p.chip_type, s.port, s.reg)] & s.mask) | s.bits);
      break;
  }
  write(context, p.chip_type, chip_number_, s.port, s.reg, value);
}

bool VgmMemoryWrite::Run(std::size_t max_writes, WriteFn write, void* context) {
  if (protocol_ == nullptr) return true;
  const std::size_t end = std::min(steps_, step_ + max_writes);
  for (; step_ < end; ++step_) Step(step_, write, context);
  if (step_ < steps_) return false;
  protocol_ = nullptr;
  return true;
}

}  // namespace tamblor::core
