#include "player/hw/brisko_board.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/board_harness.h"
#include "tests/support/board_model.h"

namespace tamblor::hw {
namespace {

using test::BusWrite;
using test::Bytes;
using test::MakeUnlinkedBoard;
using test::TakePending;

using test::GoldenWrite;

class BriskoWrite : public testing::TestWithParam<GoldenWrite> {};

TEST_P(BriskoWrite, AppendsTheLineStatesOfItsPath) {
  EXPECT_EQ(test::BytesOfWrite(BoardKind::Brisko, GetParam()), Bytes(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BriskoWrite,
    testing::Values(GoldenWrite{"Ym2151Generic", chip::YM2151, 0x01, 0, 0x20, 0xC7,
                                "DF FF DE FE E0 F0 E2 F2 F0x20 70x8 DF FF DE FE E7 F7 EC FC F1x20 71x22 F1"},
                    GoldenWrite{"S76489DataOnly", chip::S76489, 0x02, 0, 0, 0x9F,
                                "DF FF DD FD EF FF E9 F9 F0 70x30 F0x10"},
                    GoldenWrite{"Ay8910", chip::AY8910, 0x04, 0, 0x07, 0x38,
                                "DF FF DB FB E7 F7 E0 F0 F0 70 F0x10 E8 F8 E3 F3 F1 71 F1"},
                    GoldenWrite{"Ym2612Port1", chip::YM2612, 0x10, 1, 0xA4, 0x22,
                                "DE FE DF FF E4 F4 EA FA F2x20 72x8 DE FE DF FF E2 F2 E2 F2 F3x20 73x26 F3"},
                    // S = 0xFF: every chip-select line inactive, bus bytes carry 1 1 on D5 and D4.
                    GoldenWrite{"UnconfiguredSlot", chip::YM2151, 0x00, 0, 0x20, 0xC7,
                                "DF FF DF FF E0 F0 E2 F2 F0x20 70x8 DF FF DF FF E7 F7 EC FC F1x20 71x22 F1"},
                    // S7 = 0 and S6 = 0 on the bus; the AY data latch keeps D5 low so the select latch holds.
                    GoldenWrite{"AyWithS7S6Low", chip::AY8910, 0xC0, 2, 0x0E, 0x5A,
                                "DF FF DF FF EE FE E0 F0 C4 44 C4x10 CA DA C5 D5 C5 45 C5"}),
    [](const testing::TestParamInfo<GoldenWrite>& info) { return info.param.name; });

// 65 + N bytes for the generic path, with N set by the chip kind's pulse length.
TEST(BriskoWrite, LengthByChipType) {
  EXPECT_EQ(test::LengthsByChipType(BoardKind::Brisko),
            (std::vector<std::size_t>{49, 87, 91, 87, 87, 75, 75, 87, 87, 87, 87, 87, 87, 27, 87}));
}

TEST(BriskoWrite, OutOfRangeWritesAppendNothing) {
  auto board = MakeUnlinkedBoard(BoardKind::Brisko);
  board->Write(kChipTypeCount, 0, 0, 0x20, 0x00);
  board->Write(0xFF, 0, 0, 0x20, 0x00);
  board->Write(chip::YM2151, kChipsPerType, 0, 0x20, 0x00);
  board->Write(chip::YM2151, 0x7F, 0, 0x20, 0x00);
  board->Write(chip::YM2151, 0xC0, 0, 0x20, 0x00);  // internal mark on chip 64
  EXPECT_EQ(board->context().pending, 0u);
}

// Pending bytes at 65336 or more go out before a write, so one write is never split.
TEST(BriskoWrite, FlushesFirstFromTheFlushMarkOn) {
  EXPECT_EQ(test::PendingAfterWrite(BoardKind::Brisko, kFlushBeforeWrite - 1, chip::YM2151),
            kFlushBeforeWrite - 1 + 87);
  EXPECT_EQ(test::PendingAfterWrite(BoardKind::Brisko, kFlushBeforeWrite, chip::YM2151), 87u);
}

// With S7 low the DAC path must not raise D5 between its bus cycles: the model would see the
// data nibbles shifted into the chip-select latch.
TEST(BriskoWrite, DacPathKeepsTheChipSelectLatch) {
  auto board = MakeUnlinkedBoard(BoardKind::Brisko);
  BoardContext& ctx = board->context();
  ctx.opna_to_opnd = 1;
  for (std::uint8_t value : {0x08, 0x88, 0xC8, 0x3F}) {
    test::Configure(*board, chip::YM2203, 1, value);
    board->Write(chip::YM2612, 0, 0, 0x2A, 0x80);
    const std::vector<std::uint8_t> bytes = TakePending(*board);
    EXPECT_EQ(bytes.size(), 29u);
    test::BriskoModel model;
    model.Feed(bytes);
    const auto s = static_cast<std::uint8_t>(value ^ 0xFF);
    const std::vector<BusWrite> expected{{s, 0, 0, 0x08}, {s, 1, 0, 13}, {s, 0, 0, 0x09}, {s, 1, 0, 12}};
    EXPECT_EQ(model.writes(), expected) << "value " << int{value};
    EXPECT_EQ(model.glitches(), 0);
  }
}

TEST(BriskoWrite, DacPathBytes) {
  auto board = MakeUnlinkedBoard(BoardKind::Brisko);
  board->context().opna_to_opnd = 1;
  test::Configure(*board, chip::YM2203, 1, 0x08);
  board->Write(chip::YM2612, 0, 0, 0x2A, 0x80);
  EXPECT_EQ(TakePending(*board), Bytes("DF FF D7 F7 E8 F8 E0 F0 F0 70 ED FD E0 F0 F1 71 E9 F9 E0 F0 F0 70 "
                                       "EC FC E0 F0 F1 71 F1"));
}

}  // namespace
}  // namespace tamblor::hw
