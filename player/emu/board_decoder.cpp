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
  PulseState state = pulse_;
  typename Decoder::Latches latches = decoder.latches_;
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  while (at < end) {
    // A byte that repeats the one before moves no line: no strobe has an edge, no latch loads and
    // the bus stands as it stood, so the set-up and pulse runs the boards send pass at once.
    if (state.bytes_seen > 0 && *at == state.last_byte) {
      const std::uint8_t* const run_end = RunEnd(at, end, state.last_byte);
      const auto run = static_cast<std::uint64_t>(run_end - at);
      if (state.in_pulse && state.bus_moved) state.glitches += static_cast<int>(run);
      state.bytes_seen += run;
      at = run_end;
      continue;
    }
    state.last_byte = *at;
    decoder.Step(latches, state, *at++);
    ++state.bytes_seen;
  }
  pulse_ = state;
  decoder.latches_ = latches;
}

// Inlined into the decoders' steps, and they into FeedBytes: this runs for every byte that changes.
[[gnu::always_inline]] inline void BoardDecoder::Sample(PulseState& state, bool pulse, bool in_reset,
                                                        const BusWrite& bus) {
  if (in_reset && !state.was_in_reset) resets_.push_back(state.bytes_seen);
  state.was_in_reset = in_reset;
  if (pulse) {
    if (!state.in_pulse) {
      state.in_pulse = true;
      state.pulse_bus = bus;
      state.pulse_span = {
          .first_byte = state.bytes_seen, .end_byte = 0, .glitched = false, .ended_by_reset = false};
      state.bus_moved = false;
    } else {
      state.bus_moved = bus != state.pulse_bus;
      if (state.bus_moved) {
        ++state.glitches;
        state.pulse_span.glitched = true;
      }
    }
  } else if (state.in_pulse) {
    state.in_pulse = false;
    state.pulse_span.end_byte = state.bytes_seen;
    state.pulse_span.ended_by_reset = in_reset;
    writes_.push_back(state.pulse_bus);
    spans_.push_back(state.pulse_span);
  }
}

[[gnu::always_inline]] inline void BriskoDecoder::Step(Latches& latches, PulseState& state,
                                                       std::uint8_t byte) {
  const std::uint8_t rise = Rising(latches.lines, byte);
  latches.lines = byte;
  const auto nibble = static_cast<std::uint8_t>(byte & 0x0F);
  if (rise & 0x20) latches.select = ShiftUp(latches.select, nibble);
  if (rise & 0x10) latches.data = ShiftDown(latches.data, nibble);
  const bool in_reset = (byte & 0x40) == 0;
  const bool pulse = (byte & 0x80) == 0 && !in_reset;
  const BusWrite bus{
      .select = static_cast<std::uint8_t>(((byte & 0x30) << 2) | (latches.select & 0x3F)),
      .a0 = static_cast<std::uint8_t>(byte & 0x01),
      .port = static_cast<std::uint8_t>((byte >> 1) & 0x07),
      .data = latches.data,
  };
  Sample(state, pulse, in_reset, bus);
}

[[gnu::always_inline]] inline void UbrinDecoder::Step(Latches& latches, PulseState& state,
                                                      std::uint8_t byte) {
  const std::uint8_t rise = Rising(latches.lines, byte);
  latches.lines = byte;
  const auto nibble = static_cast<std::uint8_t>(byte & 0x0F);
  if (rise & 0x10) latches.data = ShiftDown(latches.data, nibble);
  if (rise & 0x20) latches.select = ShiftUp(latches.select, nibble);
  if (rise & 0x40) latches.control = nibble;
  const bool in_reset = (latches.control & 0x04) == 0;
  const bool pulse = (latches.control & 0x01) == 0 && !in_reset;
  const BusWrite bus{
      .select = static_cast<std::uint8_t>(((latches.control & 0x08) << 1) | (latches.select & 0x0F)),
      .a0 = static_cast<std::uint8_t>((latches.select >> 4) & 0x01),
      .port = static_cast<std::uint8_t>(latches.select >> 5),
      .data = latches.data,
  };
  Sample(state, pulse, in_reset, bus);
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
