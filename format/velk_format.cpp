#include "format/velk_format.h"

namespace tamblor::format {

const DeviceKind* FindDeviceKind(std::uint16_t code) {
  for (const DeviceKind& kind : kDeviceKinds) {
    if (kind.code == code) return &kind;
  }
  return nullptr;
}

bool IsPlayable(const DeviceKind& kind) {
  return kind.family == Family::Psg || kind.family == Family::TonePsg || kind.family == Family::Opll;
}

std::optional<VarintRead> ReadVarint(std::span<const std::uint8_t> data, std::size_t pos) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < kMaxVarintBytes; ++i) {
    if (pos + i >= data.size()) return std::nullopt;
    const std::uint8_t byte = data[pos + i];
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0 || i + 1 == kMaxVarintBytes) return VarintRead{value, i + 1};
  }
  return std::nullopt;  // not reached
}

std::size_t VarintSize(std::uint32_t value) {
  std::size_t n = 1;
  while (n < kMaxVarintBytes && (value >> (7 * n)) != 0) ++n;
  return n;
}

std::size_t WriteVarint(std::uint32_t value, std::uint8_t* out) {
  const std::size_t n = VarintSize(value);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t shift = 7 * (n - 1 - i);
    std::uint8_t byte = static_cast<std::uint8_t>((value >> shift) & 0x7F);
    if (i + 1 < n) byte |= 0x80;
    out[i] = byte;
  }
  return n;
}

}  // namespace tamblor::format
