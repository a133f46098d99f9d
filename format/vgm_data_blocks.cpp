#include "format/vgm_data_blocks.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "format/byte_order.h"

namespace tamblor::format {
namespace {

constexpr std::uint8_t kCompressedFirst = 0x40;
constexpr std::uint8_t kCompressedLast = 0x7E;
constexpr std::uint8_t kTableType = 0x7F;
constexpr std::size_t kCompressedHeader = 10;
constexpr std::size_t kTableHeader = 6;

enum : std::uint8_t { kBitPacking = 0x00, kDpcm = 0x01 };
enum : std::uint8_t { kCopy = 0x00, kShiftLeft = 0x01, kUseTable = 0x02 };

std::size_t BytesPerValue(std::uint8_t bits) {
  return bits > 8 ? 2 : 1;
}

// Reads values of a fixed bit width, most significant bit first; zeros past the end.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint32_t Read(unsigned bits) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < bits; ++i) {
      const std::size_t byte = bit_ / 8;
      const unsigned bit = byte < bytes_.size() ? (bytes_[byte] >> (7 - bit_ % 8)) & 1u : 0u;
      value = (value << 1) | bit;
      ++bit_;
    }
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t bit_ = 0;
};

}  // namespace

void VgmDataBanks::Clear() {
  for (Store& bank : banks_) {
    std::vector<std::uint8_t>().swap(bank.bytes);
    std::vector<std::uint32_t>().swap(bank.starts);
  }
  table_ = Table{};
  total_ = 0;
}

std::span<const std::uint8_t> VgmDataBanks::Bank(std::uint8_t type) const {
  if (type >= kStreamBankTypes) return {};
  return banks_[type].bytes;
}

bool VgmDataBanks::Block(std::uint8_t type, std::size_t index, std::uint32_t& start,
                         std::uint32_t& length) const {
  if (type >= kStreamBankTypes || index >= banks_[type].starts.size()) return false;
  const Store& bank = banks_[type];
  start = bank.starts[index];
  const std::size_t end = index + 1 < bank.starts.size() ? bank.starts[index + 1] : bank.bytes.size();
  length = static_cast<std::uint32_t>(end - start);
  return true;
}

std::uint8_t* VgmDataBanks::Append(std::uint8_t type, std::size_t length) {
  if (length > kMaxDataBankBytes - total_) return nullptr;
  Store& bank = banks_[type];
  const std::size_t start = bank.bytes.size();
  try {
    bank.bytes.resize(start + length);
    bank.starts.push_back(static_cast<std::uint32_t>(start));
  } catch (const std::exception&) {
    bank.bytes.resize(start);
    return nullptr;
  }
  total_ += length;
  return bank.bytes.data() + start;
}

const char* VgmDataBanks::Add(std::uint8_t type, std::span<const std::uint8_t> payload) {
  if (type < kStreamBankTypes) {
    std::uint8_t* out = Append(type, payload.size());
    if (out == nullptr) return "data block stepped over: the data blocks pass 256 MiB";
    std::copy(payload.begin(), payload.end(), out);
    return nullptr;
  }
  if (type <= kCompressedLast) return AddCompressed(type - kCompressedFirst, payload);
  if (type == kTableType) return SetTable(payload);
  // ROM images and RAM writes are the player's: it writes a chip's RAM image through the chip's
  // registers where the block comes, or steps over it with a note of its own.
  return nullptr;
}

const char* VgmDataBanks::SetTable(std::span<const std::uint8_t> payload) {
  if (payload.size() < kTableHeader) return "decompression table stepped over: it is cut short";
  Table table;
  table.set = true;
  table.compression = payload[0];
  table.sub_type = payload[1];
  table.bits_after = payload[2];
  table.bits_stored = payload[3];
  const std::size_t count = ReadU16(payload.data() + 4);
  const std::size_t width = BytesPerValue(table.bits_after);
  if (payload.size() - kTableHeader < count * width)
    return "decompression table stepped over: it is cut short";
  table.values.resize(count);
  const std::uint8_t* p = payload.data() + kTableHeader;
  for (std::size_t i = 0; i < count; ++i) table.values[i] = width == 2 ? ReadU16(p + 2 * i) : p[i];
  table_ = std::move(table);
  return nullptr;
}

const char* VgmDataBanks::AddCompressed(std::uint8_t type, std::span<const std::uint8_t> payload) {
  if (payload.size() < kCompressedHeader) return "compressed data block stepped over: it is cut short";
  const std::uint8_t compression = payload[0];
  const std::uint32_t size = ReadU32(payload.data() + 1);
  const std::uint8_t bits_after = payload[5];
  const std::uint8_t bits_stored = payload[6];
  const std::uint8_t sub_type = payload[7];
  const std::uint16_t base = ReadU16(payload.data() + 8);
  if (compression != kBitPacking && compression != kDpcm) {
    return "compressed data block stepped over: unknown compression";
  }
  if (bits_after == 0 || bits_after > 16 || bits_stored == 0 || bits_stored > 16 ||
      (compression == kBitPacking && sub_type > kUseTable) ||
      (compression == kBitPacking && sub_type == kShiftLeft && bits_stored > bits_after)) {
    return "compressed data block stepped over: unsupported bit widths or sub-type";
  }
  const bool uses_table = compression == kDpcm || sub_type == kUseTable;
  if (uses_table && (!table_.set || table_.compression != compression || table_.bits_after != bits_after ||
                     table_.bits_stored != bits_stored)) {
    return "compressed data block stepped over: no matching decompression table";
  }
  // A block that claims more values than its data holds is damaged; taking its claim would let a
  // file of a few bytes ask for hundreds of megabytes of zeros.
  const std::size_t width = BytesPerValue(bits_after);
  const std::size_t values_held = (payload.size() - kCompressedHeader) * 8 / bits_stored;
  if (size / width > values_held) {
    return "compressed data block stepped over: its data holds fewer values than it claims";
  }
  std::uint8_t* out = Append(type, size);
  if (out == nullptr) return "compressed data block stepped over: the data blocks pass 256 MiB";

  BitReader in(payload.subspan(kCompressedHeader));
  const std::uint32_t mask = (1u << bits_after) - 1;
  std::uint32_t previous = base;
  for (std::size_t at = 0; at + width <= size; at += width) {
    const std::uint32_t stored = in.Read(bits_stored);
    std::uint32_t value = 0;
    if (uses_table && stored >= table_.values.size()) {
      value = compression == kDpcm ? previous : 0;  // a value the table lacks adds nothing
    } else if (compression == kDpcm) {
      value = previous + table_.values[stored];
    } else if (sub_type == kCopy) {
      value = stored + base;
    } else if (sub_type == kShiftLeft) {
      value = (stored << (bits_after - bits_stored)) + base;
    } else {
      value = table_.values[stored];
    }
    value &= mask;
    previous = value;
    out[at] = static_cast<std::uint8_t>(value);
    if (width == 2) out[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  return nullptr;
}

}  // namespace tamblor::format
