#include <gtest/gtest.h>

#include "compile_helpers.h"

namespace velkc {
namespace {

using testing::compileMml;
using testing::expectCases;
using testing::hex;
using testing::messages;

TEST(Blocks, EnvelopesAndLfosWithAndWithoutMarks) {
  expectCases({
      {"@E{FF 00}", "7D 04 02 02 FF 00"},
      {"@E{ FF 02 | 80 04 | 00 00 }", "7D 08 04 06 FF 02 80 04 00 00"},
      {"@e { ff 02 | 80 04 }", "7D 06 04 04 FF 02 80 04"},
      {"@E{}", "7D 02 00 00"},
      {"@E{0F10\nf}", "7D 05 03 03 0F 10 0F"},
      {"@L{01 02 FF 02}", "7E 06 04 06 01 02 FF 02"},
      {"@L{|01 04}", "7E 04 02 04 01 04"},
      {"@l{01 02 | 03 04 | }", "7E 06 04 06 01 02 03 04"},
      {"@E{|||}", "7D 02 02 02", "Envelope loop mark error"},
      {"@L{01|02|03|04}", "7E 06 03 04 01 02 03 04", "LFO loop mark error"},
      // Without a brace nothing is written; the byte is read next.
      {"@E 3", "", "Syntax error"},
      // Any byte closes the block; a missing one swallows the byte after the values.
      {"@E{01 02)c", "7D 04 02 02 01 02 24"},
      {"@E{01 02\nrc", "7D 04 02 02 01 02 24"},
  });
}

TEST(Blocks, SizeLimits) {
  std::string v254, v256, v257;
  for (int i = 0; i < 254; ++i) v254 += "01";
  v256 = v254 + "0203";
  v257 = v256 + "04";
  const auto env = compileMml("@E{" + v254 + "}");
  EXPECT_EQ(messages(env.log), "Envelope size over");
  EXPECT_EQ(env.trackData.size(), 4u + 254);
  EXPECT_EQ(env.trackData[1], 0x00);  // k = 256
  EXPECT_EQ(messages(compileMml("@L{" + v254 + "}").log), "LFO size over");
  EXPECT_EQ(messages(compileMml("@E{" + v254.substr(2) + "}").log), "");

  const auto tone = compileMml("@{" + v256 + "}");
  EXPECT_EQ(messages(tone.log), "");
  EXPECT_EQ(tone.trackData[1], 0x00);  // 256 values
  const auto over = compileMml("@{" + v257 + "}c");
  EXPECT_EQ(messages(over.log), "WAVE Data over");
  EXPECT_EQ(over.trackData.size(), 2u + 256 + 1);
}

TEST(Blocks, ToneData) {
  expectCases({
      {"@{00 01 02 03 04 05 06 07}", "7A 08 00 01 02 03 04 05 06 07"},
      {"@ {\n 1 23\n} c", "7A 02 01 23 24"},
      {"@{}", "7A 00"},
  });
}

}  // namespace
}  // namespace velkc
