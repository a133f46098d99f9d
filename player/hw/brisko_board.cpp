#include "player/hw/brisko_board.h"

namespace tamblor::hw {

// Lines of the Brisko board (bit n of each byte drives line Dn):
//
// | line  | use                                                                           |
// |-------|-------------------------------------------------------------------------------|
// | D0-D3 | nibble for a latch; in a bus cycle D0 = A0 (0 address, 1 data), D1-D3 = P0-P2 |
// | D4    | data-bus latch strobe (loads on the rising edge); in a bus cycle: line S6     |
// | D5    | chip-select latch strobe (loads on the rising edge); in a bus cycle: line S7  |
// | D6    | 1 in every byte of a register write (the reset pattern pulls it low)          |
// | D7    | write line: 0 during the write pulse                                          |
//
// The chip-select latch takes 1 1 S5 S4 and then S3 S2 S1 S0; the data-bus latch takes the low
// nibble and then the high one. S7 and S6 go straight to the chips on D5 and D4 during a bus
// cycle, so a data-latch load that follows a bus cycle must keep D5 at S7, or its rising edge
// would shift a stray nibble into the chip-select latch.
//
// Blocks (bytes from D7 down to D0; S = slot byte, P = port, X = the latched byte):
//
// | block     | bytes                                                      |
// |-----------|------------------------------------------------------------|
// | SELECT    | 1101 11S5S4, 1111 11S5S4, 1101 S3S2S1S0, 1111 S3S2S1S0     |
// | RESELECT  | 110S6 11S5S4, 111S6 11S5S4, 110S6 S3S2S1S0, 111S6 S3S2S1S0 |
// | LATCH(X)  | 1110 X3-X0, 1111 X3-X0, 1110 X7-X4, 1111 X7-X4             |
// | LATCH7(X) | 11S70 X3-X0, 11S71 X3-X0, 11S70 X7-X4, 11S71 X7-X4         |
// | BUS(a,w)  | w 1 S7 S6 P2 P1 P0 a                                       |
// | BUS0(a,w) | w 1 S7 S6 0 0 0 a                                          |
namespace {

constexpr std::uint8_t kAlways = 0xC0;        // D7 (write idle) and D6 high
constexpr std::uint8_t kSelectStrobe = 0x20;  // D5
constexpr std::uint8_t kSelectFixed = 0x0C;   // the two top bits of the chip-select latch

constexpr std::uint8_t S7(std::uint8_t s) {
  return s >> 7;
}
constexpr std::uint8_t S6(std::uint8_t s) {
  return (s >> 6) & 1;
}

// BUS(a, w); BUS0 is the same with port 0.
constexpr std::uint8_t Bus(std::uint8_t s, std::uint8_t port, std::uint8_t a0, std::uint8_t w) {
  return static_cast<std::uint8_t>((w << 7) | 0x40 | ((s >> 2) & 0x30) | ((port & 0x07) << 1) | a0);
}

// Set-up and pulse lengths, in bytes at the bit clock.
constexpr unsigned kAddressSetUp = 20;
constexpr unsigned kAddressPulse = 8;
constexpr unsigned kDataSetUp = 20;
constexpr unsigned kDataOnlyPulse = 30;
constexpr unsigned kDataOnlyHold = 10;
constexpr unsigned kAyAddressHold = 10;

// The chip-select latch is loaded with 1111 1111 (no chip selected) before and after the long
// runs that reset the chips; the last byte leaves every line high.
constexpr ResetPatternBytes kResetPattern = MakeResetPattern({
    {0x9F, 1},
    {0xBF, 1},
    {0x9F, 1},
    {0xBF, 1},
    {0x5F, 68},
    {0x3F, 296},
    {0xBF, 4},
    {0x9F, 1},
    {0xBF, 1},
    {0x9F, 1},
    {0xBF, 8},
    {0xFF, 1},
});

}  // namespace

// SELECT (d4 = 1) and RESELECT (d4 = S6, so the data strobe sees no edge).
void BriskoBoard::LoadSelect(std::uint8_t s, std::uint8_t d4) {
  const auto base = static_cast<std::uint8_t>(kAlways | (d4 << 4));
  const auto high = static_cast<std::uint8_t>(kSelectFixed | ((s >> 4) & 0x03));
  const auto first = Strobed(base, kSelectStrobe, high);
  const auto second = Strobed(base, kSelectStrobe, static_cast<std::uint8_t>(s & 0x0F));
  Put(std::array<std::uint8_t, 4>{first[0], first[1], second[0], second[1]});
}

// LATCH (d5 = 1) and LATCH7 (d5 = S7, so the chip-select strobe sees no edge).
void BriskoBoard::LoadData(std::uint8_t x, std::uint8_t d5) {
  const auto base = static_cast<std::uint8_t>(kAlways | (d5 << 5));
  LoadDataLatch(base, x);
}

// Write paths:
//
// | path      | sequence                                                                        | bytes  |
// |-----------|---------------------------------------------------------------------------------|--------|
// | generic   | SELECT; LATCH(address); BUS(0,1)x20; BUS(0,0)x8; RESELECT; LATCH(data);         | 65 + N |
// |           | BUS(1,1)x20; BUS(1,0)xN; BUS(1,1)                                               |        |
// | data-only | SELECT; LATCH(data); BUS0(0,1); BUS0(0,0)x30; BUS0(0,1)x10                      | 49     |
// | AY        | SELECT; LATCH(address); BUS(0,1); BUS(0,0); BUS(0,1)x10; LATCH7(data);          | 27     |
// |           | BUS(1,1); BUS(1,0); BUS(1,1)                                                    |        |
// | DAC       | SELECT; LATCH(0x08); BUS0(0,1); BUS0(0,0); LATCH7(v1); BUS0(1,1); BUS0(1,0);    | 29     |
// |           | LATCH7(0x09); BUS0(0,1); BUS0(0,0); LATCH7(v2); BUS0(1,1); BUS0(1,0); BUS0(1,1) |        |
//
// The DAC path loads v1, 0x09 and v2 with LATCH7: with S7 = 1 these are the LATCH bytes; with
// S7 = 0 a plain LATCH would raise D5 and shift the data nibble into the chip-select latch.
void BriskoBoard::Emit(const BoardWrite& w) {
  const std::uint8_t s = w.slot;
  const std::uint8_t p = w.port;
  switch (w.path) {
    case WritePath::Generic:
      LoadSelect(s, 1);
      LoadData(w.address, 1);
      Repeat(Bus(s, p, 0, 1), kAddressSetUp);
      Repeat(Bus(s, p, 0, 0), kAddressPulse);
      LoadSelect(s, S6(s));
      LoadData(w.data, 1);
      Repeat(Bus(s, p, 1, 1), kDataSetUp);
      Repeat(Bus(s, p, 1, 0), w.pulse);
      Put(Bus(s, p, 1, 1));
      return;
    case WritePath::DataOnly:
      LoadSelect(s, 1);
      LoadData(w.data, 1);
      Put(Bus(s, 0, 0, 1));
      Repeat(Bus(s, 0, 0, 0), kDataOnlyPulse);
      Repeat(Bus(s, 0, 0, 1), kDataOnlyHold);
      return;
    case WritePath::Ay:
      LoadSelect(s, 1);
      LoadData(w.address, 1);
      Put(Bus(s, p, 0, 1));
      Put(Bus(s, p, 0, 0));
      Repeat(Bus(s, p, 0, 1), kAyAddressHold);
      LoadData(w.data, S7(s));
      Put(Bus(s, p, 1, 1));
      Put(Bus(s, p, 1, 0));
      Put(Bus(s, p, 1, 1));
      return;
    case WritePath::Dac:
      LoadSelect(s, 1);
      LoadData(0x08, 1);
      Put(std::array{Bus(s, 0, 0, 1), Bus(s, 0, 0, 0)});
      LoadData(w.address, S7(s));
      Put(std::array{Bus(s, 0, 1, 1), Bus(s, 0, 1, 0)});
      LoadData(0x09, S7(s));
      Put(std::array{Bus(s, 0, 0, 1), Bus(s, 0, 0, 0)});
      LoadData(w.data, S7(s));
      Put(std::array{Bus(s, 0, 1, 1), Bus(s, 0, 1, 0), Bus(s, 0, 1, 1)});
      return;
  }
}

std::span<const std::uint8_t, kResetPatternSize> BriskoBoard::ResetPattern() const {
  return kResetPattern;
}

}  // namespace tamblor::hw
