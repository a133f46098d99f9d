#include "format/vgm_data_blocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamblor::format {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BankOf(const VgmDataBanks& banks, std::uint8_t type) {
  const auto bank = banks.Bank(type);
  return Bytes(bank.begin(), bank.end());
}

// A compressed block's payload: compression, size, bits after, bits stored, sub-type, value, data.
Bytes Compressed(std::uint8_t compression, std::uint32_t size, std::uint8_t after, std::uint8_t stored,
                 std::uint8_t sub_type, std::uint16_t value, const Bytes& data) {
  Bytes p{compression,
          static_cast<std::uint8_t>(size),
          static_cast<std::uint8_t>(size >> 8),
          0,
          0,
          after,
          stored,
          sub_type,
          static_cast<std::uint8_t>(value),
          static_cast<std::uint8_t>(value >> 8)};
  for (const std::uint8_t b : data) p.push_back(b);
  return p;
}

TEST(DataBlocks, UncompressedBlocksFormOneBankPerType) {
  VgmDataBanks banks;
  EXPECT_EQ(banks.Add(0x00, Bytes{1, 2, 3}), nullptr);
  EXPECT_EQ(banks.Add(0x01, Bytes{9}), nullptr);
  EXPECT_EQ(banks.Add(0x00, Bytes{4, 5}), nullptr);
  EXPECT_EQ(BankOf(banks, 0x00), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(BankOf(banks, 0x01), (Bytes{9}));
  std::uint32_t start = 0, length = 0;
  ASSERT_TRUE(banks.Block(0x00, 1, start, length));
  EXPECT_EQ(start, 3u);
  EXPECT_EQ(length, 2u);
  EXPECT_FALSE(banks.Block(0x00, 2, start, length));
  EXPECT_FALSE(banks.Block(0x02, 0, start, length));
  EXPECT_TRUE(banks.Bank(0x80).empty());
  banks.Clear();
  EXPECT_TRUE(banks.Bank(0x00).empty());
}

TEST(DataBlocks, DecompressesBitPackingAndDpcm) {
  // Table for sub-type 02 and for DPCM: four values of 8 bits, indexed by 2-bit codes.
  const Bytes table_bits{0x00, 0x02, 8, 2, 4, 0, 0x10, 0x20, 0x30, 0x40};
  const Bytes table_dpcm{0x01, 0x00, 8, 2, 4, 0, 0x00, 0x01, 0x02, 0xFF};  // 0, +1, +2, -1
  struct Case {
    const char* what;
    Bytes table;
    Bytes payload;
    Bytes expected;
  };
  const Case cases[] = {
      {"copy, nibbles most significant first",
       {},
       Compressed(0, 4, 8, 4, 0, 0x10, {0xAB, 0xC0}),
       {0x1A, 0x1B, 0x1C, 0x10}},
      {"shift left", {}, Compressed(0, 2, 8, 4, 1, 0x01, {0xAB}), {0xA1, 0xB1}},
      {"values wrap within their width", {}, Compressed(0, 2, 8, 8, 0, 0x80, {0x90, 0x7F}), {0x10, 0xFF}},
      {"table", table_bits, Compressed(0, 4, 8, 2, 2, 0, {0b00011011}), {0x10, 0x20, 0x30, 0x40}},
      {"DPCM from its start value",
       table_dpcm,
       Compressed(1, 4, 8, 2, 0, 0x80, {0b01101111}),
       {0x81, 0x83, 0x82, 0x81}},
      {"16-bit values, little-endian",
       {},
       Compressed(0, 4, 12, 8, 1, 0, {0x12, 0x34}),
       {0x20, 0x01, 0x40, 0x03}},
      {"the last byte's spare bits unused",
       {},
       Compressed(0, 3, 8, 5, 0, 0, {0x08, 0x86}),
       {0x01, 0x02, 0x03}},
  };
  for (const Case& c : cases) {
    VgmDataBanks banks;
    if (!c.table.empty()) {
      ASSERT_EQ(banks.Add(0x7F, c.table), nullptr) << c.what;
    }
    EXPECT_EQ(banks.Add(0x42, c.payload), nullptr) << c.what;
    EXPECT_EQ(BankOf(banks, 0x02), c.expected) << c.what;
  }
}

TEST(DataBlocks, StepsOverWhatItCannotKeepWithAWarning) {
  struct Case {
    const char* what;
    std::uint8_t type;
    Bytes payload;
  };
  const Case cases[] = {
      {"unknown compression", 0x40, Compressed(2, 4, 8, 4, 0, 0, {0xAB, 0xCD})},
      {"table sub-type without a table", 0x40, Compressed(0, 4, 8, 2, 2, 0, {0xFF})},
      {"DPCM without a table", 0x40, Compressed(1, 4, 8, 2, 0, 0, {0xFF})},
      {"widths out of range", 0x40, Compressed(0, 4, 8, 0, 0, 0, {0xFF})},
      {"shift left wider than the result", 0x40, Compressed(0, 4, 4, 8, 1, 0, {0xFF})},
      {"compressed header cut short", 0x40, Bytes{0, 4, 0, 0}},
      {"table cut short", 0x7F, Bytes{0, 2, 8, 2, 4, 0, 1, 2}},
      {"fewer values than claimed", 0x40, Compressed(0, 3, 8, 8, 0, 0, {0x05, 0x06})},
      {"fewer 16-bit values than claimed", 0x40, Compressed(0, 6, 12, 8, 1, 0, {0x12, 0x34})},
  };
  for (const Case& c : cases) {
    VgmDataBanks banks;
    const char* warning = banks.Add(c.type, c.payload);
    ASSERT_NE(warning, nullptr) << c.what;
    EXPECT_NE(std::string(warning).find("stepped over"), std::string::npos) << c.what;
    EXPECT_TRUE(banks.Bank(0x00).empty()) << c.what;
  }
}

TEST(DataBlocks, RomAndRamImagesAreLeftToThePlayer) {
  // The player writes them into their chip or steps over them with its own note.
  VgmDataBanks banks;
  EXPECT_EQ(banks.Add(0x81, Bytes{0, 0, 4, 0, 0, 0, 0, 0, 7}), nullptr);
  EXPECT_EQ(banks.Add(0xC0, Bytes{0, 0, 7}), nullptr);
  for (std::uint8_t type = 0; type < kStreamBankTypes; ++type) EXPECT_TRUE(banks.Bank(type).empty());
}

TEST(DataBlocks, ADecompressedSizeBeyondTheBoundIsRefusedNotAllocated) {
  VgmDataBanks banks;
  Bytes huge = Compressed(0, 0, 8, 8, 0, 0, {1});
  huge[1] = huge[2] = huge[3] = huge[4] = 0xFF;  // 4 GiB after decompression
  EXPECT_NE(banks.Add(0x40, huge), nullptr);
  EXPECT_TRUE(banks.Bank(0x00).empty());
  // 200 MiB claimed by a few bytes: refused before any memory is taken.
  Bytes small = Compressed(0, 0, 8, 1, 0, 0, {0xFF, 0xFF});
  const std::uint32_t claim = 200u << 20;
  for (int i = 0; i < 4; ++i) small[1 + i] = static_cast<std::uint8_t>(claim >> (8 * i));
  EXPECT_NE(banks.Add(0x40, small), nullptr);
  EXPECT_TRUE(banks.Bank(0x00).empty());
}

}  // namespace
}  // namespace tamblor::format
