#include "player/emu/board_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ostream>

namespace tamblor::emu {
namespace {

constexpr std::uint8_t Rising(std::uint8_t before, std::uint8_t after) {
  return static_cast<std::uint8_t>(~before & after);
}
constexpr std::uint8_t ShiftUp(std::uint8_t latch, std::uint8_t nibble) {
  return static_cast<std::uint8_t>((latch << 4) | nibble);
}
constexpr std::uint8_t ShiftDown(std::uint8_t latch, std::uint8_t nibble) {
  return static_cast<std::uint8_t>((latch >> 4) | (nibble << 4));
}

// The end of the run of bytes equal to b from at on: eight bytes at a time (the runs the boards
// send are tens of bytes long), the first that differs found by its bits.
const std::uint8_t* RunEnd(const std::uint8_t* at, const std::uint8_t* end, std::uint8_t b) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
    const std::uint64_t pattern = kEveryByte * b;
    for (; end - at >= 8; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, at, sizeof word);
      if (const std::uint64_t differ = word ^ pattern; differ != 0) return at + std::countr_zero(differ) / 8;
    }
  }
  return std::find_if(at, end, [b](std::uint8_t x) { return x != b; });
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const BusWrite& w) {
  const char* hex = "0123456789ABCDEF";
  return os << "{select 0x" << hex[w.select >> 4] << hex[w.select & 15] << " a0 " << int{w.a0} << " port "
            << int{w.port} << " data 0x" << hex[w.data >> 4] << hex[w.data & 15] << "}";
}

template <typename Decoder>
void BoardDecoder::FeedBytes(Decoder& decoder, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  while (at < end) {
    // A byte that repeats the one before moves no line: no strobe has an edge, no latch loads and
    // the bus stands as it stood, so the set-up and pulse runs the boards send pass at once.
    if (bytes_seen_ > 0 && *at == last_byte_) {
      const std::uint8_t* const run_end = RunEnd(at, end, last_byte_);
      const auto run = static_cast<std::uint64_t>(run_end - at);
      if (in_pulse_ && bus_moved_) glitches_ += static_cast<int>(run);
      bytes_seen_ += run;
      at = run_end;
      continue;
    }
    last_byte_ = *at;
    decoder.Step(*at++);
    ++bytes_seen_;
  }
}

// Inlined into the decoders' steps, and they into FeedBytes: this runs for every byte that changes.
[[gnu::always_inline]] inline void BoardDecoder::Sample(bool pulse, bool in_reset, const BusWrite& bus) {
  if (in_reset && !was_in_reset_) resets_.push_back(bytes_seen_);
  was_in_reset_ = in_reset;
  if (pulse) {
    if (!in_pulse_) {
      in_pulse_ = true;
      pulse_bus_ = bus;
      pulse_span_ = {.first_byte = bytes_seen_, .end_byte = 0, .glitched = false, .ended_by_reset = false};
      bus_moved_ = false;
    } else {
      bus_moved_ = bus != pulse_bus_;
      if (bus_moved_) {
        ++glitches_;
        pulse_span_.glitched = true;
      }
    }
  } else if (in_pulse_) {
    in_pulse_ = false;
    pulse_span_.end_byte = bytes_seen_;
    pulse_span_.ended_by_reset = in_reset;
    writes_.push_back(pulse_bus_);
    spans_.push_back(pulse_span_);
  }
}

[[gnu::always_inline]] inline void BriskoDecoder::Step(std::uint8_t byte) {
  const std::uint8_t rise = Rising(lines_, byte);
  lines_ = byte;
  const auto nibble = static_cast<std::uint8_t>(byte & 0x0F);
  if (rise & 0x20) select_latch_ = ShiftUp(select_latch_, nibble);
  if (rise & 0x10) data_latch_ = ShiftDown(data_latch_, nibble);
  const bool in_reset = (byte & 0x40) == 0;
  const bool pulse = (byte & 0x80) == 0 && !in_reset;
  const BusWrite bus{
      .select = static_cast<std::uint8_t>(((byte & 0x30) << 2) | (select_latch_ & 0x3F)),
      .a0 = static_cast<std::uint8_t>(byte & 0x01),
      .port = static_cast<std::uint8_t>((byte >> 1) & 0x07),
      .data = data_latch_,
  };
  Sample(pulse, in_reset, bus);
}

[[gnu::always_inline]] inline void UbrinDecoder::Step(std::uint8_t byte) {
  const std::uint8_t rise = Rising(lines_, byte);
  lines_ = byte;
  const auto nibble = static_cast<std::uint8_t>(byte & 0x0F);
  if (rise & 0x10) data_latch_ = ShiftDown(data_latch_, nibble);
  if (rise & 0x20) select_latch_ = ShiftUp(select_latch_, nibble);
  if (rise & 0x40) control_latch_ = nibble;
  const bool in_reset = (control_latch_ & 0x04) == 0;
  const bool pulse = (control_latch_ & 0x01) == 0 && !in_reset;
  const BusWrite bus{
      .select = static_cast<std::uint8_t>(((control_latch_ & 0x08) << 1) | (select_latch_ & 0x0F)),
      .a0 = static_cast<std::uint8_t>((select_latch_ >> 4) & 0x01),
      .port = static_cast<std::uint8_t>(select_latch_ >> 5),
      .data = data_latch_,
  };
  Sample(pulse, in_reset, bus);
}

void BriskoDecoder::Feed(std::span<const std::uint8_t> bytes) {
  FeedBytes(*this, bytes);
}

void UbrinDecoder::Feed(std::span<const std::uint8_t> bytes) {
  FeedBytes(*this, bytes);
}

std::unique_ptr<BoardDecoder> MakeBoardDecoder(hw::BoardKind kind) {
  if (kind == hw::BoardKind::Brisko) return std::make_unique<BriskoDecoder>();
  return std::make_unique<UbrinDecoder>();
}

}  // namespace tamblor::emu
