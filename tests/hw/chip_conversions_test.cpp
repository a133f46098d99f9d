#include "player/hw/chip_conversions.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/support/board_harness.h"
#include "tests/support/board_model.h"

namespace tamblor::hw {
namespace {

using test::BusWrite;

// Chip-select values of the chips on the test board.
constexpr std::uint8_t kOpn0 = 0x01;  // YM2203 chip 0
constexpr std::uint8_t kOpn1 = 0x02;  // YM2203 chip 1
constexpr std::uint8_t kOpna = 0x04;  // YM2612 chip 0
constexpr std::uint8_t kOpl0 = 0x08;  // YM3812 chip 0
constexpr std::uint8_t kOpl1 = 0x09;  // YM3812 chip 1
constexpr std::uint8_t kOpl3 = 0x0A;  // YMF262 chip 0
constexpr std::uint8_t kPsg0 = 0x0C;  // S76489 chip 0
constexpr std::uint8_t kPsg1 = 0x0D;  // S76489 chip 1
constexpr std::uint8_t kNone = 0x00;  // an unconfigured slot

struct Settings {
  std::uint8_t opna_to_opnd = 0, opl3_to_opl2 = 0, opn_clock = 0, fix_76489 = 0;
  std::uint8_t opn_count = 2;
};

struct In {
  ChipType chip_type;
  std::uint8_t chip_number, port, address, data;
};

// What a chip sees, named by its chip-select value.
struct Seen {
  std::uint8_t value, a0, port, data;
};
using SeenList = std::vector<Seen>;
SeenList Reg(std::uint8_t value, std::uint8_t port, std::uint8_t address, std::uint8_t data) {
  return {{value, 0, port, address}, {value, 1, port, data}};
}
SeenList Byte(std::uint8_t value, std::uint8_t data) {
  return {{value, 0, 0, data}};
}
SeenList Dac(std::uint8_t value, std::uint8_t v1, std::uint8_t v2) {
  SeenList seen = Reg(value, 0, 0x08, v1);
  for (const Seen& s : Reg(value, 0, 0x09, v2)) seen.push_back(s);
  return seen;
}

struct Case {
  const char* name;
  Settings settings;
  std::vector<In> writes;
  std::vector<SeenList> expected;
  bool reset_writes = false;  // issue the conversions' reset writes instead of `writes`
};

const std::vector<Case>& Cases() {
  using namespace chip;
  static const std::vector<Case> cases{
      // OPNAtoOPND: the YM2612 family on YM2203 chips n-1 and n.
      {"OpndPort0ToFirst", {.opna_to_opnd = 1}, {{YM2612, 0, 0, 0xB0, 0x12}}, {Reg(kOpn0, 0, 0xB0, 0x12)}},
      {"OpndPort1ToSecondOnPort0",
       {.opna_to_opnd = 1},
       {{YM2612, 0, 1, 0xB0, 0x12}},
       {Reg(kOpn1, 0, 0xB0, 0x12)}},
      {"OpndKeyOnHighBank", {.opna_to_opnd = 1}, {{YM2612, 0, 0, 0x28, 0xFC}}, {Reg(kOpn1, 0, 0x28, 0xF4)}},
      {"OpndKeyOnLowBank", {.opna_to_opnd = 1}, {{YM2612, 0, 0, 0x28, 0xF0}}, {Reg(kOpn0, 0, 0x28, 0xF0)}},
      {"OpndDataOnlyOnOwnSlot",
       {.opna_to_opnd = 1},
       {{YM2612, 0, 0, 0x10, 0x33}, {YM2612, 0, 1, 0x2F, 0x44}},
       {Byte(kOpna, 0x33), Byte(kOpna, 0x44)}},
      {"OpndRangeBoundaries",
       {.opna_to_opnd = 1},
       {{YM2612, 0, 0, 0x0D, 1},
        {YM2612, 0, 0, 0x0E, 2},
        {YM2612, 0, 0, 0x1F, 3},
        {YM2612, 0, 0, 0x20, 4},
        {YM2612, 0, 1, 0x2F, 5},
        {YM2612, 0, 1, 0x30, 6}},
       {Reg(kOpn0, 0, 0x0D, 1), Byte(kOpna, 2), Byte(kOpna, 3), Reg(kOpn0, 0, 0x20, 4), Byte(kOpna, 5),
        Reg(kOpn1, 0, 0x30, 6)}},
      {"OpndDacLevels", {.opna_to_opnd = 1}, {{YM2612, 0, 0, 0x2A, 0x80}}, {Dac(kOpn1, 13, 12)}},
      {"OpndChipNumberNotUsed",
       {.opna_to_opnd = 1},
       {{YM2610, 5, 0, 0xB0, 1}, {YM2608, 63, 1, 0xB4, 2}},
       {Reg(kOpn0, 0, 0xB0, 1), Reg(kOpn1, 0, 0xB4, 2)}},
      {"OpndThroughOpnClock",
       {.opna_to_opnd = 1, .opn_clock = 1},
       {{YM2612, 0, 0, 0x2D, 1}, {YM2612, 0, 0, 0x2C, 2}},
       {Reg(kOpn0, 0, 0x2C, 2)}},
      {"OpndLastChip",
       {.opna_to_opnd = 64},
       {{YM2612, 0, 1, 0xB0, 1}, {YM2612, 0, 0, 0xB0, 2}, {YM2612, 0, 0, 0x2A, 0}},
       {Reg(kNone, 0, 0xB0, 2)}},
      // A target past the last chip reaches nothing, even where its number would carry bit 7.
      {"OpndBeyondLastChip", {.opna_to_opnd = 130}, {{YM2612, 0, 0, 0xB0, 1}, {YM2612, 0, 1, 0xB0, 1}}, {}},
      {"OpndOff", {}, {{YM2612, 0, 1, 0xB0, 0x12}}, {Reg(kOpna, 1, 0xB0, 0x12)}},

      // OPL3toOPL2: the YMF262's banks on two YM3812 slots, port bits unchanged.
      {"Opl2PortsToTwoSlots",
       {.opl3_to_opl2 = 1},
       {{YMF262, 0, 0, 0xA0, 1}, {YMF262, 0, 1, 0xA0, 2}, {YMF262, 0, 3, 0xB0, 3}},
       {Reg(kOpl1, 0, 0xA0, 1), Reg(kOpl0, 1, 0xA0, 2), Reg(kOpl0, 3, 0xB0, 3)}},
      {"Opl2LastChip",
       {.opl3_to_opl2 = 64},
       {{YMF262, 0, 0, 0xA0, 1}, {YMF262, 0, 1, 0xA0, 2}},
       {Reg(kNone, 1, 0xA0, 2)}},
      {"Opl2BeyondLastChip", {.opl3_to_opl2 = 65}, {{YMF262, 0, 0, 0xA0, 1}, {YMF262, 0, 1, 0xA0, 2}}, {}},
      {"Opl2Off", {}, {{YMF262, 0, 1, 0xA0, 1}}, {Reg(kOpl3, 1, 0xA0, 1)}},

      // OPNClock: the song's prescaler writes are dropped; internal writes pass.
      {"OpnClockDropsPrescaler",
       {.opn_clock = 1},
       {{YM2203, 0, 0, 0x2D, 1},
        {YM2203, 0, 0, 0x2E, 2},
        {YM2203, 0, 0, 0x2F, 3},
        {YM2203, 1, 1, 0x2D, 4},
        {YM2203, 0, 0, 0x2C, 5},
        {YM2203, 0, 0, 0x30, 6},
        {YM2203, 0x80, 0, 0x2D, 7}},
       {Reg(kOpn0, 0, 0x2C, 5), Reg(kOpn0, 0, 0x30, 6), Reg(kOpn0, 0, 0x2D, 7)}},

      // 76489Fix: a byte with five low zero bits waits for the next one.
      {"FixZeroPeriodBecomesOne",
       {.fix_76489 = 1},
       {{S76489, 0, 0, 0, 0x80}, {S76489, 0, 0, 0, 0x00}},
       {Byte(kPsg0, 0x81), Byte(kPsg0, 0x00)}},
      {"FixOtherBytesPass",
       {.fix_76489 = 1},
       {{S76489, 0, 0, 0, 0x85}, {S76489, 0, 0, 0, 0x9F}},
       {Byte(kPsg0, 0x85), Byte(kPsg0, 0x9F)}},
      {"FixHeldUntilNextByte", {.fix_76489 = 1}, {{S76489, 0, 0, 0, 0xC0}}, {}},
      {"FixZeroWithNothingHeldGoesAtOnce", {.fix_76489 = 1}, {{S76489, 0, 0, 0, 0x00}}, {Byte(kPsg0, 0x00)}},
      {"FixNonZeroFollowerKeepsPeriod",
       {.fix_76489 = 1},
       {{S76489, 0, 0, 0, 0xA0}, {S76489, 0, 0, 0, 0x05}},
       {Byte(kPsg0, 0xA0), Byte(kPsg0, 0x05)}},
      {"FixFollowerIsNotHeld",
       {.fix_76489 = 1},
       {{S76489, 0, 0, 0, 0xC0}, {S76489, 0, 0, 0, 0xE0}},
       {Byte(kPsg0, 0xC0), Byte(kPsg0, 0xE0)}},
      {"FixBitFourSetPasses", {.fix_76489 = 1}, {{S76489, 0, 0, 0, 0x90}}, {Byte(kPsg0, 0x90)}},
      {"FixHeldPerChip",
       {.fix_76489 = 1},
       {{S76489, 0, 0, 0, 0x80}, {S76489, 1, 0, 0, 0x9F}, {S76489, 0, 0, 0, 0x00}},
       {Byte(kPsg1, 0x9F), Byte(kPsg0, 0x81), Byte(kPsg0, 0x00)}},
      {"FixSkipsInternalWrites", {.fix_76489 = 1}, {{S76489, 0x80, 0, 0, 0x80}}, {Byte(kPsg0, 0x80)}},
      {"FixOff", {}, {{S76489, 0, 0, 0, 0x80}}, {Byte(kPsg0, 0x80)}},

      // The conversions' reset writes: prescaler per counted YM2203, then the OPNAtoOPND set-up.
      {"ResetOpnClock2",
       {.opn_clock = 2},
       {},
       {Reg(kOpn0, 0, 0x2E, 0), Reg(kOpn0, 0, 0x2D, 0), Reg(kOpn1, 0, 0x2E, 0), Reg(kOpn1, 0, 0x2D, 0)},
       true},
      {"ResetOpnClock1",
       {.opn_clock = 1, .opn_count = 1},
       {},
       {Reg(kOpn0, 0, 0x2F, 0), Reg(kOpn0, 0, 0x2E, 0)},
       true},
      {"ResetOpnClock3",
       {.opn_clock = 3, .opn_count = 1},
       {},
       {Reg(kOpn0, 0, 0x2F, 0), Reg(kOpn0, 0, 0x2D, 0)},
       true},
      {"ResetOpnClockOtherValue", {.opn_clock = 4}, {}, {}, true},
      {"ResetOpndSetUpAfterPrescaler",
       {.opna_to_opnd = 1, .opn_clock = 1, .opn_count = 1},
       {},
       {Reg(kOpn0, 0, 0x2F, 0), Reg(kOpn0, 0, 0x2E, 0), Reg(kOpn1, 0, 0x07, 0x3F), Reg(kOpn1, 0, 0x08, 0),
        Reg(kOpn1, 0, 0x09, 0), Reg(kOpn1, 0, 0x0A, 0)},
       true},
  };
  return cases;
}

class Conversion : public testing::TestWithParam<std::tuple<BoardKind, std::size_t>> {};

TEST_P(Conversion, ChipsSeeTheConvertedWrites) {
  const auto [kind, index] = GetParam();
  const Case& c = Cases()[index];
  auto board = test::MakeUnlinkedBoard(kind);
  test::Configure(*board, chip::YM2203, 0, kOpn0);
  test::Configure(*board, chip::YM2203, 1, kOpn1);
  test::Configure(*board, chip::YM2612, 0, kOpna);
  test::Configure(*board, chip::YM3812, 0, kOpl0);
  test::Configure(*board, chip::YM3812, 1, kOpl1);
  test::Configure(*board, chip::YMF262, 0, kOpl3);
  test::Configure(*board, chip::S76489, 0, kPsg0);
  test::Configure(*board, chip::S76489, 1, kPsg1);
  BoardContext& ctx = board->context();
  ctx.opna_to_opnd = c.settings.opna_to_opnd;
  ctx.opl3_to_opl2 = c.settings.opl3_to_opl2;
  ctx.opn_clock = c.settings.opn_clock;
  ctx.fix_76489 = c.settings.fix_76489;
  ctx.chip_counts[chip::YM2203] = c.settings.opn_count;

  if (c.reset_writes) {
    ConversionResetWrites(ctx, *board);
  } else {
    for (const In& w : c.writes) board->Write(w.chip_type, w.chip_number, w.port, w.address, w.data);
  }

  auto model = test::MakeBoardModel(kind);
  model->Feed(test::Pending(*board));
  std::vector<BusWrite> expected;
  for (const SeenList& list : c.expected) {
    for (const Seen& s : list) expected.push_back({test::SelectLines(kind, s.value), s.a0, s.port, s.data});
  }
  EXPECT_EQ(model->writes(), expected);
  EXPECT_EQ(model->glitches(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothBoards, Conversion,
                         testing::Combine(testing::Values(BoardKind::Brisko, BoardKind::Ubrin),
                                          testing::Range<std::size_t>(0, Cases().size())),
                         [](const auto& info) {
                           const bool brisko = std::get<0>(info.param) == BoardKind::Brisko;
                           return std::string(brisko ? "Brisko_" : "Ubrin_") +
                                  Cases()[std::get<1>(info.param)].name;
                         });

TEST(Conversion, ClearHeldBytesForgetsTheCountedChips) {
  BoardContext ctx;
  ctx.chip_counts[chip::S76489] = 2;
  ctx.held[0] = 0xC0;
  ctx.held[1] = 0x80;
  ctx.held[2] = 0xA0;
  ClearHeldBytes(ctx);
  EXPECT_EQ(ctx.held[0], 0);
  EXPECT_EQ(ctx.held[1], 0);
  EXPECT_EQ(ctx.held[2], 0xA0);
}

TEST(DacLevels, RowEdges) {
  const std::vector<std::pair<std::uint8_t, DacLevels>> cases{
      {0, {1, 0}},     {1, {2, 0}},     {6, {5, 2}},     {7, {5, 2}},     {8, {5, 3}},
      {29, {9, 6}},    {30, {8, 8}},    {41, {9, 9}},    {60, {11, 9}},   {61, {11, 10}},
      {100, {12, 11}}, {101, {13, 10}}, {128, {13, 12}}, {137, {13, 12}}, {138, {14, 11}},
      {220, {15, 13}}, {221, {15, 14}}, {252, {15, 14}}, {253, {15, 15}}, {255, {15, 15}},
  };
  for (const auto& [sample, levels] : cases) {
    EXPECT_EQ(DacLevelsFor(sample), levels) << "sample " << int{sample};
  }
}

}  // namespace
}  // namespace tamblor::hw
